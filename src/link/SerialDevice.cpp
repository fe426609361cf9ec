#include "link/SerialDevice.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QSignalBlocker>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif
#ifdef Q_OS_LINUX
#include <dirent.h>

#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

class SerialDevice final : public ComDevice {
public:
    explicit SerialDevice(const QString& name) {
        if (const QString holder = otherHolderOf(name); !holder.isEmpty())
            throw EComError(16,
                            QStringLiteral("Device or resource busy: %1 has it open").arg(holder));
        port_.setPortName(name);
        if (!port_.open(QIODevice::ReadWrite))
            throw EComError(errorCode(), port_.errorString());
        port_.clear();
        port_.setReadBufferSize(0);
        const bool lineOk =
            port_.setBaudRate(QSerialPort::Baud9600) && port_.setDataBits(QSerialPort::Data8) &&
            port_.setParity(QSerialPort::NoParity) && port_.setStopBits(QSerialPort::OneStop) &&
            port_.setFlowControl(QSerialPort::NoFlowControl);
        if (!lineOk) {
            const EComError e(errorCode(), port_.errorString());
            port_.close();
            throw e;
        }
        // A device without modem lines (a pseudo-terminal) refuses these; that is no failure.
        port_.setDataTerminalReady(false);
        port_.setRequestToSend(true);
        port_.clearError();
        QObject::connect(&port_, &QSerialPort::readyRead, [this] {
            if (bytesArrived)
                bytesArrived();
        });
    }

    qint64 bytesWaiting() override {
        {
            // Pull what the driver holds without running the event loop or emitting readyRead.
            const QSignalBlocker quiet(port_);
            while (port_.waitForReadyRead(0)) {
            }
        }
        check();
        return port_.bytesAvailable();
    }

    QByteArray read(qint64 count) override {
        QByteArray data = port_.read(count);
        check();
        return data;
    }

    bool waitForBytes(qint64 count, int ms) override {
        QElapsedTimer t;
        t.start();
        while (bytesWaiting() < count) {
            if (t.elapsed() >= ms)
                return false;
            const QSignalBlocker quiet(port_);
            port_.waitForReadyRead(20);
            check();
        }
        return true;
    }

    void write(const QByteArray& bytes, bool wait) override {
        if (port_.write(bytes) != bytes.size())
            throw EComError(errorCode(), port_.errorString());
        // Hand the bytes to the driver now: the caller may busy-wait without an event loop.
        port_.flush();
        if (wait) {
            QElapsedTimer t;
            t.start();
            while (port_.bytesToWrite() > 0 && t.elapsed() < 5000)
                port_.waitForBytesWritten(50);
            if (port_.bytesToWrite() > 0)
                throw EComError(0, QStringLiteral("Timeout"));
        }
        check();
    }

    void purgeReceive() override {
        port_.clear(QSerialPort::Input);
        check();
    }
    void purgeTransmit() override {
        port_.clear(QSerialPort::Output);
        check();
    }

    void close() override { port_.close(); }

private:
    int errorCode() const { return static_cast<int>(port_.error()); }

    // Timeouts of the polling waits are not failures; anything else is.
    void check() {
        const auto e = port_.error();
        if (e == QSerialPort::NoError)
            return;
        if (e == QSerialPort::TimeoutError) {
            port_.clearError();
            return;
        }
        const EComError error(static_cast<int>(e), port_.errorString());
        port_.clearError();
        throw error;
    }

    QSerialPort port_;
};

}  // namespace

std::unique_ptr<ComDevice> openSerialDevice(const QString& name) {
    return std::make_unique<SerialDevice>(name);
}

QStringList systemSerialPorts() {
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.systemLocation();
    return names;
}

QString otherHolderOf(const QString& device) {
#ifdef Q_OS_LINUX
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
            const ssize_t n = readlink(entry.constData(), link, sizeof link - 1);
            if (n <= 0)
                continue;
            const QByteArray to(link, n);
            holds = holds || to == target;
            serves = serves || to == "/dev/ptmx" || to == "/dev/pts/ptmx";
        }
        closedir(fds);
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

bool probeSerialDevice(const QString& name, QString* why) {
    if (const QString holder = otherHolderOf(name); !holder.isEmpty()) {
        if (why)
            *why = QStringLiteral("%1 has it open").arg(holder);
        return false;
    }
#if defined(Q_OS_UNIX)
    const int fd = ::open(name.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::close(fd);
    return true;
#elif defined(Q_OS_WIN)
    const HANDLE h =
        CreateFileW(reinterpret_cast<const wchar_t*>(name.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (why)
            *why = QStringLiteral("error %1").arg(GetLastError());
        return false;
    }
    CloseHandle(h);
    return true;
#else
    Q_UNUSED(why);
    return !name.isEmpty();
#endif
}
