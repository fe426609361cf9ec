#pragma once

#include "link/TComPort.h"

class Clock;

// A port device driven by polling its driver without an event loop: the waits, reads, writes
// and purges of a serial device on the driver's few primitives (those of QSerialPort). Drivers
// differ in when bytes become readable and when written bytes leave: Windows' overlapped I/O
// completes a read or a write only in a later wait, and hands over one write at a time; here
// both kinds of driver behave alike. Times come from the clock, so a test can run the logic
// against a model of a driver.
class PolledDevice : public ComDevice {
public:
    explicit PolledDevice(Clock& clock) : clock_(clock) {}

    qint64 bytesWaiting() override;
    QByteArray read(qint64 count) override;
    bool waitForBytes(qint64 count, int ms) override;
    void write(const QByteArray& bytes, bool wait) override;
    void purgeReceive() override;
    void purgeTransmit() override;

    // How long a write may take to be handed to the driver before it fails with "Timeout".
    static constexpr int kWriteLimitMs = 5000;

protected:
    enum class Direction { Input, Output };
    // The driver's primitives. The waits return true when they completed a read (a write);
    // either may also return having done neither, or having only begun a read whose bytes
    // become readable in a later wait.
    virtual bool driverWaitForReadyRead(int ms) = 0;
    virtual bool driverWaitForBytesWritten(int ms) = 0;
    virtual qint64 driverBytesAvailable() = 0;
    // Bytes the driver has received and no read has taken yet; 0 when it does not tell.
    virtual qint64 driverQueued() = 0;
    // Bytes written but not yet taken by the driver.
    virtual qint64 driverBytesToWrite() = 0;
    virtual QByteArray driverRead(qint64 count) = 0;
    // Begins a read of what the driver holds, unless one is under way. A driver that reads only
    // when told of an arrival (Windows' wait for a received byte, set again after each read)
    // is never told of bytes that came while it was setting that wait again.
    virtual void driverStartRead() {}
    // Queues the bytes and starts handing them to the driver; throws EComError when it refuses.
    virtual void driverWrite(const QByteArray& bytes) = 0;
    virtual void driverClear(Direction direction) = 0;
    // Throws EComError for a failure the driver reported; timeouts of the waits are none.
    virtual void check() = 0;
    // Whether a read the driver has begun can deliver its bytes well after the wait that began
    // it (Windows' overlapped reads; under Wine, tens of milliseconds later).
    virtual bool readsCompleteLate() const { return false; }

private:
    // Every delivery the driver has completed taken into the readable bytes.
    void pull();
    // Waits until the driver has taken every written byte; false when ms passed first.
    bool settleWrites(int ms);

    Clock& clock_;

public:
    // How long a pull waits for a read the driver has begun.
    static constexpr int kPullMs = 50;
};
