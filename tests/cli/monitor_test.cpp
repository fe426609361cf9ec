#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <random>

#include "TimeZone.h"
#include "analysis/Events.h"
#include "analysis/Intervals.h"
#include "cli/CliCommands.h"
#include "cli/CliMeterConnection.h"
#include "cli/CliMonitor.h"
#include "cli/CliOutput.h"
#include "cli/MonitorLog.h"
#include "cli/MqttLink.h"
#include "core/Clock.h"
#include "core/TDateTime.h"
#include "report/AnalysisTables.h"

// The monitor's files, summaries and events on virtual time, held against the analysis engine's
// figures for the whole record.
namespace {

using analysis::Tick;

struct Recorder final : cli::MonitorSink {
    std::vector<analysis::IntervalRow> summaries;
    std::vector<analysis::IntervalRow> partials;
    std::vector<analysis::Event> events;
    QStringList messages;
    void summary(const analysis::IntervalRow& r) override { summaries.push_back(r); }
    void partialSummary(const analysis::IntervalRow& r) override { partials.push_back(r); }
    void event(const analysis::Event& e) override { events.push_back(e); }
    void message(const QString& m) override { messages << m; }
};

QByteArray fileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TDateTime at(int year, int month, int day, int h, int m, int s) {
    return tdt::fromDateTime(QDate(year, month, day), QTime(h, m, s));
}

// A meter sending a reading every 250 ms, as the live stream does; the monitor ticks each second.
class Feed {
public:
    Feed(VirtualClock& clock, cli::MonitorLog& log) : clock_(clock), log_(log) {}
    void reading(float level) {
        cli::MonitorReading r;
        r.time = clock_.now();
        r.level = level;
        r.line = cli::isoTime(r.time, true) + ',' + cli::levelCell(level).text + ",A,FAST,,";
        log_.add(r);
        times.push_back(r.time);
        levels.push_back(level);
        lines += r.line + '\n';
        step(250);
    }
    void step(qint64 ms) {
        for (qint64 left = ms; left > 0;) {
            const qint64 n = std::min<qint64>(left, 1000 - sinceTick_);
            clock_.advance(n);
            left -= n;
            sinceTick_ += n;
            if (sinceTick_ == 1000) {
                sinceTick_ = 0;
                log_.tick();
            }
        }
    }
    // Levels in tenths of a dB, as the live columns have them.
    void randomReadings(int n, std::mt19937& rng, int lowTenths, int highTenths) {
        std::uniform_int_distribution<int> d(lowTenths, highTenths);
        for (int i = 0; i < n; ++i)
            reading(static_cast<float>(d(rng)) / 10.0f);
    }
    analysis::Timeline timeline() const {
        return analysis::Timeline(analysis::Series{times, levels});
    }
    std::vector<double> times;
    std::vector<float> levels;
    QByteArray lines;

private:
    VirtualClock& clock_;
    cli::MonitorLog& log_;
    qint64 sinceTick_ = 0;
};

QByteArray summaryText(const std::vector<analysis::IntervalRow>& rows, Tick from, Tick to) {
    QByteArray text;
    for (const analysis::IntervalRow& r : rows)
        if (r.start >= from && r.start < to)
            text += cli::MonitorLog::summaryLine(r) + '\n';
    return text;
}

TEST(MonitorLog, MidnightStartsTheNextDaysFilesAndEverySummaryIsTheEnginesFigure) {
    QTemporaryDir dir;
    const TDateTime start = at(2026, 3, 14, 23, 59, 20);
    VirtualClock clock(start);
    Recorder sink;
    cli::MonitorSettings s;
    s.dir = dir.filePath(QStringLiteral("out"));  // made by the monitor
    s.summary = 10 * analysis::kTicksPerSecond;
    std::mt19937 rng(7);
    cli::MonitorLog log(clock, s, sink);
    Feed feed(clock, log);
    feed.randomReadings(4 * 80, rng, 400, 800);  // 80 s across midnight
    feed.step(5000);                             // the meter falls silent
    const Tick day1 = analysis::dayOf(analysis::toTick(start));
    const Tick day2 = day1 + analysis::kTicksPerDay;
    const QByteArray header = cli::MonitorLog::kReadingColumns;
    const qsizetype before = 4 * 40;  // readings before midnight
    QList<QByteArray> all = feed.lines.split('\n');
    all.removeLast();
    EXPECT_EQ(fileText(log.readingsPath(day1)), header + all.mid(0, before).join('\n') + '\n');
    EXPECT_EQ(fileText(log.readingsPath(day2)), header + all.mid(before).join('\n') + '\n');

    // Every interval of the record, the last one closed by the silence.
    const std::vector<analysis::IntervalRow> whole =
        analysis::intervals(feed.timeline(), analysis::Selection{}, s.summary);
    ASSERT_EQ(whole.size(), 8u);
    ASSERT_EQ(sink.summaries.size(), whole.size());
    EXPECT_EQ(summaryText(sink.summaries, day1, day2 + analysis::kTicksPerDay),
              summaryText(whole, day1, day2 + analysis::kTicksPerDay));
    const QByteArray sheader = cli::MonitorLog::kSummaryColumns;
    // The summaries are rows of analyze --intervals, under its columns.
    QByteArrayList names;
    for (const TableColumn& c : intervalsDescription().columns)
        names << c.name;
    EXPECT_EQ(sheader, names.join(',') + '\n');
    EXPECT_EQ(fileText(log.summaryPath(day1)), sheader + summaryText(whole, day1, day2));
    EXPECT_EQ(fileText(log.summaryPath(day2)), sheader + summaryText(whole, day2, day2 * 2));
    EXPECT_TRUE(sink.messages.isEmpty()) << sink.messages.join('\n').toStdString();
}

// A restart goes on in the day's files: the interval open at the kill is summarised once with
// the readings of both runs; one that ended meanwhile is summarised when the monitor starts.
TEST(MonitorLog, ARestartGoesOnInTheDaysFilesAndSummarisesEachIntervalOnce) {
    QTemporaryDir dir;
    const TDateTime start = at(2026, 5, 2, 10, 0, 0);
    VirtualClock clock(start);
    Recorder sink;
    cli::MonitorSettings s;
    s.dir = dir.path();
    QByteArray lines;
    std::vector<double> times;
    std::vector<float> levels;
    std::mt19937 rng(3);
    const analysis::Tick day = analysis::dayOf(analysis::toTick(start));
    const auto run = [&](int readings, qint64 afterMs) {
        cli::MonitorLog log(clock, s, sink);
        log.resume();
        Feed f(clock, log);
        f.randomReadings(readings, rng, 300, 900);
        lines += f.lines;
        times.insert(times.end(), f.times.begin(), f.times.end());
        levels.insert(levels.end(), f.levels.begin(), f.levels.end());
        // Written at once: a process killed now has its readings in the file already.
        EXPECT_EQ(fileText(log.readingsPath(day)), cli::MonitorLog::kReadingColumns + lines);
        f.step(afterMs);
    };
    run(10, 30000);  // 10:00:00, then killed
    run(10, 30000);  // 10:00:32.5 in the same minute; the minute ends while it runs
    run(0, 0);       // nothing more to summarise
    run(10, 90000);  // 10:01:35, then killed till 10:03
    run(0, 0);       // the minute of the last run is summarised at once
    const std::vector<analysis::IntervalRow> whole = analysis::intervals(
        analysis::Timeline(analysis::Series{times, levels}), analysis::Selection{}, s.summary);
    ASSERT_EQ(whole.size(), 2u);
    const QByteArray want = summaryText(whole, day, day + analysis::kTicksPerDay);
    EXPECT_EQ(summaryText(sink.summaries, day, day + analysis::kTicksPerDay), want);
    cli::MonitorLog names(clock, s, sink);
    EXPECT_EQ(fileText(names.summaryPath(day)), cli::MonitorLog::kSummaryColumns + want);
}

// Runs above the level as the engine's events over the whole record, each reported once, the one
// open when the meter falls silent too.
TEST(MonitorLog, EventsAreTheEnginesRunsAboveTheLevel) {
    struct Case {
        const char* name;
        std::vector<float> levels;  // 250 ms apart; a negative value: 10 s of silence
        float alert;
        Tick minimum;
    };
    const std::vector<Case> cases = {
        {"short runs dropped", {60, 75, 75, 60, 80, 80, 80, 80, 80, 80, 60, 75}, 70, 1000},
        {"level equal counts", {69.9f, 70, 70, 70, 70, 69.9f}, 70, 0},
        {"silence ends a run", {60, 90, 91, 92, -1, 93, 93, 60}, 85, 0},
        {"open at the end", {60, 90, 91, 92, 93}, 85, 0},
        {"none", {60, 61, 62}, 85, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        VirtualClock clock(at(2026, 6, 1, 12, 0, 0));
        Recorder sink;
        cli::MonitorSettings s;
        s.dir = dir.path();
        s.alertLevel = c.alert;
        s.alertMin = c.minimum;
        cli::MonitorLog log(clock, s, sink);
        Feed f(clock, log);
        for (const float v : c.levels) {
            if (v < 0)
                f.step(10000);
            else
                f.reading(v);
        }
        ASSERT_TRUE(log.finish());
        const analysis::EventsResult want =
            analysis::events(f.timeline(), analysis::Selection{}, c.alert, c.minimum);
        QByteArray wanted, got;
        for (const analysis::Event& e : want.events)
            wanted += cli::MonitorLog::eventLine(e) + '\n';
        for (const analysis::Event& e : sink.events)
            got += cli::MonitorLog::eventLine(e) + '\n';
        EXPECT_EQ(got.toStdString(), wanted.toStdString());
        const QByteArray file =
            fileText(log.eventsPath(analysis::dayOf(analysis::toTick(clock.now()))));
        EXPECT_EQ(file.toStdString(),
                  (want.events.empty() ? QByteArray() : cli::MonitorLog::kEventColumns + wanted)
                      .toStdString());
    }
}

// Live stamps come a few milliseconds early or late: a run above the level stays one event.
TEST(MonitorLog, StampsThatVaryByAFewMillisecondsDoNotBreakAnEvent) {
    QTemporaryDir dir;
    VirtualClock clock(at(2026, 6, 1, 12, 0, 0));
    Recorder sink;
    cli::MonitorSettings s;
    s.dir = dir.path();
    s.alertLevel = 80;
    s.alertMin = 5000;
    cli::MonitorLog log(clock, s, sink);
    Feed f(clock, log);
    for (int i = 0; i < 40; ++i)
        f.reading(60);
    const qint64 jitter[] = {0, 2, -1, 3, -2, 1};
    for (int i = 0; i < 28; ++i) {
        f.reading(85);
        f.step(jitter[i % 6]);
    }
    f.reading(60);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_NEAR(analysis::seconds(sink.events[0].duration()), 7.0, 0.05);
    EXPECT_EQ(sink.events[0].lmax, 85.0f);
}

// A folder that cannot be made (a file in its place) or that is taken away: said on standard
// error, tried again, and every line ends up in the file once.
TEST(MonitorLog, AFolderThatFailsOrVanishesLosesNoReading) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows removes no folder with a file open in it";
#endif
    QTemporaryDir dir;
    VirtualClock clock(at(2026, 7, 9, 8, 0, 0));
    Recorder sink;
    cli::MonitorSettings s;
    s.dir = dir.filePath(QStringLiteral("day"));
    QFile blocker(s.dir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    cli::MonitorLog log(clock, s, sink);
    Feed f(clock, log);
    std::mt19937 rng(11);
    f.randomReadings(12, rng, 400, 700);
    ASSERT_FALSE(sink.messages.isEmpty());
    EXPECT_TRUE(sink.messages.front().startsWith(QStringLiteral("cannot write ")))
        << sink.messages.front().toStdString();
    EXPECT_GT(log.waiting(), 0);
    const qsizetype told = sink.messages.size();
    f.randomReadings(8, rng, 400, 700);
    EXPECT_EQ(sink.messages.size(), told);  // said once, not every second

    ASSERT_TRUE(QFile::remove(s.dir));
    f.randomReadings(8, rng, 400, 700);
    EXPECT_EQ(log.waiting(), 0);
    EXPECT_TRUE(sink.messages.back().endsWith(QStringLiteral("is written again")));
    const QString path = log.readingsPath(analysis::dayOf(analysis::toTick(clock.now())));
    EXPECT_EQ(fileText(path), cli::MonitorLog::kReadingColumns + f.lines);

    // Taken away between two syncs: the lines written into the lost file are written again.
    log.tick();
    const qsizetype synced = f.lines.size();
    f.reading(50);
    ASSERT_TRUE(QDir(s.dir).removeRecursively());
    f.randomReadings(6, rng, 400, 700);
    ASSERT_TRUE(log.finish());
    EXPECT_EQ(fileText(path), cli::MonitorLog::kReadingColumns + f.lines.mid(synced));
    EXPECT_EQ(fileText(path).count('\n'), 8);
}

// A full disk: the file's writes fail (a device that is always full stands in its place), the
// monitor says so once, and writes every line once there is room again.
TEST(MonitorLog, AFullDiskLosesNoReading) {
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    QTemporaryDir dir;
    VirtualClock clock(at(2026, 7, 9, 8, 0, 0));
    Recorder sink;
    cli::MonitorSettings s;
    s.dir = dir.path();
    cli::MonitorLog log(clock, s, sink);
    const QString path = log.readingsPath(analysis::dayOf(analysis::toTick(clock.now())));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path));
    Feed f(clock, log);
    std::mt19937 rng(5);
    f.randomReadings(12, rng, 400, 700);
    ASSERT_EQ(sink.messages.size(), 1) << sink.messages.join('\n').toStdString();
    EXPECT_TRUE(sink.messages[0].contains(QStringLiteral("cannot write ") + path))
        << sink.messages[0].toStdString();
    EXPECT_GT(log.waiting(), 0);
    ASSERT_TRUE(QFile::remove(path));
    f.randomReadings(8, rng, 400, 700);
    ASSERT_TRUE(log.finish());
    EXPECT_EQ(fileText(path), cli::MonitorLog::kReadingColumns + f.lines);
}

