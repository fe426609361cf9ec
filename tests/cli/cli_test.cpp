#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include "TestFiles.h"
#include "TimeZone.h"
#include "cli/CliCommands.h"
#include "cli/CliReaders.h"
#include "cli/CliTable.h"
#include "cli/RunCli.h"
#include "files/GraphFile.h"
#include "graph/GraphDocument.h"
#include "logger/CollectionFile.h"
#include "logger/ImageBuilder.h"
#include "logger/MemoryImageParser.h"
#include "report/AnalysisTables.h"
#include "report/Report.h"

// A failure shows the text, not its UTF-16 code units.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

const char* const kPeriodsHeader =
    "date,ld,le,ln,lden,day_s,evening_s,night_s,day_coverage,evening_coverage,night_coverage,"
    "coverage,days,covered_days,flags";

const char* const kExposureHeader =
    "regime,dose,projected_dose,twa,lex8h,te_h,hours_to_100,action_values,reached,date,days,"
    "weighting,strategy,samples,lex8h_u,lex8h_expanded_u,lex8h_95,c1u1,u1,u2,u3,task,laeq,measured_"
    "s,hours,"
    "lex8h_part,flags,coverage";

// A collection file as the application saves one.
void writeCollection(const QString& path, const QByteArray& image) {
    ASSERT_TRUE(logger::writeImageFile(path, image, logger::imageLastAddress(image)));
}

QStringList lines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class CliFiles : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // Two sets: 60.0 and 80.0 dB at 1 s from 2026-12-10 09:30:00 (A), and 45.0 dB three times
    // at 2 s (C).
    QString collection() {
        ImageBuilder b;
        ImageBuilder::Set s;
        s.tenths = {600, 800};
        b.add(s);
        ImageBuilder::Set c;
        c.tenths = {450, 450, 450};
        c.mode = 0x10;
        c.seconds = 0x02;
        b.add(c);
        const QString p = path("two.rec");
        writeCollection(p, b.finish());
        return p;
    }
    QTemporaryDir dir;
};

