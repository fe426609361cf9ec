#include "link/MeterLink.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "core/Clock.h"
#include "core/Guard.h"
#include "link/TComPort.h"
#include "nx410/Protocol.h"

namespace {
using Command = LinkView::Command;
constexpr int kMaxReadPerEvent = 256;
using nx410::kFrameSize;
constexpr int kMaxEchoRead = 256;
// Half a second of the line at 9600 baud, and room to spare.
constexpr int kMaxSearchRead = 1024;
// An answer that came in one piece may sit in a read the driver has begun and delivers only
// in a later wait (Windows' overlapped reads): a short wait takes it in before it is judged.
constexpr int kLateReadMs = 100;

// A step on the port whose failure the link already handles elsewhere: a device that fails is
// closed, and the watchdog says so ("Device Gone") and opens it again. False when it failed,
// whether the port's error handler made an abort of it or not.
template <class Step>
bool portStep(Step&& step) {
    try {
        return guardedCall(std::forward<Step>(step));
    } catch (const EComError&) {
        return false;  // a port without an error handler: the same failure, told the same way
    }
}

// Gives the port its receive handler back and restarts the watchdog on every way out.
class DetachedReceive {
public:
    DetachedReceive(TComPort& port, ClockTimer& timer)
        : port_(port), timer_(timer), handler_(port.OnRxChar()) {
        port_.setOnRxChar(nullptr);
    }
    ~DetachedReceive() {
        restoreHandler();
        timer_.start();
    }
    void restoreHandler() {
        if (handler_)
            port_.setOnRxChar(std::exchange(handler_, nullptr));
    }

private:
    TComPort& port_;
    ClockTimer& timer_;
    TComPort::RxHandler handler_;
};
}  // namespace

MeterLink::MeterLink(Clock& clock, TComPort& comm1, LinkView& view)
    : clock_(clock), comm1_(comm1), view_(view), mainTimer_(clock.createTimer()) {
    mainTimer_->setInterval(100);
    // A tick abandoned by a failing port is over; the next tick judges the link again.
    mainTimer_->onTimeout = [this] { guardedCall([this] { MainTimerTimer(); }); };
}

MeterLink::~MeterLink() = default;

QString MeterLink::selectedPortName() const {
    return selectedPort >= 0 && selectedPort < ports.size() ? ports[selectedPort] : QString();
}

QString MeterLink::deviceNameFor(const QString& portName) {
    // "COM3" as listed: the serial port and the probe make Windows' device path of it.
    return portName;
}

void MeterLink::Delay(quint32 ms) {
    clock_.delay(ms);
}

void MeterLink::waitWhile(const bool& flag) {
    while (flag)
        view_.processEvents();
}

void MeterLink::sendAsText(const CommandFrame& frame) {
    comm1_.WriteText(frame.toBytes());
}

void MeterLink::sendAsBytes(const CommandFrame& frame) {
    comm1_.WriteBytes(reinterpret_cast<const char*>(frame.bytes.data()), CommandFrame::kSize,
                      false);
}

bool MeterLink::SendCommand(CommandFrame& frame) {
    waitWhile(linkState_.TimerBusy);
    mainTimer_->stop();
    waitWhile(linkState_.ReceiveBusy);
    bool ok = false;
    {
        DetachedReceive detached(comm1_, *mainTimer_);
        for (int attempt = 0; attempt < nx410::kKeyTries && !ok; ++attempt) {
            sendAsText(frame);
            Delay(nx410::kKeyEchoMs);
            comm1_.WaitForBytes(CommandFrame::kSize, kLateReadMs);
            // An echo not whole after 100 ms counts as a failed try: nothing is read once the try
            // has been judged.
            const int waiting = comm1_.BytesWaiting();
            if (waiting < CommandFrame::kSize)
                continue;
            // The echo may follow the rest of a live frame that was on its way when the key was
            // pressed; looking only at the first 8 bytes would send the key again and make the
            // meter act on it two or three times.
            QByteArray echo(std::min(waiting, kMaxEchoRead), '\0');
            comm1_.ReadBytes(echo.data(), static_cast<int>(echo.size()), true);
            ok = nx410::holdsEcho(echo, frame);
        }
        detached.restoreHandler();
        commandFrame_.set(nx410::Command::StartStream);
        sendAsText(commandFrame_);
    }
    return ok;
}