// While the disk stays full the waiting lines are bounded: the oldest go, counted and told;
// once there is room the file gets the newest, whole lines.
TEST(MonitorLog, WaitingLinesForAFullDiskAreBounded) {
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    QTemporaryDir dir;
    VirtualClock clock(at(2026, 7, 9, 8, 0, 0));
    Recorder sink;
    cli::MonitorSettings s;
    s.dir = dir.path();
    s.waitingLimit = 1000;
    cli::MonitorLog log(clock, s, sink);
    const QString path = log.readingsPath(analysis::dayOf(analysis::toTick(clock.now())));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path));
    Feed f(clock, log);
    std::mt19937 rng(5);
    f.randomReadings(400, rng, 400, 700);  // about 16 KB of lines
    // The lines, and the header of the file to be made.
    EXPECT_LE(log.waiting(), s.waitingLimit + qsizetype(strlen(cli::MonitorLog::kReadingColumns)));
    EXPECT_EQ(sink.messages.filter(QStringLiteral("oldest waiting lines are dropped")).size(), 1)
        << sink.messages.join('\n').toStdString();
    ASSERT_TRUE(QFile::remove(path));
    f.randomReadings(4, rng, 400, 700);
    ASSERT_TRUE(log.finish());
    const QByteArray text = fileText(path);
    ASSERT_TRUE(text.startsWith(cli::MonitorLog::kReadingColumns));
    const QByteArray kept = text.mid(qsizetype(strlen(cli::MonitorLog::kReadingColumns)));
    EXPECT_TRUE(f.lines.endsWith(kept));
    EXPECT_TRUE(f.lines.endsWith('\n' + kept)) << "a line cut";
    EXPECT_GE(kept.count('\n'), 15);
    const QStringList told = sink.messages.filter(QStringLiteral("were dropped while"));
    ASSERT_EQ(told.size(), 1) << sink.messages.join('\n').toStdString();
    EXPECT_TRUE(told[0].startsWith(QString::number(f.lines.count('\n') - kept.count('\n')) +
                                   QStringLiteral(" lines for ")))
        << told[0].toStdString();
}