TEST(CliUsage, WrongCommandLinesAreUsageErrorsThatNameTheCause) {
    struct Case {
        QStringList argv;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{}, "no command given (try --help)"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"sets"}, "'sets' needs FILE.rec"},
        {{"sets", "a.rec", "b.rec"}, "unexpected argument 'b.rec'"},
        {{"sets", "a.rec", "--port", "/dev/ttyS0"}, "'sets' has no option --port"},
        {{"live", "--count"}, "--count needs a value (N)"},
        {{"live", "--count", "0", "--demo"}, "--count must be a whole number from 1, not '0'"},
        {{"live", "--seconds=-3", "--demo"}, "--seconds must be a whole number from 1"},
        {{"live", "--demo=yes"}, "--demo takes no value"},
        {{"live", "--demo", "--port", "/dev/x"}, "give --port or --demo, not both"},
        {{"erase", "--demo"}, "give --yes to erase"},
        {{"set-interval", "2:75", "--demo"}, "'2:75' is no interval"},
        {{"set-interval", "00:00", "--demo"}, "'00:00' is no interval"},
        // The meter takes 00:01 to 01:00, as the help says.
        {{"set-interval", "01:60", "--demo"}, "'01:60' is no interval: give MM:SS from 00:01"},
        {{"set-interval", "01:01", "--demo"}, "'01:01' is no interval"},
        {{"download", "--demo"}, "download needs --out FILE.rec"},
        {{"convert", "a.ghf", "b.ghf"}, "nothing to convert"},
        {{"convert", "a.ghf", "b.xls"}, "the output is a .ghf, .txt or .csv file"},
        {{"stats", "a.wav"}, "give a .ghf, .txt, .csv or .rec file"},
        {{"stats", "a.csv", "--from", "yesterday"}, "--from must be an ISO time"},
        {{"stats", "a.csv", "--to", "2024-03-15T14:30:05+25:00"}, "--to must be an ISO time"},
        // A second value does not silently replace the first; --exclude may be given again.
        {{"stats", "a.rec", "--set", "1", "--set", "2"}, "--set is given twice ('1' and '2')"},
        {{"analyze", "a.csv", "--exclude", "2026-12-10T10:00:00..2026-12-10T10:01:00", "--exclude",
          "2026-12-10T11:00:00..2026-12-10T11:01:00", "--intervals", "1h", "--intervals", "15m"},
         "--intervals is given twice ('1h' and '15m')"},
        {{"report", "a.csv", "--out", "a.pdf", "--exposure", "iso9612", "--meter-verified",
          "15.03.2026"},
         "--meter-verified must be a date such as 2026-03-15, not '15.03.2026'"},
        {{"report", "a.csv", "--out", "a.pdf", "--exposure", "iso9612", "--calibrator-class", "3"},
         "--calibrator-class must be a whole number from 1 to 2"},
        {{"report", "a.csv", "--out", "a.pdf", "--title", "A", "--title=B"},
         "--title is given twice ('A' and 'B')"},
        // More words after help are a mistake, not the overview.
        {{"help", "stats", "extra"}, "help takes one command, as in 'help stats'"},
    };
    for (const Case& c : cases) {
        const Result r = runCli(c.argv);
        EXPECT_EQ(r.code, cli::kExitUsage) << c.argv.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        EXPECT_EQ(lines(r.err).size(), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST(CliUsage, EveryCommandHasHelpNamingEachOfItsOptions) {
    for (const cli::CommandEntry& c : cli::commands()) {
        const Result r = runCli({QLatin1String(c.name), QStringLiteral("--help")});
        EXPECT_EQ(r.code, cli::kExitOk) << c.name;
        for (const cli::OptionEntry& o : c.options)
            EXPECT_TRUE(r.out.contains(QStringLiteral("--") + QLatin1String(o.name))) << c.name;
        EXPECT_EQ(r.out.contains(QLatin1String("--demo")), c.meter) << c.name;
        EXPECT_TRUE(runCli({QStringLiteral("--help")}).out.contains(QLatin1String(c.name)));
    }
}

// "help COMMAND" is the command's own help, as git users expect; an unknown one is refused.
TEST(CliUsage, HelpCommandIsTheCommandsHelp) {
    for (const cli::CommandEntry& c : cli::commands()) {
        const Result named = runCli({QStringLiteral("help"), QLatin1String(c.name)});
        const Result flag = runCli({QLatin1String(c.name), QStringLiteral("--help")});
        EXPECT_EQ(named.code, cli::kExitOk) << c.name;
        EXPECT_EQ(named.out, flag.out) << c.name;
        EXPECT_TRUE(named.out.startsWith(
                        QStringLiteral("Usage: sonodesk-cli %1\n").arg(QLatin1String(c.name))) ||
                    named.out.startsWith(
                        QStringLiteral("Usage: sonodesk-cli %1 ").arg(QLatin1String(c.name))))
            << c.name;
    }
    const Result unknown = runCli({QStringLiteral("help"), QStringLiteral("frobnicate")});
    EXPECT_EQ(unknown.code, cli::kExitUsage);
    EXPECT_TRUE(unknown.err.contains(QLatin1String("unknown command 'frobnicate'")));
    EXPECT_TRUE(unknown.out.isEmpty());
}

// A command's help reads on a terminal: lines of at most 79 characters, each option at the
// start of a line of its own, and two examples that are command lines the parser takes.
TEST(CliUsage, CommandHelpHasAnOptionALineAndTwoExamples) {
    for (const cli::CommandEntry& c : cli::commands()) {
        const QString help = runCli({QLatin1String(c.name), QStringLiteral("--help")}).out;
        const QStringList l = help.split(QLatin1Char('\n'));
        for (const QString& line : l)
            EXPECT_LE(line.size(), 79) << c.name << ": " << line.toStdString();
        for (const cli::OptionEntry& o : c.options)
            EXPECT_TRUE(help.contains(QStringLiteral("\n  --%1 ").arg(QLatin1String(o.name))) ||
                        help.contains(QStringLiteral("\n  --%1\n").arg(QLatin1String(o.name))))
                << c.name << " --" << o.name;
        const qsizetype at = l.indexOf(QStringLiteral("Examples:"));
        ASSERT_GE(at, 0) << c.name;
        const QStringList examples =
            l.mid(at + 1).filter(QRegularExpression(QStringLiteral("\\S")));
        ASSERT_EQ(examples.size(), 2) << c.name;
        for (const QString& e : examples) {
            QStringList argv = e.trimmed().split(QLatin1Char(' '));
            ASSERT_EQ(argv.takeFirst(), QStringLiteral("sonodesk-cli")) << e.toStdString();
            QString error;
            const auto args = cli::parseArgs(argv, &error);
            ASSERT_TRUE(args) << e.toStdString() << ": " << error.toStdString();
            EXPECT_EQ(args->command, &c) << e.toStdString();
        }
    }
}

// --json is taken only by the commands that print rows; the ones that write a file or change the
// meter have no rows to print in JSON, and say so rather than ignore it.
TEST(CliUsage, JsonOnlyWhereThereAreRowsToPrint) {
    for (const cli::CommandEntry& c : cli::commands()) {
        const QString help = runCli({QLatin1String(c.name), QStringLiteral("--help")}).out;
        const bool writesFile =
            QByteArrayList{"report", "convert", "download", "erase"}.contains(QByteArray(c.name));
        EXPECT_EQ(help.contains(QLatin1String("--json")), !writesFile) << c.name;
        QString error;
        const bool taken =
            cli::parseArgs(
                {QLatin1String(c.name), QStringLiteral("--json"), QStringLiteral("--help")}, &error)
                .has_value();
        EXPECT_EQ(taken, !writesFile) << c.name;
        if (writesFile) {
            EXPECT_EQ(error,
                      QStringLiteral("'%1' has no option --json").arg(QLatin1String(c.name)));
        }
    }
}

// A help names only options its command takes, or another command's beside its name
// ("analyze --events"); and the manual says what the times written carry.
TEST(CliUsage, NoHelpNamesAnOptionItsCommandRefuses) {
    static const QRegularExpression named(QStringLiteral("(\\S*)\\s+--([a-z][a-z-]*)"));
    for (const cli::CommandEntry& c : cli::commands()) {
        const QString help = cli::commandHelp(c).simplified();
        for (auto it = named.globalMatch(help); it.hasNext();) {
            const auto m = it.next();
            if (cli::findCommand(m.captured(1)))
                continue;
            EXPECT_TRUE(cli::findOption(c, m.captured(2)))
                << c.name << " --help names --" << m.captured(2).toStdString()
                << ", which it refuses";
        }
    }
    const QString man = QString::fromUtf8(cli::manPage()).remove(QLatin1Char('\\'));
    EXPECT_FALSE(man.contains(QLatin1String("without a zone (2024")));
    EXPECT_TRUE(man.contains(QLatin1String("offset from UTC (2026-10-25T02:30:00.000+01:00)")));
}

TEST(CliUsage, TheInstalledManualPageIsTheOneTheTablesMake) {
    const QByteArray page = readAll(QStringLiteral(SONODESK_SOURCE_DIR "/docs/sonodesk-cli.1"));
    EXPECT_EQ(page, cli::manPage())
        << "docs/sonodesk-cli.1 is stale: build/sonodesk-cli --man > docs/sonodesk-cli.1";
}

TEST_F(CliFiles, SetsListsEverySetWithItsFigures) {
    const Result r = runCli({QStringLiteral("sets"), collection()});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    const QStringList l = lines(r.out);
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[0],
              QStringLiteral("set,start,interval_s,count,weighting,average,lmax,lmax_time,lmin,"
                             "lmin_time,laeq,l10,l50,l90"));
    // 60 and 80 dB, a second each: Leq 77.0; 80 stands for half the time, so L10 and L50 are
    // 80 and L90 is 60 (levels that occurred, no interpolation between them).
    EXPECT_EQ(l[1], QStringLiteral("1,2026-12-10T09:30:00,1,2,A,70.0,80.0,2026-12-10T09:30:01,60.0,"
                                   "2026-12-10T09:30:00,77.0,80.0,80.0,60.0"));
    EXPECT_EQ(l[2], QStringLiteral("2,2026-12-10T09:30:00,2,3,C,45.0,45.0,2026-12-10T09:30:00,45.0,"
                                   "2026-12-10T09:30:00,45.0,45.0,45.0,45.0"));
    const Result json = runCli({QStringLiteral("sets"), collection(), QStringLiteral("--json")});
    EXPECT_TRUE(lines(json.out)[0].startsWith(
        QLatin1String(R"({"set":1,"start":"2026-12-10T09:30:00","interval_s":1,"count":2,)")))
        << json.out.toStdString();
}

TEST_F(CliFiles, ADamagedOrShortCollectionIsAFileErrorNamingTheCause) {
    ImageBuilder b;
    b.add(3);
    ImageBuilder::Set broken;
    broken.tenths = {600, 610};
    broken.goodEnd = false;
    const int at = b.add(broken);
    writeCollection(path("damaged.rec"), b.finish());
    writeAll(path("short.rec"), QByteArray(10, '\0'));
    writeAll(path("blank.rec"), QByteArray(14, '\0'));
    struct Case {
        QStringList argv;
        QString says;
    };
    const std::vector<Case> cases = {
        {{"sets", path("damaged.rec")}, QStringLiteral("damaged data set 2 at address %1").arg(at)},
        {{"export", path("damaged.rec"), "--set", "1"}, QStringLiteral("damaged data set 2")},
        {{"sets", path("short.rec")}, QStringLiteral("is not a data set collection")},
        // A collection without a set is no more a measurement than an empty file.
        {{"sets", path("blank.rec")},
         QStringLiteral("is not a data set collection: it holds no data sets")},
        {{"sets", path("missing.rec")}, QStringLiteral("is not a data set collection")},
        {{"stats", path("missing.csv")}, QStringLiteral("no such file")},
        {{"stats", dir.path() + QStringLiteral("/.csv")}, QStringLiteral("no such file")},
    };
    for (const Case& c : cases) {
        const Result r = runCli(c.argv);
        EXPECT_EQ(r.code, cli::kExitFile) << c.argv.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_F(CliFiles, ExportWritesOneSetAsCsvOrAsTheApplicationsText) {
    const QString rec = collection();
    Result r =
        runCli({QStringLiteral("export"), rec, QStringLiteral("--set"), QStringLiteral("1")});
    EXPECT_EQ(r.out,
              QStringLiteral("time,level\n2026-12-10T09:30:00,60.0\n2026-12-10T09:30:01,80.0\n"));
    r = runCli({QStringLiteral("export"), rec, QStringLiteral("--set=2"),
                QStringLiteral("--format"), QStringLiteral("txt"), QStringLiteral("--out"),
                path("set2.txt")});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    const QByteArray txt = readAll(path("set2.txt"));
    EXPECT_EQ(txt.count("\r\n"), 3);
    // Set 2 is C-weighted: its lines say so, so that the file read again knows it.
    EXPECT_TRUE(txt.startsWith("12/10/26\t09:30:00\t45.0\tC\r\n")) << txt.toStdString();
    r = runCli({QStringLiteral("export"), rec, QStringLiteral("--set"), QStringLiteral("3")});
    EXPECT_EQ(r.code, cli::kExitUsage);
    EXPECT_TRUE(r.err.contains(QLatin1String("has 2 data sets; there is no set 3")));
}

// A table as the application writes it: the locale's short date, a time, a level. A row without
// a level and the lines without a time take no part; the lines after them do, and both are told.
TEST_F(CliFiles, StatsOfATableCountOnlyReadingsThatHaveTimeAndLevel) {
    writeAll(path("t.csv"),
             "12/10/26,10:00:00,60.0\r\n"
             "12/10/26,10:00:01,80\r\n"
             "12/10/26,10:00:02,\r\n"
             "12/10/26,xx,90.0\r\n"
             "12/10/26,10:00:03,80.0\r\n"
             "end of table\r\n"
             "12/10/26,10:00:04,120.0\r\n");
    struct Case {
        QStringList extra;
        QString row;
    };
    const std::vector<Case> cases = {
        // 60, 80 and 80 dB a second each (the reading without a level stands for no time):
        // L90 is 60, the lowest level, not 64 between two readings.
        {{},
         "4,2026-12-10T10:00:00,2026-12-10T10:00:04,5.0,A,85.0,120.0,2026-12-10T10:00:04,60.0,"
         "2026-12-10T10:00:00,114.0,120.0,80.0,60.0"},
        // --to ends before its time: 10:00:03 is not in it.
        {{"--from", "2026-12-10T10:00:01", "--to", "2026-12-10 10:00:03"},
         "1,2026-12-10T10:00:01,2026-12-10T10:00:02,2.0,A,80.0,80.0,2026-12-10T10:00:01,80.0,"
         "2026-12-10T10:00:01,80.0,80.0,80.0,80.0"},
        {{"--from", "2026-12-11T00:00:00"}, "0,,,,A,,,,,,,,,"},
    };
    for (const Case& c : cases) {
        const Result r = runCli(QStringList{QStringLiteral("stats"), path("t.csv")} + c.extra);
        ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
        EXPECT_EQ(lines(r.out).value(1), c.row) << c.extra.join(' ').toStdString();
        EXPECT_TRUE(
            r.err.contains(QLatin1String("lines skipped: 2 (2 without a time, first at "
                                         "line 4)")))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("readings without a level: 1")));
    }
    const Result json = runCli({QStringLiteral("stats"), path("t.csv"), QStringLiteral("--json"),
                                QStringLiteral("--from"), QStringLiteral("2026-12-11T00:00:00")});
    EXPECT_TRUE(json.out.contains(QLatin1String(R"("count":0,"start":null)")));
    EXPECT_TRUE(json.out.contains(QLatin1String(R"("laeq":null)")));
}

// stats reads the CLI's own CSV (a header, ISO times) whatever the locale, besides the locale's
// own dates; --date-format names any other; a table of which no line converts is an error that
// names the formats tried, never an empty success.
TEST_F(CliFiles, StatsReadsIsoTablesAndRefusesTablesItCannotRead) {
    const QString rec = collection();
    ASSERT_EQ(runCli({QStringLiteral("export"), rec, QStringLiteral("--set"), QStringLiteral("1"),
                      QStringLiteral("--out"), path("e.csv")})
                  .code,
              cli::kExitOk);
    writeAll(path("us.csv"), "12/10/26,09:30:00,60.0\r\n12/10/26,09:30:01,80.0\r\n");
    writeAll(path("de.txt"), "10.12.2026\t09:30:00\t60.0\r\n10.12.2026\t09:30:01\t80.0\r\n");
    writeAll(path("yearfirst.txt"), "2026.12.20\t09:30:00\t60.0\r\n");
    writeAll(path("iso-split.csv"),
             "date,time,level\n2026-12-10,09:30:00,60.0\n"
             "2026-12-10,09:30:01,80.0\n");
    const QString both =
        "2,2026-12-10T09:30:00,2026-12-10T09:30:01,2.0,A,70.0,80.0,2026-12-10T09:30:01,60.0,"
        "2026-12-10T09:30:00,77.0,80.0,80.0,60.0";
    struct Case {
        const char* locale;  // "C" or "en_US"
        QStringList argv;
        int code;
        const char* says;  // the row, or what the error names
    };
    const std::vector<Case> cases = {
        {"en_US", {"stats", path("e.csv")}, cli::kExitOk, nullptr},
        {"C", {"stats", path("e.csv")}, cli::kExitOk, nullptr},
        {"C", {"stats", path("iso-split.csv")}, cli::kExitOk, nullptr},
        {"en_US", {"stats", path("us.csv")}, cli::kExitOk, nullptr},
        {"C", {"stats", path("us.csv"), "--date-format", "MM/dd/yy"}, cli::kExitOk, nullptr},
        {"en_US", {"stats", path("de.txt"), "--date-format", "dd.MM.yyyy"}, cli::kExitOk, nullptr},
        {"C", {"stats", path("us.csv")}, cli::kExitFile, "ISO 8601"},
        {"en_US", {"stats", path("yearfirst.txt")}, cli::kExitFile, "--date-format"},
        {"en_US",
         {"stats", path("de.txt"), "--date-format", "d MMM yyyy"},
         cli::kExitUsage,
         "--date-format needs"},
        {"en_US",
         {"stats", rec, "--set", "1", "--date-format", "dd.MM.yy"},
         cli::kExitUsage,
         "--date-format is for text tables"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale + (" " + c.argv.join(' ').toStdString()));
        QLocale::setDefault(QLatin1String(c.locale) == QLatin1String("C")
                                ? QLocale::c()
                                : QLocale(QLocale::English, QLocale::UnitedStates));
        const Result r = runCli(c.argv);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        if (c.code == cli::kExitOk)
            EXPECT_EQ(lines(r.out).value(1).toStdString(), both.toStdString());
        else
            EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
    // Lines that are no table at all: refused, not "count 0".
    writeAll(path("words.csv"), "time,level\nsoon,loud\n");
    const Result r = runCli({QStringLiteral("stats"), path("words.csv")});
    EXPECT_EQ(r.code, cli::kExitFile);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(QLatin1String("no line has a date and time")))
        << r.err.toStdString();
}

// Tables that once stopped at their first odd line, were refused, or read short: every line is
// a reading or counted by its kind with its first line, on standard error and in --json.
TEST_F(CliFiles, EveryLineOfATableIsAReadingOrCountedAndTold) {
    const auto rows = [](int from, int n) {
        QByteArray out;
        for (int i = from; i < from + n; ++i)
            out += "12/10/26,10:00:" + QByteArray::number(i).rightJustified(2, '0') + ",60.0\r\n";
        return out;
    };
    struct Case {
        const char* name;
        QByteArray text;
        const char* count;  // the stats row's first cell
        const char* told;   // what standard error says; nullptr: nothing
    };
    const std::vector<Case> cases = {
        {"a blank line", rows(0, 20) + "\r\n" + rows(20, 20), "40",
         "lines skipped: 1 (1 blank, line 21)"},
        {"a comment", rows(0, 20) + "# paused\r\n" + rows(20, 20), "40",
         "lines skipped: 1 (1 comment, line 21)"},
        {"a line without a separator", rows(0, 20) + "moved\r\n" + rows(20, 20), "40",
         "lines skipped: 1 (1 without a time, line 21)"},
        {"NUL bytes", rows(0, 20) + QByteArray(40, '\0') + "\r\n" + rows(20, 20), "40",
         "lines skipped: 1 (1 of NUL bytes, line 21)"},
        {"a long line", rows(0, 20) + QByteArray(300, 'x') + "\r\n" + rows(20, 20), "40",
         "lines skipped: 1 (1 without a time, line 21)"},
        {"two preamble lines and a header",
         "Site: park\r\nMeter: NX410\r\ndate,time,level\r\n" + rows(0, 40), "40",
         "lines skipped: 2 (2 before the header, first at line 1)"},
        {"a BOM without a header", "\xEF\xBB\xBF" + rows(0, 40), "40",
         "dates read month first (M/d/yy), the locale's order: the table is ambiguous"},
        {"times with Z and offsets, semicolons, quotes",
         "\"time\";\"level\"\n\"2026-12-10T10:00:00Z\";\"60,0\"\n2026-12-10T11:00:01+01:00;60\n",
         "2", nullptr},
        {"a duplicate time, a backward time, a level over the range",
         rows(0, 3) + rows(1, 1) + "12/10/26,10:00:05,150.0\r\n", "3",
         "readings with the time of a later one (skipped: the last of a time counts): 1, line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(path("t.csv"), c.text);
        const Result r = runCli({QStringLiteral("stats"), path("t.csv")});
        ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
        EXPECT_EQ(lines(r.out).value(1).section(QLatin1Char(','), 0, 0), QLatin1String(c.count));
        if (c.told)
            EXPECT_TRUE(r.err.contains(QLatin1String(c.told))) << r.err.toStdString();
        else
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
    // The engine's finds are told with their lines too; --json adds them as a last line.
    writeAll(path("odd.csv"),
             rows(0, 3) + "12/10/26,10:00:01,61.0\r\n\r\n12/10/26,10:00:05,150.0\r\n");
    const Result r = runCli({QStringLiteral("analyze"), path("odd.csv"), QStringLiteral("--json")});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains(QLatin1String("earlier than the one before them (put in time "
                                     "order): 1, line 4")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("levels over 140.0 dB (no level): 1, line 6")));
    EXPECT_EQ(
        lines(r.out).last(),
        QStringLiteral(R"({"input":{"file":")") + path("odd.csv") +
            QStringLiteral(
                R"(","weighting":"A","lines":6,"readings":5,"header_line":0,)"
                R"("lines_skipped":1,)"
                R"("skipped":{"blank":{"count":1,"first_line":5}},)"
                R"("date_order":{"decided_by":"ambiguous","first":"month","format":"M/d/yy"},)"
                R"("anomalies":{)"
                R"("duplicate_time":{"count":1,"first_line":2},)"
                R"("backward_time":{"count":1,"first_line":4},)"
                R"("over_range":{"count":1,"first_line":6}}}})"));
}

// A table converted to a table streams; its bytes and what it tells are those of the same
// table converted through a graph file, in order or not, with zones, milliseconds, levels out of
// range or missing, and lines that are no readings.
TEST_F(CliFiles, ATableToATableIsTheConversionThroughAGraph) {
    struct Case {
        const char* name;
        const char* ext;
        QByteArray table;
    };
    const std::vector<Case> cases = {
        {"plain", "csv",
         "time,level\n# a comment\n2026-12-10T08:00:00,60.0\n\n2026-12-10T08:00:01,150.0\n"
         "2026-12-10T08:00:02,\n2026-12-10T08:00:03,10.0\nnot a reading\n"
         "2026-12-10T08:00:04,61.25\n"},
        {"milliseconds", "csv",
         "2026-12-10T08:00:00,60.0\n2026-12-10T08:00:00.500,61.0\n2026-12-10T08:00:01,62.0\n"},
        {"zones", "csv",
         "2026-10-25T02:30:00+02:00,60.0\n2026-10-25T02:59:59+02:00,61.0\n"
         "2026-10-25T02:00:00+01:00,62.0\n2026-10-25T02:30:00+01:00,63.0\n"},
        {"zone later", "csv", "2026-12-10T08:00:00,60.0\n2026-12-10T08:00:01+01:00,61.0\n"},
        {"backward", "csv",
         "2026-12-10T08:00:02,60.0\n2026-12-10T08:00:01,61.0\n2026-12-10T08:00:01,62.0\n"},
        {"dates and times", "txt", "12/10/26\t08:00:00\t60.0\r\n12/10/26\t08:00:01\t60.5\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString in = dir.filePath(QStringLiteral("in.") + QLatin1String(c.ext));
        const QString to = QLatin1String(c.ext) == QLatin1String("csv") ? QStringLiteral("txt")
                                                                        : QStringLiteral("csv");
        writeAll(in, c.table);
        const Result streamed = runCli({QStringLiteral("convert"), in, path("out.") + to});
        ASSERT_EQ(streamed.code, cli::kExitOk) << streamed.err.toStdString();
        const Result viaGraph = runCli({QStringLiteral("convert"), in, path("via.ghf")});
        ASSERT_EQ(viaGraph.code, cli::kExitOk) << viaGraph.err.toStdString();
        const Result back =
            runCli({QStringLiteral("convert"), path("via.ghf"), path("back.") + to});
        ASSERT_EQ(back.code, cli::kExitOk) << back.err.toStdString();
        EXPECT_EQ(readAll(path("out.") + to), readAll(path("back.") + to));
        QStringList told = lines(streamed.err);
        ASSERT_FALSE(told.isEmpty());
        EXPECT_TRUE(told.takeLast().contains(QLatin1String(" lines written to ")));
        EXPECT_EQ(told, lines(viaGraph.err));
    }
}

// A table converted to a table, streamed or through a graph, keeps its weighting column and
// each level's hundredths: a C-weighted table gives no exposure figures after it either.
TEST_F(CliFiles, ConvertKeepsTheWeightingAndEachLevelsDecimals) {
    writeAll(path("in.csv"),
             "time,level,weighting\n2026-12-10T08:00:00,65.35,C\n2026-12-10T08:00:01,65.45,C\n"
             "2026-12-10T08:00:02,60.0,C\n");
    ASSERT_EQ(runCli({QStringLiteral("convert"), path("in.csv"), path("via.ghf")}).code,
              cli::kExitOk);
    const QByteArray want =
        "time\tlevel\tweighting\n2026-12-10T08:00:00\t65.35\tC\n"
        "2026-12-10T08:00:01\t65.45\tC\n2026-12-10T08:00:02\t60.0\tC\n";
    for (const char* from : {"in.csv", "via.ghf"}) {
        SCOPED_TRACE(from);
        const Result r = runCli({QStringLiteral("convert"), path(from), path("out.txt")});
        ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
        EXPECT_EQ(readAll(path("out.txt")), want);
        const Result a = runCli({QStringLiteral("analyze"), path("out.txt"),
                                 QStringLiteral("--exposure"), QStringLiteral("iso9612")});
        // Every regime refused: a script tells it from a result by the exit status.
        ASSERT_EQ(a.code, cli::kExitFile) << a.err.toStdString();
        EXPECT_TRUE(a.err.contains(QLatin1String("exposure needs A-weighted levels")))
            << a.err.toStdString();
    }
}

// convert reads what export writes, and says what it skipped.
TEST_F(CliFiles, ConvertReadsTheCsvExportWrites) {
    const QString rec = collection();
    ASSERT_EQ(runCli({QStringLiteral("export"), rec, QStringLiteral("--set"), QStringLiteral("1"),
                      QStringLiteral("--out"), path("e.csv")})
                  .code,
              cli::kExitOk);
    QFile f(path("e.csv"));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("\n# end\n");
    f.close();
    const Result r = runCli({QStringLiteral("convert"), path("e.csv"), path("e.ghf")});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains(QLatin1String("lines skipped: 2 (1 blank, line 4; 1 comment, "
                                     "line 5)")))
        << r.err.toStdString();
    EXPECT_EQ(
        runCli({QStringLiteral("stats"), path("e.ghf")}).out,
        runCli({QStringLiteral("stats"), rec, QStringLiteral("--set"), QStringLiteral("1")}).out);
}

TEST_F(CliFiles, ConvertGoesBetweenTablesGraphsAndSets) {
    const QString rec = collection();
    Result r = runCli({QStringLiteral("convert"), rec, path("s1.ghf"), QStringLiteral("--set"),
                       QStringLiteral("1")});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    r = runCli({QStringLiteral("convert"), path("s1.ghf"), path("s1.csv")});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    // ISO 8601 and a point, whatever the locale: what export writes and stats reads.
    EXPECT_EQ(readAll(path("s1.csv")),
              QByteArray("time,level\n2026-12-10T09:30:00,60.0\n2026-12-10T09:30:01,80.0\n"));
    r = runCli({QStringLiteral("convert"), path("s1.csv"), path("back.ghf")});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    // The same readings whichever way they went.
    const Result a = runCli({QStringLiteral("stats"), path("s1.ghf")});
    const Result b = runCli({QStringLiteral("stats"), path("back.ghf")});
    const Result c =
        runCli({QStringLiteral("stats"), rec, QStringLiteral("--set"), QStringLiteral("1")});
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.out, c.out);
    EXPECT_TRUE(a.out.contains(QLatin1String(",2.0,A,70.0,80.0,")));  // 2 s covered, average 70

    writeAll(path("junk.ghf"), QByteArray("\xff\xff\xff\x7f", 4));
    r = runCli({QStringLiteral("convert"), path("junk.ghf"), path("junk.csv")});
    EXPECT_EQ(r.code, cli::kExitFile);
    EXPECT_FALSE(QFile::exists(path("junk.csv")));
    writeAll(path("words.txt"), "no table here\r\n");
    r = runCli({QStringLiteral("convert"), path("words.txt"), path("words.ghf")});
    EXPECT_EQ(r.code, cli::kExitFile);
    EXPECT_TRUE(r.err.contains(QLatin1String("No data to graph !"))) << r.err.toStdString();
    r = runCli({QStringLiteral("convert"), path("s1.csv"),
                dir.path() + QStringLiteral("/no/such/dir/x.ghf")});
    EXPECT_EQ(r.code, cli::kExitFile);
    // Under a decimal comma and day-first dates the table is the same.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    r = runCli({QStringLiteral("convert"), path("s1.ghf"), path("de.csv")});
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    EXPECT_EQ(readAll(path("de.csv")), readAll(path("s1.csv")));
}

