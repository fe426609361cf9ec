/*
 * Time comes from two sources here. RealClock counts steady-clock nanoseconds since it was made,
 * and its timers wrap a QTimer. VirtualClock keeps its own millisecond counter, and each of its
 * timers registers itself in the clock's list. fireDue fires the timer due earliest and sets its
 * next due time from its interval. StampAnchor carries one UTC instant forward on monotonic time
 * and re-anchors only when the wall clock jumps.
 */
#include "Clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {
qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class QtClockTimer final : public ClockTimer {
public:
    QtClockTimer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (onTimeout)
                onTimeout();
        });
    }
    void setInterval(int ms) override { timer_.setInterval(ms); }
    int interval() const override { return timer_.interval(); }
    void start() override { timer_.start(); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};
}  // namespace

RealClock::RealClock() : startNs_(steadyNs()) {}

qint64 RealClock::msecs() const {
    return (steadyNs() - startNs_) / 1000000;
}

quint32 RealClock::tickCount() const {
    return static_cast<quint32>(msecs());
}

TDateTime RealClock::now() const {
    return tdt::fromDateTime(QDateTime::currentDateTime());
}

qint64 RealClock::utcMsecs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 StampAnchor::follow(const Clock& clock) {
    const bool wasSet = set_;
    // The step is how far the wall clock has parted from the stamps. For example, if the stamps
    // give 10,000 and the wall clock gives 12,500, the step is 2,500, which exceeds kStepMs. The
    // anchor is then retaken and 2,500 is returned. The first call only anchors and returns 0.
    const qint64 step = clock.utcMsecs() - utcOf(clock.msecs());
    if (wasSet && std::abs(step) <= kStepMs)
        return 0;
    *this = StampAnchor(clock);
    return wasSet ? step : 0;
}

WallTime wallTimeOf(qint64 utcMs) {
    const qint32 offset = QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc();
    // 1970-01-01 is day 25569 of TDateTime; kept exact to the millisecond.
    constexpr qint64 kEpochDays = 25569;
    // For example, with utcMs 0 and an offset of 3,600 s: 3,600,000 / 86,400,000 = 0.041667 days,
    // plus 25,569.
    return {static_cast<double>(utcMs + qint64{offset} * 1000) / tdt::kMsPerDay + kEpochDays,
            offset};
}

quint32 waitTicks(const std::function<quint32()>& tick, quint32 ms,
                  const std::function<void()>& pause) {
    const quint32 start = tick();
    quint32 passed = 0;
    // The unsigned subtraction survives a wrap: a start of 0xFFFFFFF0 and a tick of 0x10 give 32.
    // The loop ends only once passed exceeds ms, so delay(0) waits at least one tick.
    while ((passed = static_cast<quint32>(tick() - start)) <= ms)
        pause();
    return passed;
}

void RealClock::delay(quint32 ms) {
    waitTicks([this] { return tickCount(); }, ms, [] { QThread::usleep(200); });
}

std::unique_ptr<ClockTimer> RealClock::createTimer() {
    return std::make_unique<QtClockTimer>();
}

class VirtualClock::Timer final : public ClockTimer {
public:
    explicit Timer(VirtualClock* clock) : clock_(clock) { clock_->timers_.push_back(this); }
    // The clock may be destroyed before its timers; its destructor nulls clock_, so this timer
    // never touches a dead clock.
    ~Timer() override {
        if (clock_)
            std::erase(clock_->timers_, this);
    }
    void setInterval(int ms) override {
        interval_ = ms;
        if (active_)
            due_ = clock_->ms_ + std::max(ms, 1);
    }
    int interval() const override { return interval_; }
    void start() override {
        active_ = true;
        // A minimum of 1 ms keeps an interval of 0 from being due again at the same instant, which
        // would make fireDue loop forever.
        due_ = clock_->ms_ + std::max(interval_, 1);
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

    VirtualClock* clock_;
    int interval_ = 0;
    bool active_ = false;
    qint64 due_ = 0;
};

VirtualClock::VirtualClock(TDateTime start, quint32 tickBase)
    : tickBase_(tickBase), start_(start) {}

VirtualClock::~VirtualClock() {
    for (Timer* t : timers_)
        t->clock_ = nullptr;
}

TDateTime VirtualClock::now() const {
    return start_ + static_cast<double>(ms_ + wallShiftMs_) / tdt::kMsPerDay;
}

qint64 VirtualClock::utcMsecs() const {
    // The start is converted through the local zone, so the result depends on the zone the tests
    // run in.
    return tdt::toDateTime(start_).toMSecsSinceEpoch() + ms_ + wallShiftMs_;
}

void VirtualClock::delay(quint32 ms) {
    // The extra millisecond matches RealClock::delay, which returns only once more than ms have
    // passed.
    ms_ += static_cast<qint64>(ms) + 1 + stallMs;
}

std::unique_ptr<ClockTimer> VirtualClock::createTimer() {
    return std::make_unique<Timer>(this);
}

void VirtualClock::fireDue(qint64 until) {
    for (;;) {
        Timer* next = nullptr;
        // The earliest due timer fires first; on equal due times, the one registered first wins.
        for (Timer* t : timers_)
            if (t->active_ && t->due_ <= until && (!next || t->due_ < next->due_))
                next = t;
        if (!next)
            return;
        // Time never moves backwards, even for a timer whose due time is already past.
        ms_ = std::max(ms_, next->due_);
        next->due_ = ms_ + std::max(next->interval_, 1);
        if (next->onTimeout)
            next->onTimeout();
    }
}

void VirtualClock::advance(qint64 ms) {
    const qint64 until = ms_ + ms;
    fireDue(until);
    // Time reaches until even when no timer fired.
    ms_ = std::max(ms_, until);
}

bool VirtualClock::advanceUntil(const std::function<bool()>& pred, qint64 limitMs, qint64 stepMs) {
    const qint64 until = ms_ + limitMs;
    while (!pred()) {
        // The limit is checked before each step, so the time may end up to stepMs past it.
        if (ms_ >= until)
            return false;
        advance(stepMs);
    }
    return true;
}