// A clean stop summarises the interval it cuts short, marked partial; a restart within the
// interval summarises it again, whole, on a later line.
TEST(MonitorLog, AStopSummarisesTheOpenIntervalAsPartial) {
    QTemporaryDir dir;
    const TDateTime start = at(2026, 5, 2, 10, 0, 0);
    VirtualClock clock(start);
    Recorder sink;
    cli::MonitorSettings s;
    s.dir = dir.path();
    const Tick day = analysis::dayOf(analysis::toTick(start));
    std::mt19937 rng(11);
    std::vector<double> times;
    std::vector<float> levels;
    QString summaryFile;
    {
        cli::MonitorLog log(clock, s, sink);
        Feed f(clock, log);
        f.randomReadings(40, rng, 300, 900);  // 10 s of the minute
        ASSERT_TRUE(log.finish());
        times = f.times;
        levels = f.levels;
        summaryFile = log.summaryPath(day);
    }
    ASSERT_TRUE(sink.summaries.empty());
    ASSERT_EQ(sink.partials.size(), 1u);
    analysis::Selection minute;
    minute.from = analysis::toTick(start);
    minute.to = minute.from + s.summary - 1;
    const auto part =
        analysis::intervals(analysis::Timeline(analysis::Series{times, levels}), minute, s.summary);
    ASSERT_EQ(part.size(), 1u);
    EXPECT_EQ(cli::MonitorLog::summaryLine(sink.partials[0]),
              cli::MonitorLog::summaryLine(part[0]));
    EXPECT_EQ(fileText(summaryFile), cli::MonitorLog::kSummaryColumns +
                                         cli::MonitorLog::summaryLine(part[0]) + '\n' +
                                         cli::MonitorLog::kPartialMark + '\n');
    const QByteArray json = cli::MonitorLog::summaryJson(part[0], false, true);
    EXPECT_TRUE(QJsonDocument::fromJson(json)[QStringLiteral("partial")].toBool()) << json.data();
    // Standard output: the row with the mark after it, or with --json the object alone.
    EXPECT_EQ(
        cli::MonitorLog::summaryOutput(part[0], false, true),
        cli::MonitorLog::summaryLine(part[0], true) + '\n' + cli::MonitorLog::kPartialMark + '\n');
    for (const bool partial : {false, true}) {
        const QByteArray line = cli::MonitorLog::summaryOutput(part[0], true, partial);
        ASSERT_TRUE(line.endsWith("}\n")) << line.data();
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        EXPECT_EQ(o[QStringLiteral("partial")].toBool(), partial) << line.data();
        EXPECT_EQ(o[QStringLiteral("start")].toString().toUtf8(),
                  cli::MonitorLog::summaryLine(part[0], true).split(',').value(0))
            << line.data();
    }

    // Started again 5 s later, within the minute, and run past its end.
    clock.advance(5000);
    cli::MonitorLog log(clock, s, sink);
    log.resume();
    EXPECT_TRUE(sink.summaries.empty());
    Feed f(clock, log);
    f.randomReadings(4 * 60, rng, 300, 900);
    times.insert(times.end(), f.times.begin(), f.times.end());
    levels.insert(levels.end(), f.levels.begin(), f.levels.end());
    const auto whole =
        analysis::intervals(analysis::Timeline(analysis::Series{times, levels}), minute, s.summary);
    ASSERT_EQ(whole.size(), 1u);
    ASSERT_GE(sink.summaries.size(), 1u);
    EXPECT_EQ(cli::MonitorLog::summaryLine(sink.summaries[0]),
              cli::MonitorLog::summaryLine(whole[0]));
    EXPECT_TRUE(fileText(summaryFile)
                    .startsWith(cli::MonitorLog::kSummaryColumns +
                                cli::MonitorLog::summaryLine(part[0]) + '\n' +
                                cli::MonitorLog::kPartialMark + '\n' +
                                cli::MonitorLog::summaryLine(whole[0]) + '\n'));
}