// A shift of 8 h from 08:00, one reading a minute: 1 h at 100 dB, then 7 h at 80 dB.
class CliAnalyze : public CliFiles {
protected:
    QString shift() {
        QByteArray t;
        for (int m = 0; m < 480; ++m)
            t += QStringLiteral("2026-12-10T%1:%2:00,%3\r\n")
                     .arg(8 + m / 60, 2, 10, QLatin1Char('0'))
                     .arg(m % 60, 2, 10, QLatin1Char('0'))
                     .arg(m < 60 ? QStringLiteral("100.0") : QStringLiteral("80.0"))
                     .toLatin1();
        const QString p = path("shift.csv");
        writeAll(p, t);
        return p;
    }
    // Two days from midnight, one reading an hour: 60 dB by day, 55 in the evening, 50 at night.
    QString twoDays() {
        QByteArray t;
        for (int h = 0; h < 48; ++h) {
            const int hour = h % 24;
            const char* level = hour >= 7 && hour < 19    ? "60.0"
                                : hour >= 19 && hour < 23 ? "55.0"
                                                          : "50.0";
            t += QStringLiteral("12/%1/26,%2:00:00,%3\r\n")
                     .arg(10 + h / 24)
                     .arg(hour, 2, 10, QLatin1Char('0'))
                     .arg(QLatin1String(level))
                     .toLatin1();
        }
        const QString p = path("days.csv");
        writeAll(p, t);
        return p;
    }
};

