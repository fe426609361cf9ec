#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

#include "RunCli.h"
#include "cli/MonitorLog.h"
#include "files/ImportMapping.h"
#include "files/TableLayouts.h"

// Each named layout's fixture (tests/cli/layouts, written from the layouts' descriptions) read
// by analyze, against the figures computed here from the levels the fixture holds.
namespace {

QString fixture(const char* name) {
    return QStringLiteral(SONODESK_SOURCE_DIR "/tests/cli/layouts/") + QLatin1String(name);
}

// The energy mean of levels, each standing for its time.
double energyMean(const std::vector<double>& levels, const std::vector<double>& seconds) {
    double e = 0, t = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        e += std::pow(10.0, levels[i] / 10.0) * seconds[i];
        t += seconds[i];
    }
    return 10.0 * std::log10(e / t);
}

// The summary row's figure of a column.
double figure(const QString& out, const char* column) {
    const QStringList lines = out.split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return std::nan("");
    const int i = lines[0].split(QLatin1Char(',')).indexOf(QLatin1String(column));
    const QStringList row = lines[1].split(QLatin1Char(','));
    return i >= 0 && i < row.size() ? row[i].toDouble() : std::nan("");
}

TEST(CliLayouts, EachLayoutsFixtureGivesTheFiguresOfItsLevels) {
    qputenv("TZ", "Europe/Berlin");
    const std::vector<double> alternate = {60, 70, 60, 70};
    const std::vector<double> seconds(4, 1.0);
    std::vector<double> hourLevels, hourSeconds;
    for (int i = 0; i < 60; ++i) {
        hourLevels.push_back(i % 2 ? 70 : 60);
        hourSeconds.push_back(60);
    }
    struct Case {
        const char* file;
        QStringList options;
        int count;
        double laeq;
        double lmax;
        const char* told = "";  // a part of what standard error says
    };
    const std::vector<Case> cases = {
        {"sigrok-csv.csv",
         {"--start", "2026-12-10T10:00:00", "--interval", "1"},
         4,
         energyMean(alternate, seconds),
         70,
         "read as the layout sigrok-csv"},
        {"broadband-logger.txt",
         {},
         4,
         energyMean(alternate, {60, 60, 60, 60}),
         80.5,
         "level 'LAeq', max 'LAFmax'"},
        // The flagged row leaves its second unmeasured; the marks are no readings.
        {"time-history.csv",
         {},
         3,
         energyMean({60, 70, 70}, {1, 1, 1}),
         72,
         "1 flagged invalid, line 5"},
        // An hour of 1-minute rows: the energy mean weighted by their durations, exactly.
        {"survey-1min.csv",
         {},
         60,
         energyMean(hourLevels, hourSeconds),
         78.5,
         "'Logger Date' + 'Logger Time'"},
        {"usb-meter.csv", {}, 4, energyMean(alternate, seconds), 70, "layout usb-meter"},
        {"citizen-sensor.csv",
         {},
         4,
         energyMean(alternate, {300, 300, 300, 300}),
         79,
         "layout citizen-sensor"},
        {"phone-geojson.geojson", {}, 4, energyMean(alternate, seconds), 70, "'leq_mean'"},
        {"decimal-comma.csv",
         {"--date-format", "dd.MM.yyyy"},
         4,
         energyMean(alternate, seconds),
         70,
         ""},
        {"unit-levels.csv", {}, 4, energyMean(alternate, seconds), 70, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Result r = runCli(QStringList{"analyze", fixture(c.file)} + c.options);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(figure(r.out, "count"), c.count);
        EXPECT_NEAR(figure(r.out, "laeq"), c.laeq, 0.05) << r.out.toStdString();
        EXPECT_NEAR(figure(r.out, "lmax"), c.lmax, 0.001);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.told))) << r.err.toStdString();
    }
    // The survey's 1-minute rows stand for 60 s each: the hour measured whole.
    const Result survey = runCli({"analyze", fixture("survey-1min.csv")});
    EXPECT_EQ(figure(survey.out, "measured_s"), 3600);
    EXPECT_TRUE(survey.err.contains(QLatin1String("of these interval levels")));
}