// An event running when the process is killed is reported after the restart, as the engine
// finds it in the whole record; one a silence had closed before the kill is not told twice.
TEST(MonitorLog, AnEventRunningAtAKillSurvivesTheRestart) {
    const struct {
        const char* name;
        qint64 silenceBeforeKillMs;
        std::size_t wantFromSecondRun;
    } cases[] = {{"running at the kill", 0, 1}, {"closed by a silence", 6000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        VirtualClock clock(at(2026, 6, 1, 12, 0, 0));
        Recorder sink;
        cli::MonitorSettings s;
        s.dir = dir.path();
        s.alertLevel = 80;
        std::vector<double> times;
        std::vector<float> levels;
        {
            cli::MonitorLog log(clock, s, sink);
            log.resume();
            Feed f(clock, log);
            for (const float v : {60.f, 61.f, 85.f, 86.f, 90.f, 88.f})
                f.reading(v);
            f.step(c.silenceBeforeKillMs);
            times = f.times;
            levels = f.levels;
        }  // killed: no finish
        const std::size_t before = sink.events.size();
        clock.advance(4000);
        cli::MonitorLog log(clock, s, sink);
        log.resume();
        Feed f(clock, log);
        for (const float v : {62.f, 63.f})
            f.reading(v);
        f.step(5000);
        ASSERT_TRUE(log.finish());
        times.insert(times.end(), f.times.begin(), f.times.end());
        levels.insert(levels.end(), f.levels.begin(), f.levels.end());
        const auto want = analysis::events(analysis::Timeline(analysis::Series{times, levels}),
                                           analysis::Selection{}, 80, 0);
        ASSERT_EQ(want.events.size(), 1u);
        EXPECT_EQ(sink.events.size() - before, c.wantFromSecondRun);
        ASSERT_EQ(sink.events.size(), 1u);
        EXPECT_EQ(cli::MonitorLog::eventLine(sink.events[0]),
                  cli::MonitorLog::eventLine(want.events[0]));
        EXPECT_EQ(
            fileText(log.eventsPath(analysis::dayOf(analysis::toTick(clock.now())))),
            cli::MonitorLog::kEventColumns + cli::MonitorLog::eventLine(want.events[0]) + '\n');
    }
}

struct CliResult {
    int code = -1;
    QString err;
};

CliResult runCli(const QStringList& argv) {
    QByteArray out, err;
    const cli::Io io{[&](QByteArrayView b) { out.append(b); },
                     [&](QByteArrayView b) { err.append(b); }};
    const int code = cli::run(argv, io);
    return {code, QString::fromUtf8(err)};
}

// A wrong command line is refused before the meter is looked for.
TEST(MonitorCommand, RefusesAWrongCommandLine) {
    QTemporaryDir dir;
    const QString out = dir.path();
    const QString password = dir.filePath(QStringLiteral("password"));
    {
        QFile f(password);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("secret\n");
    }
    qunsetenv("SONODESK_MQTT_USER");
    const struct {
        QStringList args;
        int code;
        std::string says;
    } cases[] = {
        {{}, 1, "monitor needs --out DIR"},
        {{"--out", out, "--summary", "0s"}, 1, "--summary takes a length"},
        {{"--out", out, "--summary", "25h"}, 1, "--summary takes a length"},
        {{"--out", out, "--alert", "loud"}, 1, "--alert takes LEVEL[:SECONDS]"},
        {{"--out", out, "--alert", "70:-1"}, 1, "--alert takes LEVEL[:SECONDS]"},
        {{"--out", out, "--alert", "70:1:2"}, 1, "--alert takes LEVEL[:SECONDS]"},
        // The bounds of a meter's level and of a day.
        {{"--out", out, "--alert", "201"}, 1, "--alert takes LEVEL[:SECONDS] such as 70 or 70:10"},
        {{"--out", out, "--alert", "70:86401"}, 1, "--alert takes LEVEL[:SECONDS]"},
        {{"--out", out, "--summary", "fortnight"},
         1,
         "--summary takes a length from 1s to 24h such as 1m, 15m or 300s"},
        {{"--out", out, "--mqtt-password-file", "x"}, 1, "need --mqtt"},
        {{"--out", out, "--on-alert", "true"}, 1, "--on-alert needs --alert"},
        {{"--out", out, "--alarm", "laeq:90m:65"},
         1,
         "--alarm: the alarm rule 'laeq:90m:65' needs a window from 1 to 60 minutes"},
        {{"--out", out, "--warning", "70", "--warning", "night:loud"},
         1,
         "--warning: the warning rule 'night:loud' needs a level"},
        {{"--out", out, "--alert-hold-off", "30s"}, 1, "--alert-hold-off needs --on-alert"},
        {{"--out", out, "--mqtt", "http://host/x"}, 1, "--mqtt takes mqtt://"},
        {{"--out", out, "--mqtt", "mqtt://host/a/+"}, 1, "holds a wildcard"},
        {{"--out", out, "--mqtt", "mqtt:///a"}, 1, "--mqtt takes mqtt://"},
        {{"--out", out, "--mqtt", "mqtt://host/$SYS/x"}, 1, "'$SYS/x' begins with $"},
        {{"--out", out, "--mqtt", "mqtt://host/noise room"}, 1, "percent-encode it"},
        {{"--out", out, "--mqtt", "mqtts://host/say\"hi\""}, 1, "percent-encode it"},
        {{"--out", out, "--home-assistant"}, 1, "need --mqtt"},
        {{"--out", out, "--mqtt", "mqtt://127.0.0.1:1/x", "--mqtt-password-file",
          dir.filePath("none")},
         1,
         "cannot read "},
        {{"--out", out, "--influx", "http://127.0.0.1:1/db", "--influx-password-file",
          dir.filePath("none")},
         1,
         "cannot read "},
        // A password that would go nowhere without its user.
        {{"--out", out, "--mqtt", "mqtt://127.0.0.1:1/x", "--mqtt-password-file", password},
         1,
         "needs its user: set SONODESK_MQTT_USER"},
        {{"--out", out, "--mqtt", "mqtt://meter:secret@host/x"},
         1,
         "no user or password in the URL"},
        {{"--out", out, "--mqtt", "mqtt://host:0/x"}, 1, "the port must be 1 to 65535"},
        {{"--out", out, "--mqtt", "mqtt://host/" + QString(70000, QLatin1Char('p'))},
         1,
         "MQTT topics end at 65535 bytes"},
        {{"--out", out, "--mqtt", "mqtt://host/x", "--mqtt-ca", password}, 1, "for mqtts://"},
        {{"--out", out, "--mqtt", "mqtts://host/x", "--mqtt-cert", password},
         1,
         "--mqtt-cert and --mqtt-key go together"},
        {{"--out", out, "--mqtt-key", password}, 1, "--mqtt-key needs --mqtt-cert"},
        // A typo in a file's name says which file, and is not worth a restart.
        {{"--out", out, "--mqtt", "mqtts://host/x", "--mqtt-ca", dir.filePath("none")},
         1,
         "--mqtt-ca: cannot read " + dir.filePath("none").toStdString()},
        {{"--out", out, "--mqtt", "mqtts://host/x", "--mqtt-cert", password, "--mqtt-key",
          dir.filePath("key")},
         1,
         "--mqtt-key: cannot read "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliResult r = runCli(QStringList{QStringLiteral("monitor"), QStringLiteral("--port"),
                                               QStringLiteral("/dev/null")} +
                                   c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.contains(QString::fromStdString(c.says))) << r.err.toStdString();
    }
}

// A broker away for long: the queue keeps the newest messages up to its limit and says once that
// the oldest go.
TEST(MonitorCommand, TheQueueForAnAbsentBrokerIsBounded) {
    QStringList messages;
    cli::MqttTarget t;
    t.host = QStringLiteral("127.0.0.1");
    t.port = 1;
    t.prefix = QStringLiteral("x");
    VirtualClock clock;
    cli::MqttLink link(t, clock, [&](const QString& m) { messages << m; });
    for (std::size_t i = 0; i < cli::MqttLink::kQueueLimit + 10; ++i)
        link.publishReliably(QStringLiteral("summary"), QByteArray::number(qulonglong(i)));
    EXPECT_EQ(link.queued(), cli::MqttLink::kQueueLimit);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("the oldest are dropped")));
}