TEST_F(CliAnalyze, EveryTableWorkedByHand) {
    const QString s = shift(), d = twoDays();
    struct Case {
        QStringList argv;
        QStringList lines;  // the header, then the rows
    };
    // LAeq 10 lg((10^10 + 7·10^8) / 8) = 91.26; SEL + 10 lg 28800 = 135.86. 100 dB stands for
    // 12.5 % of the time: L10 is 100, L50 80.
    const std::vector<Case> cases = {
        {{"analyze", s},
         {"count,start,end,measured_s,excluded_s,laeq,lmax,lmax_time,lmin,lmin_time,sel,l1,l5,l10,"
          "l50,l90,l95,l99",
          "480,2026-12-10T08:00:00,2026-12-10T16:00:00,28800.0,0.0,91.3,100.0,2026-12-10T08:00:00,"
          "80.0,2026-12-10T09:00:00,135.9,100.0,100.0,100.0,80.0,80.0,80.0,80.0"}},
        {{"analyze", s, "--exclude", "2026-12-10T08:00:00..2026-12-10T08:30:00", "--exclude",
          "2026-12-10T08:30:00..2026-12-10T09:00:00"},
         {"count,start,end,measured_s,excluded_s,laeq,lmax,lmax_time,lmin,lmin_time,sel,l1,l5,l10,"
          "l50,l90,l95,l99",
          "420,2026-12-10T09:00:00,2026-12-10T16:00:00,25200.0,3600.0,80.0,80.0,"
          "2026-12-10T09:00:00,80.0,2026-12-10T09:00:00,124.0,80.0,80.0,80.0,80.0,80.0,80.0,80.0"}},
        // 08-12: 10 lg((10^10 + 3·10^8) / 4) = 94.1.
        {{"analyze", s, "--intervals", "4h"},
         {"start,end,laeq,lmax,lmin,l10,l50,l90,measured_s,coverage,flags",
          "2026-12-10T08:00:00,2026-12-10T12:00:00,94.1,100.0,80.0,100.0,80.0,80.0,14400.0,100.0,",
          "2026-12-10T12:00:00,2026-12-10T16:00:00,80.0,80.0,80.0,80.0,80.0,80.0,14400.0,100.0,"}},
        {{"analyze", s, "--from", "2026-12-10T15:00:00", "--intervals", "1800s"},
         {"start,end,laeq,lmax,lmin,l10,l50,l90,measured_s,coverage,flags",
          "2026-12-10T15:00:00,2026-12-10T15:30:00,80.0,80.0,80.0,80.0,80.0,80.0,1800.0,100.0,",
          "2026-12-10T15:30:00,2026-12-10T16:00:00,80.0,80.0,80.0,80.0,80.0,80.0,1800.0,100.0,"}},
        // 1 h / 2 h + 7 h / 32 h = 71.875 %; TWA 87.6; 100 % after 8 h · 100 / 71.875.
        {{"analyze", s, "--exposure", "osha-hc,iso9612,custom:90,90,5"},
         {kExposureHeader,
          "osha-hc,71.9,71.9,87.6,,8.00,11.13,85,85,,,A,,,,,,,,,,,,,,,Te is the measured time "
          "(8.00 h): give Te,100.0",
          "iso9612,,,,91.3,8.00,,80 85 87,80 85 87,,,A,,,,,,,,,,,,,,,Te is the measured time (8.00 "
          "h): give Te,100.0",
          R"("custom:90,90,5",50.0,50.0,85.0,,8.00,16.00,90,,,,A,,,,,,,,,,,,,,,Te is the measured time (8.00 h): give Te,100.0)"}},
        // Only the first 4 h measured (to before 12:00), for a shift of 8: the dose doubles.
        {{"analyze", s, "--to", "2026-12-10T12:00:00", "--exposure", "osha-pel,iso9612", "--te",
          "8"},
         // 4 h measured of a Te of 8: half of the day, at the minimum, and said.
         {kExposureHeader,
          "osha-pel,50.0,100.0,90.0,,8.00,8.00,90,90,,,A,,,,,,,,,,,,,,,measured 4.00 h of Te 8.00 "
          "h,50.0",
          "iso9612,,,,94.1,8.00,,80 85 87,80 85 87,,,A,,,,,,,,,,,,,,,measured 4.00 h of Te 8.00 "
          "h,50.0"}},
        // Task-based: the loud hour stands for 2 h of the day, the quiet ones for 6.
        {{"analyze", s, "--exposure", "osha-hc", "--task",
          "loud:2026-12-10T08:00:00..2026-12-10T09:00:00:2", "--task",
          "quiet:2026-12-10T09:00:00..2026-12-10T16:00:00:6"},
         {kExposureHeader, "osha-hc,71.9,118.8,91.2,,8.00,6.74,85,85,,,A,,,,,,,,,,,,,,,,",
          // Each task's row: its level, measured time, hours and part of LEX,8h.
          ",,,,,,,,,,,A,task,1,,,,,,,,loud,100.0,3600.0,2.00,94.0,fewer than 3 samples,",
          ",,,,,,,,,,,A,task,1,,,,,,,,quiet,80.0,25200.0,6.00,78.8,fewer than 3 samples,"}},
        {{"analyze", s, "--events", "90:60"},
         {"start,end,duration_s,lmax,lmax_time,laeq,sel",
          "2026-12-10T08:00:00,2026-12-10T09:00:00,3600.0,100.0,2026-12-10T08:00:00,100.0,135.6"}},
        {{"analyze", s, "--events", "90:3601"}, {"start,end,duration_s,lmax,lmax_time,laeq,sel"}},
        {{"analyze", s, "--distribution"},
         {"level,percent,exceeded_percent", "80,87.50,100.00", "100,12.50,12.50"}},
        // Ld 60, Le 55, Ln 50: with the penalties each weighs 60 dB, so Lden is 60. The night
        // until 07:00 of the first day began the day before.
        {{"analyze", d, "--periods"},
         {kPeriodsHeader,
          "2026-12-09,,,50.0,,0.0,0.0,25200.0,0.0,0.0,87.5,29.2,,,coverage under 50 %: day/evening",
          "2026-12-10,60.0,55.0,50.0,60.0,43200.0,14400.0,28800.0,100.0,100.0,100.0,100.0,,,",
          "2026-12-11,60.0,55.0,50.0,60.0,43200.0,14400.0,3600.0,100.0,100.0,12.5,70.8,,,"
          "coverage under 50 %: night",
          // Of the three days one has each period covered.
          "all,60.0,55.0,50.0,60.0,86400.0,28800.0,57600.0,66.7,66.7,66.7,66.7,3,1,"}},
        // Without penalties: 10 lg((12·10^6 + 4·10^5.5 + 8·10^5) / 24) = 57.7.
        {{"analyze", d, "--periods", "--penalties", "0,0,0", "--from", "2026-12-10T07:00:00",
          "--to", "2026-12-11T07:00:00"},
         {kPeriodsHeader,
          "2026-12-10,60.0,55.0,50.0,57.7,43200.0,14400.0,28800.0,100.0,100.0,100.0,100.0,,,",
          "all,60.0,55.0,50.0,57.7,43200.0,14400.0,28800.0,100.0,100.0,100.0,100.0,1,1,"}},
        // Day 06-18 and evening 18-22: 06:00 (50 dB) is day now, 22:00 (55 dB) night. Ld =
        // 10 lg((10^5 + 11·10^6) / 12) = 59.66, Le = 10 lg((10^6 + 3·10^5.5) / 4) = 56.88, Ln =
        // 10 lg((10^5.5 + 7·10^5) / 8) = 51.04, Lden 60.58.
        {{"analyze", d, "--periods", "--day", "06-18", "--evening", "18-22", "--night", "22-06",
          "--from", "2026-12-10T06:00:00", "--to", "2026-12-11T06:00:00"},
         {kPeriodsHeader,
          "2026-12-10,59.7,56.9,51.0,60.6,43200.0,14400.0,28800.0,100.0,100.0,100.0,100.0,,,",
          "all,59.7,56.9,51.0,60.6,43200.0,14400.0,28800.0,100.0,100.0,100.0,100.0,1,1,"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.join(' ').toStdString());
        const Result r = runCli(c.argv);
        ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
        EXPECT_EQ(lines(r.out), c.lines);
    }
    const Result events =
        runCli({QStringLiteral("analyze"), s, QStringLiteral("--events"), QStringLiteral("90")});
    EXPECT_EQ(events.err,
              QStringLiteral("1 event; 3600.0 s at or above 90.0 dB of 28800.0 s measured\n"));
}

// A meter's clock keeps no summer time: a set from 01:30 to 03:29 on the spring Sunday keeps
// every time as the meter stamped it, whatever the computer's zone.
TEST_F(CliFiles, AMetersClockRunsThroughTheSpringChangeUntouched) {
    const ZoneForTest berlin;
    ImageBuilder b;
    ImageBuilder::Set s;
    s.date[0] = 0x26, s.date[1] = 0x03, s.date[2] = 0x29, s.date[3] = 0x01, s.date[4] = 0x30;
    s.seconds = 0x00;
    s.minutes = 0x01;
    for (int i = 0; i < 120; ++i)
        s.tenths.push_back(i == 45 ? 900 : 600);  // 90 dB at 02:15
    b.add(s);
    writeCollection(path("spring.rec"), b.finish());

    const Result csv = runCli({QStringLiteral("export"), path("spring.rec"),
                               QStringLiteral("--set"), QStringLiteral("1")});
    ASSERT_EQ(csv.code, cli::kExitOk) << csv.err.toStdString();
    EXPECT_TRUE(csv.out.contains(QLatin1String("2026-03-29T02:30:00,60.0\n")));
    EXPECT_FALSE(csv.out.contains(QLatin1String("\n,")));
    const Result json =
        runCli({QStringLiteral("export"), path("spring.rec"), QStringLiteral("--set"),
                QStringLiteral("1"), QStringLiteral("--json")});
    EXPECT_FALSE(json.out.contains(QLatin1String(R"("time":"")")));
    EXPECT_FALSE(json.out.contains(QLatin1String(R"("time":null)")));

    const Result sum = runCli({QStringLiteral("analyze"), path("spring.rec"),
                               QStringLiteral("--set"), QStringLiteral("1")});
    EXPECT_TRUE(sum.out.contains(QLatin1String("2026-03-29T02:15:00"))) << sum.out.toStdString();
    const Result hours =
        runCli({QStringLiteral("analyze"), path("spring.rec"), QStringLiteral("--set"),
                QStringLiteral("1"), QStringLiteral("--intervals"), QStringLiteral("1h")});
    const QStringList rows = lines(hours.out);
    ASSERT_EQ(rows.size(), 4) << hours.out.toStdString();  // 01, 02 and 03 o'clock
    EXPECT_TRUE(rows[2].startsWith(QLatin1String("2026-03-29T02:00:00,2026-03-29T03:00:00,")));
    EXPECT_TRUE(rows[2].endsWith(QLatin1String(",3600.0,100.0,")));
    const Result events =
        runCli({QStringLiteral("analyze"), path("spring.rec"), QStringLiteral("--set"),
                QStringLiteral("1"), QStringLiteral("--events"), QStringLiteral("85")});
    EXPECT_TRUE(lines(events.out).value(1).startsWith(QLatin1String("2026-03-29T02:15:00,")));
    const Result from = runCli({QStringLiteral("stats"), path("spring.rec"),
                                QStringLiteral("--set"), QStringLiteral("1"),
                                QStringLiteral("--from"), QStringLiteral("2026-03-29T02:30:00")});
    ASSERT_EQ(from.code, cli::kExitOk) << from.err.toStdString();
    EXPECT_TRUE(lines(from.out).value(1).startsWith(QLatin1String("60,2026-03-29T02:30:00,")));
}

// Readings of a computer's clock through the autumn change: the hour repeated is two intervals,
// each written with its offset, and the night holds both.
TEST_F(CliFiles, TheAutumnHourIsTwoIntervalsWithTheirOffsets) {
    const ZoneForTest berlin;
    QByteArray table = "time,level\n";
    // 01:30 CEST (23:30 UTC) to 03:29 CET (02:29 UTC), a reading a minute: 180 readings.
    for (int m = 0; m < 180; ++m) {
        const int utc = 23 * 60 + 30 + m;  // minutes from 00:00 UTC on the 24th
        const bool summer = utc < 25 * 60;
        const int wall = utc + (summer ? 120 : 60);
        table += QStringLiteral("2026-10-%1T%2:%3:00%4,%5.0\n")
                     .arg(24 + wall / 1440)
                     .arg(wall % 1440 / 60, 2, 10, QLatin1Char('0'))
                     .arg(wall % 60, 2, 10, QLatin1Char('0'))
                     .arg(summer ? QStringLiteral("+02:00") : QStringLiteral("+01:00"))
                     .arg(summer ? 60 : 70)
                     .toLatin1();
    }
    writeAll(path("autumn.csv"), table);
    const Result hours = runCli({QStringLiteral("analyze"), path("autumn.csv"),
                                 QStringLiteral("--intervals"), QStringLiteral("1h")});
    ASSERT_EQ(hours.code, cli::kExitOk) << hours.err.toStdString();
    const QStringList rows = lines(hours.out);
    ASSERT_EQ(rows.size(), 5) << hours.out.toStdString();  // 01, 02, 02 again and 03 o'clock
    EXPECT_TRUE(rows[2].startsWith(QLatin1String("2026-10-25T02:00:00+02:00,")));
    EXPECT_TRUE(rows[3].startsWith(QLatin1String("2026-10-25T02:00:00+01:00,")));
    EXPECT_TRUE(rows[2].endsWith(QLatin1String(",3600.0,100.0,")));
    EXPECT_TRUE(rows[3].endsWith(QLatin1String(",3600.0,100.0,")));
    EXPECT_TRUE(rows[3].contains(QLatin1String(",70.0,")));
    // The night of the 24th measured its three hours, none of them merged.
    const Result den = runCli({QStringLiteral("analyze"), path("autumn.csv"),
                               QStringLiteral("--periods"), QStringLiteral("--json")});
    ASSERT_EQ(den.code, cli::kExitOk) << den.err.toStdString();
    EXPECT_TRUE(den.out.contains(QLatin1String(R"("date":"2026-10-24")"))) << den.out.toStdString();
    EXPECT_TRUE(den.out.contains(QLatin1String(R"("night_s":10800.0)"))) << den.out.toStdString();
    // Stats reads the offsets back and writes them; a graph file made of the table keeps them.
    const Result stats = runCli({QStringLiteral("stats"), path("autumn.csv")});
    EXPECT_TRUE(lines(stats.out).value(1).startsWith(
        QLatin1String("180,2026-10-25T01:30:00+02:00,2026-10-25T03:29:00+01:00,")))
        << stats.out.toStdString();
    ASSERT_EQ(runCli({QStringLiteral("convert"), path("autumn.csv"), path("autumn.ghf")}).code,
              cli::kExitOk);
    EXPECT_EQ(lines(runCli({QStringLiteral("stats"), path("autumn.ghf")}).out).value(1),
              lines(stats.out).value(1));
    ASSERT_EQ(runCli({QStringLiteral("convert"), path("autumn.ghf"), path("back.csv")}).code,
              cli::kExitOk);
    EXPECT_EQ(readAll(path("back.csv")), table);
}

TEST_F(CliAnalyze, JsonKeysAreTheCsvColumns) {
    const QString s = shift();
    for (const QStringList& table :
         {QStringList{}, QStringList{"--intervals", "1h"}, QStringList{"--periods"},
          QStringList{"--events", "90"}, QStringList{"--exposure", "niosh"},
          QStringList{"--distribution"}}) {
        const QStringList argv = QStringList{QStringLiteral("analyze"), s} + table;
        const Result csv = runCli(argv);
        const Result json = runCli(argv + QStringList{QStringLiteral("--json")});
        ASSERT_EQ(json.code, cli::kExitOk) << json.err.toStdString();
        QStringList keys;
        const QString first = lines(json.out).value(0);
        for (const QString& column : lines(csv.out).value(0).split(QLatin1Char(',')))
            EXPECT_TRUE(first.contains(QLatin1Char('"') + column + QStringLiteral("\":")))
                << column.toStdString() << " in " << first.toStdString();
        // The rows, then the input line.
        EXPECT_EQ(lines(json.out).size(), lines(csv.out).size());
    }
}

TEST_F(CliAnalyze, ASetsIntervalAndWeightingCount) {
    const QString rec = collection();
    // Set 2 is C-weighted: the figures come with a word that exposure needs A-weighting.
    // 45 dB for 6 s: LEX,8h = 45 + 10 lg(6 s / 8 h) = 8.2.
    Result r = runCli({QStringLiteral("analyze"), rec, QStringLiteral("--set"), QStringLiteral("2"),
                       QStringLiteral("--exposure"), QStringLiteral("iso9612")});
    ASSERT_EQ(r.code, cli::kExitFile) << r.err.toStdString();
    // C-weighted levels give no exposure figure: empty cells, the weighting C and the reason.
    EXPECT_TRUE(r.err.contains(QLatin1String("exposure needs A-weighted levels")));
    EXPECT_EQ(lines(r.out).value(1),
              QStringLiteral("iso9612,,,,,0.00167,,80 85 87,,,,C,,,,,,,,,,,,,,,the readings are "
                             "C-weighted: exposure needs A-weighted levels,100.0"));
    // Under a strategy too: no strategy figures, no ISO 9612 flags on NIOSH, reached null,
    // and the note names the level C-weighted.
    r = runCli({QStringLiteral("analyze"), rec, QStringLiteral("--set"), QStringLiteral("2"),
                QStringLiteral("--exposure"), QStringLiteral("iso9612,niosh"),
                QStringLiteral("--strategy"), QStringLiteral("day"), QStringLiteral("--json")});
    ASSERT_EQ(r.code, cli::kExitFile) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("LCeq"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QLatin1String("LAeq"))) << r.err.toStdString();
    // The rows of all days, after each day's.
    QString iso, niosh;
    for (const QString& l : lines(r.out))
        if (!l.startsWith(QLatin1String(R"({"input":)")))
            (l.contains(QLatin1String(R"("regime":"iso9612")")) ? iso : niosh) = l;
    for (const char* part :
         {R"("reached":null)", R"("samples":null)", R"("u1":null)", R"("u2":null,"u3":null)"})
        EXPECT_TRUE(iso.contains(QLatin1String(part))) << part << " in " << iso.toStdString();
    EXPECT_TRUE(niosh.contains(QLatin1String(
        R"("flags":"the readings are C-weighted: exposure needs A-weighted levels")")))
        << niosh.toStdString();
    EXPECT_TRUE(niosh.contains(QLatin1String(R"("reached":null)"))) << niosh.toStdString();
    // Set 1 at its interval of 1 s: 60 and 80 dB.
    r = runCli({QStringLiteral("analyze"), rec, QStringLiteral("--set"), QStringLiteral("1")});
    EXPECT_TRUE(lines(r.out).value(1).startsWith(
        QLatin1String("2,2026-12-10T09:30:00,2026-12-10T09:30:02,2.0,0.0,77.0,")))
        << r.out.toStdString();
}

TEST_F(CliAnalyze, AGraphFilesOwnExclusionsAndTasksCount) {
    ASSERT_EQ(runCli({QStringLiteral("convert"), shift(), path("shift.ghf")}).code, cli::kExitOk);
    QString error;
    const auto block = readGraphBlock(path("shift.ghf"), &error);
    ASSERT_TRUE(block.has_value());
    GraphDocument doc;
    ASSERT_TRUE(doc.loadState(*block));
    // The loud hour is excluded in the file; --exclude adds the last hour.
    doc.exclusions = {{analysis::toTick(doc.x(0)), analysis::toTick(doc.x(60)), "a break"}};
    ASSERT_TRUE(writeGraphFile(doc, path("shift.ghf"), &error));
    const Result r =
        runCli({QStringLiteral("analyze"), path("shift.ghf"), QStringLiteral("--exclude"),
                QStringLiteral("2026-12-10T15:00:00..2026-12-10T16:00:00")});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    EXPECT_TRUE(lines(r.out).value(1).startsWith(
        QLatin1String("360,2026-12-10T09:00:00,2026-12-10T15:00:00,21600.0,7200.0,80.0,")))
        << r.out.toStdString();
    // stats takes the same definitions: the file's exclusion counts there too.
    EXPECT_TRUE(lines(runCli({QStringLiteral("stats"), path("shift.ghf")}).out)
                    .value(1)
                    .startsWith(QLatin1String("420,")));
    // Tasks kept in the file make the exposure task-based unless --task is given.
    doc.exclusions.clear();
    doc.tasks = {{"loud", analysis::toTick(doc.x(0)), analysis::toTick(doc.x(60)), 2},
                 {"quiet", analysis::toTick(doc.x(60)), analysis::toTick(doc.x(479)) + 60000, 6}};
    ASSERT_TRUE(writeGraphFile(doc, path("shift.ghf"), &error));
    EXPECT_EQ(lines(runCli({QStringLiteral("analyze"), path("shift.ghf"),
                            QStringLiteral("--exposure"), QStringLiteral("osha-hc")})
                        .out)
                  .value(1),
              QStringLiteral("osha-hc,71.9,118.8,91.2,,8.00,6.74,85,85,,,A,,,,,,,,,,,,,,,,"));
}