bool MeterLink::sendKey(nx410::Command key) {
    commandFrame_.set(key);
    return SendCommand(commandFrame_);
}

void MeterLink::writeKey(nx410::Command key) {
    commandFrame_.set(key);
    sendAsBytes(commandFrame_);
}

bool MeterLink::OpenPortQuietly(TComPort& port) {
    return portStep([&port] { port.Open(); }) && port.Active();
}

bool MeterLink::FindMeter() {
    const TComPort::RxHandler handler = comm1_.OnRxChar();
    comm1_.setOnRxChar(nullptr);
    ScopeExit rebind([&] { comm1_.setOnRxChar(handler); });
    const int attempts = static_cast<int>(ports.size());
    const QStringList listed = ports;
    int k = 0;
    for (int attempt = 0; attempt < attempts; ++attempt, ++k) {
        if (stopSearch && stopSearch())
            break;
        selectedPort = k;
        view_.portListChanged();
        comm1_.Close();
        comm1_.setDeviceName(deviceNameFor(ports[k]));
        view_.setSplashStatus(QStringLiteral("Searching Meter on ") + ports[k]);
        Delay(300);
        if (!guardedCall([this] { comm1_.Open(); })) {
            // Held by another program or gone: drop it and try what moved into its place.
            ports.removeAt(k);
            --k;
            if (ports.isEmpty())
                selectedPort = -1;
            view_.portListChanged();
            continue;
        }
        bool answered = false;
        // A port that fails while it is asked has no meter on it: closed, and the next tried.
        guardedCall([&] {
            sendAsBytes(commandFrame_);
            Delay(nx410::kIdentifyAnswerMs);
            comm1_.WaitForBytes(nx410::kModelAnswerSize, kLateReadMs);
            const int waiting = comm1_.BytesWaiting();
            if (waiting < nx410::kModelAnswerSize)
                return;
            // A meter left streaming by an earlier session puts live frames around its answer:
            // the model is looked for in all that came, as the echo check does.
            QByteArray answer(std::min(waiting, kMaxSearchRead), '\0');
            comm1_.ReadBytes(answer.data(), static_cast<int>(answer.size()), true);
            answered = nx410::answersIdentify(answer);
        });
        if (answered) {
            view_.setCommandEnabled(Command::BtnRun, true);
            view_.setCommandEnabled(Command::Run1, true);
            view_.setCommandEnabled(Command::BtnStop, false);
            view_.setCommandEnabled(Command::Stop1, false);
            linkState_.MeterModel = nx410::kModelCode;
            linkState_.Connected = true;
            linkState_.PortIndex = k;
            return true;
        }
        comm1_.Close();
    }
    // No meter anywhere: a port held by another program at start-up is still the user's port;
    // the list stays whole so that the link can take it once it is free.
    ports = listed;
    if (selectedPort >= static_cast<int>(ports.size()))
        selectedPort = ports.isEmpty() ? -1 : 0;
    view_.portListChanged();
    return false;
}

void MeterLink::applySearchOutcome(bool found) {
    if (found) {
        linkState_.SavedModel = linkState_.MeterModel;
        linkState_.PortIndex = selectedPort;
        showOnConnection();
        return;
    }
    linkState_.MeterModel = nx410::kModelCode;
    // The index the link uses (and later saves) is the port it selects: a saved index past the
    // list is clamped for both.
    if (!ports.isEmpty()) {
        selectedPort = std::clamp(linkState_.SavedPortIndex, 0, static_cast<int>(ports.size()) - 1);
        linkState_.PortIndex = selectedPort;
    } else {
        linkState_.PortIndex = linkState_.SavedPortIndex;
    }
    view_.portListChanged();
    // Only a closed port takes a name, so this cannot fail.
    if (!comm1_.Active())
        comm1_.setDeviceName(deviceNameFor(selectedPortName()));
    showOff(QStringLiteral("Off Connection"));
}

