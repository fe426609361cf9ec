#pragma once

#include <QString>

#include <functional>
#include <memory>

class Clock;
class ClockTimer;
class QEventLoop;

// The loop of sonodesk-cli monitor: the meter found and, when it fails, looked for again; a tick
// each second; a stop seen on that tick. Its timers run on the program's Clock, so that tests on
// a VirtualClock drive its timing without waiting.
namespace cli {

// The live meter as the loop holds it.
class MonitorMeter {
public:
    virtual ~MonitorMeter() = default;
    // Live frames come from it.
    virtual bool connected() = 0;
};

class MonitorLoop {
public:
    static constexpr int kRetryMs = 5000;
    static constexpr int kTickMs = 1000;

    // Finds the meter and starts its live stream; throws a Failure when there is none.
    using Opener = std::function<std::unique_ptr<MonitorMeter>()>;
    struct Hooks {
        std::function<void(bool connected)> meterState;  // on each change of the meter's link
        std::function<void()> tick;                      // each second while running
        std::function<void(const QString&)> message;
        std::function<bool()> stopRequested;
    };
    MonitorLoop(Clock& clock, Opener open, Hooks hooks);
    ~MonitorLoop();
    MonitorLoop(const MonitorLoop&) = delete;
    MonitorLoop& operator=(const MonitorLoop&) = delete;

    // Starts the tick and looks for the meter now; from here the clock's timers drive the loop.
    void start();
    // Runs the event loop from start() until a stop.
    void run();
    bool stopped() const { return stopped_; }
    MonitorMeter* meter() { return meter_.get(); }

private:
    void tryMeter();
    void tick();
    void meterState();
    void stop();

    Opener open_;
    Hooks hooks_;
    std::unique_ptr<ClockTimer> retry_, second_;
    std::unique_ptr<MonitorMeter> meter_;
    QString lastFailure_;
    bool connected_ = false;
    bool stopped_ = false;
    QEventLoop* loop_ = nullptr;
};

}  // namespace cli