TEST(MonitorCommand, ReadsTheBrokerUrl) {
    QString error;
    auto t = cli::parseMqttUrl(QStringLiteral("mqtts://broker.local/noise/window/"), &error);
    ASSERT_TRUE(t) << error.toStdString();
    EXPECT_TRUE(t->tls);
    EXPECT_EQ(t->port, 8883);
    EXPECT_EQ(t->prefix, QStringLiteral("noise/window"));
    t = cli::parseMqttUrl(QStringLiteral("mqtt://10.0.0.2:1884"), &error);
    ASSERT_TRUE(t) << error.toStdString();
    EXPECT_FALSE(t->tls);
    EXPECT_EQ(t->port, 1884);
    EXPECT_EQ(t->prefix, QStringLiteral("sonodesk"));
    // The longest prefix that leaves room for every topic, and one byte more.
    const qsizetype room = 65535 - qsizetype(sizeof("/summary") - 1);
    EXPECT_TRUE(cli::parseMqttUrl("mqtt://h/" + QString(room, QLatin1Char('p')), &error));
    EXPECT_FALSE(cli::parseMqttUrl("mqtt://h/" + QString(room + 1, QLatin1Char('p')), &error));
    EXPECT_TRUE(cli::parseMqttUrl(QStringLiteral("mqtt://h:65535/x"), &error));
    t = cli::parseMqttUrl(QStringLiteral("mqtt://h/noise%20room/%22a%22"), &error);
    ASSERT_TRUE(t) << error.toStdString();
    EXPECT_EQ(t->prefix, QStringLiteral("noise room/\"a\""));
}

