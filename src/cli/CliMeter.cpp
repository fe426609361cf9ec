/*
 * Runs the commands that talk to the meter through a serial port or the built-in simulated meter:
 * listing and probing ports, printing live frames, downloading the logger memory, recalling stored
 * readings, reading the setup, setting clock and interval, and erasing. Each command builds a
 * MeterConnection and connects it. Setup exchanges go through withSetupSession, and memory
 * transfers open a LoggerSession while a QuietLink quiets the live port. One sig_atomic_t flag,
 * written by requestStop and read by stopRequested and stopStatus, carries a stop and its exit
 * status. The stopPoint calls along each command give the text that tells what a stop there leaves
 * done.
 */
#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <limits>
#include <memory>

#include "cli/CliCommands.h"
#include "cli/CliFailure.h"
#include "cli/CliMeterConnection.h"
#include "cli/CliOptions.h"
#include "cli/CliStreams.h"
#include "core/Clock.h"
#include "core/Guard.h"
#include "core/Platform.h"
#include "files/CaptureFile.h"
#include "link/LiveDecoder.h"
#include "link/MeterLink.h"
#include "link/SerialDevice.h"
#include "link/SimDevice.h"
#include "link/TComPort.h"
#include "logger/CollectionFile.h"
#include "logger/LoggerTransfer.h"
#include "logger/MemoryImageParser.h"
#include "logger/SetupCommands.h"
#include "logger/StoredReadings.h"
#include "nx410/Protocol.h"
#include "nx410/Setup.h"
#include "sim/MeterEmulator.h"