bool MeterLink::startLiveLink() {
    // A port that fails on the way is closed: the watchdog tries it again and says so.
    portStep([this] { comm1_.Close(); });
    Delay(500);
    const bool opened = OpenPortQuietly(comm1_);
    Delay(100);
    if (!opened)
        return false;
    return portStep([this] {
        comm1_.PurgeReceive();
        commandFrame_.set(nx410::Command::StartStream);
        sendAsText(commandFrame_);
    });
}

void MeterLink::ComboBoxDeviceNameChange(int index) {
    waitWhile(linkState_.TimerBusy);
    selectedPort = index;
    comm1_.Close();
    comm1_.setDeviceName(deviceNameFor(selectedPortName()));
    linkState_.PortIndex = linkState_.SavedPortIndex = index;
    // The status bar names the new port at once; its frames show it on connection.
    showOff(QStringLiteral("Off Connection"));
    if (!OpenPortQuietly(comm1_)) {
        // Not open now: the watchdog says "Device Gone" on its next tick and tries it again.
    }
}

void MeterLink::MainTimerTimer() {
    FlagGuard busy(linkState_.TimerBusy);
    // Elapsed time from the monotonic clock: a wall clock set back or forward (daylight saving,
    // a time sync) must not hold the watchdog up or hurry it.
    const qint64 now = clock_.msecs();
    if (linkState_.FrameSeen) {
        linkState_.FrameSeen = false;
        linkState_.MissCount = 0;
    } else if (++linkState_.MissCount >= linkState_.MissLimit) {
        for (Command c : {Command::BtnRun, Command::Run1, Command::BtnStop, Command::Stop1,
                          Command::BtnDataLogger, Command::DataLoggerMenu})
            view_.setCommandEnabled(c, false);
        if (linkState_.Connected)
            linkState_.ReceiveBuffer.clear();
        linkState_.Connected = false;
        linkState_.MissCount = 0;
        showOff(QStringLiteral("No Connection"));
    }
    // Keep the period near one second whatever the lateness of the ticks; done before the
    // frame below so that a failing port cannot skip it.
    if (linkState_.FirstTick) {
        linkState_.FirstTick = false;
    } else {
        const qint64 since = now - linkState_.LastTickMs;
        const qint64 next = mainTimer_->interval() + 1000 - since;
        mainTimer_->setInterval(static_cast<int>(std::clamp<qint64>(next, 500, 2000)));
    }
    linkState_.LastTickMs = now;
    reopenLostDevice();
    if (!linkState_.Connected && comm1_.Active()) {
        commandFrame_.set(nx410::Command::AskStream);
        sendAsText(commandFrame_);
    }
}

bool MeterLink::reopenDue(qint64 now) {
    if (probeAnswer_) {
        const int answer = probeAnswer_->load();
        if (answer < 0)
            return false;  // still asking
        probeAnswer_.reset();
        if (answer == 0) {
            reopenFailed(now);
            return false;
        }
        return true;
    }
    if (now < nextReopenMs_)
        return false;
    if (!probe)
        return true;
    // The question goes to a thread of its own; a later tick takes the answer.
    auto answer = std::make_shared<std::atomic<int>>(-1);
    probeAnswer_ = answer;
    std::thread([ask = probe, device = comm1_.DeviceName(), answer] {
        answer->store(ask(device) ? 1 : 0);
    }).detach();
    return false;
}

void MeterLink::reopenFailed(qint64 now) {
    nextReopenMs_ = now + reopenDelayMs_;
    reopenDelayMs_ = std::min(reopenDelayMs_ * 2, kMaxReopenMs);
    showOff(deviceGoneText());
}

