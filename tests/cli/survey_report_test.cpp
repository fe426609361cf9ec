/*
 * Builds a three-day job, writes the Assembly group's PDF report with the survey report command,
 * and checks the text that pdftotext extracts against one pattern per field. The LEX and U the
 * report must show are not fixed in the test. They come from the group-wide, all-days row of the
 * exposure command's JSON, rounded to one decimal, so the report and the exposure figures have to
 * agree.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include "cli/SurveyJob.h"

namespace {

// The PDF's text with each line's runs of blanks as one, pages joined.
QString pdfLines(const QString& path) {
    QProcess p;
    // The -layout flag keeps each table row on one text line, and "-" sends the text to standard
    // output; simplified() then trims each line and turns its column padding into single spaces,
    // so the patterns can use one space between fields.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(60'000);
    QStringList lines;
    for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        lines << l.simplified();
    return lines.join(QLatin1Char('\n'));
}

// The group's report is filled from the survey: every field ISO 9612 asks a report to state,
// the figures exposure gives, and the survey's instruments, checks, commands and history.
TEST(SurveyReport, AGroupsReportHoldsWhatTheSurveyKnows) {
    ThreeDayJob job;
    job.make(94.7);
    const QString pdf = job.dir.filePath(QStringLiteral("assembly.pdf"));
    const Result r = runCli({"survey", "report", job.survey, "--group", "Assembly", "--out", pdf,
                             "--client", "Acme Castings", "--responsible", "A. Officer"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const Result e = runCli({"survey", "exposure", job.survey, "--json"});
    QString lex, bigU;
    for (const QString& line : e.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        // Only the row covering the whole group over every day is used; if none is found, lex
        // stays empty and the assertion below stops the test before the PDF is read.
        if (o.value(QStringLiteral("scope")).toString() == QLatin1String("group") &&
            o.value(QStringLiteral("group")).toString() == QLatin1String("Assembly") &&
            o.value(QStringLiteral("day")).toString() == QLatin1String("all")) {
            // Formatted with 'f' to one decimal, as in 94.7, matching how the patterns expect the
            // report to print these figures.
            lex = QString::number(o.value(QStringLiteral("lex8h")).toDouble(), 'f', 1);
            bigU = QString::number(o.value(QStringLiteral("U")).toDouble(), 'f', 1);
        }
    }
    ASSERT_FALSE(lex.isEmpty());
    const QString text = pdfLines(pdf);
    // Most patterns are anchored at both ends of a line; the uncertainty, working-day and
    // same-report ones allow more text around them. The figures taken from the exposure output are
    // escaped because their decimal point is a regex metacharacter.
    for (const QString& line :
         {QStringLiteral("^Client Acme Castings$"), QStringLiteral("^Workplace Factory$"),
          QStringLiteral("^Worker or group group Assembly \\(6 workers\\)$"),
          QStringLiteral("^Strategy job-based, 18 samples$"),
          QStringLiteral("^Group size 6 workers$"),
          QStringLiteral("^Instrument NX410, class 2, serial M-2$"),
          QStringLiteral("^Calibrator CAL-1, class 1, serial C-1, level 94\\.0 dB$"),
          // The check that moved most of the group's series stands in the field.
          QStringLiteral("^Field check before 94\\.0 dB, after 94\\.7 dB, difference \\+0\\.7 dB$"),
          QStringLiteral("^Last verification meter 2025-06-01, calibrator 2025-06-01$"),
          QStringLiteral("^Microphone position Hall-1: worn; Hall-2: worn$"),
          QStringLiteral("^LEX,8h %1 dB$").arg(QRegularExpression::escape(lex)),
          QStringLiteral("^Uncertainty U %1 dB").arg(QRegularExpression::escape(bigU)),
          QStringLiteral("^Responsible person A\\. Officer$"), QStringLiteral("^Signature _+$"),
          QStringLiteral("^Field checks$"),
          QStringLiteral("^M-2 C-1 .* 94\\.7 0\\.7 series discarded$"),
          QStringLiteral("^Each person's working days$"),
          QStringLiteral("^W07 2026-03-04 .* discarded "),
          QStringLiteral("^The commands that make the survey$"),
          QStringLiteral("^sonodesk-cli survey create job\\.sdsurvey$"),
          QStringLiteral("^History$"),
          QStringLiteral("The same report: sonodesk-cli survey report job\\.sdsurvey --group "
                         "Assembly --out assembly\\.pdf --client \"Acme Castings\"")}) {
        // MultilineOption makes ^ and $ match at every line of the joined text, not only at its
        // two ends.
        const QRegularExpression re(line, QRegularExpression::MultilineOption);
        EXPECT_TRUE(re.match(text).hasMatch()) << line.toStdString();
    }
}

}  // namespace
