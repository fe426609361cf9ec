#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/Platform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace platform {

namespace {
QString lastErrorText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString out = n ? QString::fromWCharArray(text, static_cast<int>(n)).trimmed()
                    : QStringLiteral("error %1").arg(code);
    LocalFree(text);
    return out;
}
}  // namespace

int createNewFile(const QString& path, QString* error) {
    // The wide name: a user folder's name in any script opens as it is.
    const int fd = ::_wopen(reinterpret_cast<const wchar_t*>(path.utf16()),
                            _O_WRONLY | _O_APPEND | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
    if (fd < 0 && error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return fd;
}

bool writeAll(int fd, const char* data, int n) {
    while (n > 0) {
        const int w = ::_write(fd, data, static_cast<unsigned>(n));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        n -= w;
    }
    return true;
}

bool syncFile(int fd, QString* error) {
    const auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) {
        if (error)
            *error = QStringLiteral("not an open file");
        return false;
    }
    if (FlushFileBuffers(h))
        return true;
    if (error)
        *error = lastErrorText(GetLastError());
    return false;
}

bool closeFile(int fd, QString* error) {
    if (::_close(fd) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

qint64 physicalMemoryBytes() {
    MEMORYSTATUSEX m;
    m.dwLength = sizeof m;
    if (GlobalMemoryStatusEx(&m))
        return static_cast<qint64>(m.ullTotalPhys);
    return 0;
}

qint64 serialInputQueued(qintptr handle) {
    COMSTAT status{};
    if (!ClearCommError(reinterpret_cast<HANDLE>(handle), nullptr, &status))
        return 0;
    return static_cast<qint64>(status.cbInQue);
}

QString fontFolder() {
    wchar_t windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return {};
    return QString::fromWCharArray(windows, static_cast<int>(n)) + QStringLiteral("\\Fonts");
}

QString shownPortName(const QString& name) {
    QString shown = name;
    if (shown.startsWith(QLatin1String("\\\\.\\")))
        shown.remove(0, 4);
    // Device names are the same in any case: COM3 as Windows lists it.
    if (QRegularExpression(QStringLiteral("^com[0-9]+$"), QRegularExpression::CaseInsensitiveOption)
            .match(shown)
            .hasMatch())
        return shown.toUpper();
    return shown;
}

QString examplePort() {
    return QStringLiteral("COM3");
}

Utf8Console::Utf8Console() : previous_(GetConsoleOutputCP()) {
    // 0: no console (output to a file or a pipe), which takes the bytes as they are.
    if (previous_ != 0 && previous_ != CP_UTF8)
        SetConsoleOutputCP(CP_UTF8);
}

Utf8Console::~Utf8Console() {
    if (previous_ != 0 && previous_ != CP_UTF8)
        SetConsoleOutputCP(previous_);
}

QString userTag() {
    wchar_t name[257];
    DWORD n = 257;
    if (GetUserNameW(name, &n) && n > 1)
        return QString::fromWCharArray(name, static_cast<int>(n - 1));
    return qEnvironmentVariable("USERNAME");
}

QString portHolder(const QString& device) {
    // Windows opens a serial port for one program only: the open itself says it is taken.
    Q_UNUSED(device);
    return {};
}

bool canOpenDevice(const QString& device, QString* why) {
    // "COM10" and above open only by the device path.
    const QString path =
        device.startsWith(QLatin1String("\\\\")) ? device : QStringLiteral("\\\\.\\") + device;
    const HANDLE h =
        CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (why)
            *why = lastErrorText(GetLastError());
        return false;
    }
    CloseHandle(h);
    return true;
}

void runThroughShell(QProcess& process, const QString& commandLine) {
    process.setProgram(QStringLiteral("cmd.exe"));
    // /s with the whole line in quotes: cmd.exe takes what lies between them as it is.
    process.setNativeArguments(QStringLiteral("/d /s /c \"%1\"").arg(commandLine));
    process.setStandardInputFile(QProcess::nullDevice());
    // Our standard error, inheritable, becomes the command's output: its lines must not mix
    // with the summaries on standard output. The copy is the child's; ours closes when the
    // process object goes.
    process.setCreateProcessArgumentsModifier([&process](QProcess::CreateProcessArguments* a) {
        HANDLE err = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE),
                             GetCurrentProcess(), &err, 0, TRUE, DUPLICATE_SAME_ACCESS))
            return;
        a->startupInfo->dwFlags |= STARTF_USESTDHANDLES;
        if (!a->startupInfo->hStdInput)
            a->startupInfo->hStdInput = INVALID_HANDLE_VALUE;
        a->startupInfo->hStdOutput = err;
        a->startupInfo->hStdError = err;
        a->inheritHandles = TRUE;
        QObject::connect(&process, &QObject::destroyed, [err] { CloseHandle(err); });
    });
}

void binaryStandardStreams() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

namespace {
void (*stopHandler)(int) = nullptr;

BOOL WINAPI consoleEvent(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            stopHandler(130);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The process ends when this returns: a few seconds for the command to close its
            // files (the system waits about five).
            stopHandler(143);
            Sleep(4000);
            return TRUE;
        default:
            return FALSE;
    }
}
}  // namespace

void onStopRequest(void (*stop)(int exitStatus)) {
    stopHandler = stop;
    SetConsoleCtrlHandler(consoleEvent, TRUE);
}

void failWritesToClosedPipes() {}

}  // namespace platform