TEST_F(CliAnalyze, ExposureStrategiesAndItsRefusals) {
    const QString s = shift();
    const auto run = [&](QStringList extra) {
        return runCli(QStringList{QStringLiteral("analyze"), s, QStringLiteral("--exposure")} +
                      extra);
    };
    // JSON: the action values as numbers, reached as booleans; the peak statement on stderr.
    Result r = run({QStringLiteral("iso9612"), QStringLiteral("--json")});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    EXPECT_TRUE(
        r.out.contains(QLatin1String(R"("action_values":[80,85,87],"reached":[true,true,true])")))
        << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("LCpeak was not measured")));
    // A task's row has no regime, action values or reached: null as every missing value.
    r = run({QStringLiteral("iso9612"), QStringLiteral("--json"), QStringLiteral("--task"),
             QStringLiteral("a:2026-12-10T08:00:00..2026-12-10T09:00:00:2")});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    // The last row, before the input line.
    const QString taskRow = lines(r.out).value(lines(r.out).size() - 2);
    EXPECT_TRUE(taskRow.startsWith(QLatin1String(R"({"regime":null,)"))) << r.out.toStdString();
    EXPECT_TRUE(
        taskRow.contains(QLatin1String(R"("action_values":null,"reached":null,"date":null)")))
        << r.out.toStdString();
    // Job-based: five 10-min samples of the quiet hours at 80 dB for a 7.5 h day: LEX,8h
    // 80 + 10 lg(7.5 / 8) = 79.7; u1 0, so u = √(1.5² + 1²) = 1.8 and U = 3.0.
    QStringList job{QStringLiteral("iso9612"), QStringLiteral("--strategy"), QStringLiteral("job"),
                    QStringLiteral("--te"), QStringLiteral("7.5")};
    for (int k = 0; k < 5; ++k)
        job << QStringLiteral("--sample")
            << QStringLiteral("2026-12-10T1%1:00:00..2026-12-10T1%1:10:00").arg(k);
    r = run(job);
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    // Their 50 min in all fall short of the 5 h a group of up to 5 asks for (7.5 h for 10).
    EXPECT_EQ(lines(r.out).value(1),
              QStringLiteral("iso9612,,,,79.7,7.50,,80 85 87,,,,A,job,5,1.8,3.0,82.7,0.0,0.0,1.5,"
                             "1.0,,,,,,\"samples measured for 0.83 h in all, under the 5.00 h a "
                             "group of up to 5 asks (ISO 9612 clause 10)\","));
    r = run(job + QStringList{QStringLiteral("--group-size"), QStringLiteral("10")});
    EXPECT_TRUE(lines(r.out).value(1).contains(QLatin1String("under the 7.50 h a group of 10")))
        << r.out.toStdString();
    // Four samples: the job-based strategy gives no LEX,8h.
    r = run(job.mid(0, job.size() - 2));
    EXPECT_TRUE(lines(r.out).value(1).startsWith(QLatin1String("iso9612,,,,,7.50,")))
        << r.out.toStdString();
    EXPECT_TRUE(lines(r.out).value(1).contains(
        QLatin1String("fewer than 5 samples: the strategy gives no LEX,8h")))
        << r.out.toStdString();
    struct Case {
        QStringList extra;
        const char* says;
    } cases[] = {
        {{"iso9612", "--from", "2026-12-10T10:00:00", "--to", "2026-12-10T09:00:00"},
         "--from 2026-12-10T10:00:00 is not before --to 2026-12-10T09:00:00"},
        {{"iso9612", "--task", "night:2026-12-11T01:00:00..2026-12-11T02:00:00:2"},
         "task 'night' has no readings"},
        {{"iso9612", "--task", "a:2026-12-10T08:00:00..2026-12-10T09:00:00:2", "--task",
          "b:2026-12-10T08:30:00..2026-12-10T10:00:00:2"},
         "tasks 'a' and 'b' overlap"},
        {{"iso9612", "--te", "8", "--task", "a:2026-12-10T08:00:00..2026-12-10T09:00:00:2"},
         "--te goes without tasks"},
        {{"iso9612", "--strategy", "job", "--te", "8"}, "--strategy job needs --sample"},
        {{"iso9612", "--strategy", "week"}, "--strategy is task, job or day"},
        {{"niosh", "--strategy", "day"}, "--strategy needs iso9612 among the --exposure regimes"},
        {{"niosh,osha-pel", "--instrument-class", "1"}, "--instrument-class needs iso9612"},
    };
    for (const Case& c : cases) {
        r = run(c.extra);
        EXPECT_EQ(r.code, cli::kExitUsage) << c.extra.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// A day is the worker's, and its measured time is held against Te and against its shift.
TEST_F(CliAnalyze, AWorkingDaysTimeIsHeldAgainstTeAndItsShift) {
    QByteArray night;
    for (int m = 0; m < 480; ++m)
        night += QStringLiteral("2026-12-%1T%2:%3:00,92.0\n")
                     .arg(m < 120 ? 10 : 11)
                     .arg((22 + m / 60) % 24, 2, 10, QLatin1Char('0'))
                     .arg(m % 60, 2, 10, QLatin1Char('0'))
                     .toLatin1();
    writeAll(path("night.csv"), night);
    const QString s = shift();
    struct Case {
        QString file;
        QStringList extra;
        const char* row;  // the first row after the header
        const char* note;
    } cases[] = {
        // 22:00 to 06:00 at 92 dB: one day, 132 % of the PEL, which it exceeds.
        {path("night.csv"),
         {"osha-pel"},
         "osha-pel,132.0,132.0,92.0,,8.00,6.06,90,90,,,A,,,,,,,,,,,,,,,Te is the measured time "
         "(8.00 h): give Te,100.0",
         "1 working day (readings 8 h or more apart are different days"},
        // 8 h measured for a Te of 4 h: 200 %, and said.
        {s,
         {"iso9612", "--te", "4"},
         "iso9612,,,,88.3,4.00,,80 85 87,80 85 87,,,A,,,,,,,,,,,,,,,\"measured 8.00 h, beyond Te "
         "4.00 h\",200.0",
         "LAeq"},
        // An hour left out of the shift: Te the measured 7 h, said.
        {s,
         {"iso9612", "--exclude", "2026-12-10T12:00:00..2026-12-10T13:00:00"},
         "iso9612,,,,91.2,7.00,,80 85 87,80 85 87,,,A,,,,,,,,,,,,,,,measured 7.00 h of a 8.00 h "
         "shift: Te is the measured time (give Te),100.0",
         "LAeq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.join(' ').toStdString());
        const Result r = runCli(
            QStringList{QStringLiteral("analyze"), c.file, QStringLiteral("--exposure")} + c.extra);
        ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
        EXPECT_EQ(lines(r.out).value(1), QLatin1String(c.row));
        EXPECT_TRUE(r.err.contains(QLatin1String(c.note))) << r.err.toStdString();
    }
}

TEST_F(CliAnalyze, WrongOptionsAreUsageErrorsBeforeTheFileIsRead) {
    const QString s = shift();
    struct Case {
        QStringList extra;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"--periods", "--intervals", "1h"}, "one table per call: --intervals, --periods"},
        {{"--day", "06-18"}, "--day goes with --periods"},
        {{"--te", "8"}, "--te goes with --exposure"},
        {{"--intervals", "0s"}, "--intervals takes a length from 1s to 24h"},
        {{"--intervals", "25h"}, "--intervals takes a length from 1s to 24h"},
        {{"--intervals", "fortnight"}, "--intervals takes a length"},
        {{"--periods", "--day", "6-18"}, "the day must end where the evening begins"},
        {{"--periods", "--day", "7to19"}, "--day takes hours such as 07-19"},
        {{"--periods", "--day", "07-19", "--evening", "19-07", "--night", "07-07"},
         "the day, evening and night must follow one another"},
        {{"--periods", "--penalties", "0,5"}, "--penalties takes three numbers"},
        {{"--events", "loud"}, "--events takes LEVEL[:MIN_SECONDS]"},
        {{"--events", "85:-1"}, "--events takes LEVEL[:MIN_SECONDS]"},
        // A level is one the meter could give, as for monitor --alert.
        {{"--events", "1e308"},
         "--events takes LEVEL[:MIN_SECONDS] such as 85 or 85:10, not '1e308'"},
        {{"--events", "-0.5"}, "--events takes LEVEL[:MIN_SECONDS]"},
        {{"--events", "85:1:2"}, "--events takes LEVEL[:MIN_SECONDS] such as 85 or 85:10"},
        {{"--exposure", "niosh", "--te", "24.5"}, "--te takes hours above 0 and up to 24"},
        // One message names every option that goes with the one missing.
        {{"--task", "a:2026-12-10T08:00:00..2026-12-10T09:00:00:2"},
         "--task goes with --exposure (--te, --day-start, --task, --strategy, --sample, "
         "--instrument-class and --group-size need --exposure REGIME[,REGIME...])"},
        // --sample and --group-size are the job-based strategy's alone, as one message says.
        {{"--exposure", "iso9612", "--sample", "2026-12-10T08:00:00..2026-12-10T09:00:00"},
         "--sample and --group-size go with --strategy job"},
        {{"--exposure", "iso9612", "--strategy", "day", "--group-size", "8"},
         "--sample and --group-size go with --strategy job"},
        {{"--penalties", "0,0,0"}, "(--day, --evening, --night and --penalties need --periods)"},
        {{"--set", "x"}, "--set must be a whole number from 1, not 'x'"},
        {{"--exposure", "osha"}, "unknown regime 'osha'"},
        {{"--exposure", "custom:90,80"}, "custom needs three numbers"},
        {{"--exposure", "niosh", "--te", "0"}, "--te takes hours above 0 and up to 24"},
        {{"--exposure", "niosh", "--task", "a:2026-12-10T08:00:00..2026-12-10T09:00:00"},
         "--task takes NAME:FROM..TO:HOURS"},
        {{"--exposure", "niosh", "--task", "a:yesterday..today:2"}, "--task takes FROM..TO"},
        {{"--exposure", "niosh", "--day-start", "6"},
         "--day-start takes a time of day such as 06:00"},
        {{"--exposure", "niosh", "--day-start", "24:00"}, "--day-start takes a time of day"},
        {{"--exposure", "niosh", "--day-start", "06:0x"}, "--day-start takes a time of day"},
        // A day has 24 hours however the tasks share them, as --te has.
        {{"--exposure", "niosh", "--task", "a:2026-12-10T08:00:00..2026-12-10T09:00:00:5", "--task",
          "b:2026-12-10T09:00:00..2026-12-10T10:00:00:20"},
         "the tasks' hours add up to 25 h, more than a day's 24"},
        {{"--exclude", "2026-12-10T09:00:00"}, "--exclude takes FROM..TO"},
        {{"--exclude", "2026-12-10T09:00:00..2026-12-10T08:00:00"}, "ends before it begins"},
        {{"--set", "1"}, "--set is for collection files"},
    };
    for (const Case& c : cases) {
        const Result r = runCli(QStringList{QStringLiteral("analyze"), s} + c.extra);
        EXPECT_EQ(r.code, cli::kExitUsage) << c.extra.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // Options are checked first: a wrong one says so even when the file is missing.
    const Result r = runCli({QStringLiteral("analyze"), path("missing.csv"),
                             QStringLiteral("--intervals"), QStringLiteral("0")});
    EXPECT_EQ(r.code, cli::kExitUsage);
    for (const QStringList& wrong : {QStringList{"--events", "loud"}, {"--exposure", "osha"}})
        EXPECT_EQ(runCli(QStringList{QStringLiteral("analyze"), path("missing.csv")} + wrong).code,
                  cli::kExitUsage)
            << wrong.join(' ').toStdString();
    EXPECT_EQ(runCli({QStringLiteral("analyze"), path("missing.csv")}).code, cli::kExitFile);
}

// The Analysis view's CSV files and analyze come from one description of each table.
TEST_F(CliAnalyze, TheAnalysisViewsCsvIsAnalyzes) {
    const QString s = shift();
    QString error;
    const auto args = cli::parseArgs({QStringLiteral("analyze"), s}, &error);
    ASSERT_TRUE(args.has_value()) << error.toStdString();
    const cli::FileReadings file = cli::readReadings(*args, s);
    const analysis::Timeline t = file.timeline();
    const analysis::Selection all;
    std::string regimeError;
    const std::vector<analysis::Regime> regimes = {*analysis::regimeByName("iso9612", &regimeError),
                                                   *analysis::regimeByName("niosh", &regimeError)};
    const std::vector<std::pair<QStringList, TextTable>> tables = {
        {{"--intervals", "1h"}, intervalsTable(t, all, 3600000, TableStyle::Csv)},
        {{"--periods"}, periodsTable(t, all, {}, TableStyle::Csv)},
        {{"--events", "90:60"}, eventsTable(t, all, 90, 60, TableStyle::Csv)},
        {{"--exposure", "iso9612,niosh"},
         exposureTable(t, all, regimes, {}, false, TableStyle::Csv)},
        {{"--distribution"}, distributionTable(t, all, TableStyle::Csv)}};
    for (const auto& [options, table] : tables) {
        const Result r = runCli(QStringList{QStringLiteral("analyze"), s} + options);
        ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
        EXPECT_EQ(csvBytes(table), r.out.toUtf8()) << options.join(' ').toStdString();
        EXPECT_FALSE(table.rows.empty()) << options.join(' ').toStdString();
    }
    // The events' count goes to standard error as the view's note says it.
    const Result events =
        runCli({QStringLiteral("analyze"), s, QStringLiteral("--events"), QStringLiteral("90:60")});
    EXPECT_EQ(events.err, tables[2].second.note + QLatin1Char('\n'));
}

TEST(CliUsage, HelpAndVersionAfterTheCommand) {
    for (const char* h : {"-h", "--help"}) {
        const Result r = runCli({QStringLiteral("live"), QLatin1String(h)});
        EXPECT_EQ(r.code, cli::kExitOk) << h << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(QLatin1String("Usage: sonodesk-cli live "))) << h;
    }
    const Result v = runCli({QStringLiteral("sets"), QStringLiteral("--version")});
    EXPECT_EQ(v.code, cli::kExitOk) << v.err.toStdString();
    EXPECT_EQ(v.out, QStringLiteral("sonodesk-cli " SONODESK_VERSION "\n"));
    // After "--" it is a name like any other.
    const Result named =
        runCli({QStringLiteral("sets"), QStringLiteral("--"), QStringLiteral("-h")});
    EXPECT_EQ(named.code, cli::kExitFile);
}

// A stop asked for (Ctrl-C, SIGTERM) ends every command at its next exchange or long step:
// exit status 130 and a word on what was not done.
TEST(CliStop, AStoppedCommandSendsNothingMoreAndExits130) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("x.rec"));
    const QString table = dir.filePath(QStringLiteral("t.csv"));
    writeAll(table, "12/10/26,10:00:00,60.0\r\n");
    const struct {
        QStringList argv;
        const char* says;
    } cases[] = {
        {{"erase", "--yes", "--demo"}, "stopped; nothing was sent to the meter"},
        {{"info", "--demo"}, "stopped; nothing was sent to the meter"},
        {{"set-clock", "--demo"}, "stopped; nothing was sent to the meter"},
        {{"set-interval", "00:05", "--demo"}, "stopped; nothing was sent to the meter"},
        {{"download", "--out", out, "--demo"}, "stopped; nothing was sent to the meter"},
        {{"recall", "--demo"}, "stopped; nothing was sent to the meter"},
        {{"ports", "--probe", "--demo"}, "stopped; demo and the ports after it were not probed"},
        {{"stats", table}, "stopped; nothing was printed"},
    };
    for (const auto& c : cases) {
        cli::requestStop();
        const Result r = runCli(c.argv);
        cli::resetStop();
        EXPECT_EQ(r.code, cli::kExitStopped) << c.argv.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(CliFiles, AStoppedConversionWritesNothing) {
    const QString rec = collection();
    cli::requestStop();
    const Result r = runCli({QStringLiteral("convert"), rec, path("s1.ghf"),
                             QStringLiteral("--set"), QStringLiteral("1")});
    cli::resetStop();
    EXPECT_EQ(r.code, cli::kExitStopped);
    EXPECT_TRUE(r.err.contains(QLatin1String("stopped; nothing was written")))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("s1.ghf")));
}

