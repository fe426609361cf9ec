#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>

#include "core/TDateTime.h"
#include "link/LiveDecoder.h"
#include "nx410/Protocol.h"

class Clock;
class ClockTimer;
class TComPort;

// When a live frame's last bytes were read from the port, on the monotonic clock
// (Clock::msecs): the frame's time, whenever it is handled.
struct FrameArrival {
    qint64 steadyMs = 0;
};

// What the link shows on the windows. The main window implements it; tests record it.
class LinkView {
public:
    enum class Command { BtnRun, Run1, BtnStop, Stop1, BtnDataLogger, DataLoggerMenu, ClearButton };

    virtual ~LinkView() = default;
    virtual void setCommandEnabled(Command, bool) {}
    // The "&Data Logger" menu and btnDataLogger made visible.
    virtual void showDataLogger() {}
    virtual void setStatus(int /*panel*/, const QString&) {}
    // lblNoConnection of the panel, when the panel is open.
    virtual void setNoConnectionShown(bool) {}
    // Hides the panel's other-model pictures, clears lblREC, shows the clock (panel open only).
    virtual void resetPanelForConnection() {}
    virtual void setSplashStatus(const QString&) {}
    // The port list or its selection changed.
    virtual void portListChanged() {}
    virtual void setCounters(const QString&) {}
    // DecodeLiveFrame: one good frame while connected, with its arrival.
    virtual void liveFrame(const LiveFrameBytes&, FrameArrival) {}
    virtual void processEvents() {}
    // A real-time recording runs: Run stays off when the meter is found again.
    virtual bool recordingRunning() const { return false; }
};

// What the link keeps of its reception and its watchdog: its own, read by the windows (whether a
// tick or a read is under way) and by tests and benches (the counters).
struct LinkState {
    int MeterModel = 410;      // the model code of the meter found
    int PortIndex = 0;         // the port it was found on, in the list
    int SavedPortIndex = 0;    // the port the settings named at the start
    int SavedModel = 0;        // the model the settings named
    bool Connected = false;    // the meter answered and its frames come
    QByteArray ReceiveBuffer;  // read, not cut into frames yet
    bool FrameSeen = false;    // a good frame since the last tick
    int MissCount = 0;         // ticks in a row without one
    int MissLimit = 3;
    bool FirstTick = true;
    qint64 LastTickMs = 0;  // monotonic time of the last watchdog tick
    int FramesWithTrailer = 0;
    int ChecksumErrors = 0;
    int FramesDecoded = 0;
    // What the last good frame said: the meter's logger records (REC).
    bool MeterRecording = false;
    // A watchdog tick, or a read of the port, under way.
    bool TimerBusy = false;
    bool ReceiveBusy = false;
};

// The live link of the main window: sending command frames, finding the meter, the watchdog and
// the reception of live frames.
class MeterLink {
public:
    MeterLink(Clock& clock, TComPort& comm1, LinkView& view);
    ~MeterLink();

    // The port list (ComboBoxDeviceName): names, and the selected index (-1 when empty).
    QStringList ports;
    int selectedPort = -1;
    QString selectedPortName() const;
    // The device name of a listed port.
    static QString deviceNameFor(const QString& portName);

    ClockTimer& mainTimer() { return *mainTimer_; }
    LinkState& linkState() { return linkState_; }
    const LinkState& linkState() const { return linkState_; }
    TComPort& port() { return comm1_; }

    void Delay(quint32 ms);
    using CommandFrame = nx410::CommandFrame;
    void sendAsText(const CommandFrame& frame);
    void sendAsBytes(const CommandFrame& frame);
    // Sends the frame with echo check, then resumes the live stream with StartStream.
    bool SendCommand(CommandFrame& frame);
    // A key: sets the link's command frame to it and sends it with SendCommand.
    bool sendKey(nx410::Command key);
    // A key without echo: written directly, no echo check, the stream not asked for again.
    void writeKey(nx410::Command key);
    // The logger's own command frame (LoggerSession): each of its commands sets only the bytes
    // it names, so what one left stays for the next.
    CommandFrame loggerFrame{};

