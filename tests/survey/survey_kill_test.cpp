#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "survey/Sqlite.h"
#include "survey/SurveyFixture.h"

using namespace survey;

namespace {

// A process killed (SIGKILL) halfway through adding a large measurement leaves the survey as it
// was: the next opening rolls the half-written change back.
TEST(SurveyKill, AKilledWriterLeavesTheSurveyAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.sdsurvey"));
    const QDateTime start(QDate(2026, 3, 2), QTime(7, 0));
    QString before;
    {
        Survey s = Survey::create(path);
        s.addSite({0, QStringLiteral("Factory"), {}, {}});
        s.addMeasurement({0, QStringLiteral("small.csv"), QStringLiteral("table"), {}, 0, 0},
                         survey_test::steadyReadings(start, 1000, 70));
        before = survey_test::dump(s);
    }
    const survey::Readings big = survey_test::steadyReadings(start, kBlockReadings * 40, 80);
    int halfway[2];
    ASSERT_EQ(pipe(halfway), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child: adds the measurement, tells the parent when half of it is written, and
        // waits there to be killed.
        close(halfway[0]);
        Survey s = Survey::open(path);
        s.addMeasurement({0, QStringLiteral("big.csv"), QStringLiteral("table"), {}, 0, 0}, big,
                         [&](std::size_t written) {
                             if (written == 20 * kBlockReadings) {
                                 const char c = 'h';
                                 if (write(halfway[1], &c, 1) != 1)
                                     _exit(2);
                                 pause();
                             }
                         });
        _exit(1);
    }
    close(halfway[1]);
    char c = 0;
    ASSERT_EQ(read(halfway[0], &c, 1), 1);
    close(halfway[0]);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The half-written change is in the file's journal; the next opening undoes it, one only
    // to read (a list) as well.
    EXPECT_EQ(survey_test::dump(Survey::open(path, false)), before);
    Survey s = Survey::open(path);
    EXPECT_EQ(survey_test::dump(s), before);
    EXPECT_EQ(s.database().scalar("SELECT count(*) FROM reading_block"), 1);
    sqlite::Statement check = s.database().prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.text(0), QStringLiteral("ok"));
    // And it takes the next change as ever.
    s.addSite({0, QStringLiteral("Second"), {}, {}});
}

}  // namespace
