/*
 * Runs the command-line tool in process through cli::run, gathering what it writes, and checks the
 * noise exposure report it makes against the figures that analyze prints for the same input. Each
 * PDF is turned back into text by the pdftotext program, one printed line per line with blanks
 * squeezed, so the checks can match whole lines; analyze's CSV is read by column name. Before each
 * test the fixture writes one eight-hour shift into a temporary folder, and some tests write their
 * own files beside it. The window's way in is checked too: a report is built from a GraphDocument,
 * and the command in its footer is run again.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>

#include "TestFiles.h"
#include "cli/CliCommands.h"
#include "files/GraphFile.h"
#include "graph/GraphDocument.h"
#include "report/AnalysisSettings.h"
#include "report/Report.h"

// The report of the noise exposure states what ISO 9612 asks of it, from the command line and
// from the window alike.
namespace {

// The exit status and both streams of one run, decoded as UTF-8; code stays -1 until a run sets
// it.
struct CliRun {
    int code = -1;
    QString out, err;
};

// Every chunk the command writes goes, in order, into its stream's array, and each array is
// decoded only once the run is over, so a character split across two chunks still decodes whole.
CliRun cliRun(const QStringList& argv) {
    QByteArray out, err;
    // The third member hands back an empty array whenever it is called.
    const cli::Io io{[&](QByteArrayView b) { out.append(b); },
                     [&](QByteArrayView b) { err.append(b); }, [] { return QByteArray(); }};
    CliRun r;
    r.code = cli::run(argv, io);
    r.out = QString::fromUtf8(out);
    r.err = QString::fromUtf8(err);
    return r;
}

// The PDF's text with each line's runs of blanks as one, pages joined.
QString pdfLines(const QString& path) {
    // If pdftotext cannot start or the PDF is missing, nothing is read, the text comes back empty
    // and every check made on it fails.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Waits a minute at most; after a timeout, only what pdftotext had written by then is read.
    p.waitForFinished(60'000);
    QStringList lines;
    // simplified() trims each line and turns every run of blanks inside it into one space, which
    // the ^...$ patterns of the tests rely on.
    for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        lines << l.simplified();
    return lines.join(QLatin1Char('\n'));
}

// The value of a column in the first row of analyze's CSV whose `key` column holds `value`.
QString csvValue(const QString& csv, const char* key, const QString& value, const char* column) {
    // Each line is cut at every comma, so no field before the key or the wanted column may hold a
    // comma, such as a quoted flag.
    const QStringList lines = csv.split(QLatin1Char('\n'));
    const QStringList names = lines.value(0).split(QLatin1Char(','));
    // A name missing from the header gives index -1, whose value() is an empty string: with a
    // non-empty value no row matches, and the result is empty.
    const qsizetype k = names.indexOf(QLatin1String(key)), c = names.indexOf(QLatin1String(column));
    // The header row is skipped, and only the first matching row counts.
    for (const QString& l : lines.mid(1))
        if (l.split(QLatin1Char(',')).value(k) == value)
            return l.split(QLatin1Char(',')).value(c);
    return {};
}

// Each test gets a fresh temporary folder holding shift.csv, plus the task options that the first
// test passes to both commands.
class ReportExposure : public ::testing::Test {
protected:
    void SetUp() override {
        // An hour at 100 dB from 08:00, then seven at 80 to 83 dB, a reading a minute.
        QByteArray t("time,level\n");
        // m runs over 480 minutes, 08:00 to 15:59. For example, m = 61 gives 09:01 at 80 + (61 %
        // 7) × 0.5 = 82.5 dB, and the loud hour is m < 60.
        for (int m = 0; m < 480; ++m)
            t += QStringLiteral("2026-12-10T%1:%2:00,%3\n")
                     .arg(8 + m / 60, 2, 10, QLatin1Char('0'))
                     .arg(m % 60, 2, 10, QLatin1Char('0'))
                     .arg(m < 60 ? 100.0 : 80.0 + (m % 7) * 0.5, 0, 'f', 1)
                     .toLatin1();
        file = dir.filePath(QStringLiteral("shift.csv"));
        writeAll(file, t);
    }
    // Deleted with its files when the fixture is destroyed after each test, so no test sees
    // another's output.
    QTemporaryDir dir;
    // Path of the shift that SetUp writes.
    QString file;
    // Three samples of the press, one of the saw (too few).
    QStringList tasks{"--task", "press:2026-12-10T08:00..2026-12-10T08:20:2:1.5..2.5",
                      "--task", "press:2026-12-10T08:20..2026-12-10T08:40:2:1.5..2.5",
                      "--task", "press:2026-12-10T08:40..2026-12-10T09:00:2:1.5..2.5",
                      "--task", "saw:2026-12-10T09:00..2026-12-10T16:00:6"};
};

// Runs report with every title field and the four tasks, then analyze over the same tasks, and
// holds the page to analyze's LEX,8h, U, upper bound and press share, so the two commands cannot
// drift apart.
TEST_F(ReportExposure, ItStatesWhatTheStandardAsksWithTheFiguresOfAnalyze) {
    const QString pdf = dir.filePath(QStringLiteral("exposure.pdf"));
    // The field check goes from 94.0 to 94.7 dB, a move of 0.7 dB, so the page must also carry the
    // discard warning; the footer's command prints the 94.0 as 94 but keeps 94.7.
    const QStringList given{"--exposure",
                            "iso9612",
                            "--instrument-class",
                            "1",
                            "--client",
                            "Acme Castings",
                            "--workplace",
                            "Fettling bay",
                            "--worker",
                            "Fettlers",
                            "--instrument",
                            "NX410",
                            "--serial",
                            "A-1234",
                            "--calibration-before",
                            "94.0",
                            "--calibration-after",
                            "94.7",
                            "--microphone",
                            "worn on the shoulder",
                            "--responsible",
                            "A. Officer",
                            "--calibrator",
                            "Acoustix CAL-2",
                            "--calibrator-serial",
                            "C-77",
                            "--calibrator-class",
                            "1",
                            "--calibrator-level",
                            "94",
                            "--meter-verified",
                            "2026-03-15",
                            "--calibrator-verified",
                            "2025-11-02"};
    // The tasks give press three 20-minute samples over the loud hour, 08:00 to 09:00, nominal 2 h
    // within 1.5 to 2.5 h. Saw gets one seven-hour sample at nominal 6 h, which is why the page
    // says saw has fewer than 3 samples.
    const CliRun r = cliRun(QStringList{"report", file, "--out", pdf} + given + tasks);
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    const QString text = pdfLines(pdf);
    // analyze gets the regime, the instrument class and the tasks, but none of the titles.
    const CliRun a = cliRun(
        QStringList{"analyze", file, "--exposure", "iso9612", "--instrument-class", "1"} + tasks);
    ASSERT_EQ(a.code, cli::kExitOk) << a.err.toStdString();
    // Figures for the whole exposure come from the row whose regime column is iso9612; the press
    // share further down comes from the row whose task column is press.
    const QString lex = csvValue(a.out, "regime", QStringLiteral("iso9612"), "lex8h");
    const QString bigU = csvValue(a.out, "regime", QStringLiteral("iso9612"), "lex8h_expanded_u");
    const QString upper = csvValue(a.out, "regime", QStringLiteral("iso9612"), "lex8h_95");
    // Without these, the patterns built from the figures would look for an empty number and fail
    // less plainly.
    ASSERT_FALSE(lex.isEmpty());
    ASSERT_FALSE(bigU.isEmpty());
    const QString pressPart = csvValue(a.out, "task", QStringLiteral("press"), "lex8h_part");
    // Each pattern must match one whole line of the page text, since MultilineOption makes ^ and $
    // match at line ends; figures from analyze are escaped so that their dots match only dots.
    for (const QString& line :
         {QStringLiteral("^Client Acme Castings$"), QStringLiteral("^Workplace Fettling bay$"),
          QStringLiteral("^Worker or group Fettlers$"), QStringLiteral("^Strategy task-based$"),
          QStringLiteral("^Nominal day press 2\\.00 h \\(1\\.50 to 2\\.50 h\\); saw 6\\.00 h: "
                         "8\\.00 h in all$"),
          QStringLiteral("^Instrument NX410, class 1, serial A-1234$"),
          QStringLiteral("^Microphone position worn on the shoulder$"),
          QStringLiteral("^Uncertainty budget 'press' u1a .* dB, c1a .*, u1b 0\\.50 h, c1b "),
          QStringLiteral("^Standard ISO 9612:2009$"),
          QStringLiteral("^Levels LAeq computed from the meter's sampled readings of its time"),
          QStringLiteral("^Responsible person A\\. Officer$"), QStringLiteral("^Signature _+$"),
          QStringLiteral("^Field check before 94\\.0 dB, after 94\\.7 dB, difference \\+0\\.7 dB$"),
          QStringLiteral("^Calibrator Acoustix CAL-2, class 1, serial C-77, level 94\\.0 dB$"),
          QStringLiteral("^Last verification meter 2026-03-15, calibrator 2025-11-02$"),
          QStringLiteral("^LEX,8h %1 dB$").arg(QRegularExpression::escape(lex)),
          QStringLiteral("^Uncertainty U %1 dB \\(u .* dB, U = 1\\.65 u, one-sided 95 %\\); "
                         "LEX,8h \\+ U %2 dB$")
              .arg(QRegularExpression::escape(bigU), QRegularExpression::escape(upper)),
          QStringLiteral("^Fewer than 3 samples of a task \\('saw'\\)\\.$"),
          QStringLiteral("^The field check moved 0\\.7 dB, more than 0\\.5 dB: ISO 9612 discards "
                         "the measurements made since the check before\\.$"),
          // The exposure table's flags say it too.
          QStringLiteral("field check moved 0\\.7 dB: ISO 9612 discards"),
          QStringLiteral("^LCpeak was not measured: the peak action values \\(135, 137, 140 "
                         "dB\\(C\\)\\) are not assessed\\.$")})
        EXPECT_TRUE(text.contains(QRegularExpression(line, QRegularExpression::MultilineOption)))
            << line.toStdString() << "\n"
            << text.toStdString();
    // Each task's part, as analyze gives it.
    EXPECT_TRUE(
        text.contains(QRegularExpression(QStringLiteral("^press 100\\.0 3600\\.0 2\\.00 %1$")
                                             .arg(QRegularExpression::escape(pressPart)),
                                         QRegularExpression::MultilineOption)))
        << pressPart.toStdString() << "\n"
        << text.toStdString();

    // The footer's command carries every field, so that it makes the same report again.
    for (const char* word :
         {"--instrument-class 1", "--client 'Acme Castings'", "--workplace 'Fettling bay'",
          "--worker Fettlers", "--instrument NX410", "--serial A-1234", "--calibration-before 94",
          "--calibration-after 94.7", ":2:1.5..2.5", "--calibrator 'Acoustix CAL-2'",
          "--calibrator-serial C-77", "--calibrator-class 1", "--calibrator-level 94",
          "--meter-verified 2026-03-15", "--calibrator-verified 2025-11-02"})
        EXPECT_TRUE(text.contains(QLatin1String(word))) << word;
}

// Seven field checks. The flag rests on the move between the two levels at one decimal, rising
// above 0.5 dB in either direction; a missing side is named instead of flagged.
TEST_F(ReportExposure, AFieldCheckIsFlaggedWhenItMovedMoreThanHalfADecibelOrHasOneSide) {
    // A null before or after leaves that option off the command line.
    const struct {
        const char *before, *after;
        bool flagged;
        const char* missing;  // the side said to be missing, if any
    } cases[] = {{"94.0", "94.5", false, nullptr},
                 {"94.0", "94.6", true, nullptr},
                 {"114.0", "113.4", true, nullptr},
                 {"94.3", "93.8", false, nullptr},
                 // Decided on the levels as printed: 94.0 and 94.6 differ by 0.6.
                 {"94.04", "94.56", true, nullptr},
                 {"94.0", nullptr, false, "Field check after not stated: ISO 9612 asks for both"},
                 {nullptr, "94.0", false, "Field check before not stated: ISO 9612 asks for both"}};
    // 94.0 to 94.5 moves exactly 0.5 and is not flagged, so the limit is strict. 114.0 to 113.4
    // moves −0.6 and is flagged, so the sign does not count. 94.04 to 94.56 moves 0.52 raw but 0.6
    // as printed.
    for (const auto& c : cases) {
        // Every case writes over the same PDF and table folder, and each is read right after the
        // run that made it.
        const QString pdf = dir.filePath(QStringLiteral("check.pdf"));
        const QString tables = dir.filePath(QStringLiteral("checked"));
        // mkpath also succeeds when the folder is already there, as it is from the second case on.
        ASSERT_TRUE(QDir().mkpath(tables));
        QStringList argv{"report", file, "--out", pdf, "--exposure", "iso9612", "--tables", tables};
        if (c.before)
            argv << "--calibration-before" << c.before;
        if (c.after)
            argv << "--calibration-after" << c.after;
        const CliRun r = cliRun(argv);
        ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
        const QString text = pdfLines(pdf);
        // Lines are joined with blanks, so a message that pdftotext wrapped over two lines still
        // matches as one phrase.
        const QString said = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        EXPECT_EQ(text.contains(QLatin1String("ISO 9612 discards")), c.flagged)
            << c.before << " " << c.after;
        // The table written beside the report flags its rows as the page does.
        const QByteArray csv = readAll(QDir(tables).filePath(QStringLiteral("exposure.csv")));
        // The CSV's text for the flag ends differently from the page's: "discards the series".
        EXPECT_EQ(csv.contains("ISO 9612 discards the series"), c.flagged) << csv.toStdString();
        // A case with both sides given must never say "asks for both"; a case with a side missing
        // must say it, and must name that side.
        EXPECT_EQ(said.contains(QLatin1String("asks for both")), c.missing != nullptr)
            << (c.before ? c.before : "-") << " " << (c.after ? c.after : "-");
        if (c.missing) {
            EXPECT_TRUE(said.contains(QLatin1String(c.missing))) << said.toStdString();
        }
    }
}

// Runs report with two regimes under the full-day strategy, then checks the headings of both
// exposure tables, the NIOSH row and the exposure CSV's header.
TEST_F(ReportExposure, ThePagesTableHasTheRegimesFiguresAndTheCsvEveryColumn) {
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    const QString tables = dir.filePath(QStringLiteral("tables"));
    ASSERT_TRUE(QDir().mkpath(tables));
    const CliRun r = cliRun({"report", file, "--out", pdf, "--exposure", "iso9612,niosh",
                             "--strategy", "day", "--tables", tables});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    // Each heading whole on one line; the tasks and the uncertainty's parts are the ISO 9612
    // section's.
    const QString text = pdfLines(pdf);
    // The dose over Te stands beside the TWA it gives, with the hours to 100 %; the dose over
    // the measured time says so (NIOSH: 440 % over the 8 h measured, TWA 91.4).
    EXPECT_TRUE(
        text.contains(QLatin1String("Regime Day Te (h) LEX,8h (dB) u (dB) U (dB) LEX,8h + U "
                                    "(dB) Dose over Te (%) TWA (dB) Hours to 100 %")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Regime Measured dose (%) Reached")))
        << text.toStdString();
    // Hours to 100 % is Te over the dose as a fraction: 8.00 h / 4.40 = 1.82 h.
    EXPECT_TRUE(text.contains(QLatin1String("NIOSH All days 8.00 440.0 91.4 1.82")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("Hours a day"))) << text.toStdString();
    // The table's readings state no weighting: the exposure took them as A-weighted.
    EXPECT_TRUE(
        text.contains(QLatin1String("Weighting A-weighted, as the exposure takes it (not stated)")))
        << text.toStdString();
    QFile csv(QDir(tables).filePath(QStringLiteral("exposure.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    QStringList names;
    // The CSV's header must equal the names of exposureDescription's columns, in order and joined
    // by commas, so a column added to the description must reach the file too; trimmed() drops the
    // line end.
    for (const TableColumn& c : exposureDescription().columns)
        names << QLatin1String(c.name);
    EXPECT_EQ(QString::fromUtf8(csv.readLine()).trimmed(), names.join(QLatin1Char(',')));
}

// Three ways the standard's figure can go missing, each with the reason the page must give.
TEST_F(ReportExposure, AnUncertaintyNotGivenSaysWhy) {
    const struct {
        QStringList options;
        const char* said;
    } cases[] = {
        {{}, "Uncertainty not given: choose a strategy"},
        // Fewer samples than the strategy asks for: the standard gives no figure at all.
        {{"--strategy", "day"},
         "LEX,8h none: 1 day measured; the full-day strategy needs 3 at least (ISO 9612 clause "
         "11)"},
        {{"--strategy", "job", "--te", "8", "--sample", "2026-12-10T10:00..2026-12-10T10:30",
          "--sample", "2026-12-10T12:00..2026-12-10T12:30"},
         "LEX,8h none: 2 samples measured; the job-based strategy needs 5 at least (ISO 9612 "
         "clause 10)"}};
    // The shift is a single day, and the job case gives two half-hour samples, against the 3 days
    // and 5 samples the messages ask for. Every case rewrites u.pdf before reading it.
    for (const auto& c : cases) {
        const QString pdf = dir.filePath(QStringLiteral("u.pdf"));
        const CliRun r =
            cliRun(QStringList{"report", file, "--out", pdf, "--exposure", "iso9612"} + c.options);
        ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
        const QString text = pdfLines(pdf);
        EXPECT_TRUE(text.contains(QLatin1String(c.said))) << c.said << "\n" << text.toStdString();
    }
}

// Job strategy with Te but no sample: the command must fail, say on the error stream that it needs
// samples, and leave nothing at the output path.
TEST_F(ReportExposure, SettingsTheFiguresCannotComeOfAreRefusedBeforeAnythingIsWritten) {
    const QString pdf = dir.filePath(QStringLiteral("refused.pdf"));
    const CliRun r = cliRun(QStringList{"report", file, "--out", pdf, "--exposure", "iso9612",
                                        "--strategy", "job", "--te", "8"});
    EXPECT_NE(r.code, cli::kExitOk);
    EXPECT_TRUE(r.err.contains(QLatin1String("needs samples"))) << r.err.toStdString();
    // A half-written or empty PDF would fail this too; only no file at all passes.
    EXPECT_FALSE(QFile::exists(pdf));
}

// Builds a report the way the window does, from a loaded GraphDocument and AnalysisSettings, then
// runs the command printed in its footer and demands the same ISO 9612 statement from both PDFs.
TEST_F(ReportExposure, TheWindowsJobBasedReportAndItsCommandCarryTheSameStatement) {
    // The graph's points as the window holds them: the same shift, with five samples.
    const QString ghf = dir.filePath(QStringLiteral("shift.ghf"));
    // convert turns the CSV into the window's .ghf file, and its graph block is then loaded into a
    // document as the window would load it.
    ASSERT_EQ(cliRun({"convert", file, ghf}).code, cli::kExitOk);
    QString error;
    const auto block = readGraphBlock(ghf, &error);
    ASSERT_TRUE(block.has_value()) << error.toStdString();
    GraphDocument doc;
    ASSERT_TRUE(doc.loadState(*block));
    // tick(0) is the first reading, 08:00.
    const analysis::Tick start = doc.timeline().tick(0);
    // Five samples of 1,800,000 ticks each, one every 5,400,000 ticks; the page states each as
    // 1,800 s measured, so they start at 08:00, 09:30, 11:00, 12:30 and 14:00, and only the first
    // lies in the 100 dB hour.
    for (int k = 0; k < 5; ++k)
        doc.samples.push_back({start + k * 5'400'000, start + k * 5'400'000 + 1'800'000, ""});
    // Job strategy over a Te of 8 h, a day starting at 06:00 and a group of 12; the command must
    // carry each of these.
    AnalysisSettings settings;
    settings.strategy = analysis::Strategy::Job;
    settings.teHours = 8;
    settings.dayStartMinute = 6 * 60;
    settings.groupSize = 12;
    settings.regimes = {QStringLiteral("iso9612")};
    report::Sections sections;
    sections.exposure = true;
    // The titles set after this are those a user would type in the window. calibrationAfter, the
    // serial, the calibrator's serial and the meter's verification are left unset, and the page
    // must say "not stated" for each.
    report::Input in = report::documentInput(doc, settings, sections);
    in.source.fileName = QStringLiteral("shift.ghf");
    in.titles.made = QDateTime::currentDateTime();
    in.titles.client = QStringLiteral("Acme");
    in.titles.instrument = QStringLiteral("NX410");
    in.titles.calibrationBefore = 94.0;
    in.titles.calibrator = QStringLiteral("CAL-2");
    in.titles.calibratorClass = 2;
    in.titles.calibratorLevel = 114.0;
    in.titles.calibratorVerified = QDate(2025, 11, 2);
    const QString window = dir.filePath(QStringLiteral("window.pdf"));
    ASSERT_TRUE(report::writeReportPdf(window, in, &error)) << error.toStdString();
    // The command is split on single blanks, which holds only while no value in it has a blank;
    // the titles set here have none.
    QStringList argv = report::reproducingCommand(in).split(QLatin1Char(' '));
    // takeFirst removes the program name, leaving the arguments as cli::run takes them.
    ASSERT_EQ(argv.takeFirst(), QStringLiteral("sonodesk-cli"));
    EXPECT_EQ(argv.count(QStringLiteral("--sample")), 5);
    // 6 × 60 = 360 minutes prints as 06:00.
    EXPECT_EQ(argv.value(argv.indexOf(QStringLiteral("--day-start")) + 1), QStringLiteral("06:00"));
    // The command names the bare file name and REPORT.pdf; these are replaced by real paths, so
    // the run reads the converted file and writes a new PDF.
    argv.replace(argv.indexOf(QStringLiteral("shift.ghf")), ghf);
    const QString made = dir.filePath(QStringLiteral("cli.pdf"));
    argv.replace(argv.indexOf(QStringLiteral("REPORT.pdf")), made);
    const CliRun r = cliRun(argv);
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    // The statement's lines, less a page's footer where a page breaks it.
    const QString footer =
        QStringLiteral("The same figures from the same file: ") + report::reproducingCommand(in);
    // Keeps the text from the ISO 9612 heading up to the first LCpeak after it, less blank lines,
    // page headers starting "SonoDesk report" and any line found inside the footer, so that pages
    // breaking at different places in the two PDFs do not count.
    const auto statement = [&footer](const QString& text) {
        const qsizetype from = text.indexOf(QLatin1String("Noise exposure under ISO 9612"));
        QStringList kept;
        for (const QString& line :
             text.mid(from, text.indexOf(QLatin1String("LCpeak"), from) - from).split('\n'))
            if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1String("SonoDesk report")) &&
                !footer.contains(line.trimmed()))
                kept << line;
        return kept.join(QLatin1Char('\n'));
    };
    const QString a = statement(pdfLines(window));
    EXPECT_TRUE(a.contains(QLatin1String("Strategy job-based, 5 samples"))) << a.toStdString();
    EXPECT_TRUE(a.contains(QLatin1String("Client Acme")));
    EXPECT_TRUE(a.contains(QLatin1String("Group size 12 workers"))) << a.toStdString();
    // Each sample listed with its start, measured time and level.
    EXPECT_TRUE(a.contains(QRegularExpression(
        QStringLiteral("^Sample 5 from .*, 1,800 s measured, LAeq \\d+\\.\\d dB$"),
        QRegularExpression::MultilineOption)))
        << a.toStdString();
    EXPECT_EQ(argv.value(argv.indexOf(QStringLiteral("--group-size")) + 1), QStringLiteral("12"));
    EXPECT_TRUE(a.contains(QLatin1String("before 94.0 dB, after not stated")));
    EXPECT_TRUE(
        a.contains(QLatin1String("Calibrator CAL-2, class 2, serial not stated, level 114.0 dB")))
        << a.toStdString();
    EXPECT_TRUE(a.contains(QLatin1String("meter not stated, calibrator 2025-11-02")));
    // One loud sample among quiet ones: u1 beyond the standard's table, which gives no U.
    EXPECT_TRUE(a.contains(QLatin1String("Uncertainty not given: u1 ")));
    EXPECT_TRUE(
        a.contains(QLatin1String("beyond the standard's table: no U; revise the "
                                 "measurement plan.")))
        << a.toStdString();
    // The window's statement and the command's must match line for line.
    EXPECT_EQ(a.toStdString(), statement(pdfLines(made)).toStdString());
}

// Five dosimeters worn at once by workers of one group: one job, each file a sample on its own
// clock, with the figures of analyze over the same files.
TEST_F(ReportExposure, FiveDosimetersWornAtOnceGiveOneJobsExposure) {
    // Each worker's file covers an hour from 10:00, stepping through 85, 85.5 and 86 dB for
    // worker0, each next worker half a decibel higher.
    QStringList files;
    for (int k = 0; k < 5; ++k) {
        QByteArray t("time,level\n");
        for (int m = 0; m < 60; ++m)
            t += QStringLiteral("2026-12-10T10:%1:00,%2\n")
                     .arg(m, 2, 10, QLatin1Char('0'))
                     .arg(85.0 + k * 0.5 + (m % 3) * 0.5, 0, 'f', 1)
                     .toLatin1();
        files << dir.filePath(QStringLiteral("worker%1.csv").arg(k));
        writeAll(files.back(), t);
    }
    // The same job options go to analyze and to report, so their figures must agree.
    const QStringList job{"--exposure", "iso9612", "--strategy", "job", "--te", "8"};
    const CliRun a = cliRun(QStringList{"analyze"} + files + job);
    ASSERT_EQ(a.code, cli::kExitOk) << a.err.toStdString();
    const QString lex = csvValue(a.out, "regime", QStringLiteral("iso9612"), "lex8h");
    const QString bigU = csvValue(a.out, "regime", QStringLiteral("iso9612"), "lex8h_expanded_u");
    ASSERT_FALSE(bigU.isEmpty()) << a.out.toStdString();
    // The workers' doses do not add up to a measured dose; the dose over Te stands.
    const CliRun d =
        cliRun(QStringList{"analyze"} + files +
               QStringList{"--exposure", "iso9612,osha-hc", "--strategy", "job", "--te", "8"});
    ASSERT_EQ(d.code, cli::kExitOk) << d.err.toStdString();
    // With several files, the OSHA measured dose is left empty while the projected dose over Te is
    // filled, and the error stream says why.
    EXPECT_EQ(csvValue(d.out, "regime", QStringLiteral("osha-hc"), "dose"), QString());
    EXPECT_FALSE(csvValue(d.out, "regime", QStringLiteral("osha-hc"), "projected_dose").isEmpty());
    EXPECT_TRUE(d.err.contains(QLatin1String("no measured dose"))) << d.err.toStdString();
    const QString pdf = dir.filePath(QStringLiteral("job.pdf"));
    const CliRun r = cliRun(QStringList{"report"} + files + QStringList{"--out", pdf} + job);
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    const QString text = pdfLines(pdf);
    // The line ending "LAeq 87.0 dB" can only be worker3.csv's: its steps of 86.5, 87.0 and 87.5
    // dB have an energy mean of about 87.02 dB, while worker4's 87.0 to 88.0 give about 87.52 and
    // print as 87.5.
    for (const QString& line :
         {QStringLiteral("^Strategy job-based, 5 samples$"),
          QStringLiteral("^LEX,8h %1 dB$").arg(QRegularExpression::escape(lex)),
          QStringLiteral("^Uncertainty U %1 dB ").arg(QRegularExpression::escape(bigU)),
          QStringLiteral("^Uncertainty budget u1 \\d\\.\\d dB, c1u1 \\d\\.\\d dB; u2 1\\.5 dB"),
          QStringLiteral("^Sample 5 worker4\\.csv \\(SHA-256$"),
          QStringLiteral("3,600 s measured, LAeq 87\\.0 dB$")})
        EXPECT_TRUE(text.contains(QRegularExpression(line, QRegularExpression::MultilineOption)))
            << line.toStdString() << "\n"
            << text.toStdString();
    // The reproducing command names every file.
    const QString said = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The command lists the files by name only, in the order given.
    EXPECT_TRUE(
        said.contains(QStringLiteral("report worker0.csv worker1.csv worker2.csv "
                                     "worker3.csv worker4.csv --out")));
    // The footer tells the figures come from several files, each with its hash.
    EXPECT_FALSE(said.contains(QLatin1String("from the same file:"))) << said.toStdString();
    // Each file is named with the first 16 hex digits of its SHA-256, worked out from the file on
    // disk.
    for (int k = 0; k < 5; ++k) {
        QCryptographicHash sha(QCryptographicHash::Sha256);
        sha.addData(readAll(files[k]));
        EXPECT_TRUE(said.contains(QStringLiteral("worker%1.csv, SHA-256 %2")
                                      .arg(k)
                                      .arg(QString::fromLatin1(sha.result().toHex().left(16)))))
            << k << "\n"
            << said.toStdString();
    }
    EXPECT_TRUE(said.contains(QLatin1String("The same figures from the same files ")));
    // So many files that their hashes would crowd the page out leave them to the samples' list.
    QStringList many;
    // 21 files, copies of the five in turn (k % 5). Only the count form of the footer is checked,
    // not the number of files at which it starts.
    for (int k = 0; k < 21; ++k) {
        many << dir.filePath(QStringLiteral("many%1.csv").arg(k));
        ASSERT_TRUE(QFile::copy(files[k % 5], many.back()));
    }
    ASSERT_EQ(cliRun(QStringList{"report"} + many + QStringList{"--out", pdf} + job).code,
              cli::kExitOk);
    const QString crowded = pdfLines(pdf).replace(QLatin1Char('\n'), QLatin1Char(' '));
    EXPECT_TRUE(crowded.contains(QLatin1String(
        "The same figures from the same 21 files (each with its SHA-256 in the list of samples)")))
        << crowded.toStdString();
    // Several files make nothing but a job's exposure.
    const CliRun wrong =
        cliRun({"report", files[0], files[1], "--out", pdf, "--exposure", "iso9612"});
    // Two files without the job strategy are a usage error, not a file error.
    EXPECT_EQ(wrong.code, cli::kExitUsage);
    EXPECT_TRUE(wrong.err.contains(QLatin1String("several files are the samples")));
}

// The tables written beside a report of several files agree with it: the exposure is the
// job's, and every other table is one for each file, named so.
TEST_F(ReportExposure, TheTablesOfSeveralFilesAreTheJobsAndOneForEachFile) {
    // Every reading of worker k is 80 + 2k dB, so each file's LAeq is exactly 80.0, 82.0, 84.0,
    // 86.0 or 88.0.
    QStringList files;
    for (int k = 0; k < 5; ++k) {
        QByteArray t("time,level\n");
        for (int m = 0; m < 60; ++m)
            t += QStringLiteral("2026-12-10T10:%1:00,%2\n")
                     .arg(m, 2, 10, QLatin1Char('0'))
                     .arg(80.0 + k * 2, 0, 'f', 1)
                     .toLatin1();
        files << dir.filePath(QStringLiteral("worker%1.csv").arg(k));
        writeAll(files.back(), t);
    }
    const QStringList job{"--exposure", "iso9612", "--strategy", "job", "--te", "8"};
    const QString tables = dir.filePath(QStringLiteral("tables"));
    ASSERT_TRUE(QDir().mkpath(tables));
    const QString pdf = dir.filePath(QStringLiteral("job.pdf"));
    // With --intervals, an intervals table is written for each file beside its summary.
    const CliRun r =
        cliRun(QStringList{"report"} + files +
               QStringList{"--out", pdf, "--tables", tables, "--intervals", "1h"} + job);
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    // With several files, the single-file names are not used; each table is numbered by sample
    // instead.
    EXPECT_FALSE(QFile::exists(QDir(tables).filePath(QStringLiteral("summary.csv"))));
    EXPECT_FALSE(QFile::exists(QDir(tables).filePath(QStringLiteral("intervals.csv"))));
    const QString text = pdfLines(pdf);
    // The measurement's block and time history are the first file's, and say so.
    for (const char* first :
         {"Measurement of sample 1, worker0.csv", "Time history of sample 1, worker0.csv"})
        EXPECT_TRUE(text.contains(QLatin1String(first))) << first;
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        // Each file's own level, in its table and under its heading in the report.
        const QString level = QStringLiteral("%1.0").arg(80 + k * 2);
        // Sample numbers count from 1 while the worker files count from 0, so sample k + 1 is
        // workerk.csv.
        for (const char* name : {"summary", "intervals"}) {
            const QString csv = QString::fromUtf8(readAll(
                QDir(tables).filePath(QStringLiteral("%1-sample%2.csv").arg(name).arg(k + 1))));
            // Finding the level in the laeq column and reading it back shows only that the file
            // has a row at that level.
            EXPECT_EQ(csvValue(csv, "laeq", level, "laeq"), level) << name << csv.toStdString();
        }
        EXPECT_TRUE(
            text.contains(QStringLiteral("Summary of sample %1, worker%2.csv").arg(k + 1).arg(k)))
            << text.toStdString();
    }
    // The exposure table is the job's, as analyze gives it for the same files.
    const CliRun a = cliRun(QStringList{"analyze"} + files + job);
    ASSERT_EQ(a.code, cli::kExitOk) << a.err.toStdString();
    // The whole exposure.csv must equal, as text, analyze's output for the same files and options.
    EXPECT_EQ(QString::fromUtf8(readAll(QDir(tables).filePath(QStringLiteral("exposure.csv")))),
              a.out);
}

// Under the full-day strategy without Te a short day is held against a working day, as it is
// against Te when Te is given; and hours under an hour read as te_h reads them.
TEST_F(ReportExposure, AShortDayAndHoursUnderAnHourAreSaidAsTeHSaysThem) {
    // Three shifts of 8 h and one of 2 h, a reading a minute.
    QByteArray days("time,level\n");
    // Days 10 to 12 each have 480 readings at 85 dB; day 13 has only 120, at 95 dB. All start at
    // 08:00.
    for (int d = 10; d < 14; ++d)
        for (int m = 0; m < (d < 13 ? 480 : 120); ++m)
            days += QStringLiteral("2026-12-%1T%2:%3:00,%4\n")
                        .arg(d)
                        .arg(8 + m / 60, 2, 10, QLatin1Char('0'))
                        .arg(m % 60, 2, 10, QLatin1Char('0'))
                        .arg(d < 13 ? 85.0 : 95.0, 0, 'f', 1)
                        .toLatin1();
    const QString four = dir.filePath(QStringLiteral("four.csv"));
    writeAll(four, days);
    // Thirty seconds, a reading a second.
    QByteArray brief("time,level\n");
    // Thirty readings, one a second, at 90 dB.
    for (int s = 0; s < 30; ++s)
        brief +=
            QStringLiteral("2026-12-10T10:00:%1,90.0\n").arg(s, 2, 10, QLatin1Char('0')).toLatin1();
    const QString half = dir.filePath(QStringLiteral("brief.csv"));
    writeAll(half, brief);
    const struct {
        QString file;
        QStringList options;
        QString day;  // the row's date, "all" or empty for the one row
        const char* flag;
    } cases[] = {
        {four,
         {"--strategy", "day"},
         "2026-12-13",
         "measured 2.00 h of a working day of 8.00 h: Te is the measured time (give Te)"},
        {four,
         {"--strategy", "day"},
         "all",
         "1 of 4 days measured short of Te or of their shift, or beyond Te"},
        {half, {"--te", "8"}, "", "measured 0.00833 h of Te 8.00 h"},
        // Without Te a short measurement stands for a day of its own length: said so.
        {half, {}, "", "Te is the measured time (0.00833 h): give Te"},
        {four, {}, "all", "Te is the measured time (6.50 h): give Te"},
    };
    // 30 s is 30 / 3600 = 0.00833 h. Without Te, the four days stand for their mean length, (3 × 8
    // + 2) / 4 = 6.50 h, and only 2026-12-13 falls short of its shift.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        const CliRun a =
            cliRun(QStringList{"analyze", c.file, "--exposure", "iso9612"} + c.options);
        ASSERT_EQ(a.code, cli::kExitOk) << a.err.toStdString();
        // The row of the day (its date column comes before any quoted flags).
        const QStringList rows = a.out.split(QLatin1Char('\n'));
        // Column 9 of analyze's CSV holds the date; an empty day takes the first data row.
        const auto row = std::find_if(rows.begin() + 1, rows.end(), [&](const QString& l) {
            return c.day.isEmpty() || l.split(QLatin1Char(',')).value(9) == c.day;
        });
        ASSERT_NE(row, rows.end()) << a.out.toStdString();
        EXPECT_TRUE(row->contains(QLatin1String(c.flag))) << a.out.toStdString();
    }
    // The other days are whole: Te is only their measured time.
    const CliRun a = cliRun({"analyze", four, "--exposure", "iso9612", "--strategy", "day"});
    // A whole day carries this one flag and no other.
    EXPECT_EQ(csvValue(a.out, "date", QStringLiteral("2026-12-10"), "flags"),
              QStringLiteral("Te is the measured time (8.00 h): give Te"));
    // The report's nominal day reads the hours as te_h does, seconds beside them.
    const QString pdf = dir.filePath(QStringLiteral("brief.pdf"));
    const CliRun r = cliRun({"report", half, "--out", pdf, "--exposure", "iso9612"});
    ASSERT_EQ(r.code, cli::kExitOk) << r.err.toStdString();
    const QString text = pdfLines(pdf);
    // The hours as te_h prints them, with 30.0 s beside them.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("^Nominal day Te 0\\.00833 h "
                                                                "\\(30\\.0 s\\)$"),
                                                 QRegularExpression::MultilineOption)))
        << text.toStdString();
}

// The Exposure tab's columns say what the report's page says of the two doses.
TEST(ExposureColumns, TheScreenNamesTheDosesAsThePageDoes) {
    std::vector<double> times;
    std::vector<float> levels;
    for (int s = 0; s < 3600; s += 60) {
        // A day number plus the fraction of the day: 36000 s is 10:00, so the readings run from
        // 10:00 to 10:59, a minute apart, all at 92 dB.
        times.push_back(46083 + (36000 + s) / 86400.0);
        levels.push_back(92.0F);
    }
    const analysis::Timeline t(analysis::Series{times, levels, analysis::kNullLevel, 60});
    analysis::ExposureSettings settings;
    settings.teHours = 8;
    // The screen's table for OSHA alone with a Te of 8 h; the page's table is then made from it.
    const TextTable screen =
        exposureTable(t, {}, {analysis::oshaHc()}, settings, false, TableStyle::Screen);
    report::Input in;
    const TextTable page = report::exposurePageTable(screen, in);
    for (const char* said : {"Measured dose (%)", "Dose over Te (%)"}) {
        EXPECT_TRUE(screen.header.contains(QLatin1String(said))) << said;
        EXPECT_TRUE(page.header.contains(QLatin1String(said))) << said;
    }
    EXPECT_FALSE(screen.header.contains(QLatin1String("Projected dose (%)")));
}

TEST(ReportTitles, TheExposuresFieldsAreRememberedAndAnUnreadableCheckIsDropped) {
    QTemporaryDir dir;
    // An INI file in a temporary folder, so the stored titles never touch the user's own settings.
    QSettings store(dir.filePath(QStringLiteral("a.ini")), QSettings::IniFormat);
    report::Titles t;
    t.client = QStringLiteral("Acme");
    t.workplace = QStringLiteral("Bay 2");
    t.worker = QStringLiteral("Fettlers");
    t.instrument = QStringLiteral("NX410");
    t.serial = QStringLiteral("A-1");
    t.calibrationBefore = 94.0;
    t.calibrator = QStringLiteral("CAL-2");
    t.calibratorSerial = QStringLiteral("C-77");
    t.calibratorClass = 1;
    t.calibratorLevel = 114.0;
    t.meterVerified = QDate(2026, 3, 15);
    // A round trip: every field that was set must come back as written.
    report::writeTitles(store, t);
    const report::Titles back = report::readTitles(store);
    EXPECT_EQ(back.client, t.client);
    EXPECT_EQ(back.workplace, t.workplace);
    EXPECT_EQ(back.worker, t.worker);
    EXPECT_EQ(back.instrument, t.instrument);
    EXPECT_EQ(back.serial, t.serial);
    EXPECT_EQ(back.calibrationBefore, std::optional<double>(94.0));
    // Fields never set come back unset: no calibrationAfter and an invalid calibratorVerified.
    EXPECT_FALSE(back.calibrationAfter.has_value());
    EXPECT_EQ(back.calibrator, t.calibrator);
    EXPECT_EQ(back.calibratorSerial, t.calibratorSerial);
    EXPECT_EQ(back.calibratorClass, 1);
    EXPECT_EQ(back.calibratorLevel, std::optional<double>(114.0));
    EXPECT_EQ(back.meterVerified, QDate(2026, 3, 15));
    EXPECT_FALSE(back.calibratorVerified.isValid());
    // Four stored values that readTitles must drop: text where a level belongs, a level of 1e9,
    // class 7 and a date it cannot parse. Each comes back unset, the class as 0.
    store.setValue(QStringLiteral("Report/calibrationAfter"), QStringLiteral("loud"));
    store.setValue(QStringLiteral("Report/calibrationBefore"), 1e9);
    store.setValue(QStringLiteral("Report/calibratorClass"), 7);
    store.setValue(QStringLiteral("Report/meterVerified"), QStringLiteral("last spring"));
    const report::Titles odd = report::readTitles(store);
    EXPECT_EQ(odd.calibratorClass, 0);
    EXPECT_FALSE(odd.meterVerified.isValid());
    EXPECT_FALSE(odd.calibrationBefore.has_value());
    EXPECT_FALSE(odd.calibrationAfter.has_value());
}

}  // namespace

// C-weighted readings give no exposure: a script tells the refusal from a result by the status
// in either command, and a job does not mix the two weightings into one energy mean.
TEST_F(ReportExposure, CWeightedReadingsAreRefusedByTheStatusAndNeverMixedWithA) {
    // Writes an hour of 88 dB readings whose weighting column says A or C, and returns the file's
    // path.
    const auto table = [&](const char* name, const char* weighting) {
        QByteArray t("time,level,weighting\n");
        for (int m = 0; m < 60; ++m)
            t += QStringLiteral("2026-12-10T10:%1:00,88.0,%2\n")
                     .arg(m, 2, 10, QLatin1Char('0'))
                     .arg(QLatin1String(weighting))
                     .toLatin1();
        const QString p = dir.filePath(QLatin1String(name));
        writeAll(p, t);
        return p;
    };
    const QString a1 = table("a1.csv", "A"), a2 = table("a2.csv", "A"), c = table("c.csv", "C");
    const QString pdf = dir.filePath(QStringLiteral("cw.pdf"));
    const QStringList job{"--exposure", "iso9612,niosh", "--strategy", "job", "--te", "8"};
    const struct {
        QStringList argv;
        const char* says;
    } cases[] = {
        {{"report", c, "--out", pdf, "--exposure", "iso9612,niosh"},
         "exposure needs A-weighted levels"},
        {QStringList{"analyze", a1, c, a2} + job, "c.csv is C-weighted and "},
        {QStringList{"report", a1, c, a2, "--out", pdf} + job, "c.csv is C-weighted and "},
        {QStringList{"report", c, a1, "--out", pdf} + job, "a1.csv is A-weighted and "},
    };
    // All four must fail with kExitFile, so a script can tell a refusal from a figure by the
    // status alone. The mixed cases name the file that differs from the first: with a1 first it is
    // c.csv, with c first it is a1.csv.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.argv.join(QLatin1Char(' ')).toStdString());
        const CliRun r = cliRun(k.argv);
        EXPECT_EQ(r.code, cli::kExitFile);
        EXPECT_TRUE(r.err.contains(QLatin1String(k.says))) << r.err.toStdString();
    }
}
