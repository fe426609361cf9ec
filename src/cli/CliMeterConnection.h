#pragma once

#include <QCoreApplication>

#include <functional>
#include <memory>

#include "cli/CliCommands.h"
#include "cli/CliFailure.h"
#include "cli/CliStreams.h"
#include "cli/MonitorLog.h"
#include "core/Clock.h"
#include "core/Guard.h"
#include "link/LiveDecoder.h"
#include "link/MeterLink.h"
#include "link/SerialDevice.h"
#include "link/SimDevice.h"
#include "link/TComPort.h"
#include "sim/MeterEmulator.h"

// The meter as the meter commands find it, shared by their source files.
namespace cli {
namespace meter {

inline const QString kDemoPort = QStringLiteral("demo");

class CliLinkView final : public LinkView {
public:
    explicit CliLinkView(const Clock& clock) : anchor_(clock) {}
    // Each frame with the wall time of its arrival.
    std::function<void(const LiveFrameBytes&, TDateTime)> onFrame;
    // Each frame with its arrival's instant (ms since 1970 UTC), wall time and offset.
    std::function<void(const LiveFrameBytes&, qint64 utcMs, WallTime)> onStampedFrame;
    void liveFrame(const LiveFrameBytes& f, FrameArrival a) override {
        // Stamped on the monotonic clock from the instant the link began, so a wall clock set
        // back or forward by a time sync does not reorder the stream.
        const qint64 utcMs = anchor_.utcOf(a.steadyMs);
        const WallTime stamp = wallTimeOf(utcMs);
        if (onFrame)
            onFrame(f, stamp.wall);
        if (onStampedFrame)
            onStampedFrame(f, utcMs, stamp);
    }
    void processEvents() override { QCoreApplication::processEvents(); }

private:
    StampAnchor anchor_;
};

// The meter as the application finds it: the search on the ports, the handshake, the live
// stream and its watchdog. The port is let go however the command ends, the meter streaming
// as it was found.
class MeterConnection {
public:
    MeterConnection(const Args& a, const Io& io)
        : io_(io),
          view_(clock_),
          port_([this](const QString& name) { return open(name); }),
          link_(clock_, port_, view_) {
        port_.OnError = abortOnComError;
        if (a.has("demo")) {
            sim_ = std::make_unique<MeterEmulator>();
            sim_->seedDemoData();
            link_.ports = {kDemoPort};
        } else if (a.has("port")) {
            link_.ports = {a.value("port")};
        } else {
            link_.ports = systemSerialPorts();
        }
    }
    ~MeterConnection() {
        link_.mainTimer().stop();
        port_.setOnRxChar(nullptr);
        // The command's outcome is told already; a port that fails as it is let go changes
        // nothing of it, and a destructor must not throw.
        try {
            guardedCall([this] { port_.Close(); });
        } catch (const EComError&) {
            return;  // the device is closed by the failure itself
        }
    }
    MeterConnection(const MeterConnection&) = delete;
    MeterConnection& operator=(const MeterConnection&) = delete;

    // Finds the meter and starts its live stream; a meter failure when there is none.
    void connect() {
        const QStringList listed = link_.ports;
        if (listed.isEmpty())
            throw Failure{kExitMeter, QStringLiteral("no serial ports found: attach the meter, or "
                                                     "give --port PATH or --demo")};
        stopPoint(QStringLiteral("nothing was sent to the meter"));
        link_.stopSearch = [] { return stopRequested(); };
        bool found = false;
        // An abandoned search found nothing: the failure below says so.
        guardedCall([&] { found = link_.FindMeter(); });
        stopPoint(found ? QStringLiteral("the meter was found on %1; nothing was read or changed")
                              .arg(link_.selectedPortName())
                        : QStringLiteral("the search for the meter was not finished"));
        if (!found) {
            if (listed.size() == 1 && !openError_.isEmpty())
                throw Failure{kExitMeter,
                              QStringLiteral("cannot open %1: %2%3")
                                  .arg(listed.front(),
                                       openError_.endsWith(QLatin1Char('.')) ? openError_.chopped(1)
                                                                             : openError_,
                                       portsBesides(listed.front()))};
            throw Failure{
                kExitMeter,
                QStringLiteral("no meter answered on %1").arg(listed.join(QStringLiteral(", ")))};
        }
        if (listed.size() > 1)
            io_.message(QStringLiteral("NX410 found on %1").arg(link_.selectedPortName()));
        // A failing port abandons the read; the watchdog tells the loss and reopens the port.
        port_.setOnRxChar([this](TComPort*) { guardedCall([this] { link_.Comm1RxChar(); }); });
        // A stream that does not start is the watchdog's too, and a command waiting for frames
        // says that none came.
        link_.startLiveLink();
        link_.mainTimer().start();
        stopPoint(QStringLiteral("nothing was read or changed on the meter"));
    }

