/*
 * Runs the survey subcommands through runCli on jobs that ThreeDayJob builds and checks three
 * things. The per-person rows of the exposure command's JSON must match ThreeDayJob::expected. The
 * commands that cli::surveyCommands lists must rebuild a survey whose list and exposure output
 * equal the original's. Malformed command lines must fail with a message and leave the survey file
 * exactly as it was.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <map>

#include "analysis/Iso9612.h"
#include "cli/CliSurvey.h"
#include "cli/RunCli.h"
#include "cli/SurveyJob.h"
#include "survey/Survey.h"

namespace {

TEST(SurveyCli, AThreeDayJobGivesEachPersonAndDayTheLexAndUOfAnIndependentComputation) {
    ThreeDayJob job;
    job.make(94.7);
    const Result r = runCli({"survey", "exposure", job.survey, "--json"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    int people = 0;
    // Each non-empty output line is one JSON object; rows of any other scope are skipped, so only
    // per-person rows are counted and checked.
    for (const QString& line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o.value(QStringLiteral("scope")).toString() != QLatin1String("person"))
            continue;
        ++people;
        const QString group = o.value(QStringLiteral("group")).toString();
        // The day index comes from the ISO date's day of month minus two: a row dated 2026-03-04
        // gives d = 2, the day whose Assembly figures must be marked discarded.
        const int d =
            QDate::fromString(o.value(QStringLiteral("day")).toString(), Qt::ISODate).day() - 2;
        SCOPED_TRACE(line.toStdString());
        // The expected LEX and U are computed from the levels the job recorded under this group
        // and day index; the second argument is 1 for Press and 2 for every other group.
        const auto [lex, U] =
            ThreeDayJob::expected(job.levels[{group, d}], group == QLatin1String("Press") ? 1 : 2);
        EXPECT_EQ(o.value(QStringLiteral("samples")).toInt(), 6);
        EXPECT_NEAR(o.value(QStringLiteral("lex8h")).toDouble(), lex, 0.051);
        EXPECT_NEAR(o.value(QStringLiteral("U")).toDouble(), U, 0.051);
        // The last day's failed check of M-2 discards Assembly's figures of that day only.
        const bool discarded = group == QLatin1String("Assembly") && d == 2;
        EXPECT_EQ(o.value(QStringLiteral("discarded")).toString(),
                  discarded ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    EXPECT_EQ(people, 36);  // twelve workers, three days
}

// The commands the report lists make a survey of the same contents: the same rows, figures
// and files' hashes.
TEST(SurveyCli, TheSurveysCommandsMakeItAgain) {
    ThreeDayJob job;
    job.make(94.3);
    const QStringList commands = cli::surveyCommands(survey::Survey::open(job.survey, false),
                                                     QStringLiteral("again.sdsurvey"));
    // The measurements are named by their files, which are in the job's folder.
    const QString was = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(job.dir.path()));
    for (const QString& command : commands) {
        // Split as a shell would, honouring quotes; after the program name is checked, the
        // remaining words are exactly what runCli takes.
        const QStringList words = QProcess::splitCommand(command);
        ASSERT_EQ(words.front(), QStringLiteral("sonodesk-cli"));
        const Result r = runCli(words.mid(1));
        EXPECT_EQ(r.code, 0) << command.toStdString() << ": " << r.err.toStdString();
    }
    // Built from the job's folder rather than the current one, so the path stays valid once the
    // previous folder is restored.
    const QString again = QDir(job.dir.path()).filePath(QStringLiteral("again.sdsurvey"));
    QDir::setCurrent(was);
    // The original and rebuilt surveys must give identical text for both subcommands.
    for (const char* sub : {"list", "exposure"}) {
        const Result a = runCli({"survey", sub, job.survey});
        const Result b = runCli({"survey", sub, again});
        ASSERT_EQ(a.code, 0);
        EXPECT_EQ(a.out, b.out) << sub;
    }
}

TEST(SurveyCli, RefusesWrongCommandLinesBeforeTouchingTheSurvey) {
    ThreeDayJob job;
    job.survey_(QStringLiteral("create"), {});
    // Snapshot of the newly created survey's bytes, taken before any refused command runs.
    const QByteArray before = [&] {
        QFile f(job.survey);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    struct Case {
        QStringList argv;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"survey", "frobnicate", job.survey}, "unknown survey subcommand"},
        {{"survey", "add-instrument", job.survey, "--kind", "meter"}, "needs --model"},
        {{"survey", "add-instrument", job.survey, "--kind", "thing", "--model", "X", "--serial",
          "1"},
         "--kind thing"},
        {{"survey", "add-position", job.survey, "--site", "Nowhere", "--name", "P", "--placement",
          "worn"},
         "holds no site 'Nowhere'"},
        {{"survey", "add-check", job.survey, "--serial", "M-1"}, "holds no instrument"},
        {{"survey", "list", job.survey + QStringLiteral(".missing")}, "no such survey"},
    };
    // Each case must exit non-zero and name its problem in standard error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.join(QLatin1Char(' ')).toStdString());
        const Result r = runCli(c.argv);
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
    }
    // Compared as raw bytes, so any write by a refused command line fails the test.
    QFile f(job.survey);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

}  // namespace