void MeterLink::reopenLostDevice() {
    if (comm1_.Active() || comm1_.DeviceName().isEmpty()) {
        reopenDelayMs_ = kFirstReopenMs;
        nextReopenMs_ = 0;
        return;
    }
    // A failed device was closed (a pulled USB adapter): it is tried again, less and less often,
    // so the link comes back by itself when it is plugged in again.
    const qint64 now = clock_.msecs();
    if (!reopenDue(now)) {
        showOff(deviceGoneText());
        return;
    }
    if (!OpenPortQuietly(comm1_)) {
        reopenFailed(now);
        return;
    }
    reopenDelayMs_ = kFirstReopenMs;
    nextReopenMs_ = 0;
    comm1_.PurgeReceive();
    linkState_.ReceiveBuffer.clear();
    if (linkState_.Connected) {
        // Still taken as connected: ask for the stream again, the watchdog judges the rest.
        commandFrame_.set(nx410::Command::StartStream);
        sendAsText(commandFrame_);
    }
}

QString MeterLink::shownDeviceName() const {
    const QString listed = selectedPortName();
    return listed.isEmpty() ? comm1_.DeviceName() : listed;
}

void MeterLink::showOnConnection() {
    offShown_ = false;
    // The name the port list shows, as every other place names the device.
    view_.setStatus(0, shownDeviceName());
    view_.setStatus(1, QStringLiteral("On Connection"));
    view_.setNoConnectionShown(false);
}

void MeterLink::showOff(const QString& why) {
    offShown_ = true;
    view_.setStatus(0, shownDeviceName());
    view_.setStatus(1, why);
    view_.setNoConnectionShown(true);
}

void MeterLink::handshake() {
    waitWhile(linkState_.TimerBusy);
    mainTimer_->stop();
    DetachedReceive detached(comm1_, *mainTimer_);
    comm1_.PurgeReceive();
    commandFrame_.set(nx410::Command::Identify);
    Delay(100);
    sendAsText(commandFrame_);
    Delay(1000);
    if (comm1_.BytesWaiting() >= nx410::kModelAnswerSize) {
        char answer[nx410::kModelAnswerSize];
        comm1_.ReadBytes(answer, nx410::kModelAnswerSize, true);
    }
    linkState_.MeterModel = nx410::kModelCode;
    linkState_.Connected = true;
    view_.resetPanelForConnection();
    view_.showDataLogger();
    view_.setCommandEnabled(Command::BtnDataLogger, true);
    view_.setCommandEnabled(Command::DataLoggerMenu, true);
    detached.restoreHandler();
    comm1_.PurgeReceive();
    commandFrame_.set(nx410::Command::StartStream);
    sendAsText(commandFrame_);
    mainTimer_->start();
    showOnConnection();
    const bool running = view_.recordingRunning();
    view_.setCommandEnabled(Command::BtnRun, !running);
    if (!running)
        view_.setCommandEnabled(Command::Run1, true);
    view_.setCommandEnabled(Command::BtnStop, running);
    view_.setCommandEnabled(Command::Stop1, running);
    view_.setCommandEnabled(Command::ClearButton, !running);
}