    // Runs the event loop until pred holds, ms have passed or a stop was asked for.
    bool pumpUntil(const std::function<bool()>& pred, qint64 ms) {
        const qint64 start = clock_.msecs();
        // Sleeps in the event loop until the port or a timer has something (a time limit on
        // processEvents would drop the wait and spin); the wake-up looks at the time and a stop.
        const std::unique_ptr<ClockTimer> wake = clock_.createTimer();
        wake->setInterval(kPumpWakeMs);
        wake->start();
        while (!pred()) {
            if (clock_.msecs() - start >= ms || stopRequested())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

    // Waits for a live frame, which tells whether the meter is recording. Without one, a command
    // that must know (erase) is refused as well.
    void refuseWhileRecording(const QString& what, bool mustKnow = false) {
        const int before = link_.linkState().FramesDecoded;
        const bool told = pumpUntil([&] { return link_.linkState().FramesDecoded > before; }, 3000);
        stopPoint(QStringLiteral("nothing was %1")
                      .arg(what == QLatin1String("erasing") ? QStringLiteral("erased")
                                                            : QStringLiteral("read")));
        if (!told && mustKnow)
            throw Failure{kExitMeter,
                          QStringLiteral("no live frame told whether the meter is recording: "
                                         "nothing was done before %1")
                              .arg(what)};
        if (link_.linkState().MeterRecording)
            throw Failure{
                kExitMeter,
                QStringLiteral("the meter is recording data: stop recording before %1").arg(what)};
    }

    static constexpr int kPumpWakeMs = 50;
    // The ports there are, for a port that is not among them: " (the serial ports here: COM1,
    // COM4)", or that there are none.
    static QString portsBesides(const QString& port) {
        const QStringList here = systemSerialPorts();
        if (here.contains(port))
            return {};
        if (here.isEmpty())
            return QStringLiteral(" (there are no serial ports here)");
        return QStringLiteral(" (the serial ports here: %1)").arg(here.join(QStringLiteral(", ")));
    }
    Clock& clock() { return clock_; }
    TComPort& port() { return port_; }
    MeterLink& link() { return link_; }
    CliLinkView& view() { return view_; }
    MeterEmulator* sim() { return sim_.get(); }

private:
    std::unique_ptr<ComDevice> open(const QString& name) {
        if (sim_ && name == kDemoPort)
            return openSimDevice(*sim_, clock_);
        try {
            return openSerialDevice(name);
        } catch (const EComError& e) {
            openError_ = QString::fromLocal8Bit(e.what());
            throw;
        }
    }

    const Io& io_;
    RealClock clock_;
    CliLinkView view_;
    std::unique_ptr<MeterEmulator> sim_;
    QString openError_;
    TComPort port_;
    MeterLink link_;
};

// A live frame as live prints it and monitor keeps it: time, level, weighting, speed, max_min,
// flags.
inline std::vector<Cell> liveCells(const DecodedFrame& d, TDateTime t) {
    QStringList maxMin;
    if (d.maxMinMode) {
        if (d.selection & 0x04)
            maxMin << QStringLiteral("MAX");
        if (d.selection & 0x08)
            maxMin << QStringLiteral("MIN");
    }
    QStringList flags;
    if (d.meterRecording)
        flags << QStringLiteral("REC");
    if (d.under)
        flags << QStringLiteral("UNDER");
    if (d.over)
        flags << QStringLiteral("OVER");
    if (d.memoryFull)
        flags << QStringLiteral("FULL");
    if (d.readMode)
        flags << QStringLiteral("READ");
    return {timeCell(t, true),
            levelCell(d.level),
            textCell(d.weightingA ? QStringLiteral("A") : QStringLiteral("C")),
            textCell(d.fast ? QStringLiteral("FAST") : QStringLiteral("SLOW")),
            textCell(maxMin.join(QLatin1Char(' '))),
            textCell(flags.join(QLatin1Char(' ')))};
}

// A live frame as monitor keeps it: the live columns, the time the instant of its arrival as
// the local zone shows it, with its offset.
inline std::vector<Cell> monitorCells(const DecodedFrame& d, qint64 utcMs, WallTime stamp) {
    std::vector<Cell> cells = liveCells(d, stamp.wall);
    cells[0] = {MonitorLog::isoInstant(utcMs), false};
    return cells;
}
inline MonitorReading monitorReading(const std::vector<Cell>& cells, WallTime stamp) {
    MonitorReading r;
    r.time = stamp.wall;
    r.offsetS = stamp.offsetS;
    // The level as the file keeps it, so that the file gives the same figures.
    bool ok = false;
    r.level = cells[1].text.toFloat(&ok);
    if (!ok)
        r.level = analysis::kNullLevel;
    for (std::size_t i = 0; i < cells.size(); ++i)
        r.line += (i ? QByteArray(",") : QByteArray()) + cells[i].text;
    return r;
}

}  // namespace meter
}  // namespace cli