TEST(CliLayouts, ALayoutWithoutTimesOrAnUnknownOneIsRefusedSayingWhatReadsIt) {
    const Result noStart = runCli({"stats", fixture("sigrok-csv.csv")});
    EXPECT_EQ(noStart.code, 1);
    EXPECT_TRUE(noStart.err.contains(QLatin1String("--start TIME --interval SECONDS")));
    const Result unknown = runCli({"stats", fixture("unit-levels.csv"), "--layout", "nope"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_TRUE(unknown.err.contains(QLatin1String("sigrok-csv, broadband-logger")));
    const Result list = runCli({"layouts"});
    EXPECT_EQ(list.code, 0);
    EXPECT_TRUE(list.out.contains(QLatin1String("usb-meter,")));
    // Every layout's own sample, as the list shows it, reads as it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const table::Layout& l : table::layouts()) {
        SCOPED_TRACE(l.name);
        EXPECT_TRUE(list.out.contains(QLatin1String(l.name) + QLatin1Char(',')));
        const QString path = dir.filePath(
            QLatin1String(l.name) + (l.json ? QStringLiteral(".geojson") : QStringLiteral(".csv")));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(l.sample);
        f.close();
        QStringList args = {"stats",         path,        "--layout", QLatin1String(l.name),
                            "--date-format", "dd.MM.yyyy"};
        if (l.needsStart)
            args << "--start"
                 << "2026-12-10T10:00:00"
                 << "--interval"
                 << "1";
        const Result r = runCli(args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
    }
}

TEST(CliLayouts, AmbiguousHeadersAreRefusedAndTheOptionsChoose) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("two.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("time,LAeq,LCeq\n2026-12-10T10:00:00,56.7,60.1\n2026-12-10T10:01:00,56.7,60.1\n");
    f.close();
    const Result refused = runCli({"analyze", path});
    EXPECT_EQ(refused.code, 3);
    EXPECT_TRUE(refused.err.contains(QLatin1String("choose one with --level")));
    EXPECT_TRUE(refused.out.isEmpty());
    const Result chosen = runCli({"analyze", path, "--level", "LCeq", "--json"});
    EXPECT_EQ(chosen.code, 0) << chosen.err.toStdString();
    EXPECT_TRUE(chosen.out.contains(QLatin1String("\"laeq\":60.1")));
    EXPECT_TRUE(chosen.err.contains(QLatin1String("C-weighted")));
    // The options are for tables only.
    const Result notTable =
        runCli({"stats", dir.filePath(QStringLiteral("x.ghf")), "--level", "2"});
    EXPECT_EQ(notTable.code, 1);
}

}  // namespace

namespace {

QString written(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// The program's own tables read back by the same reader: the analysis tables (as the monitor's
// summaries and analyze --intervals write them), the monitor's readings and convert's tables.
TEST(CliLayouts, TheProgramsOwnTablesReadBackToTheSameFigures) {
    qputenv("TZ", "Europe/Berlin");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString survey = fixture("survey-1min.csv");
    const double laeq = figure(runCli({"analyze", survey}).out, "laeq");

    const Result intervals = runCli({"analyze", survey, "--intervals", "15m"});
    ASSERT_EQ(intervals.code, 0);
    const QString table = written(dir, "intervals.csv", intervals.out.toUtf8());
    const Result again = runCli({"analyze", table});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(figure(again.out, "laeq"), laeq);
    EXPECT_EQ(figure(again.out, "measured_s"), 3600);
    EXPECT_TRUE(again.err.contains(QLatin1String("level 'laeq', max 'lmax'")));

    const QString txt = dir.filePath(QStringLiteral("survey.txt"));
    ASSERT_EQ(runCli({"convert", survey, txt}).code, 0);
    EXPECT_EQ(figure(runCli({"analyze", txt}).out, "laeq"), laeq);

    const QString monitor = written(dir, "2026-12-10.csv",
                                    QByteArray(cli::MonitorLog::kReadingColumns) +
                                        "2026-12-10T10:00:00.000+01:00,60.0,A,FAST,,\n"
                                        "2026-12-10T10:00:01.000+01:00,70.0,A,FAST,MAX,REC\n"
                                        "2026-12-10T10:00:02.000+01:00,60.0,A,FAST,,\n"
                                        "2026-12-10T10:00:03.000+01:00,70.0,A,FAST,,\n");
    const Result live = runCli({"analyze", monitor});
    ASSERT_EQ(live.code, 0) << live.err.toStdString();
    EXPECT_NEAR(figure(live.out, "laeq"), energyMean({60, 70, 60, 70}, {1, 1, 1, 1}), 0.05);
    EXPECT_TRUE(live.err.isEmpty()) << live.err.toStdString();
}

}  // namespace

namespace {

// The import's mapping of a five-column table whose names say nothing: the roles the user
// gives read the file as sonodesk-cli does with the options the mapping shows.
TEST(ImportMapping, TheRolesGivenReadAsTheOptionsShownDo) {
    qputenv("TZ", "Europe/Berlin");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray text =
        "Stamp,A,B,C,Note\n"
        "2026-12-10T10:00:00,1,60.0,71.0,x\n"
        "2026-12-10T10:00:01,2,70.0,80.0,\n"
        "not a row\n"
        "2026-12-10T10:00:02,3,60.0,65.0,y\n";
    const QString path = written(dir, "five.csv", text);
    ImportMapping m;
    m.setText(text);
    EXPECT_EQ(m.columns(), 5);
    EXPECT_FALSE(m.hasHeader());
    // Guessed as a table without a header: a time, then the level.
    EXPECT_EQ(m.use(0), ImportMapping::Use::Time);
    EXPECT_EQ(m.use(1), ImportMapping::Use::Level);
    m.setUse(1, ImportMapping::Use::Ignore);
    m.setUse(2, ImportMapping::Use::Level);
    m.setUse(3, ImportMapping::Use::Max);
    const ImportMapping::Count c = m.count(text);
    EXPECT_TRUE(c.refusal.isEmpty()) << c.refusal.toStdString();
    EXPECT_EQ(c.readings, 3);
    EXPECT_EQ(c.skipped, 1);  // the line that is no row (the names are its header)
    const QStringList options = m.cliOptions();
    EXPECT_EQ(options.join(' '), QStringLiteral("--level 3 --max 4 --time 1"));
    const Result r = runCli(QStringList{"analyze", path} + options);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(figure(r.out, "count"), c.readings);
    EXPECT_NEAR(figure(r.out, "laeq"), energyMean({60, 70, 60}, {1, 1, 1}), 0.05);
    EXPECT_EQ(figure(r.out, "lmax"), 80);

    // Two columns given the level: no reading until one is.
    m.setUse(1, ImportMapping::Use::Level);
    EXPECT_FALSE(m.count(text).refusal.isEmpty());
    // The roles kept as a line come back onto the same columns only.
    const QString kept = QStringLiteral("time,ignore,level,max,ignore");
    ASSERT_TRUE(m.restore(kept));
    EXPECT_EQ(m.saved(), kept);
    EXPECT_FALSE(m.restore(QStringLiteral("time,level")));
}

TEST(ImportMapping, AHeadersNamesAreTheFirstGuess) {
    ImportMapping m;
    m.setText("# logger\nDate\tTime\tLAeq\tLAFmax\tLA90\n2026-12-10\t10:00:00\t60\t70\t50\n");
    ASSERT_TRUE(m.hasHeader());
    EXPECT_EQ(m.columnName(2), QStringLiteral("LAeq"));
    const std::vector<ImportMapping::Use> want = {
        ImportMapping::Use::Date, ImportMapping::Use::Time, ImportMapping::Use::Level,
        ImportMapping::Use::Max, ImportMapping::Use::Ignore};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m.use(i), want[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(m.cliOptions().join(' '),
              QStringLiteral("--level LAeq --max LAFmax --time Date,Time"));
}

}  // namespace