// Monitors side by side, on one computer or many, keep their topics and series apart without a
// --meter or a prefix: the meter's name comes from the host and the port.
TEST(MonitorCommand, DefaultNamesOfMonitorsSideBySideDiffer) {
    const struct {
        QStringList options;
        QString host;
        QString name;
    } cases[] = {
        {{"--port", "/dev/ttyUSB0"}, "box1.example.org", "box1-ttyUSB0"},
        {{"--port", "/dev/ttyUSB1"}, "box1", "box1-ttyUSB1"},
        {{"--port", "/dev/ttyUSB0"}, "box2", "box2-ttyUSB0"},
        {{"--port", "/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0"},
         "box1",
         "box1-usb-FTDI_FT232R_A50285BI-if00-port0"},
        {{"--port", "COM3"}, "", "COM3"},
        {{"--demo"}, "box1", "box1-demo"},
        {{}, "box1", "box1"},
        {{"--port", "/dev/tty USB+#"}, "b\u00e4r", "b_r-tty_USB__"},
        {{}, "", "NX410"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        cli::Args a;
        for (qsizetype i = 0; i < c.options.size(); ++i) {
            if (i + 1 < c.options.size())
                a.values.insert(c.options[i].mid(2), c.options[i + 1]), ++i;
            else
                a.flags << c.options[i].mid(2);
        }
        const QString name = cli::defaultMeterName(a, c.host);
        EXPECT_EQ(name, c.name);
        QString error;
        const auto t = cli::parseMqttUrl(QStringLiteral("mqtt://broker"), &error,
                                         cli::defaultMqttPrefix(name));
        ASSERT_TRUE(t) << error.toStdString();
        EXPECT_EQ(t->prefix, QStringLiteral("sonodesk/") + c.name);
    }
}

// Home Assistant takes only [a-zA-Z0-9_-] in node ids and reads JSON: any prefix gives both, and
// distinct prefixes stay distinct devices.
TEST(MonitorCommand, HomeAssistantDiscoveryForAnyPrefix) {
    const QRegularExpression nodeId(QStringLiteral("^[a-zA-Z0-9_-]{1,64}$"));
    const QStringList prefixes = {QStringLiteral("room"),
                                  QStringLiteral("noise.room 1"),
                                  QStringLiteral("noise_room_1"),
                                  QStringLiteral("noise/window"),
                                  QStringLiteral("l\u00e4rm/k\u00fcche"),
                                  QStringLiteral("say \"hi\" \\ {x}"),
                                  QString(3000, QLatin1Char('q'))};
    QSet<QString> ids;
    for (const QString& prefix : prefixes) {
        SCOPED_TRACE(prefix.left(40).toStdString());
        const QString id = cli::homeAssistantNodeId(prefix);
        EXPECT_TRUE(nodeId.match(id).hasMatch()) << id.toStdString();
        ids.insert(id);
        for (const bool aWeighted : {true, false}) {
            const std::vector<cli::MqttMessage> messages =
                cli::homeAssistantDiscovery(prefix, aWeighted, 300);
            ASSERT_EQ(messages.size(), 4u);
            std::map<QString, QJsonObject> configs;
            for (const cli::MqttMessage& m : messages) {
                EXPECT_TRUE(m.retain);
                const QStringList parts = QString::fromUtf8(m.topic).split(QLatin1Char('/'));
                ASSERT_EQ(parts.size(), 5) << m.topic.toStdString();
                EXPECT_EQ(parts[0], QStringLiteral("homeassistant"));
                EXPECT_EQ(parts[2], id);
                EXPECT_EQ(parts[4], QStringLiteral("config"));
                QJsonParseError error;
                const QJsonDocument doc = QJsonDocument::fromJson(m.payload, &error);
                ASSERT_TRUE(doc.isObject()) << error.errorString().toStdString();
                EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-zA-Z0-9_-]+$"))
                                .match(doc[QStringLiteral("unique_id")].toString())
                                .hasMatch());
                EXPECT_EQ(doc[QStringLiteral("device")][QStringLiteral("name")].toString(),
                          QStringLiteral("SonoDesk ") + prefix);
                configs[parts[3]] = doc.object();
            }
            const QJsonObject level = configs[QStringLiteral("level")];
            EXPECT_EQ(level[QStringLiteral("state_topic")].toString(), prefix + "/level");
            EXPECT_EQ(level[QStringLiteral("unit_of_measurement")].toString(),
                      aWeighted ? QStringLiteral("dBA") : QStringLiteral("dB"));
            EXPECT_EQ(configs[QStringLiteral("laeq")][QStringLiteral("unit_of_measurement")],
                      level[QStringLiteral("unit_of_measurement")]);
            // A lost meter makes the level and the LAeq unavailable, not stale; a LAeq with no
            // summary for two intervals expires.
            for (const char* sensor : {"level", "laeq"}) {
                SCOPED_TRACE(sensor);
                const QJsonObject config = configs[QLatin1String(sensor)];
                EXPECT_EQ(config[QStringLiteral("availability_mode")].toString(),
                          QStringLiteral("all"));
                QStringList watched;
                for (const QJsonValue& a : config[QStringLiteral("availability")].toArray())
                    watched << a[QStringLiteral("topic")].toString() + '=' +
                                   a[QStringLiteral("payload_not_available")].toString();
                EXPECT_EQ(watched,
                          QStringList({prefix + "/state=offline", prefix + "/meter=lost"}));
            }
            EXPECT_EQ(configs[QStringLiteral("laeq")][QStringLiteral("expire_after")].toInt(), 600);
        }
    }
    EXPECT_EQ(ids.size(), prefixes.size());
}

// A failure that repeats (a refused login, retried) is told at once, then once a minute; another
// failure is told when it first comes.
// The monitor's loop on virtual time: a meter that cannot be found is looked for again every
// five seconds, each new reason told once; once found it is not looked for again, its link
// told as it changes on the second's tick; a stop ends the loop on that tick.
TEST(MonitorLoop, LooksForTheMeterAgainUntilFoundAndStopsOnTheTick) {
    struct FakeMeter final : cli::MonitorMeter {
        bool* live;
        explicit FakeMeter(bool* l) : live(l) {}
        bool connected() override { return *live; }
    };
    VirtualClock clock;
    std::vector<qint64> tries;
    QStringList said;
    std::vector<bool> states;
    int ticks = 0;
    bool live = true, stop = false;
    const QStringList failures = {QStringLiteral("no meter answered on /dev/ttyUSB0"),
                                  QStringLiteral("no meter answered on /dev/ttyUSB0"),
                                  QStringLiteral("cannot open /dev/ttyUSB0: busy")};
    cli::MonitorLoop::Hooks hooks;
    hooks.meterState = [&](bool c) { states.push_back(c); };
    hooks.tick = [&] { ++ticks; };
    hooks.message = [&](const QString& m) { said << m; };
    hooks.stopRequested = [&] { return stop; };
    cli::MonitorLoop loop(
        clock,
        [&]() -> std::unique_ptr<cli::MonitorMeter> {
            tries.push_back(clock.msecs());
            if (tries.size() <= std::size_t(failures.size()))
                throw cli::Failure{cli::kExitMeter, failures[qsizetype(tries.size() - 1)]};
            return std::make_unique<FakeMeter>(&live);
        },
        std::move(hooks));

    loop.start();
    clock.advance(60000);
    EXPECT_EQ(tries, (std::vector<qint64>{0, 5000, 10000, 15000}));
    EXPECT_EQ(said, (QStringList{QStringLiteral("no meter answered on /dev/ttyUSB0; trying again"),
                                 QStringLiteral("cannot open /dev/ttyUSB0: busy; trying again")}));
    // Lost from the start until the meter answers: a retained "connected" of a killed run
    // does not stay.
    EXPECT_EQ(states, (std::vector<bool>{false, true}));
    EXPECT_EQ(ticks, 60);

    live = false;
    clock.advance(999);
    EXPECT_EQ(states, (std::vector<bool>{false, true}));
    clock.advance(1);
    EXPECT_EQ(states, (std::vector<bool>{false, true, false}));

    stop = true;
    clock.advance(1000);
    EXPECT_TRUE(loop.stopped());
    clock.advance(60000);
    EXPECT_EQ(ticks, 61);
    EXPECT_EQ(tries.size(), 4u);
}