namespace cli {

namespace {
// Zero means no stop; any other value is the exit status the stop asked for, so a request with
// status zero records nothing.
volatile std::sig_atomic_t g_stop = 0;
}  // namespace

bool stopRequested() {
    return g_stop != 0;
}

void requestStop(int exitStatus) {
    // The first stop's kind is the one told.
    if (g_stop == 0)
        g_stop = exitStatus;
}

int stopStatus() {
    // When no stop was requested, kExitStopped is the status given.
    return g_stop != 0 ? static_cast<int>(g_stop) : kExitStopped;
}

void resetStop() {
    // Clears the flag so the next stop can set its own status.
    g_stop = 0;
}

namespace {

using meter::kDemoPort;
using meter::MeterConnection;

// Progress of a transfer on standard error, every tenth; Ctrl-C stops it.
class StderrProgress final : public logger::TransferView {
public:
    explicit StderrProgress(const Io& io) : io_(io) {}
    // Setting shown_ to -1 makes the first progress call print, since no tenth is below zero.
    void startProgress(int total) override {
        total_ = total;
        shown_ = -1;
    }
    bool progress(int received) override {
        // The product is taken in 64 bits so that it cannot overflow an int. For example, 50000 of
        // 200000 bytes gives tenth 2. A total of zero always gives tenth 0, so only the first call
        // prints.
        const int tenth = total_ > 0 ? static_cast<int>(qint64(received) * 10 / total_) : 0;
        if (tenth != shown_) {
            shown_ = tenth;
            io_.message(QStringLiteral("download: %1 of %2 bytes").arg(received).arg(total_));
        }
        // Once a stop is requested, progress returns false, and the transfer is asked to end.
        return !stopRequested();
    }

private:
    const Io& io_;
    int total_ = 0;
    int shown_ = -1;
};

// kShortTransfer and any other code not listed fall to the default text.
QString downloadFailureText(int code) {
    switch (code) {
        case logger::kNoEcho:
            return QStringLiteral("the meter did not answer the download command");
        case logger::kBadSize:
            return QStringLiteral("the meter's used memory size could not be read");
        case logger::kCancelled:
            return QStringLiteral("the download was stopped; nothing was written");
        case logger::kSizeMismatch:
            return QStringLiteral(
                "the meter's used memory size was misread (its memory header says otherwise); "
                "try again");
        default:
            return QStringLiteral(
                "the download did not complete: the line kept failing or the meter stopped "
                "sending; nothing was written, try again");
    }
}

// An exchange of the setup window on the quieted live port.
template <typename F>
auto withSetupSession(MeterConnection& m, F&& f) {
    // The stop is checked before the port is quieted, so a stop here has not touched the meter.
    stopPoint(QStringLiteral("nothing was read or changed on the meter"));
    // The quiet link lasts until f returns, so the live link stays silent for the whole exchange.
    // The settle delay and the preamble come before f sees the session.
    QuietLink quiet(m.link());
    m.clock().delay(nx410::kSessionSettleMs);
    logger::SetupSession session(m.port(), m.clock());
    session.preamble();
    // Whatever f returns is passed back as this template's result, and a Failure thrown in f
    // leaves through the same scope.
    return f(session);
}

// The port the search found is read from as well; the built-in meter is no file.
void refuseThePort(const Args& a, MeterConnection& m, const QString& out) {
    if (!a.has("demo"))
        refuseOverwrite(out, {m.link().selectedPortName()});
}

}  // namespace

int cmdPorts(const Args& a, const Io& io) {
    // --demo adds its row first, a --port not in the list comes next, and then each listed port
    // follows.
    RowWriter w(io.out, a.has("json"), {"path", "description", "meter"});
    const bool probe = a.has("probe");
    // With --probe, each row's meter column comes from looking for a meter on that port. The probe
    // uses an Args with one option and an Io whose messages are dropped, so probing prints nothing
    // on standard error.
    const auto answers = [&](const QString& path, bool demo) -> QString {
        if (!probe)
            return {};
        // Rows so far are flushed before each probe, so they appear while the probe runs.
        w.flush();
        stopPoint(QStringLiteral("%1 and the ports after it were not probed").arg(path));
        Args one;
        if (demo)
            one.flags << QStringLiteral("demo");
        else
            one.values.insert(QStringLiteral("port"), path);
        Io quiet{io.out, [](QByteArrayView) {}};
        MeterConnection m(one, quiet);
        // A port that fails as it is asked has no meter that answers.
        bool found = false;
        guardedCall([&] { found = m.link().FindMeter(); });
        return found ? QStringLiteral("yes") : QStringLiteral("no");
    };
    if (a.has("demo"))
        w.row({textCell(kDemoPort), textCell(QStringLiteral("Simulated NX410")),
               textCell(answers(kDemoPort, true))});
    const std::vector<SerialPortEntry> ports = listSerialPorts();
    if (a.has("port")) {
        // Named as the list names it (COM1 for com1 or \\.\COM1), so that it is listed once.
        const QString p = platform::shownPortName(a.value("port"));
        // The name and every listed name are compared in platform::shownPortName's form.
        const bool listed = std::any_of(ports.begin(), ports.end(), [&p](const SerialPortEntry& e) {
            return platform::shownPortName(e.name) == p;
        });
        if (!listed)
            w.row({textCell(p), textCell({}), textCell(answers(p, false))});
    }
    for (const SerialPortEntry& port : ports) {
        w.row(
            {textCell(port.name), textCell(port.description), textCell(answers(port.name, false))});
        // Each port's row is flushed as soon as it is written, so output follows the probes one by
        // one.
        w.flush();
    }
    return kExitOk;
}

int cmdLive(const Args& a, const Io& io) {
    // A count or seconds of zero sets no limit of that kind.
    const int count = a.has("count") ? wholeOption(a, "count") : 0;
    const int seconds = a.has("seconds") ? wholeOption(a, "seconds") : 0;
    MeterConnection m(a, io);
    m.connect();
    RowWriter w(io.out, a.has("json"), {"time", "level", "weighting", "speed", "max_min", "flags"});
    w.flush();
    int printed = 0;
    // Elapsed times on the connection's monotonic clock.
    Clock& clock = m.clock();
    // The silence timer starts at connection, so a meter that never sends a frame ends the loop
    // after kSilenceMs too.
    qint64 lastFrameMs = clock.msecs();
    const auto sinceFrame = [&] { return clock.msecs() - lastFrameMs; };
    // Frames after the count is reached are left out. Each printed frame restarts the silence
    // timer.
    m.view().onFrame = [&](const LiveFrameBytes& f, TDateTime t) {
        if (count > 0 && printed >= count)
            return;
        const DecodedFrame d = decodeLiveFrame(f);
        w.row(meter::liveCells(d, t));
        w.flush();
        ++printed;
        lastFrameMs = clock.msecs();
    };
    const qint64 startMs = clock.msecs();
    constexpr qint64 kSilenceMs = 5000;
    // The pump ends on the count, on the time asked for, or after 5 s with no frame. The deadline
    // is the largest qint64, so only the predicate ends it.
    m.pumpUntil(
        [&] {
            return (count > 0 && printed >= count) ||
                   (seconds > 0 && clock.msecs() - startMs >= qint64(seconds) * 1000) ||
                   sinceFrame() >= kSilenceMs;
        },
        std::numeric_limits<qint64>::max());
    // The handler holds locals by reference, so it is cleared before they leave scope.
    m.view().onFrame = nullptr;
    // Silence is a failure only when no stop was asked for and the count was not reached.
    if (sinceFrame() >= kSilenceMs && !stopRequested() && !(count > 0 && printed >= count))
        throw Failure{
            kExitMeter,
            QStringLiteral("no live frames from the meter for %1 s").arg(kSilenceMs / 1000)};
    // Fewer rows than asked for is no success: the frames of the time asked for (one may fall
    // either side of its end), or the count.
    if (seconds > 0 && !stopRequested()) {
        // asked = min(count, seconds × 1000 / kFrameIntervalMs). With count 5 and 20 frames due,
        // asked is 5, so 4 printed rows pass and 3 fail.
        const qint64 due = qint64(seconds) * 1000 / nx410::kFrameIntervalMs;
        const qint64 asked = count > 0 ? std::min<qint64>(count, due) : due;
        if (printed < asked - 1)
            throw Failure{kExitMeter, QStringLiteral("only %1 of the %2 live frames due in %3 s "
                                                     "came from the meter")
                                          .arg(printed)
                                          .arg(asked)
                                          .arg(seconds)};
    }
    return kExitOk;
}

int cmdDownload(const Args& a, const Io& io) {
    if (!a.has("out"))
        throw Failure{kExitUsage, QStringLiteral("download needs --out FILE.rec")};
    const QString out = a.value("out");
    // Known before the transfer, which takes minutes for a full memory.
    checkTarget(out, {a.value("port")});
    MeterConnection m(a, io);
    m.connect();
    refuseThePort(a, m, out);
    m.refuseWhileRecording(QStringLiteral("downloading"));
    StderrProgress progress(io);
    logger::Download d;
    {
        // The quiet link and the session last only for this block, so the live link is back before
        // parsing begins.
        QuietLink quiet(m.link());
        m.clock().delay(nx410::kSessionSettleMs);
        logger::LoggerSession session(m.port(), m.clock(), m.link().loggerFrame);
        // A port that failed midway: the download did not complete.
        if (!guardedCall([&] { d = session.DownloadMemoryImage(progress); }))
            d.code = logger::kShortTransfer;
    }
    if (d.code != logger::kOk)
        stopPoint(QStringLiteral("the download was not finished; nothing was written"));
    // A stop during the transfer makes progress return false; downloadFailureText has the text
    // kCancelled gives.
    if (d.code != logger::kOk)
        throw Failure{kExitMeter, downloadFailureText(d.code)};
    io.message(QStringLiteral("download: all %1 bytes received").arg(d.image.size()));
    // Checked before anything is written: the file is only replaced by a collection that reads.
    const logger::ParseResult r = logger::parseMemoryImage(d.image, d.lastAddress, m.clock().now());
    // kept is what is written. When a set is damaged it holds only the sets before it, and empty()
    // means no set reads.
    const logger::KeptImage kept = logger::keptImage(d.image, d.lastAddress, r);
    stopPoint(QStringLiteral("the whole memory was read; nothing was written"));
    // The writer gets a file from writeTarget, and a failed image write becomes writeFailure under
    // the target's name.
    const auto write = [&] {
        writeTarget(out, io, [&](const QString& file) {
            QString error;
            if (!logger::writeImageFile(file, kept.image, kept.lastAddress, &error))
                throw writeFailure(targetName(out), error);
        });
    };
    switch (r.code) {
        case logger::kOk:
            write();
            io.message((r.sets.size() == 1 ? QStringLiteral("%1 data set written to %2")
                                           : QStringLiteral("%1 data sets written to %2"))
                           .arg(r.sets.size())
                           .arg(targetName(out)));
            return kExitOk;
        case logger::kNoSets:
            throw Failure{kExitFile,
                          QStringLiteral("the meter holds no data sets; nothing written")};
        // The sets before the damaged one are still written, yet the command ends with kExitFile,
        // so the download shows as partial.
        case logger::kBadSet: {
            // Both numbers are shown counting from one: index 0 ending at 99 reads as set 1 at
            // address 100.
            const QString damaged = QStringLiteral("damaged data set %1 at address %2")
                                        .arg(r.badSetIndex + 1)
                                        .arg(r.badSetEnd + 1);
            if (kept.empty())
                throw Failure{
                    kExitFile,
                    damaged + QStringLiteral("; no set before it reads, nothing written")};
            write();
            const QString before =
                r.sets.size() == 1
                    ? QStringLiteral("the data set before it")
                    : QStringLiteral("the %1 data sets before it").arg(r.sets.size());
            throw Failure{kExitFile, QStringLiteral("%1; %2 written to %3, the meter unchanged")
                                         .arg(damaged, before, targetName(out))};
        }
        default:
            // Every other parse code is refused, and parseRefusalText gets zeros for both its
            // number arguments.
            throw Failure{kExitFile,
                          QStringLiteral("the meter's memory does not read: %1; nothing written")
                              .arg(logger::parseRefusalText(r.code, 0, 0))};
    }
}

int cmdRecall(const Args& a, const Io& io) {
    // The target is checked before connecting only when --out is given.
    if (a.has("out"))
        checkTarget(a.value("out"), {a.value("port")});
    MeterConnection m(a, io);
    m.connect();
    if (a.has("out"))
        refuseThePort(a, m, a.value("out"));
    m.refuseWhileRecording(QStringLiteral("recalling"));
    QByteArray header;
    {
        QuietLink quiet(m.link());
        // A fixed 100 ms wait before the session, not the setup sessions' settle time.
        m.clock().delay(100);
        logger::LoggerSession session(m.port(), m.clock(), m.link().loggerFrame);
        // A TransferView with no overrides, so the recall shows no progress.
        logger::TransferView silent;
        // A port that failed midway leaves the header empty, which is told below.
        guardedCall([&] { header = session.RecallHeader(silent); });
    }
    stopPoint(QStringLiteral("the stored readings were %1")
                  .arg(header.isEmpty() ? QStringLiteral("not read")
                                        : QStringLiteral("read; nothing was written")));
    if (header.isEmpty())
        throw Failure{kExitMeter, QStringLiteral("the meter did not send its stored readings")};
    const std::vector<logger::StoredReading> readings = logger::storedReadings(header);
    // With --out, the readings go to a capture file and nothing goes to standard output.
    if (a.has("out")) {
        std::vector<QStringList> rows;
        for (const logger::StoredReading& r : readings)
            rows.push_back(logger::storedReadingRow(r));
        writeTarget(a.value("out"), io, [&](const QString& file) {
            QString error;
            if (!writeCaptureFile(file, rows, &error))
                throw writeFailure(targetName(a.value("out")), error);
        });
        io.message(QStringLiteral("%1 readings written to %2")
                       .arg(rows.size())
                       .arg(targetName(a.value("out"))));
        return kExitOk;
    }
    // A reading over the range (the meter shows "----") is no missing one: CSV says "over" in
    // its level, JSON gives no level and the flag over_range.
    const bool json = a.has("json");
    // Only the JSON writer has the over_range column.
    const auto w =
        json ? std::make_unique<RowWriter>(
                   io.out, true,
                   std::initializer_list<const char*>{"no", "level", "time", "weighting", "speed",
                                                      "over_range"})
             : std::make_unique<RowWriter>(
                   io.out, false,
                   std::initializer_list<const char*>{"no", "level", "time", "weighting", "speed"});
    int no = 0;
    for (const logger::StoredReading& r : readings) {
        // Any level above 150.0 counts as over the range.
        const bool over = r.level > 150.0f;
        // Rows are numbered from 1, and a stored time of zero gets noTimeCell.
        w->row({numberCell(++no),
                over && !json ? textCell(QStringLiteral("over")) : levelCell(r.level, !over),
                r.time != 0 ? timeCell(r.time) : noTimeCell(),
                textCell(r.weightingA ? QStringLiteral("A") : QStringLiteral("C")),
                textCell(r.fast ? QStringLiteral("FAST") : QStringLiteral("SLOW")),
                Cell{over ? QByteArray("true") : QByteArray("false"), true}});
    }
    return kExitOk;
}

int cmdInfo(const Args& a, const Io& io) {
    MeterConnection m(a, io);
    m.connect();
    const bool test = a.has("memory-test");
    // Each read is followed by a stop check and then its own failure, so a stop is told before a
    // missing answer.
    std::vector<Cell> row = withSetupSession(m, [&](logger::SetupSession& s) {
        const auto version = s.readVersion();
        const QString nothing = QStringLiteral("nothing was printed or changed on the meter");
        stopPoint(nothing);
        if (!version)
            throw Failure{kExitMeter,
                          QStringLiteral("the meter did not tell its firmware version")};
        const auto time = s.readMeterTime();
        stopPoint(nothing);
        if (!time)
            throw Failure{kExitMeter, QStringLiteral("the meter did not tell its time")};
        const auto block = s.readFirstBlock();
        stopPoint(nothing);
        if (!block)
            throw Failure{kExitMeter, QStringLiteral("the meter did not send its logger header")};
        // The meter time is put in date-T-time form: '20' goes before the meter's text, and its
        // double space becomes T.
        const QString when =
            QStringLiteral("20") + logger::meterTimeText(*time, 3, QStringLiteral("-"))
                                       .replace(QStringLiteral("  "), QStringLiteral("T"));
        std::vector<Cell> r{textCell(logger::versionText(*version, QLocale::c())), textCell(when),
                            numberCell(nx410::headerIntervalSeconds(*block)),
                            numberCell(logger::storedSetCount(*block)),
                            numberCell(logger::memoryAvailable(*block))};
        // The memory test runs only with --memory-test; otherwise an empty cell keeps the row at
        // six columns.
        if (test) {
            stopPoint(QStringLiteral("the memory test was not run; nothing was printed"));
            // The test's progress callback does nothing.
            const auto tested = s.runMemoryTest([](const QByteArray&, qint64) {});
            // A negative unrestoredAddress means every cell was put back; any other address is
            // reported as a message.
            if (tested.unrestoredAddress >= 0)
                io.message(logger::unrestoredCellText(tested.unrestoredAddress));
            r.push_back(textCell(tested.passed ? QStringLiteral("OK") : QStringLiteral("FAILED")));
        } else {
            r.push_back(textCell({}));
        }
        return r;
    });
    RowWriter w(
        io.out, a.has("json"),
        {"firmware", "meter_time", "interval_s", "data_sets", "memory_available", "memory_test"});
    w.row(row);
    return kExitOk;
}

int cmdSetClock(const Args& a, const Io& io) {
    MeterConnection m(a, io);
    m.connect();
    // The session reads the computer's time as the clock frame goes out, in whole seconds.
    const auto sent = withSetupSession(m, [&](logger::SetupSession& s) { return s.setClock(); });
    // An empty result means the meter did not echo the clock frame.
    if (!sent)
        throw Failure{kExitMeter, QStringLiteral("the meter did not take the clock (no echo)")};
    RowWriter w(io.out, a.has("json"), {"meter_time"});
    w.row({timeCell(tdt::fromDateTime(*sent))});
    return kExitOk;
}

int cmdSetInterval(const Args& a, const Io& io) {
    const QString text = a.positional[0];
    const QStringList parts = text.split(QLatin1Char(':'));
    // Each part may have at most two characters, and intervalInput decides whether the pair is in
    // range. Its two values are BCD, as the row below decodes them.
    const auto interval = parts.size() == 2 && parts[0].size() <= 2 && parts[1].size() <= 2
                              ? logger::intervalInput(parts[0], parts[1])
                              : std::nullopt;
    if (!interval)
        throw Failure{kExitUsage, QStringLiteral("'%1' is no interval: give MM:SS from 00:01 to "
                                                 "01:00")
                                      .arg(text)};
    MeterConnection m(a, io);
    m.connect();
    const bool ok = withSetupSession(m, [&](logger::SetupSession& s) {
        return s.setInterval(interval->first, interval->second);
    });
    if (!ok)
        throw Failure{kExitMeter, QStringLiteral("the meter did not take the interval (no echo)")};
    RowWriter w(io.out, a.has("json"), {"interval_s"});
    // Minutes × 60 + seconds after BCD decoding: 00:45 gives 0 × 60 + 45 = 45.
    w.row({numberCell(nx410::fromBcd(interval->first) * 60 + nx410::fromBcd(interval->second))});
    return kExitOk;
}

int cmdErase(const Args& a, const Io& io) {
    // --yes is required before any connection is made.
    if (!a.has("yes"))
        throw Failure{kExitUsage, QStringLiteral("erase loses every data set in the meter: give "
                                                 "--yes to erase")};
    MeterConnection m(a, io);
    m.connect();
    m.refuseWhileRecording(QStringLiteral("erasing"), true);
    stopPoint(QStringLiteral("the data logger memory was not erased"));
    bool ok = false;
    // A port that failed midway is no echo, which is told below.
    guardedCall([&] { ok = m.link().sendKey(nx410::Command::Erase); });
    if (!ok)
        throw Failure{kExitMeter, QStringLiteral("the meter did not echo the erase command")};
    io.message(QStringLiteral("the data logger memory is erased"));
    return kExitOk;
}

}  // namespace cli
