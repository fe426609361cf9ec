/*
 * Checks the report command of the command-line tool, and the report:: functions behind the
 * window's report. Each test runs cli::run in this process, gathers its output, and reads the PDFs
 * back through the external pdftotext and pdfinfo programs. The CliReport fixture gives each test
 * a fresh temporary folder and writes synthetic measurement tables into it. The tests compare the
 * report's figures with the analyze command's and check paging, page size, headings and layout;
 * they also check that failing or refused runs leave every file as it was. Reports made with
 * report::writeReportPdf are compared with a CLI run of the command they print, after figuresOf or
 * figuresUpTo strip the footers.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "TestFiles.h"
#include "cli/CliCommands.h"
#include "files/GraphFile.h"
#include "graph/Annotations.h"
#include "graph/GraphDocument.h"
#include "logger/CollectionFile.h"
#include "logger/ImageBuilder.h"
#include "report/AnalysisSettings.h"
#include "report/Report.h"

namespace {

// What one run of the CLI gave back: the exit code, which stays -1 until runCli stores cli::run's
// result, and both streams decoded as UTF-8.
struct Result {
    int code = -1;
    QString out, err;
    // Kept undecoded because decoding a PDF sent to standard output as UTF-8 would replace its
    // binary bytes; the standard-output test reads this field.
    QByteArray bytes;  // standard output as written
};

// Runs the command in this process, not as a child. The first two callables of cli::Io append to
// local buffers standing for standard output and standard error, and the third always gives an
// empty QByteArray. Because the process is shared, settings such as QLocale's default reach the
// command.
Result runCli(const QStringList& argv) {
    QByteArray out, err;
    const cli::Io io{[&](QByteArrayView b) { out.append(b); },
                     [&](QByteArrayView b) { err.append(b); }, [] { return QByteArray(); }};
    Result r;
    r.code = cli::run(argv, io);
    r.out = QString::fromUtf8(out);
    r.err = QString::fromUtf8(err);
    r.bytes = out;
    return r;
}

// Runs an external program and returns its standard output as UTF-8, waiting up to sixty seconds.
// Its exit code is not looked at, so a program that cannot start gives an empty string and the
// checks on that text fail instead.
QString tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60'000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The PDF's text as laid out on its pages.
QString pdfText(const QString& path) {
    // -layout keeps a table's columns on one line as they stand on the page, and "-" sends the
    // text to standard output. pdftotext ends each page with a form feed, which the page-splitting
    // helpers below rely on.
    return tool(QStringLiteral("pdftotext"),
                {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

// pdfinfo's summary of the document, holding the page count and the page size that the locale test
// looks for.
QString pdfInfo(const QString& path) {
    return tool(QStringLiteral("pdfinfo"), {path});
}

// Reads the number from pdfinfo's "Pages:" line; gives -1 when there is no such line, so a missing
// or unreadable PDF fails the page checks.
int pdfPages(const QString& path) {
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(pdfInfo(path));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// MultilineOption makes ^ and $ match at each line's start and end, so the anchored patterns of
// the tests count lines rather than finding one match for the whole text.
qsizetype count(const QString& text, const QString& pattern) {
    return text.count(QRegularExpression(pattern, QRegularExpression::MultilineOption));
}

// Gives each test its own temporary folder and a standard eight-hour table to report on.
class CliReport : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // A working day: an hour at 100 dB from 08:00, then seven at 80 dB, a reading a minute.
    QString shift() {
        // With its header the table reads the same under every locale.
        QByteArray t("time,level\n");
        // 480 one-minute readings, 08:00 to 15:59. For m under 60 the level is 100.0; after that
        // it is 80.0 plus half a dB for each step of m % 7, so m = 63 gives 80.0 and m = 66 gives
        // 81.5.
        for (int m = 0; m < 480; ++m)
            t += QStringLiteral("2026-12-10T%1:%2:00,%3\n")
                     .arg(8 + m / 60, 2, 10, QLatin1Char('0'))
                     .arg(m % 60, 2, 10, QLatin1Char('0'))
                     .arg(m < 60 ? 100.0 : 80.0 + (m % 7) * 0.5, 0, 'f', 1)
                     .toLatin1();
        // Each call writes the same content to the same path, so calling shift() again is
        // harmless.
        const QString p = path(QStringLiteral("shift.csv"));
        writeAll(p, t);
        return p;
    }
    // Made with the fixture, so each test starts with an empty folder; QTemporaryDir removes it
    // and every report in it when the test ends.
    QTemporaryDir dir;
};

TEST_F(CliReport, ItsFiguresAreTheEnginesAndItsHashTheFiles) {
    const QString file = shift();
    const QString pdf = path(QStringLiteral("shift.pdf"));
    // The tables folder must exist beforehand; a missing one is refused with "is no folder", as
    // the failure test checks.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("tables")));
    const QStringList analysis{"--intervals",   "1h",        "--events",      "90", "--exposure",
                               "iso9612,niosh", "--periods", "--distribution"};
    // Title block options and every analysis option at once, with the tables written beside the
    // PDF.
    const Result r = runCli(QStringList{"report", file, "--out", pdf, "--title", "Press shop",
                                        "--site", "Hall 3", "--operator", "A. Smith", "--notes",
                                        "Second shift", "--tables", path("tables")} +
                            analysis);
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    const QString text = pdfText(pdf);
    // The summary section runs from its heading to the "Time history" heading. Matching figures
    // only there keeps a value that also appears in another table from being counted.
    const qsizetype from = text.indexOf(QLatin1String("\nSummary\n"));
    const QString summaryText = text.mid(from, text.indexOf(QLatin1String("Time history")) - from);
    for (const char* s :
         {"Press shop", "Hall 3", "A. Smith", "Second shift", "SonoDesk " SONODESK_VERSION})
        EXPECT_TRUE(text.contains(QLatin1String(s))) << s;
    // The report names its input by the SHA-256 of the file's bytes, in lower-case hex as toHex
    // writes it.
    EXPECT_TRUE(text.contains(QString::fromLatin1(
        QCryptographicHash::hash(readAll(file), QCryptographicHash::Sha256).toHex())));

    // Every summary figure as analyze gives it for the same file stands in the report.
    const QStringList summary = runCli({"analyze", file}).out.split(QLatin1Char('\n'));
    // analyze prints a CSV of one header row and one values row; names and values are paired by
    // position.
    const QStringList names = summary.value(0).split(QLatin1Char(','));
    const QStringList values = summary.value(1).split(QLatin1Char(','));
    ASSERT_EQ(names.size(), values.size());
    // Each analyze column with the caption the report gives it, written as a regular expression;
    // the parentheses of SEL's caption are escaped.
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"laeq", "LAeq"}, {"lmax", "Lmax"}, {"lmin", "Lmin"}, {"sel", "SEL \\(LAE\\)"},
        {"l1", "L1"},     {"l5", "L5"},     {"l10", "L10"},   {"l50", "L50"},
        {"l90", "L90"},   {"l95", "L95"},   {"l99", "L99"}};
    // The pattern needs the caption, white space, the value, then white space or the line's end.
    // So "L1" cannot match an "L10" line and 85.1 cannot match 85.12. The value is escaped because
    // its decimal point would match any character.
    for (const auto& [column, caption] : rows) {
        const QString v = values.value(names.indexOf(QLatin1String(column)));
        ASSERT_FALSE(v.isEmpty()) << column;
        EXPECT_EQ(
            count(summaryText, QStringLiteral("^\\s*%1\\s+%2(\\s|$)")
                                   .arg(QLatin1String(caption), QRegularExpression::escape(v))),
            1)
            << column << " = " << v.toStdString();
    }
    // 480 readings a minute apart make eight hours of measured time.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Measured time\\s+8:00:00"))));
    // The distribution is drawn as well as tabled.
    EXPECT_TRUE(text.contains(QLatin1String("Bars: % of the measured time in each 1 dB class")));

    // The tables beside it are analyze's, column for column.
    EXPECT_EQ(readAll(path("tables/summary.csv")), runCli({"analyze", file}).out.toUtf8());
    // Each analysis option writes a CSV named after its section into the tables folder. Its bytes
    // must equal analyze's output with that option alone.
    const std::vector<std::pair<const char*, QStringList>> tables = {
        {"intervals", {"--intervals", "1h"}},
        {"events", {"--events", "90"}},
        {"exposure", {"--exposure", "iso9612,niosh"}},
        {"periods", {"--periods"}},
        {"distribution", {"--distribution"}}};
    for (const auto& [name, options] : tables)
        EXPECT_EQ(readAll(path(QStringLiteral("tables/%1.csv").arg(QLatin1String(name)))),
                  runCli(QStringList{"analyze", file} + options).out.toUtf8())
            << name;

    // The footer: each page of all, and the command that makes the same figures.
    const int pages = pdfPages(pdf);
    // At least two pages are required, so the page numbering is checked on more than one page.
    ASSERT_GE(pages, 2);
    for (int k = 1; k <= pages; ++k)
        EXPECT_TRUE(text.contains(QStringLiteral("page %1 of %2").arg(k).arg(pages))) << k;
    // The footer names the file by its bare name and the output by the placeholder REPORT.pdf. It
    // lists the options in its own order: --periods comes before --events, unlike the command line
    // above. Counting it once per page shows it stands on every page.
    EXPECT_EQ(count(text, QStringLiteral("sonodesk-cli report shift\\.csv --out REPORT\\.pdf "
                                         "--intervals 1h --periods --events 90 --exposure "
                                         "iso9612,niosh --distribution")),
              pages);
}

// The report tells the lines that gave no reading and what the engine found odd, as stats does.
TEST_F(CliReport, ItTellsTheLinesSkippedAndTheReadingsFoundOdd) {
    const QString file = path(QStringLiteral("odd.csv"));
    writeAll(file,
             "Site: park\r\ntime,level\r\n2026-12-10T10:00:00,60.0\r\n\r\n"
             "2026-12-10T10:00:01,150.0\r\n2026-12-10T10:00:02,70.0\r\n");
    const QString pdf = path(QStringLiteral("odd.pdf"));
    const Result r = runCli({"report", file, "--out", pdf});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    // simplified() folds the layout's line breaks and runs of spaces into single spaces, so a
    // message wrapped across lines on the page still matches.
    const QString text = pdfText(pdf).simplified();
    for (const char* s : {"lines skipped: 2 (1 blank, line 4; 1 before the header, line 1)",
                          "levels over 140.0 dB (no level): 1, line 5"}) {
        EXPECT_TRUE(text.contains(QLatin1String(s))) << s << "\n" << text.toStdString();
        // The same sentence must reach standard error, so the report and the console say the same.
        EXPECT_TRUE(r.err.contains(QLatin1String(s))) << s;
    }
    EXPECT_TRUE(text.contains(QString::fromLatin1(
        QCryptographicHash::hash(readAll(file), QCryptographicHash::Sha256).toHex())));
}

TEST_F(CliReport, ALongEventTableFlowsOverPagesWithItsHeaderOnEach) {
    // 1200 events: 92 dB for a second, then 60 dB for a second.
    QByteArray t;
    // Seconds 0 to 2399 from 09:00:00, so the hour field stays 09. Even seconds read 92.0 and odd
    // ones 60.0, giving 1200 one-second events at or above 85 dB. No header line is written.
    for (int s = 0; s < 2400; ++s)
        t += QStringLiteral("2026-12-10T%1:%2:%3,%4\n")
                 .arg(9 + s / 3600, 2, 10, QLatin1Char('0'))
                 .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                 .arg(s % 60, 2, 10, QLatin1Char('0'))
                 .arg(s % 2 ? QStringLiteral("60.0") : QStringLiteral("92.0"))
                 .toLatin1();
    writeAll(path(QStringLiteral("events.csv")), t);
    const QString pdf = path(QStringLiteral("events.pdf"));
    const Result r =
        runCli({"report", path(QStringLiteral("events.csv")), "--out", pdf, "--events", "85"});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    const QString text = pdfText(pdf);
    const int pages = pdfPages(pdf);
    // About sixty rows a page: some twenty pages of events.
    EXPECT_GE(pages, 15);
    EXPECT_LE(pages, 30);
    EXPECT_TRUE(text.contains(QStringLiteral("page %1 of %1").arg(pages)));
    // pdftotext ends each page with a form feed, so a page's first line starts with one; hence the
    // optional \f.
    const qsizetype continued =
        count(text, QStringLiteral("^\\f?Events at or above 85 dB \\(continued\\)"));
    // pages - 3 leaves room for the pages before the event table and for its first page, which
    // carries the heading without "(continued)".
    EXPECT_GE(continued, pages - 3);
    // The header stands under the first heading and under every continued one.
    EXPECT_EQ(count(text, QStringLiteral("^\\f?Start\\s+End\\s+Duration \\(s\\)\\s+Lmax "
                                         "\\(dB\\)\\s+Lmax at\\s+LAeq \\(dB\\)\\s+SEL \\(dB\\)")),
              continued + 1);
    // Each event row holds a duration of 1.0 and an Lmax of 92.0 after a first column. Exactly
    // 1200 such lines means no row was lost or repeated at the page breaks.
    EXPECT_EQ(count(text, QStringLiteral("^\\S.*\\s1\\.0\\s+92\\.0\\s")), 1200);
    // 1200 one-second events give 1200 s at or above 85 dB, half of the 2400 s measured.
    EXPECT_TRUE(text.contains(
        QStringLiteral("1200 events; 1200.0 s at or above 85.0 dB of 2400.0 s measured")));
}

TEST_F(CliReport, AMeasurementOfMoreThanADayHasAChartForEachDay) {
    // From noon to noon two days on, a reading every ten minutes: three calendar days.
    QByteArray t;
    // 288 readings 600 s apart span 172200 s from 12:00 on the 10th, the last at 11:50 on the
    // 12th, so the data touch three calendar days. Levels cycle from 50 to 69.
    for (int k = 0; k < 2 * 144; ++k) {
        const QDateTime at = QDateTime(QDate(2026, 12, 10), QTime(12, 0)).addSecs(600 * k);
        t += (at.toString(Qt::ISODate) + QStringLiteral(",%1\n").arg(50 + k % 20)).toLatin1();
    }
    writeAll(path(QStringLiteral("days.csv")), t);
    const QString pdf = path(QStringLiteral("days.pdf"));
    const Result r = runCli({"report", path(QStringLiteral("days.csv")), "--out", pdf});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    const QString text = pdfText(pdf);
    // One overall time history, and one chart for each calendar day.
    EXPECT_EQ(count(text, QStringLiteral("^\\f?Time history$")), 1);
    EXPECT_EQ(count(text, QStringLiteral("^\\f?Time history of ")), 3);
    for (const char* day : {"December 10, 2026", "December 11, 2026", "December 12, 2026"})
        EXPECT_TRUE(text.contains(QLatin1String(day))) << day;
}

TEST_F(CliReport, TheLocaleDecidesBetweenLetterAndA4) {
    const QString file = shift();
    const std::vector<std::pair<QLocale, const char*>> cases = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "(letter)"},
        {QLocale(QLocale::German, QLocale::Germany), "(A4)"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "(A4)"}};
    // QLocale::setDefault changes this process's locale, which the in-process CLI then reads. It
    // is put back to US English right after the run and before the assertion, so a failing case
    // cannot leave German or British settings to later cases or tests.
    for (const auto& [locale, size] : cases) {
        QLocale::setDefault(locale);
        const QString pdf = path(QStringLiteral("size.pdf"));
        const Result r = runCli({"report", file, "--out", pdf});
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
        // pdfinfo prints the page size followed by its paper name in parentheses.
        EXPECT_TRUE(pdfInfo(pdf).contains(QLatin1String(size))) << size;
    }
}

TEST_F(CliReport, AnIntervalUnderASecondKeepsItsDecimals) {
    QByteArray t("time,level\n");
    // 40 readings a quarter second apart: i = 5 gives 08:00:01.250. The median spacing of 0.25 s
    // must appear with its decimals.
    for (int i = 0; i < 40; ++i)
        t += QStringLiteral("2026-12-10T08:00:%1.%2,55.0\n")
                 .arg(i / 4, 2, 10, QLatin1Char('0'))
                 .arg(i % 4 * 250, 3, 10, QLatin1Char('0'))
                 .toLatin1();
    writeAll(path(QStringLiteral("quarter.csv")), t);
    const QString pdf = path(QStringLiteral("quarter.pdf"));
    const Result r = runCli({"report", path(QStringLiteral("quarter.csv")), "--out", pdf});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    EXPECT_EQ(count(pdfText(pdf), QStringLiteral("^Interval\\s+0\\.25 s \\(median spacing\\)$")),
              1);
}

TEST_F(CliReport, ACollectionsSetIsNamedWithItsWeighting) {
    // Builds a logger memory image of two data sets in this process; the first holds two readings
    // of 600 and 800 tenths of a dB.
    ImageBuilder b;
    ImageBuilder::Set s;
    s.tenths = {600, 800};
    b.add(s);
    // The second set holds three readings of 45.0 dB and differs from the first in mode and
    // seconds. Its report must say weighting C and an interval of 2.0 s.
    ImageBuilder::Set c;
    c.tenths = {450, 450, 450};
    c.mode = 0x10;
    c.seconds = 0x02;
    b.add(c);
    const QString rec = path(QStringLiteral("two.rec"));
    const QByteArray image = b.finish();
    // writeImageFile stores the image together with the address imageLastAddress finds in it,
    // giving the .rec file the report command reads.
    ASSERT_TRUE(logger::writeImageFile(rec, image, logger::imageLastAddress(image)));
    const QString pdf = path(QStringLiteral("set.pdf"));
    // --set 2 chooses the second set added above.
    const Result r = runCli({"report", rec, "--set", "2", "--out", pdf});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    const QString text = pdfText(pdf);
    // Each pattern must match at least once; the last one finds the set in the footer's command.
    for (const char* line : {"^Data set\\s+2$", "^Weighting\\s+C$", "^Interval\\s+2\\.0 s$",
                             "^LCeq\\s+45\\.0", "^SEL \\(LCE\\)", "report two\\.rec --set 2 "})
        EXPECT_GE(count(text, QLatin1String(line)), 1) << line;
    // C-weighted levels are never called A-weighted.
    EXPECT_FALSE(text.contains(QLatin1String("LAeq"))) << text.toStdString();
    // Once in the measurement, once in the summary table.
    EXPECT_EQ(count(text, QStringLiteral("^\\s*Readings\\s+3$")), 2);
}

TEST_F(CliReport, AFailedReportWritesNothingAndSaysWhy) {
    const QString file = shift();
    const QString pdf = path(QStringLiteral("old.pdf"));
    // A report already at the output path; every failing case below must leave its bytes alone.
    writeAll(pdf, "the report before");
    struct Case {
        QStringList argv;
        int code;
        const char* says;
    };
    // Argument errors end in kExitUsage, errors of files and data in kExitFile; each case's
    // message is matched as a substring of standard error.
    const std::vector<Case> cases = {
        {{"report", file}, cli::kExitUsage, "report needs --out REPORT.pdf"},
        {{"report", file, "--out", pdf, "--te", "8"}, cli::kExitUsage, "--te goes with --exposure"},
        {{"report", file, "--out", pdf, "--day", "06-18"},
         cli::kExitUsage,
         "--day goes with --periods"},
        {{"report", file, "--out", pdf, "--events", "loud"},
         cli::kExitUsage,
         "--events takes LEVEL"},
        {{"report", file, "--out", pdf, "--exposure", "osha"}, cli::kExitUsage, "unknown regime"},
        {{"report", file, "--out", pdf, "--events", "1e308"},
         cli::kExitUsage,
         "--events takes LEVEL[:MIN_SECONDS] such as 85 or 85:10, not '1e308'"},
        {{"report", file, "--out", pdf, "--tables", path("none")}, cli::kExitFile, "is no folder"},
        {{"report", path("missing.csv"), "--out", pdf}, cli::kExitFile, "no such file"},
        {{"report", file, "--out", path("none/new.pdf")}, cli::kExitFile, "cannot write"},
        // A time without readings is no measurement to report.
        {{"report", file, "--out", pdf, "--from", "2030-01-01T00:00:00"},
         cli::kExitFile,
         "holds no readings in the chosen time"},
    };
    for (const Case& c : cases) {
        const Result r = runCli(c.argv);
        EXPECT_EQ(r.code, c.code) << c.argv.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        // Checked after every case, so a case that wrote even part of a report is caught.
        EXPECT_EQ(readAll(pdf), QByteArray("the report before"));
    }
    // No case creates the folder named "none", whether it was given as the tables folder or as the
    // output's parent.
    EXPECT_FALSE(QFileInfo::exists(path("none")));
    // A report that cannot be written leaves no tables behind either.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("tables")));
    // A valid tables folder with events asked for, but an output folder that does not exist. The
    // run must fail with kExitFile and leave the tables folder empty.
    const Result r = runCli({"report", file, "--out", path("none/new.pdf"), "--events", "85",
                             "--tables", path("tables")});
    EXPECT_EQ(r.code, cli::kExitFile);
    EXPECT_TRUE(QDir(path("tables")).isEmpty());
}

// Neither the report nor a table beside it is written over the file it reads.
TEST_F(CliReport, NoOutputOfAReportIsItsInput) {
    const QString file = shift();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("tb")));
    const QString summary = path(QStringLiteral("tb/summary.csv"));
    // A copy of the input under the name the summary table is written to, so the third case's
    // table would overwrite its own input.
    ASSERT_TRUE(QFile::copy(file, summary));
    const QString hard = path(QStringLiteral("hard.pdf"));
    // A hard link gives the input a second path with a different name; refusing it shows the
    // command compares files, not path strings.
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);
    const QString pdf = path(QStringLiteral("r.pdf"));
    struct Case {
        QStringList argv;
        QString input, output;
    };
    const std::vector<Case> cases = {
        {{"report", file, "--out", file}, file, file},
        {{"report", file, "--out", hard}, file, hard},
        {{"report", summary, "--out", pdf, "--events", "90", "--tables", path("tb")},
         summary,
         summary},
    };
    for (const Case& c : cases) {
        const QByteArray before = readAll(c.input);
        const Result r = runCli(c.argv);
        EXPECT_EQ(r.code, cli::kExitUsage) << c.argv.join(' ').toStdString();
        // The message names the output first, then the input, both with native separators.
        EXPECT_TRUE(r.err.contains(
            QStringLiteral("the output %1 is the input %2")
                .arg(QDir::toNativeSeparators(c.output), QDir::toNativeSeparators(c.input))))
            << r.err.toStdString();
        // The input's bytes are unchanged after each refusal.
        EXPECT_EQ(readAll(c.input), before);
    }
    // Refused before anything was written: no report, no other table.
    EXPECT_FALSE(QFileInfo::exists(pdf));
    // Only the copied summary.csv remains: the third case wrote neither the PDF nor any other
    // table.
    EXPECT_EQ(QDir(path("tb")).entryList(QDir::Files), QStringList{"summary.csv"});
}

// --out - is standard output; a FIFO or a device is written as it is, never replaced.
TEST_F(CliReport, TheReportGoesToStandardOutputOrAnySpecialFileAsItIs) {
    const QString file = shift();
    const QString sha = QString::fromLatin1(
        QCryptographicHash::hash(readAll(file), QCryptographicHash::Sha256).toHex());
    // "-" sends the PDF to standard output, which is gathered undecoded in Result::bytes.
    const Result toStdout = runCli({"report", file, "--out", "-"});
    ASSERT_EQ(toStdout.code, cli::kExitOk) << toStdout.err.toStdString();
    EXPECT_TRUE(toStdout.bytes.startsWith("%PDF"));
    // pdftotext reads a file, so the bytes are written out before the hash is looked for.
    writeAll(path(QStringLiteral("stdout.pdf")), toStdout.bytes);
    EXPECT_TRUE(pdfText(path(QStringLiteral("stdout.pdf"))).contains(sha));
    // "-" is not taken as a file name in the working folder.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("-"))));

    const QString fifo = path(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess reader;
    // The reader opens the pipe first. Opening a FIFO for writing blocks until some process opens
    // it for reading, so without cat the run would hang.
    reader.start(QStringLiteral("cat"), {fifo});
    ASSERT_TRUE(reader.waitForStarted());
    const Result toFifo = runCli({"report", file, "--out", fifo});
    EXPECT_EQ(toFifo.code, cli::kExitOk) << toFifo.err.toStdString();
    // cat ends when the report closes its end of the pipe.
    ASSERT_TRUE(reader.waitForFinished(60000));
    EXPECT_TRUE(reader.readAllStandardOutput().startsWith("%PDF"));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(fifo).constData(), &st), 0);
    // The path is still a FIFO afterwards: the report was written into it, not put in its place as
    // a new file.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // Devices of our own (the system's are never put at risk): a null one takes the report, a
    // full one refuses it with its error; neither is replaced. Making them takes root.
    const QString null = path(QStringLiteral("null")), full = path(QStringLiteral("full"));
    // Making character devices with mknod needs privileges. Without them the test returns here and
    // passes without the device cases.
    if (mknod(QFile::encodeName(null).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        mknod(QFile::encodeName(full).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        return;
    const Result toNull = runCli({"report", file, "--out", null});
    EXPECT_EQ(toNull.code, cli::kExitOk) << toNull.err.toStdString();
    const Result toFull = runCli({"report", file, "--out", full});
    // A write to the full device fails, which must give kExitFile and "cannot write" with the
    // device's path.
    EXPECT_EQ(toFull.code, cli::kExitFile);
    EXPECT_TRUE(toFull.err.contains(QStringLiteral("cannot write ") + full))
        << toFull.err.toStdString();
    // Both paths are still character devices after the runs.
    for (const QString& device : {null, full}) {
        ASSERT_EQ(stat(QFile::encodeName(device).constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << device.toStdString();
    }
}

}  // namespace

namespace {

// The text of a report from the word "Summary" on, less the footers and the date it was made.
QString figuresOf(const QString& text) {
    QStringList kept;
    // Keeps the lines from the Summary heading on, dropping the footer lines, which are recognised
    // by "page " and "sonodesk-cli".
    for (const QString& l : text.mid(text.indexOf(QLatin1String("\nSummary\n"))).split('\n'))
        if (!l.contains(QLatin1String("page ")) && !l.contains(QLatin1String("sonodesk-cli")))
            kept << l;
    return kept.join('\n');
}

TEST_F(CliReport, TheWindowsReportAndTheCommandItNamesCarryTheSameFigures) {
    const QString ghf = path(QStringLiteral("shift.ghf"));
    // The table as the list window reads it: date, time and level.
    QByteArray t;
    // The same eight hours as shift(), but in the date,time,level form that the convert command
    // reads, dated 12/10/26.
    for (int m = 0; m < 480; ++m)
        t += QStringLiteral("12/10/26,%1:%2:00,%3\n")
                 .arg(8 + m / 60, 2, 10, QLatin1Char('0'))
                 .arg(m % 60, 2, 10, QLatin1Char('0'))
                 .arg(m < 60 ? 100.0 : 80.0 + (m % 7) * 0.5, 0, 'f', 1)
                 .toLatin1();
    writeAll(path(QStringLiteral("table.csv")), t);
    // convert turns the table into a graph file, which is then loaded as the window would hold it.
    const Result made = runCli({"convert", path(QStringLiteral("table.csv")), ghf});
    ASSERT_EQ(made.code, cli::kExitOk) << made.err.toStdString();
    QString error;
    const auto block = readGraphBlock(ghf, &error);
    ASSERT_TRUE(block.has_value());
    GraphDocument doc;
    ASSERT_TRUE(doc.loadState(*block));
    // An exclusion named lunch between the ticks of doc.x(0, 100) and doc.x(0, 130).
    doc.exclusions = {{analysis::toTick(doc.x(0, 100)), analysis::toTick(doc.x(0, 130)), "lunch"}};
    int last = 0;
    // last is passed by reference, and placeAnnotation updates it.
    placeAnnotation(doc, last, AnnotationType::Text, doc.x(0, 200), 85, QStringLiteral("forklift"));
    // Saved after the annotation is placed, so the file the command-line run reads carries it.
    ASSERT_TRUE(writeGraphFile(doc, ghf, &error));
    AnalysisSettings settings;
    // One-hour intervals (3 600 000 ms) and events at or above 90 dB, which the report names as
    // "Intervals of 1h" and "Events at or above 90 dB".
    settings.intervalMs = 3'600'000;
    settings.threshold = 90;
    report::Sections sections;
    sections.periods = sections.exposure = sections.distribution = true;
    // documentInput gathers the document, the settings and the chosen sections into a
    // report::Input; the source and titles are filled in by hand below.
    report::Input in = report::documentInput(doc, settings, sections);
    // A bare name, so the reproducing command names shift.ghf and the test can swap the full path
    // in.
    in.source.fileName = QStringLiteral("shift.ghf");
    in.source.sha256 = report::fileSha256(ghf);
    in.titles.made = QDateTime::currentDateTime();
    const QString window = path(QStringLiteral("window.pdf"));
    ASSERT_TRUE(report::writeReportPdf(window, in, &error)) << error.toStdString();

    // Splitting on spaces works only while no argument holds a space; none does here.
    QStringList argv = report::reproducingCommand(in).split(QLatin1Char(' '));
    // The first word is the program's name, which runCli does not take.
    ASSERT_EQ(argv.takeFirst(), QStringLiteral("sonodesk-cli"));
    argv.replace(argv.indexOf(QStringLiteral("shift.ghf")), ghf);
    const QString cli = path(QStringLiteral("cli.pdf"));
    // REPORT.pdf stands for the output in the printed command.
    argv.replace(argv.indexOf(QStringLiteral("REPORT.pdf")), cli);
    const Result r = runCli(argv);
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    const QString a = pdfText(window), b = pdfText(cli);
    EXPECT_TRUE(a.contains(QLatin1String("lunch")));
    // What was read of the meter in this session stands in the window's report.
    report::Input read = in;
    // Firmware and clock offset are set only on this copy; a clockAheadS of -4 must read as 4 s
    // behind.
    read.source.firmware = QStringLiteral("1.23");
    read.source.clockAheadS = -4;
    const QString meterPdf = path(QStringLiteral("meter.pdf"));
    ASSERT_TRUE(report::writeReportPdf(meterPdf, read, &error)) << error.toStdString();
    const QString m = pdfText(meterPdf);
    EXPECT_TRUE(m.contains(QRegularExpression(QStringLiteral("Firmware\\s+1\\.23"))));
    EXPECT_TRUE(m.contains(QRegularExpression(
        QStringLiteral("Meter clock\\s+4 s behind the computer's \\(read this session\\)"))));
    // The graph file's annotation is on the time history of both.
    EXPECT_TRUE(a.contains(QLatin1String("forklift")));
    EXPECT_TRUE(b.contains(QLatin1String("forklift")));
    EXPECT_TRUE(a.contains(QLatin1String("Intervals of 1h")));
    EXPECT_TRUE(a.contains(QLatin1String("Events at or above 90 dB")));
    // Apart from footers and the date made, the two reports must be the same from the summary on.
    EXPECT_EQ(figuresOf(a), figuresOf(b));
    // The CLI run computes the same hash of the graph file as report::fileSha256.
    EXPECT_TRUE(b.contains(in.source.sha256));
}

}  // namespace

namespace {

// The lines of a report's pages from its summary on, without the footers (from "page n of N"
// to the page's end) and blank lines, up to the given heading.
QString figuresUpTo(const QString& text, const char* heading) {
    QStringList kept;
    // Static, so the pattern is built once across calls.
    static const QRegularExpression footer(QStringLiteral("page \\d+ of \\d+"));
    // Pages are split at form feeds. At a page's first footer line the rest of that page is
    // skipped, so the footer's command and page numbers never enter the comparison.
    for (const QString& page : text.split(QLatin1Char('\f')))
        for (const QString& l : page.split(QLatin1Char('\n'))) {
            if (l.contains(footer))
                break;
            if (!l.trimmed().isEmpty())
                kept << l;
        }
    // Both ends are found as whole, untrimmed lines compared exactly, so a heading must stand
    // alone on its line. With no heading given, or one not found, the text runs to the end.
    const qsizetype from = kept.indexOf(QStringLiteral("Summary"));
    const qsizetype to = heading ? kept.indexOf(QLatin1String(heading)) : -1;
    return kept.mid(from, to < 0 ? -1 : to - from).join(QLatin1Char('\n'));
}

// The document of a graph file converted from a table of "date,time,level" lines; empty when
// the table does not convert.
GraphDocument convertedGraph(const QByteArray& table, const QString& csv, const QString& ghf) {
    writeAll(csv, table);
    GraphDocument doc;
    QString error;
    if (runCli({"convert", csv, ghf}).code != cli::kExitOk)
        return doc;
    const auto block = readGraphBlock(ghf, &error);
    // A graph file that does not read or load also gives an empty document; callers check points()
    // to tell.
    if (!block || !doc.loadState(*block))
        return GraphDocument{};
    return doc;
}

TEST_F(CliReport, TheWindowsExclusionsAndTasksGoIntoItsCommand) {
    // Ten minutes a reading a second, in a graph file that carries no marks of its own: the
    // marks are the window's, made since.
    QByteArray t;
    // Ten minutes from 08:00:00, one reading a second, at levels 55 + (s * 7 % 23): s = 4 gives 28
    // % 23 = 5, so 60.0.
    for (int s = 0; s < 600; ++s)
        t += QStringLiteral("12/10/26,08:%1:%2,%3\n")
                 .arg(s / 60, 2, 10, QLatin1Char('0'))
                 .arg(s % 60, 2, 10, QLatin1Char('0'))
                 .arg(55.0 + (s * 7 % 23), 0, 'f', 1)
                 .toLatin1();
    const QString ghf = path(QStringLiteral("table.ghf"));
    GraphDocument doc = convertedGraph(t, path(QStringLiteral("table.csv")), ghf);
    ASSERT_EQ(doc.points(), 600);
    QString error;
    // The window's marks: a leading and an inner exclusion, two tasks.
    const auto at = [&doc](int i) { return analysis::toTick(doc.x(0, i)); };
    // The first exclusion starts at point 0, so it leads the measurement; the second, from 300 to
    // 401, sits inside it.
    doc.exclusions = {{at(0), at(100), "setting up"}, {at(300), at(401), "lunch"}};
    // Each task has a name, a start and end tick, and a number: 2 for press, 1.5 for saw.
    doc.tasks = {{"press", at(0), at(300), 2}, {"saw", at(300), at(599), 1.5}};
    AnalysisSettings settings;
    report::Sections sections;
    sections.exposure = true;
    report::Input in = report::documentInput(doc, settings, sections);
    in.source.fileName = QStringLiteral("table.ghf");
    in.source.sha256 = report::fileSha256(ghf);
    in.titles.made = QDateTime::currentDateTime();
    const QString window = path(QStringLiteral("window.pdf"));
    ASSERT_TRUE(report::writeReportPdf(window, in, &error)) << error.toStdString();

    // The printed command must carry both exclusions and both tasks, each as its own option.
    const QString command = report::reproducingCommand(in);
    EXPECT_EQ(command.count(QLatin1String("--exclude ")), 2) << command.toStdString();
    EXPECT_EQ(command.count(QLatin1String("--task ")), 2) << command.toStdString();
    QStringList argv = command.split(QLatin1Char(' '));
    ASSERT_EQ(argv.takeFirst(), QStringLiteral("sonodesk-cli"));
    argv.replace(argv.indexOf(QStringLiteral("table.ghf")), ghf);
    const QString cliPdf = path(QStringLiteral("cli.pdf"));
    argv.replace(argv.indexOf(QStringLiteral("REPORT.pdf")), cliPdf);
    const Result r = runCli(argv);
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    // Measured time is 600 s, less 100 s for the first exclusion and 101 s for the second, leaving
    // 399 s, or 0:06:39.
    const QString a = pdfText(window), b = pdfText(cliPdf);
    // 399 s measured of 600: the figures, the exposure of the tasks with them, are the same.
    EXPECT_TRUE(a.contains(QRegularExpression(QStringLiteral("Measured time\\s+0:06:39"))))
        << a.toStdString();
    // The exclusions are named "--exclude" there: the tables before them and after them agree.
    EXPECT_EQ(figuresUpTo(a, "Exclusions").toStdString(),
              figuresUpTo(b, "Exclusions").toStdString());
    // The tasks section from its heading on, with footers and blank lines already dropped by
    // figuresUpTo.
    const auto tasks = [](const QString& text) {
        const QString all = figuresUpTo(text, nullptr);
        return all.mid(all.indexOf(QLatin1String("\nTasks\n")));
    };
    EXPECT_TRUE(tasks(a).contains(QLatin1String("saw")));
    // The tasks are compared in full, their exposure figures included.
    EXPECT_EQ(tasks(a).toStdString(), tasks(b).toStdString());

    // Without the exposure the tasks table still names the window's tasks, and so does the
    // command.
    sections.exposure = false;
    // A second input from the same document without exposure; its report overwrites window.pdf.
    report::Input plain = report::documentInput(doc, settings, sections);
    plain.source = in.source;
    plain.titles = in.titles;
    ASSERT_TRUE(report::writeReportPdf(window, plain, &error)) << error.toStdString();
    argv = report::reproducingCommand(plain).split(QLatin1Char(' '));
    EXPECT_FALSE(argv.contains(QStringLiteral("--exposure")));
    // Each task brings its own --task word, which stands alone after the split.
    EXPECT_EQ(argv.count(QStringLiteral("--task")), 2);
    // The program's name is dropped here without the check made above.
    argv.removeFirst();
    argv.replace(argv.indexOf(QStringLiteral("table.ghf")), ghf);
    argv.replace(argv.indexOf(QStringLiteral("REPORT.pdf")), cliPdf);
    const Result plainRun = runCli(argv);
    ASSERT_EQ(plainRun.code, cli::kExitOk) << plainRun.err.toStdString();
    const QString plainTasks = tasks(pdfText(window));
    // The tasks heading must stand in the window's report even with exposure off.
    EXPECT_TRUE(plainTasks.startsWith(QLatin1String("\nTasks\n"))) << plainTasks.toStdString();
    EXPECT_EQ(plainTasks.toStdString(), tasks(pdfText(cliPdf)).toStdString());
}

TEST_F(CliReport, StartEndAndDurationHoldTheExcludedReadings) {
    // A leading hour excluded: the measurement still runs from 08:00 for eight hours, of which
    // the hour is excluded, as is an inner one.
    const QString pdf = path(QStringLiteral("lead.pdf"));
    // The leading exclusion starts at the first reading.
    const Result r = runCli({"report", shift(), "--out", pdf, "--exclude",
                             "2026-12-10T08:00:00..2026-12-10T09:00:00", "--exclude",
                             "2026-12-10T12:00:00..2026-12-10T12:30:00"});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    const QString text = pdfText(pdf);
    // Duration runs over the whole data, 8:00:00 or 28800 s. Measured time is that less the hour
    // and the half hour excluded: 8:00:00 − 1:30:00 = 6:30:00.
    const qsizetype from = text.indexOf(QLatin1String("\nMeasurement\n"));
    const QString measurement = text.mid(from, text.indexOf(QLatin1String("\nSummary\n")) - from);
    for (const char* line :
         {"^Start\\s+.*8:00:00", "^End\\s+.*4:00:00", "^Duration\\s+8:00:00 \\(28800\\.0 s\\)$",
          "^Measured time\\s+6:30:00", "^Excluded time\\s+1:30:00"})
        EXPECT_EQ(count(measurement, QLatin1String(line)), 1) << line << "\n"
                                                              << measurement.toStdString();
}

TEST_F(CliReport, TheFootersCommandBreaksOnlyBetweenArguments) {
    QByteArray t;
    // One minute of readings from 08:00:00, at levels 60 to 68 given by s % 9.
    for (int s = 0; s < 60; ++s)
        t += QStringLiteral("12/10/26,08:00:%1,%2\n")
                 .arg(s, 2, 10, QLatin1Char('0'))
                 .arg(60 + s % 9)
                 .toLatin1();
    GraphDocument doc =
        convertedGraph(t, path(QStringLiteral("minute.csv")), path(QStringLiteral("minute.ghf")));
    ASSERT_EQ(doc.points(), 60);
    QString error;
    const auto at = [&doc](int i) { return analysis::toTick(doc.x(0, i)); };
    // Five exclusions named door, from point 10k+1 to point 10k+3 for k from 0 to 4, each adding
    // its own --exclude to the command.
    for (int k = 0; k < 5; ++k)
        doc.exclusions.push_back({at(10 * k + 1), at(10 * k + 3), "door"});
    // "press line" holds a space, so the command has to quote it.
    doc.tasks = {{"press line", at(0), at(30), 2}, {"saw", at(30), at(59), 3}};
    AnalysisSettings settings;
    report::Sections sections;
    sections.exposure = sections.periods = sections.distribution = true;
    report::Input in = report::documentInput(doc, settings, sections);
    in.titles.made = QDateTime::currentDateTime();
    // Names of every length move the line ends over the options.
    for (int k = 0; k < 16; ++k) {
        // File names of 1 to 16 f's shift every later word along the footer's line, moving where
        // each line breaks.
        in.source.fileName = QString(k + 1, QLatin1Char('f')) + QStringLiteral(".ghf");
        const QString pdf = path(QStringLiteral("footer.pdf"));
        ASSERT_TRUE(report::writeReportPdf(pdf, in, &error)) << error.toStdString();
        const QString expected = QStringLiteral("The same figures from the same file: ") +
                                 report::reproducingCommand(in);
        // The first page's command, its lines joined again as a copy from the page joins them.
        const QStringList lines = pdfText(pdf).split(QLatin1Char('\f')).value(0).split('\n');
        QStringList command;
        // Finds the first line beginning "The same figures" and takes it and the lines after it up
        // to the first blank one, each with its spaces folded.
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].trimmed().startsWith(QLatin1String("The same figures"))) {
                for (qsizetype j = i; j < lines.size() && !lines[j].trimmed().isEmpty(); ++j)
                    command << lines[j].simplified();
                break;
            }
        // At least two lines means the command did wrap, so a break was tested.
        EXPECT_GE(command.size(), 2) << k;
        // Joined by single spaces, the lines must give the command exactly; a break inside an
        // argument would put a space within it and fail.
        EXPECT_EQ(command.join(QLatin1Char(' ')), expected) << k;
    }
}

// The words of each page with their boxes, as pdftotext -bbox gives them.
struct Word {
    // Built from the word's xMin, yMin, xMax and yMax attributes as pdftotext writes them.
    QRectF box;
    QString text;
};
// Each match is one of the two alternatives. "<page " leaves the groups empty and opens a new
// page. A word fills all five groups, with its text taken as it stands in the HTML, entities
// included. Words before the first page are skipped.
std::vector<std::vector<Word>> pdfWords(const QString& pdf) {
    std::vector<std::vector<Word>> pages;
    const QString html =
        tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression word(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<)re"));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1).isEmpty()) {
            pages.emplace_back();
            continue;
        }
        if (pages.empty())
            continue;
        pages.back().push_back({QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                       QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                                m.captured(5)});
    }
    return pages;
}

// The last line of each page's body (above its footer), as pdftotext -layout lays it out.
QStringList lastBodyLines(const QString& text) {
    QStringList out;
    for (const QString& page : text.split(QLatin1Char('\f'))) {
        QString last;
        for (const QString& line : page.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("SonoDesk report")))
                break;
            if (!line.trimmed().isEmpty())
                last = line.trimmed();
        }
        if (!last.isEmpty())
            out << last;
    }
    return out;
}

// A heading or a table's header row always has what it heads below it on its page, wherever the
// text before it ends: notes of 0 to 75 lines move every heading down the page.
TEST_F(CliReport, NoHeadingStandsAloneAtThePagesFoot) {
    const QString file = shift();
    // Headings and table header rows as pdftotext lays them out; a page whose last body line
    // matches one has left that heading alone at its foot.
    static const QRegularExpression headingLine(
        QStringLiteral("^(Measurement|Summary|Time history.*|Intervals of .*|Day, evening and "
                       "night.*|Events at or above .*|Level distribution.*|Exclusions.*|"
                       "Start\\s+End\\s.*|Figure\\s+Value.*|Class.*|From\\s+To.*)$"));
    // Notes of 0 to 75 lines, one report each, 76 in all, push the headings through every position
    // on the page.
    for (int k = 0; k <= 75; ++k) {
        QStringList notes;
        for (int n = 0; n < k; ++n)
            notes << QStringLiteral("note line %1").arg(n);
        // Each count writes its own file in the temporary folder.
        const QString pdf = path(QStringLiteral("n%1.pdf").arg(k));
        const Result r =
            runCli({"report", file, "--out", pdf, "--intervals", "15m", "--periods", "--events",
                    "95", "--distribution", "--exclude", "2026-12-10T09:00:00..2026-12-10T09:30:00",
                    "--notes", notes.join(QLatin1Char('\n'))});
        ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
        for (const QString& last : lastBodyLines(pdfText(pdf)))
            EXPECT_FALSE(headingLine.match(last).hasMatch())
                << k << " lines of notes: a page ends with \"" << last.toStdString() << '"';
    }
}

// No two words of a page touch: the chart's lowest level and its first time stand apart, and
// a cell's text is not cut into lines while the page has room for it.
TEST_F(CliReport, NoTwoWordsOfAPageOverlapAndNoCellWrapsWithRoomToSpare) {
    const QString pdf = path(QStringLiteral("shift.pdf"));
    const Result r = runCli({"report", shift(), "--out", pdf, "--intervals", "1h", "--exclude",
                             "2026-12-10T09:00:00..2026-12-10T09:30:00"});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    const auto pages = pdfWords(pdf);
    ASSERT_FALSE(pages.empty());
    // Every pair of words on each page is checked. An overlap counts only if it is over 0.1 in
    // both directions, so words that share an edge or differ by rounding pass.
    for (std::size_t p = 0; p < pages.size(); ++p)
        for (std::size_t i = 0; i < pages[p].size(); ++i)
            for (std::size_t j = i + 1; j < pages[p].size(); ++j) {
                const QRectF both = pages[p][i].box.intersected(pages[p][j].box);
                EXPECT_FALSE(both.width() > 0.1 && both.height() > 0.1)
                    << "page " << p + 1 << ": \"" << pages[p][i].text.toStdString()
                    << "\" touches \"" << pages[p][j].text.toStdString() << '"';
            }
    // "L90 (dB)" followed by "Measured (s)" on one line means neither header cell was broken
    // across lines.
    const QString text = pdfText(pdf);
    // The intervals' last header and the exclusion's reason, each on one line.
    EXPECT_TRUE(
        text.contains(QRegularExpression(QStringLiteral("L90 \\(dB\\)\\s+Measured \\(s\\)"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Reason\\s+Excluded \\(s\\)"))))
        << text.toStdString();
}

// One event, one task: the notes count in the singular.
TEST_F(CliReport, OneEventAndOneTaskAreCountedInTheSingular) {
    const QString pdf = path(QStringLiteral("one.pdf"));
    // One task covering the whole eight hours. With events at 95 dB, only the first hour at 100 dB
    // qualifies: one event of 3600.0 s.
    const Result r =
        runCli({"report", shift(), "--out", pdf, "--events", "95", "--exposure", "iso9612",
                "--task", "shift:2026-12-10T08:00:00..2026-12-10T16:00:00:8"});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    const QString text = pdfText(pdf).simplified();
    EXPECT_TRUE(text.contains(QLatin1String("1 event; 3600.0 s at or above")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("task-based: 1 task for 8"))) << text.toStdString();
    // Neither "1 events" nor "1 tasks" may appear anywhere.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\b1 (events|tasks)\\b"))));
}

// Every number of every table stands whole on the page (a cell is never cut at its column's
// edge, however many columns), each level with its unit; the footer's command names the title
// block too.
TEST_F(CliReport, EveryCellStandsWholeWithItsUnitAndTheCommandIsWhole) {
    // Two whole days, a reading a minute, levels with every tenth.
    QByteArray t("time,level\n");
    // 2880 minutes over the 10th and 11th; the level cycles with m % 97, so m = 96 gives 55 + 28.8
    // = 83.8.
    for (int m = 0; m < 2 * 1440; ++m)
        t += QStringLiteral("2026-12-%1T%2:%3:00,%4\n")
                 .arg(10 + m / 1440)
                 .arg(m / 60 % 24, 2, 10, QLatin1Char('0'))
                 .arg(m % 60, 2, 10, QLatin1Char('0'))
                 .arg(55.0 + (m % 97) * 0.3, 0, 'f', 1)
                 .toLatin1();
    const QString file = path(QStringLiteral("days.csv"));
    writeAll(file, t);
    const QString pdf = path(QStringLiteral("days.pdf"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("tables")));
    const Result r = runCli({"report",      file,
                             "--out",       pdf,
                             "--intervals", "6h",
                             "--periods",   "--events",
                             "83",          "--distribution",
                             "--exclude",   "2026-12-10T09:00:00..2026-12-10T09:30:00",
                             "--title",     "Press shop",
                             "--site",      "Hall 3",
                             "--operator",  "A. Smith",
                             "--notes",     "Second shift",
                             "--task",      "press:2026-12-10T08:00:00..2026-12-10T12:00:00:4",
                             "--tables",    path("tables")});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    const QString text = pdfText(pdf);
    // Every whitespace-separated word of the layout text; a number cut by a line break would stand
    // here only in pieces.
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")));
    const QSet<QString> onPage(words.begin(), words.end());
    // Only decimal numbers are checked; integer and text cells are passed over.
    static const QRegularExpression number(QStringLiteral("^-?\\d+\\.\\d+$"));
    for (const char* name :
         {"summary", "intervals", "periods", "events", "distribution", "exclusions", "tasks"}) {
        // The CSVs of the tables folder give the figures the page must show; the header row is
        // skipped by starting at 1.
        const QStringList rows =
            QString::fromUtf8(readAll(path(QStringLiteral("tables/%1.csv").arg(name))))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Each of the seven tables must hold a data row, so each section was written.
        ASSERT_GT(rows.size(), 1) << name;
        for (qsizetype i = 1; i < rows.size(); ++i)
            for (const QString& cell : rows[i].split(QLatin1Char(','))) {
                if (number.match(cell).hasMatch()) {
                    EXPECT_TRUE(onPage.contains(cell))
                        << name << ": " << cell.toStdString() << " is not whole on the page";
                }
            }
    }
    const QString flat = text.simplified();
    // Column headers carry their units.
    for (const char* header : {"Ld (dB)", "Lden (dB)", "LAeq (dB)", "L90 (dB)", "Lmax (dB)"})
        EXPECT_TRUE(flat.contains(QLatin1String(header))) << header;
    EXPECT_TRUE(flat.contains(QRegularExpression(QStringLiteral("LAeq \\d+\\.\\d dB"))));
    // The footer's command carries the title block, with each value that holds a space quoted in
    // single quotes.
    EXPECT_TRUE(
        flat.contains(QLatin1String("--title 'Press shop' --site 'Hall 3' --operator "
                                    "'A. Smith' --notes 'Second shift'")))
        << flat.toStdString();
}

}  // namespace
