#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

#include "survey/SurveyExposure.h"
#include "survey/SurveyFixture.h"

using namespace survey;
using survey_test::steadyReadings;

namespace {

const QDateTime kMorning(QDate(2026, 3, 2), QTime(7, 0));

// Five job samples of one group in two measurements, with or without a check around them.
struct Job {
    QTemporaryDir dir;
    Survey s = Survey::create(dir.filePath(QStringLiteral("job.sdsurvey")));
    Id meter = s.addInstrument(
        {0, QStringLiteral("meter"), QStringLiteral("NX410"), QStringLiteral("M-1"), 1, 0});
    Id calibrator = s.addInstrument(
        {0, QStringLiteral("calibrator"), QStringLiteral("CAL"), QStringLiteral("C-1"), 1, 94});
    Id group = s.addGroup({0, QStringLiteral("Press"), 4});
    Id anna = s.addPerson({0, QStringLiteral("A"), {}, group});
    Id ben = s.addPerson({0, QStringLiteral("B"), {}, group});
    std::vector<Id> measurements;

    Job() {
        for (int i = 0; i < 2; ++i)
            measurements.push_back(s.addMeasurement(
                {0, QStringLiteral("m%1.csv").arg(i), QStringLiteral("table"), {}, meter, 0},
                steadyReadings(kMorning.addSecs(i * 3600), 3000, 80.0f + 5 * i)));
    }
    // The instant (ms) of a wall time of the morning, an hour ahead of UTC.
    static analysis::Tick at(int secondsAfter) {
        return analysis::toTick(tdt::fromDateTime(kMorning.date(), kMorning.time())) - 3'600'000 +
               secondsAfter * 1000LL;
    }
    void sample(Id m, Id person, int fromS, int toS) {
        s.addAssignment(
            {0, m, person, kMorning.date(), at(fromS), at(toS), QStringLiteral("job"), {}, 0});
    }
};

TEST(SurveyExposure, JobSamplesOfAGroupInSeveralMeasurementsGiveEveryMemberTheFigure) {
    Job j;
    // Three samples of 80.x dB in the first, two of 85.x in the second.
    for (int k = 0; k < 3; ++k)
        j.sample(j.measurements[0], j.anna, k * 700, k * 700 + 700);
    for (int k = 0; k < 2; ++k)
        j.sample(j.measurements[1], j.ben, 3600 + k * 1400, 3600 + k * 1400 + 1400);
    const auto figures = surveyExposure(j.s, {8});
    // A and B's day, the group's day, the group over all days.
    ASSERT_EQ(figures.size(), 4u);
    const ExposureFigure& a = figures[0];
    EXPECT_EQ(a.person, QStringLiteral("A"));
    EXPECT_EQ(a.iso.samples, 5);
    // Each sample's level: the energy mean of the cycle 0.0..0.6 dB above its base.
    double cycle = 0;
    for (int k = 0; k < 7; ++k)
        cycle += std::pow(10.0, k / 100.0);
    const double lift = 10 * std::log10(cycle / 7);
    const double expected =
        10 *
        std::log10((3 * std::pow(10.0, 8.0 + lift / 10) + 2 * std::pow(10.0, 8.5 + lift / 10)) / 5);
    EXPECT_NEAR(a.iso.lex8h, expected, 0.05);
    EXPECT_TRUE(analysis::isSet(a.iso.U));
    EXPECT_EQ(figures[1].person, QStringLiteral("B"));
    EXPECT_DOUBLE_EQ(figures[1].iso.lex8h, a.iso.lex8h);
    EXPECT_EQ(figures[2].scope, ExposureFigure::Scope::Group);
    EXPECT_EQ(a.measurements.size(), 2u);
}

// What a check around a series says of the figures made from it.
TEST(SurveyExposure, ACheckOverHalfADecibelDiscardsEveryFigureOfItsSeries) {
    struct Case {
        double before, after;
        bool around;  // the check brackets the series
        bool discarded;
        const char* note;  // a part of the figure's notes; "" for none
    };
    const std::vector<Case> cases = {
        {94.0, 94.4, true, false, ""},
        {94.0, 94.5, true, false, ""},
        {94.0, 94.6, true, true, "drifted 0.6 dB"},
        {94.0, 93.3, true, true, "drifted -0.7 dB"},
        {94.0, 94.0, false, false, "no field check brackets m0.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        Job j;
        const QDateTime from = c.around ? kMorning.addSecs(-60) : kMorning.addSecs(600);
        j.s.addCheck(
            {0, j.meter, j.calibrator, from, kMorning.addSecs(4 * 3600), c.before, c.after});
        for (int k = 0; k < 5; ++k)
            j.sample(j.measurements[0], j.anna, k * 500, k * 500 + 500);
        const auto figures = surveyExposure(j.s);
        ASSERT_FALSE(figures.empty());
        for (const ExposureFigure& f : figures) {
            EXPECT_EQ(f.discarded, c.discarded) << f.person.toStdString();
            EXPECT_EQ(f.flags.join(QLatin1Char('|')).contains(QLatin1String(c.note)), true)
                << f.flags.join(QLatin1Char('|')).toStdString();
        }
    }
}

TEST(SurveyExposure, TaskSamplesInSeveralMeasurementsMakeTheDayTaskBased) {
    Job j;
    for (int k = 0; k < 3; ++k) {
        j.s.addAssignment({0, j.measurements[0], j.anna, kMorning.date(), Job::at(k * 600),
                           Job::at(k * 600 + 600), QStringLiteral("task"), QStringLiteral("press"),
                           6});
        j.s.addAssignment({0, j.measurements[1], j.anna, kMorning.date(), Job::at(3600 + k * 600),
                           Job::at(3600 + k * 600 + 600), QStringLiteral("task"),
                           QStringLiteral("grind"), 2});
    }
    const auto figures = surveyExposure(j.s);
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].iso.strategy, analysis::Strategy::Task);
    ASSERT_EQ(figures[0].iso.tasks.size(), 2u);
    // 6 h at 80.x and 2 h at 85.x.
    double cycle = 0;
    for (int k = 0; k < 7; ++k)
        cycle += std::pow(10.0, k / 100.0);
    const double lift = 10 * std::log10(cycle / 7);
    const double expected =
        10 *
        std::log10((6 * std::pow(10.0, 8.0 + lift / 10) + 2 * std::pow(10.0, 8.5 + lift / 10)) / 8);
    EXPECT_NEAR(figures[0].iso.lex8h, expected, 0.05);
}

}  // namespace
