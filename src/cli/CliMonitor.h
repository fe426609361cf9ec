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

struct Io;

// The first line of a password file (without its line end); a file that cannot be read is a
// usage failure naming it (a typo does not get better by restarting), a file every user can
// read is warned about.
QString readPasswordFile(const QString& path, const Io& io);
// Under systemd a password comes as a credential (LoadCredential=): its file, or empty when
// there is none or its first line is empty (the unit's default, SetCredential=NAME:\n).
QString credentialFile(const QString& name);

struct Args;

// The meter's name when --meter gives none: the computer's short host name and the port's file
// name (box1-ttyUSB0, box1-usb-FTDI_..._A50285BI-if00-port0, box1-demo; the host name alone
// when the meter is searched for), so that monitors side by side, on one computer or many,
// keep apart. Only letters, digits, '.', '_' and '-'.
QString defaultMeterName(const Args& a, const QString& hostName);
QString meterName(const Args& a);
// The MQTT prefix when the URL gives none.
QString defaultMqttPrefix(const QString& meter);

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
        // Not connected at the start (what a run killed before left retained is not true), then
        // on each change of the meter's link.
        std::function<void(bool connected)> meterState;
        std::function<void()> tick;  // each second while running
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