// "-" is standard output for every writing command and standard input for stats and convert;
// no file of that name is made.
TEST_F(CliFiles, DashIsTheStandardStreams) {
    const QString rec = collection();
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const Result toStdout =
        runCli({QStringLiteral("export"), rec, QStringLiteral("--set"), QStringLiteral("1"),
                QStringLiteral("--out"), QStringLiteral("-")});
    EXPECT_EQ(toStdout.code, cli::kExitOk) << toStdout.err.toStdString();
    EXPECT_EQ(toStdout.out,
              QStringLiteral("time,level\n2026-12-10T09:30:00,60.0\n2026-12-10T09:30:01,80.0\n"));
    ASSERT_EQ(runCli({QStringLiteral("convert"), rec, path("s1.ghf"), QStringLiteral("--set"),
                      QStringLiteral("1")})
                  .code,
              cli::kExitOk);
    const Result ghfOut = runCli({QStringLiteral("convert"), path("s1.ghf"), QStringLiteral("-"),
                                  QStringLiteral("--format"), QStringLiteral("csv")});
    EXPECT_EQ(ghfOut.code, cli::kExitOk) << ghfOut.err.toStdString();
    EXPECT_EQ(ghfOut.out,
              QStringLiteral("time,level\n2026-12-10T09:30:00,60.0\n2026-12-10T09:30:01,80.0\n"));
    EXPECT_TRUE(ghfOut.err.contains(QLatin1String("2 lines written to standard output")));
    const Result fromFile = runCli({QStringLiteral("stats"), path("s1.ghf")});
    const Result fromStdin = runCli({QStringLiteral("stats"), QStringLiteral("-"),
                                     QStringLiteral("--format"), QStringLiteral("ghf")},
                                    readAll(path("s1.ghf")));
    EXPECT_EQ(fromStdin.code, cli::kExitOk) << fromStdin.err.toStdString();
    EXPECT_EQ(fromStdin.out, fromFile.out);
    const Result csvIn = runCli({QStringLiteral("convert"), QStringLiteral("-"), path("in.ghf"),
                                 QStringLiteral("--format"), QStringLiteral("csv")},
                                ghfOut.out.toUtf8());
    EXPECT_EQ(csvIn.code, cli::kExitOk) << csvIn.err.toStdString();
    EXPECT_EQ(runCli({QStringLiteral("stats"), path("in.ghf")}).out, fromFile.out);
    const Result noKind = runCli({QStringLiteral("stats"), QStringLiteral("-")}, "x");
    EXPECT_EQ(noKind.code, cli::kExitUsage);
    EXPECT_TRUE(noKind.err.contains(QLatin1String("give its kind with --format")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("-"))));
    QDir::setCurrent(cwd);
}

#ifdef Q_OS_UNIX
// A device or a FIFO is written as it is, never replaced by a regular file.
TEST_F(CliFiles, SpecialFilesAreWrittenNotReplaced) {
    const QString rec = collection();
    const QString fifo = path("pipe");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QProcess reader;
    reader.start(QStringLiteral("cat"), {fifo});
    ASSERT_TRUE(reader.waitForStarted());
    const Result r = runCli({QStringLiteral("export"), rec, QStringLiteral("--set"),
                             QStringLiteral("1"), QStringLiteral("--out"), fifo});
    EXPECT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    ASSERT_TRUE(reader.waitForFinished(10000));
    EXPECT_EQ(reader.readAllStandardOutput(),
              QByteArray("time,level\n2026-12-10T09:30:00,60.0\n2026-12-10T09:30:01,80.0\n"));
    struct stat st {};
    ASSERT_EQ(stat(fifo.toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A full device of our own (the system's are never put at risk): written, refused with the
    // device's error, never replaced. Making one takes root.
    const QString device = path("full");
    if (mknod(device.toLocal8Bit().constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        return;
    const Result full = runCli({QStringLiteral("export"), rec, QStringLiteral("--set"),
                                QStringLiteral("1"), QStringLiteral("--out"), device});
    EXPECT_EQ(full.code, cli::kExitFile);
    EXPECT_TRUE(full.err.contains(QStringLiteral("cannot write ") + device))
        << full.err.toStdString();
    ASSERT_EQ(stat(device.toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}
#endif

// Another name of the same file.
bool hardLink(const QString& file, const QString& name) {
#ifdef Q_OS_WIN
    return CreateHardLinkW(reinterpret_cast<const wchar_t*>(name.utf16()),
                           reinterpret_cast<const wchar_t*>(file.utf16()), nullptr);
#else
    return ::link(QFile::encodeName(file).constData(), QFile::encodeName(name).constData()) == 0;
#endif
}

// No command writes over a file it reads, whatever name the output gives it (itself, a symbolic
// or a hard link): a usage error naming both, and the input as it was.
TEST_F(CliFiles, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
    const QString rec = collection();
    const QString ghf = path("m.ghf");
    ASSERT_EQ(
        runCli({QStringLiteral("convert"), rec, ghf, QStringLiteral("--set"), QStringLiteral("1")})
            .code,
        cli::kExitOk);
#ifdef Q_OS_WIN
    // Windows makes symbolic links for administrators only: a second hard link instead.
    ASSERT_TRUE(hardLink(ghf, path("m.csv")));
#else
    ASSERT_TRUE(QFile::link(ghf, path("m.csv")));
#endif
    ASSERT_TRUE(hardLink(rec, path("hard.rec")));
    ASSERT_TRUE(hardLink(ghf, path("hard.txt")));
    struct Case {
        QStringList argv;
        QString input, output;
    };
    const std::vector<Case> cases = {
        {{"export", rec, "--set", "1", "--out", rec}, rec, rec},
        {{"export", rec, "--set", "1", "--out", path("hard.rec")}, rec, path("hard.rec")},
        {{"export", rec, "--set", "1", "--format", "txt", "--out", path("hard.rec")},
         rec,
         path("hard.rec")},
        {{"convert", ghf, path("m.csv")}, ghf, path("m.csv")},
        {{"convert", ghf, path("hard.txt")}, ghf, path("hard.txt")},
        {{"convert", path("hard.txt"), ghf}, path("hard.txt"), ghf},
        // The meter's port is what download and recall read.
        {{"download", "--port", rec, "--out", path("hard.rec")}, rec, path("hard.rec")},
        {{"recall", "--port", ghf, "--out", path("m.csv")}, ghf, path("m.csv")},
    };
    for (const Case& c : cases) {
        const QByteArray before = readAll(c.input);
        ASSERT_FALSE(before.isEmpty());
        const Result r = runCli(c.argv);
        EXPECT_EQ(r.code, cli::kExitUsage) << c.argv.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(
            QStringLiteral("the output %1 is the input %2")
                .arg(QDir::toNativeSeparators(c.output), QDir::toNativeSeparators(c.input))))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(readAll(c.input), before) << c.argv.join(' ').toStdString();
    }
#ifndef Q_OS_WIN
    EXPECT_TRUE(QFileInfo(path("m.csv")).isSymLink());
#endif
    // A file of the same name elsewhere is another file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    EXPECT_EQ(runCli({QStringLiteral("convert"), ghf, path("sub/m.csv")}).code, cli::kExitOk);
}

// download knows before the transfer that its target cannot be written, and names it.
TEST(CliDownload, AnUnwritableTargetIsRefusedBeforeTheMeterIsAsked) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("no/such/folder/m.rec"));
    const Result r = runCli({QStringLiteral("download"), QStringLiteral("--out"), out,
                             QStringLiteral("--port"), QStringLiteral("/dev/sonodesk-none")});
    EXPECT_EQ(r.code, cli::kExitFile) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("cannot write ") + QDir::toNativeSeparators(out)))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QLatin1String("sonodesk-none")));
}

// A graph file or a table given where a collection is read says what reads it instead.
TEST_F(CliFiles, SetsAndExportOfAnotherKindOfFileSayWhatReadsIt) {
    writeAll(path("t.csv"), "time,level\n2026-12-10T10:00:00,60.0\n");
    ASSERT_EQ(runCli({QStringLiteral("convert"), path("t.csv"), path("t.ghf")}).code, cli::kExitOk);
    struct Case {
        QStringList argv;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"sets", path("t.csv")}, "t.csv is a table, not a collection file: sets reads"},
        {{"sets", path("t.ghf")}, "t.ghf is a graph file, not a collection file: sets reads"},
        {{"export", path("t.csv"), "--set", "1"}, "export --format influx"},
        {{"export", path("t.ghf")}, "t.ghf is a graph file, not a collection file: export"},
    };
    for (const Case& c : cases) {
        const Result r = runCli(c.argv);
        EXPECT_EQ(r.code, cli::kExitUsage) << c.argv.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QLatin1String("last used address"))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// A file that is no graph, or a graph cut short or damaged, says which, never the bare
// "Stream read error".
TEST_F(CliFiles, ABadGraphFileSaysWhatIsWrongWithIt) {
    writeAll(path("t.csv"), "time,level\n2026-12-10T10:00:00,60.0\n2026-12-10T10:00:01,61.0\n");
    ASSERT_EQ(runCli({QStringLiteral("convert"), path("t.csv"), path("good.ghf")}).code,
              cli::kExitOk);
    const QByteArray good = readAll(path("good.ghf"));
    ASSERT_GT(good.size(), 40);
    QByteArray badCount = good;
    badCount[19] = '\x7f';  // the point count's high byte: more than the block holds
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"empty.ghf", {}, "is not a SonoDesk graph file: it holds 0 bytes"},
        {"short.ghf", QByteArray("ab"), "is not a SonoDesk graph file: it holds 2 bytes"},
        {"cut.ghf", good.left(good.size() / 2), "or a damaged one: its first 4 bytes announce"},
        {"text.ghf", QByteArray("\x08\0\0\0", 4) + QByteArray(8, 'x'),
         "is not a SonoDesk graph file: it does not begin as a graph does"},
        {"count.ghf", badCount, "is a damaged SonoDesk graph file: point count"},
    };
    for (const Case& c : cases) {
        writeAll(path(c.name), c.bytes);
        const Result r = runCli({QStringLiteral("stats"), path(c.name)});
        EXPECT_EQ(r.code, cli::kExitFile) << c.name;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << c.name << ": " << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QLatin1String("Stream read error"))) << r.err.toStdString();
    }
}

// A time asked for that holds no reading is told, with the time the readings cover.
TEST_F(CliFiles, ATimeWithoutReadingsIsTold) {
    writeAll(path("t.csv"), "time,level\n2026-12-10T10:00:00,60.0\n2026-12-10T10:00:01,61.0\n");
    struct Case {
        QStringList argv;
        bool told;
    };
    const std::vector<Case> cases = {
        {{"stats", path("t.csv"), "--from", "2026-12-11T00:00:00"}, true},
        {{"analyze", path("t.csv"), "--to", "2026-12-09T00:00:00"}, true},
        {{"analyze", path("t.csv"), "--exclude", "2026-12-10T09:00:00..2026-12-10T11:00:00"}, true},
        {{"stats", path("t.csv"), "--from", "2026-12-10T10:00:01"}, false},
    };
    for (const Case& c : cases) {
        const Result r = runCli(c.argv);
        EXPECT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
        EXPECT_EQ(r.err.contains(QLatin1String(
                      "t.csv: no reading in the time asked for; the readings run from "
                      "2026-12-10T10:00:00 to 2026-12-10T10:00:01")),
                  c.told)
            << c.argv.join(' ').toStdString() << ": " << r.err.toStdString();
    }
}

