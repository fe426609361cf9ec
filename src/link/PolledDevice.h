#pragma once

#include "link/TComPort.h"

class Clock;
class ClockTimer;

// A port device driven by polling its driver without an event loop: the waits, reads, writes
// and purges of a serial device on the driver's few primitives (those of QSerialPort). Drivers
// differ in when bytes become readable and when written bytes leave: Windows' overlapped I/O
// completes a read or a write only in a later wait, and hands over one write at a time; here
// both kinds of driver behave alike. Times come from the clock, so a test can run the logic
// against a model of a driver.
//
// Arrivals are told (bytesArrived) from the event loop, never from inside the driver's own
// signal, and the device does not rely on that signal at all: it looks at the driver every
// kLookMs, takes in what waits there and tells it. A driver that holds bytes and delivers none
// for kDeafMs has lost its read (under Wine an overlapped read can stay pending for good): the
// device then fails, so that the port is closed and the link's watchdog opens it again.
class PolledDevice : public ComDevice {
public:
    explicit PolledDevice(Clock& clock);
    ~PolledDevice() override;

    qint64 bytesWaiting() override;
    QByteArray read(qint64 count) override;
    bool waitForBytes(qint64 count, int ms) override;
    void write(const QByteArray& bytes, bool wait) override;
    void purgeReceive() override;
    void purgeTransmit() override;

    // How long a write may take to be handed to the driver before it fails with "Timeout".
    static constexpr int kWriteLimitMs = 5000;
    static constexpr int kLookMs = 100;
    static constexpr int kDeafMs = 3000;
    // The failure of a driver that stopped delivering (EIO's number: the watchdog reopens it).
    static constexpr int kDeafCode = 5;

protected:
    enum class Direction { Input, Output };
    // The driver's signal that bytes arrived: noted, and told once the signal is over (the
    // driver may still be completing the read that raised it, and must not be entered again).
    void driverSignalledArrival();
    // No more looks and no more telling: the device is closed.
    void stopLooking();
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
    // The periodic look at the driver, and the telling of what it found.
    void look();
    void tell();
    // Fails once the driver is deaf.
    void requireHearing() const;
    // Waits until the driver has taken every written byte; false when ms passed first.
    bool settleWrites(int ms);

    Clock& clock_;
    std::unique_ptr<ClockTimer> look_;
    std::unique_ptr<ClockTimer> tell_;
    // Since when the driver has held bytes without delivering any (-1: it has not).
    qint64 heldSinceMs_ = -1;
    // Bytes the callers have read, and those read or readable at the last look.
    qint64 taken_ = 0;
    qint64 deliveredAtLook_ = 0;
    bool deaf_ = false;

public:
    // How long a pull waits for a read the driver has begun.
    static constexpr int kPullMs = 50;
};
