/*
 * The POSIX side of the platform layer. File calls wrap open, write, fdatasync and close, turning
 * errno into text through errnoText. The serial queries use ioctl and, on Linux, /proc.
 * onStopRequest keeps its callback in the file-scope stopHandler, which the signal handlers call
 * since a captureless lambda has nowhere else to reach it.
 */
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "core/Platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {
QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}
}  // namespace

int createNewFile(const QString& path, QString* error) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && error)
        *error = errnoText();
    return fd;
}

bool writeAll(int fd, const char* data, int n) {
    while (n > 0) {
        // write may take fewer bytes than asked; the loop moves past what it took and asks again
        // for the rest.
        const auto w = ::write(fd, data, static_cast<size_t>(n));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        n -= static_cast<int>(w);
    }
    return true;
}

bool syncFile(int fd, QString* error) {
#if defined(Q_OS_MACOS)
    const int r = ::fsync(fd);
#else
    // fdatasync sends the data and only the metadata needed to read it back, which is all a sync
    // before commit needs.
    const int r = ::fdatasync(fd);
#endif
    if (r != 0 && error)
        *error = errnoText();
    return r == 0;
}

bool closeFile(int fd, QString* error) {
    // Not tried again on EINTR: the descriptor is released whatever close() returns.
    if (::close(fd) == 0)
        return true;
    if (error)
        *error = errnoText();
    return false;
}

qint64 physicalMemoryBytes() {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGE_SIZE)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGE_SIZE);
    // The cast comes before the multiply so a 32-bit long cannot overflow: 4194304 pages of 4096
    // bytes give 17179869184 (16 GiB).
    if (pages > 0 && size > 0)
        return static_cast<qint64>(pages) * size;
#endif
    return 0;
}

qint64 serialInputQueued(qintptr handle) {
    int n = 0;
    // FIONREAD counts the bytes waiting in the driver's input queue; a failed call counts as
    // nothing waiting.
    if (::ioctl(static_cast<int>(handle), FIONREAD, &n) != 0)
        return 0;
    return n;
}

QString fontFolder() {
    return {};
}

QString shownPortName(const QString& name) {
    return name;
}

QString examplePort() {
    return QStringLiteral("/dev/ttyUSB0");
}

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

QString userTag() {
    return QString::number(static_cast<qulonglong>(::getuid()));
}

QString portHolder(const QString& device) {
#ifdef Q_OS_LINUX
    // The canonical path resolves a symbolic link to the device, so it matches the targets of the
    // fd links; empty when the device does not exist.
    const QByteArray target = QFileInfo(device).canonicalFilePath().toLocal8Bit();
    if (target.isEmpty())
        return {};
    const pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (!proc)
        return {};
    QString holder;
    while (const dirent* e = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // Only names that are all digits are processes; this program is skipped, since it may have
        // the port open itself.
        if (*end != '\0' || pid <= 0 || pid == self)
            continue;
        // Another user's descriptors cannot be read: such a program goes unseen.
        const QByteArray fdPath = QByteArray("/proc/") + e->d_name + "/fd";
        DIR* fds = opendir(fdPath.constData());
        if (!fds)
            continue;
        bool holds = false, serves = false;
        while (const dirent* f = readdir(fds)) {
            char link[512];
            const QByteArray entry = fdPath + '/' + f->d_name;
            // readlink writes no terminating zero, so its count n is taken as the length.
            const ssize_t n = readlink(entry.constData(), link, sizeof link - 1);
            if (n <= 0)
                continue;
            const QByteArray to(link, n);
            holds = holds || to == target;
            serves = serves || to == "/dev/ptmx" || to == "/dev/pts/ptmx";
        }
        closedir(fds);
        // The first process that holds the device without a pseudo-terminal master ends the
        // search.
        if (holds && !serves) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            const QString name = comm.open(QIODevice::ReadOnly)
                                     ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                     : QString();
            holder = QStringLiteral("process %1 (%2)").arg(pid).arg(name);
            break;
        }
    }
    closedir(proc);
    return holder;
#else
    Q_UNUSED(device);
    return {};
#endif
}

bool canOpenDevice(const QString& device, QString* why) {
    // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK keeps the
    // open from waiting for a modem line.
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (why)
            *why = errnoText();
        return false;
    }
    ::close(fd);
    return true;
}

void runThroughShell(QProcess& process, const QString& commandLine) {
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({QStringLiteral("-c"), commandLine});
    // Appended: a standard error redirected to a file must not be cut.
    process.setStandardOutputFile(QStringLiteral("/dev/stderr"), QIODevice::Append);
    process.setStandardInputFile(QProcess::nullDevice());
}

void binaryStandardStreams() {}

namespace {
void (*stopHandler)(int) = nullptr;
}  // namespace

void onStopRequest(void (*stop)(int exitStatus)) {
    stopHandler = stop;
    // The shell's status for a killed program is 128 plus the signal: SIGINT 2 gives 130, SIGTERM
    // 15 gives 143.
    std::signal(SIGINT, [](int) { stopHandler(128 + SIGINT); });
    std::signal(SIGTERM, [](int) { stopHandler(128 + SIGTERM); });
}

void failWritesToClosedPipes() {
    // With SIGPIPE ignored, such a write returns -1 with errno EPIPE, which writeAll reports as
    // false.
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace platform
