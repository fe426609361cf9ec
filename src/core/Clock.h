#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

#include "core/TDateTime.h"

class QTimer;

// A repeating timer on a Clock: a QTimer on the real clock, virtual time in tests.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    void setEnabled(bool on) { on ? start() : stop(); }
    std::function<void()> onTimeout;
};

// The millisecond tick, busy waits and the current date and time. Link code takes its time only
// from here, so tests can run it on virtual time.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds since the clock was made.
    virtual qint64 msecs() const = 0;
    // The 32-bit millisecond tick counter; it may wrap.
    virtual quint32 tickCount() const = 0;
    // Local wall-clock date and time.
    virtual TDateTime now() const = 0;
    // The instant: milliseconds since 1970-01-01 00:00 UTC, as the wall clock gives it (a
    // time sync moves it).
    virtual qint64 utcMsecs() const = 0;
    // Busy wait that processes no events: returns once more than ms have passed on the tick.
    virtual void delay(quint32 ms) = 0;
    virtual std::unique_ptr<ClockTimer> createTimer() = 0;
};

// An instant as the local zone shows it: the wall time and its offset from UTC in seconds.
struct WallTime {
    TDateTime wall = 0;
    qint32 offsetS = 0;
    bool operator==(const WallTime&) const = default;
};
WallTime wallTimeOf(qint64 utcMs);

// Stamps of a stream timed on the monotonic clock: the instant taken once, at the start, and
// moved on by monotonic time only, so a wall clock stepped by a time sync does not bend the
// stream; the local zone still tells each stamp's wall time and offset.
class StampAnchor {
public:
    StampAnchor() = default;
    explicit StampAnchor(const Clock& clock)
        : utcMs_(clock.utcMsecs()), steadyMs_(clock.msecs()), set_(true) {}
    bool isSet() const { return set_; }
    qint64 utcOf(qint64 steadyMs) const { return utcMs_ + (steadyMs - steadyMs_); }
    WallTime wallOf(qint64 steadyMs) const { return wallTimeOf(utcOf(steadyMs)); }

    // A wall clock corrected after the start (a box without a clock battery set by NTP after
    // boot) is followed once it parts from the stamps by more than kStepMs; smaller drifts keep
    // the stream monotonic. Returns how far the stamps moved (0 when they stayed).
    static constexpr qint64 kStepMs = 1000;
    qint64 follow(const Clock& clock);

private:
    qint64 utcMs_ = 0;
    qint64 steadyMs_ = 0;
    bool set_ = false;
};

// The busy wait of RealClock::delay on any tick counter: pauses until more than ms ticks have
// passed, across a wrap of the counter too. Returns the ticks that passed.
quint32 waitTicks(const std::function<quint32()>& tick, quint32 ms,
                  const std::function<void()>& pause);

class RealClock final : public Clock {
public:
    RealClock();
    qint64 msecs() const override;
    quint32 tickCount() const override;
    TDateTime now() const override;
    qint64 utcMsecs() const override;
    void delay(quint32 ms) override;
    std::unique_ptr<ClockTimer> createTimer() override;

private:
    qint64 startNs_;
};

// Virtual time for tests: delay() returns at once having moved the time on; advance() moves the
// time on and fires the due timers in order, as an event loop would.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(TDateTime start = 46000.5, quint32 tickBase = 0);
    ~VirtualClock() override;
    qint64 msecs() const override { return ms_; }
    quint32 tickCount() const override { return static_cast<quint32>(ms_) + tickBase_; }
    TDateTime now() const override;
    // The start wall time taken in the local zone, plus the virtual time and the shifts.
    qint64 utcMsecs() const override;
    void delay(quint32 ms) override;
    std::unique_ptr<ClockTimer> createTimer() override;

    // Runs due timers until the clock reaches msecs() + ms.
    void advance(qint64 ms);
    // Advances in small steps until pred() holds or limitMs passed; returns pred().
    bool advanceUntil(const std::function<bool()>& pred, qint64 limitMs, qint64 stepMs = 1);
    // Sets the wall clock back (negative) or forward without moving the monotonic time, as the
    // end of daylight saving time or a time sync does.
    void shiftWallClock(qint64 ms) { wallShiftMs_ += ms; }
    // Every delay takes this much longer, as on a computer busy with other programs.
    qint64 stallMs = 0;

private:
    class Timer;
    friend class Timer;
    void fireDue(qint64 until);

    qint64 ms_ = 0;
    qint64 wallShiftMs_ = 0;
    quint32 tickBase_;
    TDateTime start_;
    std::vector<Timer*> timers_;
};