// The same figure has the same name in every command, the weighting goes with the levels,
// nothing is "" where it is missing, and a file's JSON always ends with its input line.
TEST_F(CliFiles, OneJsonVocabularyAcrossCommands) {
    const QString rec = collection();
    const Result stats = runCli({QStringLiteral("stats"), rec, QStringLiteral("--set"),
                                 QStringLiteral("2"), QStringLiteral("--json")});
    const Result summary = runCli({QStringLiteral("analyze"), rec, QStringLiteral("--set"),
                                   QStringLiteral("2"), QStringLiteral("--json")});
    const Result sets = runCli({QStringLiteral("sets"), rec, QStringLiteral("--json")});
    ASSERT_EQ(stats.code, cli::kExitOk) << stats.err.toStdString();
    ASSERT_EQ(summary.code, cli::kExitOk) << summary.err.toStdString();
    for (const char* key : {"laeq", "lmax", "lmax_time", "lmin", "lmin_time"}) {
        const QString k = QStringLiteral("\"%1\":").arg(QLatin1String(key));
        EXPECT_TRUE(lines(stats.out).value(0).contains(k)) << key << stats.out.toStdString();
        EXPECT_TRUE(lines(sets.out).value(0).contains(k)) << key << sets.out.toStdString();
        EXPECT_TRUE(lines(summary.out).value(0).contains(k)) << key;
    }
    // Set 2 is C-weighted: its rows and the input line say so.
    EXPECT_TRUE(lines(stats.out).value(0).contains(QLatin1String(R"("weighting":"C")")))
        << stats.out.toStdString();
    EXPECT_TRUE(lines(stats.out).value(1).startsWith(QLatin1String(R"({"input":{"file":")")))
        << stats.out.toStdString();
    EXPECT_TRUE(lines(summary.out).last().contains(QLatin1String(R"("weighting":"C")")))
        << summary.out.toStdString();
    EXPECT_TRUE(summary.err.contains(QLatin1String("C-weighted readings: laeq is LCeq")))
        << summary.err.toStdString();
    // A table that says no weighting is taken as A; the input line comes with nothing skipped
    // too.
    writeAll(path("t.csv"), "time,level\n2026-12-10T10:00:00,60.0\n");
    const Result table = runCli({QStringLiteral("stats"), path("t.csv"), QStringLiteral("--json")});
    ASSERT_EQ(lines(table.out).size(), 2) << table.out.toStdString();
    EXPECT_TRUE(lines(table.out).value(0).contains(QLatin1String(R"("weighting":"A")")));
    EXPECT_TRUE(lines(table.out).value(1).contains(
        QLatin1String(R"("weighting":"A","lines":2,"readings":1)")))
        << table.out.toStdString();
    // A port that is not listed has no description: null, not "".
    const Result ports = runCli({QStringLiteral("ports"), QStringLiteral("--port"),
                                 path("no-such-port"), QStringLiteral("--json")});
    EXPECT_TRUE(ports.out.contains(QLatin1String(R"("description":null)")))
        << ports.out.toStdString();
    EXPECT_FALSE(ports.out.contains(QLatin1String(R"("")"))) << ports.out.toStdString();
}

// Spreadsheets and databases take column names without their case: no two of one table may
// differ only by it.
TEST(CliUsage, NoTwoColumnsDifferOnlyByCase) {
    for (const TableDescription* d :
         {&summaryDescription(), &intervalsDescription(), &periodsDescription(),
          &eventsDescription(), &exposureDescription(), &distributionDescription(),
          &exclusionsDescription(), &tasksDescription()}) {
        QSet<QString> seen;
        for (const TableColumn& c : d->columns) {
            const QString name = QString::fromLatin1(c.name).toLower();
            EXPECT_FALSE(seen.contains(name)) << d->name << ": " << c.name;
            seen.insert(name);
        }
    }
}

}  // namespace

// Lden from a minute of day, two hours of evening and a minute of night stands on too little:
// the row says which periods fall under the minimum coverage, and standard error how many days
// were covered.
TEST_F(CliAnalyze, PeriodsAndIntervalsSayHowMuchOfThemWasMeasured) {
    QByteArray t = "time,level\n2026-12-10T12:00:00,59.0\n";
    for (int m = 0; m < 120; ++m)
        t += QStringLiteral("2026-12-10T%1:%2:00,59.0\n")
                 .arg(19 + m / 60)
                 .arg(m % 60, 2, 10, QLatin1Char('0'))
                 .toLatin1();
    t += "2026-12-10T23:30:00,59.0\n";
    writeAll(path("thin.csv"), t);
    const QString file = path("thin.csv");
    Result r = runCli({QStringLiteral("analyze"), file, QStringLiteral("--periods")});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    const QStringList l = lines(r.out);
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[0], QLatin1String(kPeriodsHeader));
    // 60 s of 12 h, 7200 s of 4 h, 60 s of 8 h; 7320 s of the day.
    EXPECT_TRUE(l[1].startsWith(QLatin1String("2026-12-10,59.0,59.0,59.0,")));
    EXPECT_TRUE(l[1].endsWith(
        QLatin1String(",60.0,7200.0,60.0,0.1,50.0,0.2,8.5,,,coverage under 50 %: day/night")))
        << l[1].toStdString();
    EXPECT_TRUE(
        l[2].endsWith(QLatin1String(",0.1,50.0,0.2,8.5,1,0,coverage under 50 %: day/night")))
        << l[2].toStdString();
    EXPECT_EQ(r.err, QStringLiteral("Lden over 1 day, 0 covered (each period at least 50 % "
                                    "measured)\n"));
    // A lower minimum covers the evening's half but not a minute of the day.
    r = runCli({QStringLiteral("analyze"), file, QStringLiteral("--periods"),
                QStringLiteral("--min-coverage"), QStringLiteral("51")});
    EXPECT_TRUE(
        lines(r.out).value(1).endsWith(QLatin1String("coverage under 51 %: day/evening/night")))
        << r.out.toStdString();
    r = runCli({QStringLiteral("analyze"), file, QStringLiteral("--periods"),
                QStringLiteral("--min-coverage"), QStringLiteral("0")});
    EXPECT_TRUE(lines(r.out).value(2).endsWith(QLatin1String(",1,1,"))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("Lden over 1 day, 1 covered")));
    r = runCli({QStringLiteral("analyze"), file, QStringLiteral("--periods"),
                QStringLiteral("--min-coverage"), QStringLiteral("101")});
    EXPECT_EQ(r.code, cli::kExitUsage);

    // Hours from 19:00: the first is whole, the second too; the hour of 12:00 has a minute.
    r = runCli(
        {QStringLiteral("analyze"), file, QStringLiteral("--intervals"), QStringLiteral("1h")});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    const QStringList h = lines(r.out);
    ASSERT_EQ(h.size(), 5);
    EXPECT_TRUE(h[0].endsWith(QLatin1String(",measured_s,coverage,flags")));
    EXPECT_TRUE(h[1].endsWith(QLatin1String(",60.0,1.7,coverage under 50 %")))
        << h[1].toStdString();
    EXPECT_TRUE(h[2].endsWith(QLatin1String(",3600.0,100.0,"))) << h[2].toStdString();
    EXPECT_EQ(r.err, QStringLiteral("2 of 4 intervals under 50 % coverage\n"));
}

// The weighting goes with the readings through export and convert: a file made of C-weighted
// levels says so when it is read again, and gives no exposure figures.
TEST_F(CliAnalyze, CWeightingSurvivesExportAndConvert) {
    const QString rec = collection();
    ASSERT_EQ(runCli({QStringLiteral("export"), rec, QStringLiteral("--set"), QStringLiteral("2"),
                      QStringLiteral("--out"), path("c.csv")})
                  .code,
              cli::kExitOk);
    EXPECT_TRUE(
        readAll(path("c.csv")).startsWith("time,level,weighting\n2026-12-10T09:30:00,45.0,C\n"))
        << readAll(path("c.csv")).toStdString();
    ASSERT_EQ(runCli({QStringLiteral("export"), rec, QStringLiteral("--set"), QStringLiteral("2"),
                      QStringLiteral("--format"), QStringLiteral("txt"), QStringLiteral("--out"),
                      path("c.txt")})
                  .code,
              cli::kExitOk);
    ASSERT_EQ(runCli({QStringLiteral("convert"), rec, path("c.ghf"), QStringLiteral("--set"),
                      QStringLiteral("2")})
                  .code,
              cli::kExitOk);
    ASSERT_EQ(runCli({QStringLiteral("convert"), path("c.ghf"), path("back.csv")}).code,
              cli::kExitOk);
    EXPECT_TRUE(readAll(path("back.csv")).startsWith("time,level,weighting\n"));
    ASSERT_EQ(runCli({QStringLiteral("convert"), path("c.csv"), path("again.ghf")}).code,
              cli::kExitOk);
    for (const char* name : {"c.csv", "c.txt", "c.ghf", "back.csv", "again.ghf"}) {
        SCOPED_TRACE(name);
        const Result r = runCli({QStringLiteral("analyze"), path(name),
                                 QStringLiteral("--exposure"), QStringLiteral("iso9612")});
        ASSERT_EQ(r.code, cli::kExitFile) << r.err.toStdString();
        const QString row = lines(r.out).value(1);
        EXPECT_TRUE(row.startsWith(QLatin1String("iso9612,,,,,"))) << row.toStdString();
        EXPECT_TRUE(row.contains(QLatin1String(",C,"))) << row.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("exposure needs A-weighted levels")));
    }
    // A-weighted levels are written as ever.
    ASSERT_EQ(runCli({QStringLiteral("convert"), rec, path("a.ghf"), QStringLiteral("--set"),
                      QStringLiteral("1")})
                  .code,
              cli::kExitOk);
    const Result a = runCli({QStringLiteral("analyze"), path("a.ghf"), QStringLiteral("--exposure"),
                             QStringLiteral("iso9612")});
    EXPECT_TRUE(lines(a.out).value(1).contains(QLatin1String(",A,"))) << a.out.toStdString();
}

// stats and report end before --to as analyze does; the report's own command gives its figures.
TEST_F(CliAnalyze, StatsAndReportEndBeforeTo) {
    const QString file = shift();
    const Result s = runCli({QStringLiteral("stats"), file, QStringLiteral("--to"),
                             QStringLiteral("2026-12-10T08:02:00")});
    ASSERT_EQ(s.code, cli::kExitOk) << s.err.toStdString();
    EXPECT_TRUE(lines(s.out).value(1).startsWith(
        QLatin1String("2,2026-12-10T08:00:00,2026-12-10T08:01:00,120.0,")))
        << s.out.toStdString();
    const Result wrong = runCli({QStringLiteral("stats"), file, QStringLiteral("--from"),
                                 QStringLiteral("2026-12-10T09:00:00"), QStringLiteral("--to"),
                                 QStringLiteral("2026-12-10T08:00:00")});
    EXPECT_EQ(wrong.code, cli::kExitUsage);
    EXPECT_TRUE(wrong.err.contains(QLatin1String("is not before --to")));
}

// Job-based samples given as files: each file one sample, as --sample stretches of one file give.
TEST_F(CliAnalyze, SeveralFilesAreTheSamplesOfTheJobBasedStrategy) {
    QStringList files;
    for (int k = 0; k < 5; ++k) {
        QByteArray t = "time,level\n";
        for (int m = 0; m < 10; ++m)
            t += QStringLiteral("2026-12-10T%1:%2:00,%3\n")
                     .arg(10 + k)
                     .arg(m, 2, 10, QLatin1Char('0'))
                     .arg(78 + k)
                     .toLatin1();
        const QString name = QStringLiteral("sample%1.csv").arg(k);
        writeAll(dir.filePath(name), t);
        files << dir.filePath(name);
    }
    const QStringList job{QStringLiteral("--exposure"), QStringLiteral("iso9612"),
                          QStringLiteral("--strategy"), QStringLiteral("job"),
                          QStringLiteral("--te"),       QStringLiteral("7.5")};
    const Result byFiles = runCli(QStringList{QStringLiteral("analyze")} + files + job);
    ASSERT_EQ(byFiles.code, cli::kExitOk) << byFiles.err.toStdString();
    QByteArray one = "time,level\n";
    for (const QString& f : files)
        one += readAll(f).mid(11);
    writeAll(path("all.csv"), one);
    QStringList bySample{QStringLiteral("analyze"), path("all.csv")};
    for (int k = 0; k < 5; ++k)
        bySample << QStringLiteral("--sample")
                 << QStringLiteral("2026-12-10T%1:00:00..2026-12-10T%1:10:00").arg(10 + k);
    const Result byStretches = runCli(bySample + job);
    ASSERT_EQ(byStretches.code, cli::kExitOk) << byStretches.err.toStdString();
    EXPECT_EQ(lines(byFiles.out), lines(byStretches.out));
    EXPECT_TRUE(lines(byFiles.out).value(1).contains(QLatin1String(",job,5,")))
        << byFiles.out.toStdString();
    // Five dosimeters worn at once: the same samples over the same ten minutes give the same
    // figures, each file on its own time line.
    QStringList atOnce;
    for (int k = 0; k < 5; ++k) {
        QByteArray t = "time,level\n";
        for (int m = 0; m < 10; ++m)
            t += QStringLiteral("2026-12-10T10:%1:00,%2\n")
                     .arg(m, 2, 10, QLatin1Char('0'))
                     .arg(78 + k)
                     .toLatin1();
        atOnce << dir.filePath(QStringLiteral("worker%1.csv").arg(k));
        writeAll(atOnce.back(), t);
    }
    const Result together = runCli(QStringList{QStringLiteral("analyze")} + atOnce + job);
    ASSERT_EQ(together.code, cli::kExitOk) << together.err.toStdString();
    EXPECT_EQ(lines(together.out), lines(byStretches.out));
    // Several files are samples only of the job-based strategy.
    const Result wrong = runCli({QStringLiteral("analyze"), files[0], files[1]});
    EXPECT_EQ(wrong.code, cli::kExitUsage);
    EXPECT_TRUE(wrong.err.contains(QLatin1String("several files are the samples")));
    const Result both =
        runCli(QStringList{QStringLiteral("analyze")} + files + job +
               QStringList{QStringLiteral("--sample"),
                           QStringLiteral("2026-12-10T10:00:00..2026-12-10T10:10:00")});
    EXPECT_EQ(both.code, cli::kExitUsage);
}