// A stop asked while the meter is looked for ends the loop at once, without another try.
TEST(MonitorLoop, AStopDuringTheSearchEndsTheLoop) {
    VirtualClock clock;
    int tries = 0;
    cli::MonitorLoop::Hooks hooks;
    hooks.meterState = [](bool) {};
    hooks.tick = [] {};
    hooks.message = [](const QString&) {};
    hooks.stopRequested = [] { return false; };
    cli::MonitorLoop loop(
        clock,
        [&]() -> std::unique_ptr<cli::MonitorMeter> {
            ++tries;
            throw cli::Failure{cli::kExitStopped, QStringLiteral("stopped")};
        },
        std::move(hooks));
    loop.start();
    EXPECT_TRUE(loop.stopped());
    clock.advance(60000);
    EXPECT_EQ(tries, 1);
}

TEST(MonitorCommand, ARepeatedFailureIsToldOnceAMinute) {
    cli::FailureReport report;
    int refused = 0, unreachable = 0;
    for (qint64 ms = 0; ms < 10 * 60000; ms += 2000) {
        refused += report.tell(QStringLiteral("refused"), ms);
        if (ms >= 300000)
            unreachable += report.tell(QStringLiteral("unreachable"), ms);
    }
    EXPECT_EQ(refused, 10);
    EXPECT_EQ(unreachable, 5);
    report.clear();
    EXPECT_TRUE(report.tell(QStringLiteral("refused"), 600001));
}

}  // namespace

namespace {

// The monitor's time as its files write it: to the millisecond, with the offset.
const QRegularExpression kZonedTime(
    QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));

// The instant of a time the monitor wrote, as a tick.
Tick instantOfText(const QByteArray& text) {
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    EXPECT_TRUE(t.isValid()) << text.constData();
    return t.toMSecsSinceEpoch() + Tick{25569} * analysis::kTicksPerDay;
}

// The rows of a file after its header, split at the commas.
std::vector<QList<QByteArray>> rowsOf(const QString& path) {
    QList<QByteArray> lines = fileText(path).split('\n');
    std::vector<QList<QByteArray>> rows;
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty() && !lines[i].startsWith('#'))
            rows.push_back(lines[i].split(','));
    return rows;
}

// Each column of times: one format, and in time order down the file.
void expectZonedTimesInOrder(const QString& path, std::initializer_list<int> columns) {
    SCOPED_TRACE(path.toStdString());
    const auto rows = rowsOf(path);
    EXPECT_FALSE(rows.empty());
    for (int c : columns) {
        Tick before = analysis::kNoTick;
        for (const auto& row : rows) {
            ASSERT_TRUE(kZonedTime.match(QString::fromLatin1(row.value(c))).hasMatch())
                << row.value(c).constData();
            const Tick t = instantOfText(row.value(c));
            if (c == 0) {
                EXPECT_GT(t, before) << row.value(c).constData();
            }
            before = t;
        }
    }
}

// Readings of the computer's clock, stamped on the monotonic time from the start with the local
// offset, a reading every 250 ms; the monitor ticks each second.
class ZonedFeed {
public:
    // follow: stamped as the monitor stamps the link's frames, following the wall clock's steps.
    ZonedFeed(VirtualClock& clock, cli::MonitorLog& log, bool follow = false)
        : clock_(clock), log_(log), anchor_(clock), follow_(follow) {}
    void reading(float level) {
        qint64 utcMs = anchor_.utcOf(clock_.msecs());
        if (follow_)
            utcMs = log_.followedUtc(utcMs);
        const WallTime stamp = wallTimeOf(utcMs);
        cli::MonitorReading r;
        r.time = stamp.wall;
        r.offsetS = stamp.offsetS;
        r.level = level;
        r.line =
            cli::MonitorLog::isoInstant(utcMs) + ',' + cli::levelCell(level).text + ",A,FAST,,";
        log_.add(r);
        times.push_back(r.time);
        levels.push_back(level);
        if (offsets.empty() || offsets.back().seconds != stamp.offsetS)
            offsets.push_back({times.size() - 1, stamp.offsetS});
        clock_.advance(250);
        if ((sinceTick_ += 250) == 1000) {
            sinceTick_ = 0;
            log_.tick();
        }
    }
    analysis::Timeline timeline() const {
        analysis::Series s{times, levels};
        s.offsets = offsets;
        return analysis::Timeline(s);
    }
    std::vector<double> times;
    std::vector<float> levels;
    std::vector<analysis::OffsetChange> offsets;

private:
    VirtualClock& clock_;
    cli::MonitorLog& log_;
    StampAnchor anchor_;
    bool follow_;
    qint64 sinceTick_ = 0;
};

qint64 utcMs(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
}

}  // namespace

// Ten minutes across the autumn change (03:00 CEST becomes 02:00 CET) with a loud stretch
// through it: every five minutes a summary (02:55 CEST and the repeated 02:00 CET are two
// intervals), the loud stretch one event, the files in time order with their offsets.
TEST(MonitorLog, TheAutumnChangeKeepsEveryIntervalAndEventInTimeOrder) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Qt takes Windows' own zone there, whatever TZ says";
#endif
    const ZoneForTest zone;
    QTemporaryDir dir;
    VirtualClock clock(at(2026, 10, 25, 1, 0, 0));  // 01:00 CEST: before the repeated hour
    clock.shiftWallClock(utcMs(2026, 10, 25, 0, 55, 0) - clock.utcMsecs());
    Recorder sink;
    cli::MonitorSettings s;
    s.dir = dir.path();
    s.summary = 5 * 60 * analysis::kTicksPerSecond;
    s.alertLevel = 80;
    cli::MonitorLog log(clock, s, sink);
    ZonedFeed feed(clock, log);
    // Quiet until 02:59:56 CEST, loud for 8.5 s into 02:00:04.5 CET, quiet to 02:05 CET.
    for (int i = 0; i < 4 * (5 * 60 - 4); ++i)
        feed.reading(60);
    for (int i = 0; i < 34; ++i)
        feed.reading(85);
    while (feed.times.size() < 4 * 10 * 60)
        feed.reading(60);
    for (int i = 0; i < 8; ++i)
        feed.reading(60);  // into the next interval, which closes the one before
    ASSERT_TRUE(log.finish());

    const analysis::Timeline whole = feed.timeline();
    ASSERT_TRUE(whole.zoned());
    const std::vector<analysis::IntervalRow> rows =
        analysis::intervals(whole, analysis::Selection{}, s.summary);
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(sink.summaries.size(), 2u);
    const Tick change = utcMs(2026, 10, 25, 1, 0, 0) + Tick{25569} * analysis::kTicksPerDay;
    EXPECT_EQ(sink.summaries[0].start, change - s.summary);
    EXPECT_EQ(sink.summaries[0].end, change);
    EXPECT_EQ(sink.summaries[1].start, change);
    EXPECT_EQ(sink.summaries[1].end, change + s.summary);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(cli::MonitorLog::summaryLine(sink.summaries[i], true),
                  cli::MonitorLog::summaryLine(rows[i], true));
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].start, change - 4000);
    EXPECT_EQ(sink.events[0].duration(), 8500);

    const Tick day = analysis::toTick(at(2026, 10, 25, 0, 0, 0));
    expectZonedTimesInOrder(log.readingsPath(day), {0});
    expectZonedTimesInOrder(log.summaryPath(day), {0, 1});
    expectZonedTimesInOrder(log.eventsPath(day), {0, 1, 4});
    // The stop within the third interval summarises it as partial.
    ASSERT_EQ(sink.partials.size(), 1u);
    EXPECT_EQ(sink.partials[0].start, change + s.summary);
    EXPECT_TRUE(
        fileText(log.summaryPath(day)).endsWith(QByteArray(cli::MonitorLog::kPartialMark) + '\n'));
    const auto summaries = rowsOf(log.summaryPath(day));
    ASSERT_EQ(summaries.size(), 3u);
    EXPECT_EQ(summaries[0][0], "2026-10-25T02:55:00.000+02:00");
    EXPECT_EQ(summaries[0][1], "2026-10-25T02:00:00.000+01:00");
    EXPECT_EQ(summaries[1][0], "2026-10-25T02:00:00.000+01:00");
    EXPECT_EQ(summaries[1][1], "2026-10-25T02:05:00.000+01:00");
    const auto events = rowsOf(log.eventsPath(day));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0][0], "2026-10-25T02:59:56.000+02:00");
    EXPECT_EQ(events[0][1], "2026-10-25T02:00:04.500+01:00");
}

