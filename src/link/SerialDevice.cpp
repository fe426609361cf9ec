#include "link/SerialDevice.h"

#include <QSerialPort>
#include <QSerialPortInfo>
#include <QSignalBlocker>

#include "core/Clock.h"
#include "core/Platform.h"
#include "link/PolledDevice.h"

namespace {

// The clock of every serial device's waits.
Clock& waitClock() {
    static RealClock clock;
    return clock;
}

class SerialDevice final : public PolledDevice {
public:
    explicit SerialDevice(const QString& name) : PolledDevice(waitClock()) {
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
        // Told once Qt has finished the read that raised the signal: a handler that reads
        // from inside it would enter the port while Qt still completes that read.
        QObject::connect(&port_, &QSerialPort::readyRead, [this] { driverSignalledArrival(); });
    }

    void close() override {
        stopLooking();
        port_.close();
    }

private:
    // The waits run without the event loop and without emitting readyRead: the caller polls.
    bool driverWaitForReadyRead(int ms) override {
        const QSignalBlocker quiet(port_);
        return port_.waitForReadyRead(ms);
    }
    bool driverWaitForBytesWritten(int ms) override {
        const QSignalBlocker quiet(port_);
        return port_.waitForBytesWritten(ms);
    }
    qint64 driverBytesAvailable() override { return port_.bytesAvailable(); }
    qint64 driverQueued() override {
#ifdef Q_OS_WIN
        return platform::serialInputQueued(reinterpret_cast<qintptr>(port_.handle()));
#else
        return platform::serialInputQueued(port_.handle());
#endif
    }
    qint64 driverBytesToWrite() override {
        return port_.bytesToWrite();
    }
    QByteArray driverRead(qint64 count) override {
        return port_.read(count);
    }
    void driverWrite(const QByteArray& bytes) override {
        if (port_.write(bytes) != bytes.size())
            throw EComError(errorCode(), port_.errorString());
        // Hand the bytes to the driver now: the caller may busy-wait without an event loop.
        port_.flush();
    }
    void driverClear(Direction direction) override {
#ifdef Q_OS_WIN
        // Windows' purge of the input aborts the read Qt keeps pending, and under Wine no read
        // follows it: the port would stay deaf. The device has taken in what the driver held
        // (the drain before this), so dropping it is the purge.
        if (direction == Direction::Input) {
            port_.readAll();
            return;
        }
#endif
        port_.clear(direction == Direction::Input ? QSerialPort::Input : QSerialPort::Output);
    }

#ifdef Q_OS_WIN
    // Qt begins a read after each wait for an arrival; setting the read buffer's size begins
    // one now (none while one is under way).
    void driverStartRead() override {
        port_.setReadBufferSize(0);
    }
    bool readsCompleteLate() const override {
        return true;
    }
#endif

    int errorCode() const {
        return static_cast<int>(port_.error());
    }

    // Timeouts of the polling waits are not failures; anything else is.
    void check() override {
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

std::vector<SerialPortEntry> listSerialPorts() {
    std::vector<SerialPortEntry> ports;
    // Windows' names ("COM3") as its own programs show them; elsewhere the device's path.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
#ifdef Q_OS_WIN
        ports.push_back({info.portName(), info.description()});
#else
        ports.push_back({info.systemLocation(), info.description()});
#endif
    return ports;
}

QStringList systemSerialPorts() {
    QStringList names;
    for (const SerialPortEntry& p : listSerialPorts())
        names << p.name;
    return names;
}

QString otherHolderOf(const QString& device) {
    return platform::portHolder(device);
}

bool probeSerialDevice(const QString& name, QString* why) {
    if (const QString holder = otherHolderOf(name); !holder.isEmpty()) {
        if (why)
            *why = QStringLiteral("%1 has it open").arg(holder);
        return false;
    }
    return platform::canOpenDevice(name, why);
}