// Tables as users and other programs write them: quoted line ends, dates of either order, long
// fractions of seconds, wall times of a named zone, units and UTF-16, and the ends of a range
// around the summer time changes.
namespace {

// The cells of the first row of a CSV answer by their column.
QMap<QString, QString> firstRow(const QString& out) {
    const QStringList rows = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QMap<QString, QString> m;
    if (rows.size() < 2)
        return m;
    const QStringList keys = rows[0].split(QLatin1Char(','));
    const QStringList cells = rows[1].split(QLatin1Char(','));
    for (qsizetype k = 0; k < keys.size() && k < cells.size(); ++k)
        m[keys[k]] = cells[k];
    return m;
}

// The default locale for one case, set back on every way out.
class LocaleForTest {
public:
    explicit LocaleForTest(const QLocale& l) { QLocale::setDefault(l); }
    ~LocaleForTest() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    LocaleForTest(const LocaleForTest&) = delete;
    LocaleForTest& operator=(const LocaleForTest&) = delete;
};

class CliTables : public ::testing::Test {
protected:
    QString write(const char* name, const QByteArray& bytes) {
        const QString p = dir.filePath(QLatin1String(name));
        writeAll(p, bytes);
        return p;
    }
    QTemporaryDir dir;
};

// Readings every `stepS` seconds from the instant `fromUtc` for `n` readings, each written as
// the wall time of Berlin, with its offset or without, and a level.
QByteArray berlinTable(const QDateTime& fromUtc, int n, int stepS, bool offsets) {
    const QTimeZone berlin("Europe/Berlin");
    QByteArray t = "time,level\n";
    for (int i = 0; i < n; ++i) {
        const QDateTime at = fromUtc.addSecs(qint64{i} * stepS).toTimeZone(berlin);
        t += at.toString(Qt::ISODate).toLatin1();
        if (!offsets)
            t.chop(6);  // "+02:00"
        t += ",60.0\n";
    }
    return t;
}

TEST_F(CliTables, AQuotedNoteWithALineEndIsNoReading) {
    const QString p = write("notes.csv",
                            "time,level,note\n"
                            "2026-12-10T10:00:00,53.0,\"meter moved, a line pasted:\n"
                            "2026-12-10T10:00:01,99.9,x\"\n"
                            "2026-12-10T10:00:02,52.0,\"\"\n");
    const Result r = runCli({QStringLiteral("stats"), p});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    const auto row = firstRow(r.out);
    EXPECT_EQ(row.value(QStringLiteral("count")), QStringLiteral("2"));
    EXPECT_EQ(row.value(QStringLiteral("lmax")), QStringLiteral("53.0"));
}

// Which of day and month comes first: the table's own dates decide where a day is over 12,
// else the locale's order, said to be a guess; --date-format decides for every command.
TEST_F(CliTables, TheOrderOfDayAndMonthIsTheTablesOrToldAsAGuess) {
    QByteArray uk, us, ambiguous;
    for (int d = 11; d <= 15; ++d)
        for (int h = 0; h < 3; ++h) {
            const QByteArray day = QByteArray::number(d),
                             time = ",1" + QByteArray::number(h) + ":00:00,60.0\n";
            uk += day + "/04/26" + time;
            us += "04/" + day + "/26" + time;
        }
    for (int d = 1; d <= 3; ++d)
        ambiguous += "0" + QByteArray::number(d) + "/10/26,10:00:00,60.0\n";
    const QString ukPath = write("uk.csv", uk), usPath = write("us.csv", us),
                  ambPath = write("amb.csv", ambiguous);
    const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const struct {
        const char* name;
        QLocale locale;
        QStringList argv;
        const char* start;
        const char* count;
        const char* says;
    } cases[] = {
        {"UK dates under en_US",
         en,
         {"stats", ukPath},
         "2026-04-11T10:00:00",
         "15",
         "dates read day first (d/M/yy), as the table's own dates decide: 13/04/26"},
        {"UK dates under en_GB",
         gb,
         {"stats", ukPath},
         "2026-04-11T10:00:00",
         "15",
         "dates read day first (dd/MM/yyyy), as the table's own dates decide"},
        {"US dates under en_GB",
         gb,
         {"stats", usPath},
         "2026-04-11T10:00:00",
         "15",
         "dates read month first (MM/dd/yyyy), as the table's own dates decide: 04/13/26"},
        {"nothing decides under en_GB",
         gb,
         {"stats", ambPath},
         "2026-10-01T10:00:00",
         "3",
         "dates read day first (dd/MM/yyyy), the locale's order: the table is ambiguous"},
        {"nothing decides under en_US",
         en,
         {"stats", ambPath},
         "2026-01-10T10:00:00",
         "3",
         "the table is ambiguous"},
        {"--date-format decides, as the user said",
         gb,
         {"stats", ambPath, "--date-format", "MM/dd/yy"},
         "2026-01-10T10:00:00",
         "3",
         nullptr},
        {"analyze takes --date-format",
         gb,
         {"analyze", ambPath, "--summary", "--date-format", "MM/dd/yy"},
         "2026-01-10T10:00:00",
         "3",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LocaleForTest locale(c.locale);
        const Result r = runCli(c.argv);
        ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
        const auto row = firstRow(r.out);
        EXPECT_EQ(row.value(QStringLiteral("start")), QLatin1String(c.start))
            << r.out.toStdString();
        EXPECT_EQ(row.value(QStringLiteral("count")), QLatin1String(c.count));
        EXPECT_TRUE(c.says ? r.err.contains(QLatin1String(c.says))
                           : !r.err.contains(QLatin1String("dates read")))
            << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QLatin1String("skipped"))) << r.err.toStdString();
    }
    const LocaleForTest locale(en);
    const Result json = runCli({QStringLiteral("stats"), ukPath, QStringLiteral("--json")});
    EXPECT_TRUE(json.out.contains(
        QLatin1String(R"("date_order":{"decided_by":"table","first":"day","format":"d/M/yy"})")))
        << json.out.toStdString();
    // The command that reproduces a report reads the table as the report did.
    report::Input in;
    in.options.dateFormat = QStringLiteral("dd/MM/yy");
    in.options.zone = QStringLiteral("Europe/Berlin");
    EXPECT_TRUE(report::reproducingWords(in)
                    .join(QLatin1Char(' '))
                    .contains(QLatin1String("--date-format dd/MM/yy --zone Europe/Berlin")))
        << report::reproducingWords(in).join(QLatin1Char(' ')).toStdString();
    // convert reads the table's order too, and takes --date-format.
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    for (const QStringList& argv :
         {QStringList{"convert", ukPath, out},
          QStringList{"convert", ambPath, out, "--date-format", "dd/MM/yy"}}) {
        const Result conv = runCli(argv);
        ASSERT_EQ(conv.code, cli::kExitOk) << conv.err.toStdString();
        EXPECT_TRUE(
            readAll(out).contains(argv.size() == 3 ? "2026-04-13T10:00:00" : "2026-10-03T10:00:00"))
            << readAll(out).toStdString();
    }
}

// Fractions of a second of any length, and wall times through the autumn change in a named
// zone: every reading its own instant, none taken for a duplicate.
TEST_F(CliTables, LongFractionsAndTheRepeatedHourOfANamedZoneLoseNoReading) {
    const ZoneForTest utc("UTC");  // the named zone, not the computer's, places the times
    for (const char* zone : {"", "Z"}) {
        QByteArray t;
        for (const char* at : {"00.250000", "00.750000", "01.250000"})
            t += QByteArray("2026-12-10T10:00:") + at + (*zone ? "000" : "") + zone + ",60.0\n";
        const Result m = runCli({QStringLiteral("stats"), write("fractions.csv", t)});
        ASSERT_EQ(m.code, cli::kExitOk) << m.err.toStdString();
        EXPECT_EQ(firstRow(m.out).value(QStringLiteral("count")), QStringLiteral("3"));
        EXPECT_EQ(firstRow(m.out).value(QStringLiteral("duration_s")), QStringLiteral("1.5"));
    }

    // 01:00 CEST to 03:00 CET on 2026-10-25 every 10 s: 1080 readings in three hours.
    const QString wall = write(
        "wall.csv", berlinTable(QDateTime(QDate(2026, 10, 24), QTime(23, 0), QTimeZone::utc()),
                                1080, 10, false));
    const Result z = runCli(
        {QStringLiteral("stats"), wall, QStringLiteral("--zone"), QStringLiteral("Europe/Berlin")});
    ASSERT_EQ(z.code, cli::kExitOk) << z.err.toStdString();
    const auto row = firstRow(z.out);
    EXPECT_EQ(row.value(QStringLiteral("count")), QStringLiteral("1080"));
    EXPECT_EQ(row.value(QStringLiteral("duration_s")), QStringLiteral("10800.0"));
    EXPECT_EQ(row.value(QStringLiteral("start")), QStringLiteral("2026-10-25T01:00:00+02:00"));
    EXPECT_EQ(row.value(QStringLiteral("end")), QStringLiteral("2026-10-25T02:59:50+01:00"));
    EXPECT_FALSE(z.err.contains(QLatin1String("time of a later one"))) << z.err.toStdString();
    // The same wall times in the spring change and a zone that is none.
    const QString spring = write(
        "spring.csv",
        berlinTable(QDateTime(QDate(2026, 3, 29), QTime(0, 0), QTimeZone::utc()), 720, 10, false));
    const Result s = runCli({QStringLiteral("stats"), spring, QStringLiteral("--zone"),
                             QStringLiteral("Europe/Berlin")});
    EXPECT_EQ(firstRow(s.out).value(QStringLiteral("duration_s")), QStringLiteral("7200.0"));
    const Result bad =
        runCli({QStringLiteral("stats"), wall, QStringLiteral("--zone"), QStringLiteral("Mars")});
    EXPECT_EQ(bad.code, cli::kExitUsage);
    EXPECT_TRUE(bad.err.contains(QLatin1String("--zone needs"))) << bad.err.toStdString();
}

// One rule for the ends of every range: a wall time is the first instant the clock showed it,
// an offset names the instant, and a range holds [from, to).
TEST_F(CliTables, TheEndsOfARangeInTheChangedHoursFollowOneRule) {
    const ZoneForTest berlin;
    // A reading every 10 minutes, with offsets: 00:00 CEST to 04:00 CET on 2026-10-25, and
    // 00:00 CET to 04:00 CEST on 2026-03-29.
    const QString autumn = write(
        "autumn.csv",
        berlinTable(QDateTime(QDate(2026, 10, 24), QTime(22, 0), QTimeZone::utc()), 30, 600, true));
    const QString spring = write(
        "spring.csv",
        berlinTable(QDateTime(QDate(2026, 3, 28), QTime(23, 0), QTimeZone::utc()), 18, 600, true));
    const struct {
        const char* name;
        QString file;
        QStringList options;
        const char* count;
        const char* duration;
    } cases[] = {
        {"both 02 hours lie before 03:00",
         autumn,
         {"--from", "2026-10-25T02:00:00", "--to", "2026-10-25T03:00:00"},
         "12",
         "7200.0"},
        {"the second 02:30 named by its offset",
         autumn,
         {"--from", "2026-10-25T02:00:00", "--to", "2026-10-25T02:30:00+01:00"},
         "9",
         "5400.0"},
        {"the first 02:30 without one",
         autumn,
         {"--from", "2026-10-25T02:00:00", "--to", "2026-10-25T02:30:00"},
         "3",
         "1800.0"},
        {"from the second hour", autumn, {"--from", "2026-10-25T02:00:00+01:00"}, "12", "7200.0"},
        {"--to 03:00 in spring ends before the reading stamped 03:00",
         spring,
         {"--from", "2026-03-29T01:00:00", "--to", "2026-03-29T03:00:00"},
         "6",
         "3600.0"},
        {"the hour skipped in spring",
         spring,
         {"--from", "2026-03-29T02:30:00", "--to", "2026-03-29T03:10:00"},
         "1",
         "600.0"},
        {"24:00 is the midnight that ends its day",
         autumn,
         {"--from", "2026-10-25T03:00:00+01:00", "--to", "2026-10-25T24:00"},
         "6",
         "3600.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = runCli(QStringList{QStringLiteral("stats"), c.file} + c.options);
        ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
        const auto row = firstRow(r.out);
        EXPECT_EQ(row.value(QStringLiteral("count")), QLatin1String(c.count))
            << r.out.toStdString();
        EXPECT_EQ(row.value(QStringLiteral("duration_s")), QLatin1String(c.duration));
    }
    // --exclude takes the same ends: it leaves out what --from and --to would keep.
    const Result all = runCli({QStringLiteral("analyze"), autumn, QStringLiteral("--json")});
    const Result ex = runCli({QStringLiteral("analyze"), autumn, QStringLiteral("--json"),
                              QStringLiteral("--exclude"),
                              QStringLiteral("2026-10-25T02:00:00..2026-10-25T03:00:00")});
    ASSERT_EQ(ex.code, cli::kExitOk) << ex.err.toStdString();
    EXPECT_TRUE(all.out.contains(QLatin1String(R"("measured_s":18000.0)")))
        << all.out.toStdString();
    EXPECT_TRUE(ex.out.contains(QLatin1String(R"("measured_s":10800.0)"))) << ex.out.toStdString();
    const Result wrong =
        runCli({QStringLiteral("stats"), autumn, QStringLiteral("--from"),
                QStringLiteral("2026-10-25T02:30:00+01:00"), QStringLiteral("--to"),
                QStringLiteral("2026-10-25T02:40:00+02:00")});
    EXPECT_EQ(wrong.code, cli::kExitUsage);
}

// Levels with their unit or an exponent and UTF-16 text read; a table of which no level reads
// is a failure, never empty figures.
TEST_F(CliTables, LevelsInEveryWrittenFormReadAndNoneIsAFailure) {
    QByteArray utf16("\xFF\xFE");
    const QString text = QStringLiteral(
        "Zeit\tPegel\r\n2026-12-10T10:00:00\t65,3 dB\r\n"
        "2026-12-10T10:00:01\t6,53E+01\r\n");
    for (const QChar ch : text)
        utf16.append(static_cast<char>(ch.unicode() & 0xFF))
            .append(static_cast<char>(ch.unicode() >> 8));
    const struct {
        const char* name;
        QByteArray bytes;
        int code;
        const char* says;  // the average, or what the message says
    } cases[] = {
        {"t.csv", "2026-12-10T10:00:00,65.3 dB\n2026-12-10T10:00:01,65.3 dB\n", cli::kExitOk,
         "65.3"},
        {"e.csv", "2026-12-10T10:00:00,6.53E+01\n2026-12-10T10:00:01,6.53e1\n", cli::kExitOk,
         "65.3"},
        {"u.txt", utf16, cli::kExitOk, "65.3"},
        {"none.csv", "2026-12-10T10:00:00,loud\n2026-12-10T10:00:01,\n", cli::kExitFile,
         "no reading has a level that reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = write(c.name, c.bytes);
        const Result r = runCli({QStringLiteral("stats"), p});
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        if (c.code == cli::kExitOk) {
            EXPECT_EQ(firstRow(r.out).value(QStringLiteral("count")), QStringLiteral("2"));
            EXPECT_EQ(firstRow(r.out).value(QStringLiteral("average")), QLatin1String(c.says));
        } else {
            EXPECT_TRUE(r.out.isEmpty());
            EXPECT_TRUE(c.says ? r.err.contains(QLatin1String(c.says))
                               : !r.err.contains(QLatin1String("dates read")))
                << r.err.toStdString();
        }
    }
}

}  // namespace

// Hours under an hour keep three significant digits, so that seconds do not read as 0.00 h;
// a whole value keeps the column's two decimals, and on screen a few minutes or seconds are
// said beside the hours.
TEST(CliHours, HoursUnderAnHourKeepTheirSecondsAndScriptsStillReadANumber) {
    const LocaleForTest english(QLocale(QLocale::English, QLocale::UnitedStates));
    const TableColumn hours{"te_h", "Te (h)", ColumnType::Hours, 2};
    const struct {
        double h;
        const char *csv, *screen;
    } cases[] = {{8, "8.00", "8.00"},
                 {0.5, "0.50", "0.50"},
                 {0.25, "0.25", "0.25"},
                 {0.125, "0.125", "0.125"},
                 {0.05, "0.05", "0.05 (3.0 min)"},
                 {30.0 / 3600, "0.00833", "0.00833 (30.0 s)"},
                 {2.8 / 3600, "0.000778", "0.000778 (2.8 s)"},
                 {0, "0.00", "0.00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(cellText(hours, TableValue::of(c.h), TableStyle::Csv), QLatin1String(c.csv))
            << c.h;
        EXPECT_EQ(cellText(hours, TableValue::of(c.h), TableStyle::Screen), QLatin1String(c.screen))
            << c.h;
    }
    // 30 s at 100 dB under NIOSH: Te is the 30 s measured, 100 % comes after 15 min.
    QTemporaryDir dir;
    QByteArray t("time,level\n");
    for (int s = 0; s < 30; ++s)
        t += QStringLiteral("2026-12-10T10:00:%1,100.0\n")
                 .arg(s, 2, 10, QLatin1Char('0'))
                 .toLatin1();
    writeAll(dir.filePath(QStringLiteral("short.csv")), t);
    const Result r = runCli({QStringLiteral("analyze"), dir.filePath(QStringLiteral("short.csv")),
                             QStringLiteral("--exposure"), QStringLiteral("niosh")});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    EXPECT_EQ(firstRow(r.out).value(QStringLiteral("te_h")), QStringLiteral("0.00833"))
        << r.out.toStdString();
    EXPECT_EQ(firstRow(r.out).value(QStringLiteral("hours_to_100")), QStringLiteral("0.25"));
}