// A box without a clock battery starts three days behind until NTP steps its clock: the readings,
// their day's files and the summaries follow the step, which is told; a drift under a second is
// not followed, so the stream stays in order.
TEST(MonitorLog, AClockStepAfterTheStartIsFollowed) {
    const ZoneForTest zone;
    const struct {
        qint64 stepMs;
        bool followed;
    } cases[] = {{3 * 86400 * 1000LL, true}, {-2 * 3600 * 1000LL, true}, {900, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stepMs);
        QTemporaryDir dir;
        VirtualClock clock(at(2026, 6, 1, 12, 0, 0));
        Recorder sink;
        cli::MonitorSettings s;
        s.dir = dir.path();
        s.summary = 60 * analysis::kTicksPerSecond;
        cli::MonitorLog log(clock, s, sink);
        ZonedFeed feed(clock, log, true);
        for (int i = 0; i < 4 * 90; ++i)
            feed.reading(60);
        clock.shiftWallClock(c.stepMs);
        for (int i = 0; i < 4 * 90; ++i)
            feed.reading(60);
        ASSERT_TRUE(log.finish());
        const TDateTime last = feed.times.back();
        const TDateTime wallNow = clock.now();
        const double offMs = (wallNow - last) * 86400000.0;
        if (c.followed) {
            EXPECT_NEAR(offMs, 250, 2);
            EXPECT_TRUE(sink.messages.join('\n').contains(
                QStringLiteral("the system clock moved by %1 s")
                    .arg(QString::fromLatin1(
                        cli::secondsCell(c.stepMs * analysis::kTicksPerSecond / 1000).text))))
                << sink.messages.join('\n').toStdString();
            const Tick day = analysis::dayOf(analysis::toTick(last));
            EXPECT_FALSE(fileText(log.readingsPath(day)).isEmpty());
            // The readings after the step are summarised in the intervals of their time: the
            // stop's partial summary is the last reading's interval.
            const Tick lastInstant =
                instantOfText(cli::MonitorLog::isoInstant(clock.utcMsecs() - 250));
            ASSERT_EQ(sink.partials.size(), 1u);
            EXPECT_EQ(sink.partials[0].start, lastInstant - lastInstant % s.summary);
        } else {
            EXPECT_NEAR(offMs, 250 + c.stepMs, 2);
            EXPECT_TRUE(sink.messages.isEmpty());
            for (std::size_t i = 1; i < feed.times.size(); ++i)
                ASSERT_GT(feed.times[i], feed.times[i - 1]);
        }
    }
}

// Frames 0.25 s apart reach a monitor that hangs for 0.8 s every second: each is stamped by
// when its bytes came, so an 8.5 s loud stretch is one event of 8.5 s in the events file.
TEST(MonitorLog, FramesReadTogetherKeepALoudStretchOneEvent) {
    QTemporaryDir dir;
    VirtualClock clock(at(2026, 6, 1, 12, 0, 0));
    MeterEmulator meter(QDateTime(QDate(2026, 6, 1), QTime(12, 0)), 7);
    cli::meter::CliLinkView view(clock);
    TComPort port([&](const QString&) { return openSimDevice(meter, clock); });
    port.OnError = abortOnComError;
    MeterLink link(clock, port, view);
    port.setOnRxChar([&](TComPort*) { link.Comm1RxChar(); });
    link.ports = {QStringLiteral("meter")};
    ASSERT_TRUE(link.FindMeter());
    link.startLiveLink();
    link.mainTimer().start();

    Recorder sink;
    cli::MonitorSettings s;
    s.dir = dir.path();
    s.alertLevel = 80;
    cli::MonitorLog log(clock, s, sink);
    view.onStampedFrame = [&](const LiveFrameBytes& f, qint64 utc, WallTime stamp) {
        log.add(cli::meter::monitorReading(cli::meter::monitorCells(decodeLiveFrame(f), utc, stamp),
                                           stamp));
    };
    const auto level = [&](int tenths) {
        meter.advanceTo(clock.msecs());
        meter.setLevelTenths(tenths);
    };
    const auto stalling = [&](int seconds) {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(200);
            log.tick();
            clock.delay(799);
        }
    };
    level(500);
    stalling(5);
    level(900);
    stalling(8);
    clock.advance(500);
    level(500);
    stalling(5);
    ASSERT_TRUE(log.finish());
    view.onStampedFrame = nullptr;
    port.setOnRxChar(nullptr);
    port.Close();

    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_NEAR(analysis::seconds(sink.events[0].duration()), 8.5, 0.02);
    const Tick day = analysis::toTick(at(2026, 6, 1, 0, 0, 0));
    const auto events = rowsOf(log.eventsPath(day));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(events[0][2].toDouble(), 8.5, 0.02);
    expectZonedTimesInOrder(log.readingsPath(day), {0});
}