    // Searches the listed ports for the meter; true when found (Comm1 left open on it).
    [[nodiscard]] bool FindMeter();
    // Asked before each port of the search: true ends it there (sonodesk-cli's Ctrl-C).
    std::function<bool()> stopSearch;
    // What start-up shows for the search's outcome.
    void applySearchOutcome(bool found);
    // Reopens Comm1 on the selected port and asks for the live stream; false when the port did
    // not open or failed, which the watchdog then tells and mends.
    bool startLiveLink();
    // Opens the port; false when it is not open (held by another program, gone). The error is
    // not shown: the watchdog tells a port that is not open and tries it again.
    [[nodiscard]] static bool OpenPortQuietly(TComPort& port);
    // The user picked item index of the port list.
    void ComboBoxDeviceNameChange(int index);

    void MainTimerTimer();
    void Comm1RxChar();

    static QString deviceGoneText() { return QStringLiteral("Device Gone"); }
    // The meter sends a live frame this often.
    static constexpr qint64 kFrameIntervalMs = nx410::kFrameIntervalMs;

    // A lost device is tried again after 1 s, then 2, 4 ... at most 30 s apart.
    static constexpr int kFirstReopenMs = 1000;
    static constexpr int kMaxReopenMs = 30000;
    // Asks on a thread of its own whether a lost device can be opened now (see
    // probeSerialDevice): the watchdog opens it only once the answer is yes, so an open that
    // hangs never holds the window. Unset: the device is opened directly.
    std::function<bool(const QString& device)> probe;

private:
    friend class QuietLink;
    friend class SetupPort;
    void waitWhile(const bool& flag);
    void reopenLostDevice();
    void handshake();
    // The status bar and the panel's label: the meter on the listed port, or why it is not.
    void showOnConnection();
    void showOff(const QString& why);
    QString shownDeviceName() const;
    bool offShown_ = false;
    // A frame read with framesAfter more behind it (in the same read, or still waiting in the
    // port) arrived that many frame intervals before the read; never before the frame before.
    qint64 arrivalOf(qint64 readMs, qsizetype framesAfter);
    qint64 lastArrivalMs_ = std::numeric_limits<qint64>::min();
    // The reopen's back-off, and the answer of a probe under way (-1 while it runs).
    qint64 nextReopenMs_ = 0;
    int reopenDelayMs_ = kFirstReopenMs;
    std::shared_ptr<std::atomic<int>> probeAnswer_;
    bool reopenDue(qint64 now);
    void reopenFailed(qint64 now);

    Clock& clock_;
    TComPort& comm1_;
    LinkView& view_;
    std::unique_ptr<ClockTimer> mainTimer_;
    LinkState linkState_;
    // The link's command frame: the stream, the search and the keys set its letter only.
    CommandFrame commandFrame_ = CommandFrame::of(nx410::Command::Identify);
};

// Takes the port from the live link for an exchange of its own (a logger transfer, a recall):
// waits for a running tick, stops the watchdog and detaches the live frame handler. On every
// way out it drops what the exchange left on the line, gives the handler back, restarts the
// stream (StartStream) and, 100 ms later, the watchdog.
class QuietLink {
public:
    explicit QuietLink(MeterLink& link);
    ~QuietLink();
    QuietLink(const QuietLink&) = delete;
    QuietLink& operator=(const QuietLink&) = delete;

private:
    MeterLink& link_;
    std::function<void(TComPort*)> handler_;
};

// Moves the device from the live link's port to a port of its own (the setup window's Comm2):
// open() stops the watchdog, closes Comm1, gives the meter 5 s and opens the other port on the
// same device (three tries). On every way out the other port is closed, Comm1 reopened, the
// stream asked for (StartStream) and the watchdog restarted.
class SetupPort {
public:
    SetupPort(MeterLink& link, TComPort& comm2);
    ~SetupPort();
    SetupPort(const SetupPort&) = delete;
    SetupPort& operator=(const SetupPort&) = delete;
    bool open();

private:
    MeterLink& link_;
    TComPort& comm2_;
};