void MeterLink::Comm1RxChar() {
    ScopeExit counters([this] {
        view_.setCounters(QStringLiteral("%1/%2")
                              .arg(linkState_.ChecksumErrors)
                              .arg(linkState_.FramesWithTrailer));
    });
    FlagGuard busy(linkState_.ReceiveBusy);
    // A busy program reads several frames at once: each is timed by when its bytes came in,
    // not by when it is handled.
    const qint64 readMs = clock_.msecs();
    const int waiting = comm1_.BytesWaiting();
    const int n = std::min(waiting, kMaxReadPerEvent);
    if (n > 0) {
        QByteArray chunk(n, '\0');
        comm1_.ReadBytes(chunk.data(), n, false);
        linkState_.ReceiveBuffer.append(chunk);
    }
    const qsizetype leftInPort = std::max(waiting - n, 0);
    QByteArray& buf = linkState_.ReceiveBuffer;
    for (;;) {
        const nx410::FrameScan scan = nx410::scanFrame(buf);
        if (scan == nx410::FrameScan::NeedMore)
            break;
        ++linkState_.FramesWithTrailer;
        if (scan == nx410::FrameScan::BadSum) {
            ++linkState_.ChecksumErrors;
            buf.remove(0, kFrameSize);
            continue;
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(buf.constData());
        linkState_.FrameSeen = true;
        if (!linkState_.Connected) {
            // The frame stays at the front and is decoded on the next pass.
            handshake();
            continue;
        }
        // Back within three ticks of a short outage: still connected, so no handshake
        // says so.
        if (offShown_)
            showOnConnection();
        LiveFrameBytes frame;
        std::copy_n(bytes, kFrameSize, frame.begin());
        buf.remove(0, kFrameSize);
        ++linkState_.FramesDecoded;
        linkState_.MeterRecording = (frame[nx410::kStatus1] & nx410::kRecording) != 0;
        view_.liveFrame(frame, {arrivalOf(readMs, (buf.size() + leftInPort) / kFrameSize)});
        commandFrame_.set(nx410::Command::FrameTaken);
        sendAsBytes(commandFrame_);
    }
}

qint64 MeterLink::arrivalOf(qint64 readMs, qsizetype framesAfter) {
    qint64 t = readMs - framesAfter * nx410::kFrameIntervalMs;
    // Frames faster than the meter sends them: shared out evenly up to the read.
    if (lastArrivalMs_ != std::numeric_limits<qint64>::min() && t <= lastArrivalMs_)
        t = lastArrivalMs_ + std::max<qint64>(0, readMs - lastArrivalMs_) / (framesAfter + 1);
    lastArrivalMs_ = t;
    return t;
}

QuietLink::QuietLink(MeterLink& link) : link_(link), handler_(link.comm1_.OnRxChar()) {
    link_.waitWhile(link_.linkState_.TimerBusy);
    link_.mainTimer_->stop();
    link_.waitWhile(link_.linkState_.ReceiveBusy);
    link_.comm1_.setOnRxChar(nullptr);
}

QuietLink::~QuietLink() {
    // On the way out whatever happened: a failing port is the watchdog's to tell and reopen.
    portStep([this] { link_.comm1_.PurgeReceive(); });
    link_.linkState_.ReceiveBuffer.clear();
    link_.comm1_.setOnRxChar(handler_);
    if (link_.comm1_.Active()) {
        portStep([this] {
            link_.commandFrame_.set(nx410::Command::StartStream);
            link_.sendAsText(link_.commandFrame_);
        });
    }
    link_.Delay(100);
    link_.mainTimer_->start();
}

SetupPort::SetupPort(MeterLink& link, TComPort& comm2) : link_(link), comm2_(comm2) {}

bool SetupPort::open() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        link_.waitWhile(link_.linkState_.TimerBusy);
        link_.mainTimer_->stop();
        link_.waitWhile(link_.linkState_.ReceiveBusy);
        // A failed try is told by its outcome: the other port is not open, and is tried again.
        portStep([this] {
            link_.comm1_.Close();
            link_.Delay(5000);
            comm2_.Close();
            comm2_.setDeviceName(link_.comm1_.DeviceName());
            comm2_.setOnRxChar(nullptr);
            comm2_.Open();
        });
        if (comm2_.Active())
            return true;
    }
    return false;
}

SetupPort::~SetupPort() {
    // The live port is opened again only once the other has let the device go; one that does
    // not open is the watchdog's to tell and reopen.
    const bool closed = portStep([this] { comm2_.Close(); });
    if (closed && !MeterLink::OpenPortQuietly(link_.comm1_)) {
        // Not open again: the watchdog says "Device Gone" on its next tick and tries it again.
    }
    link_.linkState_.ReceiveBuffer.clear();
    if (link_.comm1_.Active()) {
        portStep([this] {
            link_.commandFrame_.set(nx410::Command::StartStream);
            link_.sendAsText(link_.commandFrame_);
        });
    }
    link_.mainTimer_->start();
}
