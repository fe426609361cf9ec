#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "analysis/DayEveningNight.h"
#include "analysis/Distribution.h"
#include "analysis/Events.h"
#include "analysis/Exposure.h"
#include "analysis/Intervals.h"
#include "analysis/Iso9612.h"
#include "analysis/LevelIndex.h"
#include "analysis/Summary.h"

using namespace analysis;

namespace {

constexpr double kDay0 = 46083;  // 2026-03-02 00:00 as a TDateTime

Tick tk(double seconds) {
    return toTick(kDay0 + seconds / 86400.0);
}

struct Readings {
    std::vector<double> times;
    std::vector<float> levels;
    double interval = 0;
    Timeline timeline() const { return Timeline(Series{times, levels, kNullLevel, interval}); }
};

template <class F>
Readings regular(double start, double step, int count, F level) {
    Readings r;
    for (int i = 0; i < count; ++i) {
        r.times.push_back(kDay0 + (start + i * step) / 86400.0);
        r.levels.push_back(static_cast<float>(level(i)));
    }
    r.interval = step;
    return r;
}

// The energy mean of levels each held for some seconds.
double timeMean(const std::vector<std::pair<double, double>>& levelSeconds) {
    double e = 0, s = 0;
    for (const auto& [level, seconds] : levelSeconds) {
        e += seconds * std::pow(10.0, level / 10.0);
        s += seconds;
    }
    return 10.0 * std::log10(e / s);
}

}  // namespace

TEST(Iso9612, TableC4InterpolatedByRowsAndColumns) {
    struct Case {
        int n;
        double u1, want;
    } cases[] = {
        {6, 2.0, 1.4},     // a cell as printed
        {6, 2.25, 1.65},   // halfway between 1.4 and 1.9
        {11, 1.0, 0.35},   // halfway between the rows of 10 (0.4) and 12 (0.3)
        {11, 1.25, 0.45},  // both: 0.5 at 10, 0.4 at 12
        {5, 0.25, 0.15},   // from 0 at u1 = 0 to 0.3 at 0.5
        {3, 6.0, 46.5},    // the table's corner
        {40, 6.0, 2.0},    // beyond 30 samples the row of 30
        {8, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " samples, u1 " << c.u1);
        EXPECT_NEAR(c1u1Of(c.n, c.u1), c.want, 1e-9);
    }
    EXPECT_FALSE(isSet(c1u1Of(2, 1.0)));
    // Beyond 6 dB the table grows faster than a line drawn past it: no figure, and the
    // result says why it has no U.
    EXPECT_FALSE(isSet(c1u1Of(30, 7.0)));
    const std::vector<double> wide{70, 80, 90, 85, 75};
    const Iso9612Result r = sampleBased(Strategy::Job, wide, 8, 1.5);
    EXPECT_GT(r.u1, 6);
    EXPECT_FALSE(isSet(r.U));
    EXPECT_TRUE(r.beyondTable);
    const std::vector<std::string> flags = flagTexts(r);
    EXPECT_NE(std::find_if(flags.begin(), flags.end(),
                           [](const std::string& f) {
                               return f.find("beyond the standard's table") != std::string::npos;
                           }),
              flags.end());
}

// The worked examples of ISO 9612's annexes, from their stated inputs (class 2, u2 1.5 dB).
TEST(Iso9612, TaskBasedAsTheWeldersDay) {
    std::vector<TaskSamples> tasks{
        {"planning", {70.0}, 1.5},
        {"welding", {80.1, 82.2, 79.6}, 5.0},
        {"grinding", {86.5, 92.4, 89.3, 93.2, 87.8, 86.2}, 1.5},
    };
    const Iso9612Result a = taskBased(tasks, instrumentU2(2));
    EXPECT_NEAR(a.lex8h, 84.29, 0.005);
    EXPECT_NEAR(a.U, 2.72, 0.005);  // the annex's case without the durations' range: 2.7
    ASSERT_EQ(a.tasks.size(), 3u);
    EXPECT_NEAR(a.tasks[2].lex8hPart, a.tasks[2].laeq + 10 * std::log10(1.5 / 8), 1e-9);
    // u1a of welding: the standard error of its three levels.
    EXPECT_NEAR(
        a.tasks[1].u1a,
        std::sqrt(((80.1 - 80.6333) * (80.1 - 80.6333) + (82.2 - 80.6333) * (82.2 - 80.6333) +
                   (79.6 - 80.6333) * (79.6 - 80.6333)) /
                  6),
        1e-3);
    EXPECT_TRUE(a.tasks[0].fewSamples);
    EXPECT_TRUE(a.tasks[2].wideSpread);  // 86.2 to 93.2
    EXPECT_FALSE(a.tasks[1].wideSpread);
    tasks[1].minHours = 4;
    tasks[1].maxHours = 6;
    tasks[2].minHours = 1;
    tasks[2].maxHours = 2;
    const Iso9612Result b = taskBased(tasks, instrumentU2(2));
    EXPECT_NEAR(b.lex8h, a.lex8h, 1e-12);
    EXPECT_NEAR(b.U, 3.23, 0.01);  // with the ranges: 3.2
    EXPECT_EQ(flagTexts(b).size(), 2u);
}

TEST(Iso9612, JobBasedAndFullDay) {
    // Job-based, six samples for a 7.5 h day: LEX,8h 88.16 (the annex rounds LAeq,Te to 88.4
    // first and prints 88.1), u1 2.0, c1u1 1.4, U 3.8.
    const std::vector<double> job{88.1, 86.1, 89.7, 86.5, 91.1, 86.7};
    const Iso9612Result j = sampleBased(Strategy::Job, job, 7.5, instrumentU2(2));
    EXPECT_NEAR(j.laeq, 88.44, 0.005);
    EXPECT_NEAR(j.lex8h, 88.16, 0.005);
    EXPECT_NEAR(j.u1, 2.00, 0.005);
    EXPECT_NEAR(j.c1u1, 1.40, 0.005);
    EXPECT_NEAR(j.U, 3.77, 0.005);
    EXPECT_FALSE(j.fewSamples);
    // Full-day, six days of 9.25 h: LEX,8h 90.1, U 3.4.
    const std::vector<double> days{88.0, 91.9, 87.6, 90.4, 89.0, 88.4};
    const Iso9612Result f = sampleBased(Strategy::Day, days, 9.25, instrumentU2(2));
    EXPECT_NEAR(f.lex8h, 90.12, 0.005);
    EXPECT_NEAR(f.U, 3.43, 0.005);
    EXPECT_NEAR(f.upper(), f.lex8h + f.U, 1e-12);
    // Class 1 takes u2 0.7 dB.
    EXPECT_NEAR(sampleBased(Strategy::Day, days, 9.25, instrumentU2(1)).u,
                std::sqrt(f.c1u1 * f.c1u1 + 0.49 + 1), 1e-12);
    // Too few, and too spread: the flags.
    const std::vector<double> three{80, 90, 100};
    const Iso9612Result w = sampleBased(Strategy::Job, three, 8, 1.5);
    EXPECT_TRUE(w.fewSamples);
    EXPECT_TRUE(w.beyondTable);  // u1 10 dB with 3 samples: past the table's 6 dB
    const std::vector<double> two{80, 81};
    EXPECT_FALSE(isSet(sampleBased(Strategy::Job, two, 8, 1.5).U));
    // One day has no spread to give: u1 is none, not 0.
    const std::vector<double> one{85};
    const Iso9612Result d = sampleBased(Strategy::Day, one, 8, 1.5);
    EXPECT_FALSE(isSet(d.u1));
    EXPECT_FALSE(isSet(d.c1u1));
    EXPECT_FALSE(isSet(d.U));
}

TEST(Exposure, EachDayByItsOwnReadings) {
    // Two whole days of steady 80.0 dB: each day 24 h, LEX,8h 80 + 10 lg 3; both the same.
    const Readings r = regular(0, 60, 2 * 24 * 60, [](int) { return 80.0; });
    const ExposureResult x = exposure(r.timeline(), {}, {iso9612(), oshaHc()}, {});
    ASSERT_EQ(x.days.size(), 2u);
    const double lex = 80 + 10 * std::log10(3.0);
    for (const DayExposure& d : x.days) {
        EXPECT_NEAR(d.teHours, 24, 1e-12);
        EXPECT_NEAR(d.rows[0].lex8h, lex, 1e-9);
        // 24 h at 80 dB under OSHA HC: 24 / 32 h = 75 % a day.
        EXPECT_NEAR(d.rows[1].projectedDose, 75, 1e-9);
    }
    EXPECT_EQ(x.days[1].date, tk(86400));
    EXPECT_NEAR(x.rows[0].lex8h, lex, 1e-9);
    EXPECT_NEAR(x.rows[1].projectedDose, 75, 1e-9);
    EXPECT_NEAR(x.teHours, 24, 1e-12);
    // Days of different levels: the energy mean of the daily LEX,8h.
    const Readings two = regular(0, 60, 2 * 24 * 60, [](int i) { return i < 1440 ? 80.0 : 90.0; });
    ExposureSettings s;
    s.teHours = 8;
    const ExposureResult y = exposure(two.timeline(), {}, {iso9612()}, s);
    EXPECT_NEAR(y.rows[0].lex8h, 10 * std::log10((1e8 + 1e9) / 2), 1e-9);
    // As full-day samples the days give an uncertainty too; two days are too few.
    s.strategy = Strategy::Day;
    const ExposureResult z = exposure(two.timeline(), {}, {iso9612()}, s);
    EXPECT_EQ(z.iso.samples, 2);
    EXPECT_TRUE(z.iso.fewSamples);
    EXPECT_FALSE(isSet(z.rows[0].U));
}

// Readings of several stretches, one after the other.
Readings joined(std::initializer_list<Readings> parts) {
    Readings r;
    for (const Readings& p : parts) {
        r.times.insert(r.times.end(), p.times.begin(), p.times.end());
        r.levels.insert(r.levels.end(), p.levels.begin(), p.levels.end());
        r.interval = p.interval;
    }
    return r;
}

Readings steady(double fromHour, double hours, double level) {
    return regular(fromHour * 3600, 60, static_cast<int>(hours * 60), [=](int) { return level; });
}

TEST(Exposure, AWorkingDayIsTheWorkersNotTheCalendars) {
    struct Case {
        const char* name;
        Readings readings;
        int dayStartMinute;
        std::vector<double> dayHours;  // each working day's measured hours
        double lex, pelDose, pelTwa;   // over all days; the dose over Te
    } cases[] = {
        // A night shift is one day across midnight: 8 h at 92 dB is 132 % of the PEL.
        {"night", steady(22, 8, 92), 0, {8}, 92, 100 * std::exp2(0.4), 92},
        {"uneven night",
         joined({steady(22, 2, 100), steady(24, 6, 80)}),
         0,
         {8},
         10 * std::log10((2e10 + 6e8) / 8),
         100,
         90},
        // Nights with a rest between them are days of their own.
        {"three nights",
         joined({steady(22, 8, 92), steady(46, 8, 92), steady(70, 8, 92)}),
         0,
         {8, 8, 8},
         92,
         100 * std::exp2(0.4),
         92},
        // A break of a few hours is no rest: a split shift is one day.
        {"split shift",
         joined({steady(8, 4, 92), steady(16, 4, 92)}),
         0,
         {8},
         92,
         100 * std::exp2(0.4),
         92},
        // Only a continuous recording over a day is cut, where the day starts.
        {"48 h from 06:00, days at 06:00",
         steady(6, 48, 92),
         6 * 60,
         {24, 24},
         92 + 10 * std::log10(3.0),
         300 * std::exp2(0.4),
         0},
        {"48 h from 06:00, days at 00:00", steady(6, 48, 92), 0, {18, 24, 6}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExposureSettings s;
        s.dayStartMinute = c.dayStartMinute;
        const ExposureResult x = exposure(c.readings.timeline(), {}, {iso9612(), oshaPel()}, s);
        EXPECT_EQ(x.workingDays, c.dayHours.size());
        if (c.dayHours.size() > 1) {
            ASSERT_EQ(x.days.size(), c.dayHours.size());
            for (std::size_t k = 0; k < x.days.size(); ++k)
                EXPECT_NEAR(seconds(x.days[k].measured), c.dayHours[k] * 3600, 1e-6) << k;
        } else {
            EXPECT_TRUE(x.days.empty());
            EXPECT_NEAR(seconds(x.measured), c.dayHours[0] * 3600, 1e-6);
        }
        if (c.lex == 0)
            continue;
        EXPECT_NEAR(x.rows[0].lex8h, c.lex, 1e-4);
        EXPECT_NEAR(x.rows[1].projectedDose, c.pelDose, 0.01);
        if (c.pelTwa > 0) {
            EXPECT_NEAR(x.rows[1].twa, c.pelTwa, 1e-4);
            EXPECT_TRUE(x.rows[1].actions[0].reached);
        }
    }
    // As full-day samples the three nights are three days of 92 dB: no spread.
    ExposureSettings day;
    day.strategy = Strategy::Day;
    const ExposureResult z = exposure(cases[2].readings.timeline(), {}, {iso9612()}, day);
    EXPECT_EQ(z.iso.samples, 3);
    EXPECT_NEAR(z.iso.u1, 0, 1e-9);
}

TEST(Exposure, AnActionValueIsReachedByTheFigureAsReported) {
    // 8 h at a level a hair under 85: LEX,8h and the TWA print 85.0, and so reach 85.
    const Readings r = steady(8, 8, 84.96);
    const ExposureResult x = exposure(r.timeline(), {}, {iso9612(), oshaHc()}, {});
    ASSERT_LT(x.rows[0].lex8h, 85);
    ASSERT_LT(x.rows[1].twa, 85);
    EXPECT_TRUE(x.rows[0].actions[1].reached);  // the upper action value
    EXPECT_TRUE(x.rows[1].actions[0].reached);  // the action level
    // 84.94 prints 84.9: not reached.
    const ExposureResult y = exposure(steady(8, 8, 84.94).timeline(), {}, {iso9612()}, {});
    EXPECT_FALSE(y.rows[0].actions[1].reached);
}

TEST(Exposure, CWeightedReadingsHaveNoFigures) {
    const Readings r = regular(8 * 3600, 60, 480, [](int) { return 81.0; });
    ExposureSettings s;
    s.cWeighted = true;
    const ExposureResult x = exposure(r.timeline(), {}, {iso9612(), oshaHc(), niosh()}, s);
    for (const ExposureRow& row : x.rows) {
        SCOPED_TRACE(row.regime.name);
        EXPECT_FALSE(isSet(row.lex8h));
        EXPECT_FALSE(isSet(row.dose));
        EXPECT_FALSE(isSet(row.twa));
        for (const ActionResult& a : row.actions)
            EXPECT_FALSE(a.reached);
    }
    EXPECT_NEAR(x.laeq, 81, 1e-9);  // the level itself is still measured
}

TEST(Exposure, NioshTwaByItsOwnFormula) {
    // 8 h at 100 dB: 3200 %; NIOSH's TWA 85 + 10 lg 32 = 100.05, not 100.0.
    const Readings r = regular(8 * 3600, 60, 480, [](int) { return 100.0; });
    const ExposureResult x = exposure(r.timeline(), {}, {niosh(), oshaPel()}, {});
    EXPECT_NEAR(x.rows[0].projectedDose, 3200, 1e-6);
    EXPECT_NEAR(x.rows[0].twa, 85 + 10 * std::log10(32.0), 1e-9);
    EXPECT_NEAR(x.rows[1].twa, 100, 1e-9);  // OSHA keeps 16.61 lg(D / 100)
    EXPECT_NEAR(twaOf(400, customDose(90, 80, 4)), 90 + 4 / std::log10(2.0) * std::log10(4.0),
                1e-9);
}

TEST(Exposure, CutsFallWhereTheyAre) {
    // 60-s readings from 10:00: excluding 10:00:30..10:30:00 takes out 1770 s, half of the
    // first reading included.
    const Readings r = regular(10 * 3600, 60, 60, [](int) { return 80.0; });
    Selection s;
    s.exclusions = {{tk(10 * 3600 + 30), tk(10 * 3600 + 1800), "x"}};
    EXPECT_EQ(exposure(r.timeline(), s, {}, {}).measured, (3600 - 1770) * kTicksPerSecond);
    // From 10:10:30 to before 10:20:00: 570 s; the reading at 10:20 is not in.
    Selection w;
    w.from = tk(10 * 3600 + 630);
    w.to = tk(10 * 3600 + 1200) - 1;
    EXPECT_EQ(exposure(r.timeline(), w, {}, {}).measured, 570 * kTicksPerSecond);
    // A task's stretch is cut the same way.
    ExposureSettings t;
    t.tasks = {{"a", tk(10 * 3600 + 90), tk(10 * 3600 + 120), 1}};
    EXPECT_EQ(exposure(r.timeline(), {}, {iso9612()}, t).tasks[0].measured, 30 * kTicksPerSecond);
}

TEST(Exposure, TasksOfOneNameAreItsSamplesAndWrongTasksAreNamed) {
    const Readings r = regular(8 * 3600, 60, 120, [](int i) { return i < 30 ? 90.0 : 80.0; });
    const Timeline t = r.timeline();
    ExposureSettings s;
    s.tasks = {{"saw", tk(8 * 3600), tk(8 * 3600 + 900), 2},
               {"saw", tk(8 * 3600 + 900), tk(8 * 3600 + 1800), 2},
               {"desk", tk(8 * 3600 + 1800), tk(8 * 3600 + 7200), 6}};
    EXPECT_EQ(checkExposure(t, {}, s), "");
    const ExposureResult x = exposure(t, {}, {iso9612()}, s);
    ASSERT_EQ(x.iso.tasks.size(), 2u);
    EXPECT_EQ(x.iso.tasks[0].samples, 2);
    EXPECT_NEAR(x.iso.tasks[0].laeq, 90, 1e-9);
    EXPECT_NEAR(x.rows[0].lex8h, 10 * std::log10(0.25e9 + 0.75e8), 1e-9);
    EXPECT_NEAR(x.rows[0].U, x.iso.U, 1e-12);
    EXPECT_TRUE(isSet(x.rows[0].U));
    struct Case {
        const char* name;
        std::vector<Task> tasks;
        double te;
        const char* error;
    } cases[] = {
        {"no readings", {{"night", tk(0), tk(60), 1}}, 0, "task 'night' has no readings"},
        {"overlap",
         {{"a", tk(8 * 3600), tk(8 * 3600 + 600), 1}, {"b", tk(8 * 3600 + 300), tk(9 * 3600), 1}},
         0,
         "tasks 'a' and 'b' overlap"},
        {"Te", {{"a", tk(8 * 3600), tk(8 * 3600 + 600), 1}}, 8, "leave out Te"},
        // A day has 24 hours however the tasks share it.
        {"over a day",
         {{"a", tk(8 * 3600), tk(8 * 3600 + 600), 5}, {"b", tk(8 * 3600 + 600), tk(9 * 3600), 20}},
         0,
         "add up to 25 h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExposureSettings w;
        w.tasks = c.tasks;
        w.teHours = c.te;
        EXPECT_NE(checkExposure(t, {}, w).find(c.error), std::string::npos)
            << checkExposure(t, {}, w);
    }
}

TEST(Exposure, JobBasedFromSamples) {
    // Five 10-min samples at 85, 87, 86, 88, 84 dB for a 7.5 h day.
    const std::vector<double> levels{85, 87, 86, 88, 84};
    const Readings r = regular(8 * 3600, 60, 50, [&](int i) { return levels[i / 10]; });
    ExposureSettings s;
    s.strategy = Strategy::Job;
    s.teHours = 7.5;
    for (int k = 0; k < 5; ++k)
        s.samples.push_back({tk(8 * 3600 + k * 600), tk(8 * 3600 + (k + 1) * 600), ""});
    EXPECT_EQ(checkExposure(r.timeline(), {}, s), "");
    const ExposureResult x = exposure(r.timeline(), {}, {iso9612()}, s);
    const Iso9612Result want = sampleBased(Strategy::Job, levels, 7.5, 1.5);
    EXPECT_EQ(x.iso.samples, 5);
    EXPECT_NEAR(x.rows[0].lex8h, want.lex8h, 1e-9);
    EXPECT_NEAR(x.rows[0].U, want.U, 1e-9);
    s.teHours = 0;
    EXPECT_NE(checkExposure(r.timeline(), {}, s).find("needs Te"), std::string::npos);
}

// Dosimeters worn at once: five samples over the same ten minutes, each on a time line of its
// own, give the figures of the same levels taken one after another, the dose regimes too.
TEST(Exposure, JobSamplesMeasuredAtTheSameTimeGiveTheJobsFigures) {
    const std::vector<double> levels{85, 87, 86, 88, 84};
    const Readings one = regular(8 * 3600, 60, 50, [&](int i) { return levels[i / 10]; });
    ExposureSettings s;
    s.strategy = Strategy::Job;
    s.teHours = 7.5;
    s.groupSize = 8;
    for (int k = 0; k < 5; ++k)
        s.samples.push_back({tk(8 * 3600 + k * 600), tk(8 * 3600 + (k + 1) * 600), ""});
    const std::vector<Regime> regimes{iso9612(), niosh()};
    const ExposureResult after = exposure(one.timeline(), {}, regimes, s);
    std::vector<SampleRow> samples;
    LevelDistribution pooled;
    for (int k = 0; k < 5; ++k) {
        const Readings worn = regular(8 * 3600, 60, 10, [&](int) { return levels[k]; });
        const Timeline t = worn.timeline();
        const Summary sum = summarize(t, {});
        samples.push_back({{sum.start, sum.end, "worker"}, sum.measured, sum.levels.laeq()});
        addLevels(pooled, t, {});
    }
    const ExposureResult atOnce = jobExposure(samples, pooled, regimes, s);
    ASSERT_EQ(atOnce.rows.size(), 2u);
    EXPECT_EQ(atOnce.iso.samples, 5);
    EXPECT_NEAR(atOnce.rows[0].lex8h, after.rows[0].lex8h, 1e-9);
    EXPECT_NEAR(atOnce.rows[0].U, after.rows[0].U, 1e-9);
    EXPECT_NEAR(atOnce.rows[1].projectedDose, after.rows[1].projectedDose, 1e-9);
    // Five workers' doses added are no one's: only one recording has a measured dose.
    EXPECT_FALSE(isSet(atOnce.rows[1].dose));
    EXPECT_TRUE(atOnce.severalWorkers);
    EXPECT_TRUE(isSet(after.rows[1].dose));
    EXPECT_FALSE(after.severalWorkers);
    EXPECT_NEAR(atOnce.iso.sampledHours, 50.0 / 60, 1e-12);
    EXPECT_TRUE(atOnce.iso.shortSampling);
    EXPECT_EQ(atOnce.measured, 3'000'000);
}

// Minute readings, the third at 90 dB. The selection runs [00:30, 05:30) less 02:30..03:00:
// each cut falls inside a reading's minute and takes only the part it holds.
TEST(ExactCuts, EveryFigureTakesThePartOfAReadingItsStretchHolds) {
    const Readings r = regular(0, 60, 10, [](int i) { return i == 2 ? 90 : 60; });
    const Timeline t = r.timeline();
    Selection s;
    s.from = tk(30);
    s.to = tk(330) - 1;
    s.exclusions.push_back({tk(150), tk(180), "cut"});

    const Summary sum = summarize(t, s);
    EXPECT_EQ(sum.measured, 270000);
    EXPECT_EQ(sum.excluded, 30000);
    EXPECT_EQ(sum.start, tk(30));
    EXPECT_EQ(sum.end, tk(330));
    EXPECT_EQ(sum.count, 6);
    EXPECT_EQ(sum.lmax, 90.0f);
    EXPECT_EQ(sum.lmaxTime, tk(120));
    EXPECT_NEAR(sum.laeq, timeMean({{60, 240}, {90, 30}}), 1e-6);

    // 90-s intervals: their edges split the minutes.
    struct Row {
        double start, measuredS;
        float lmax;
    };
    const std::vector<Row> want{{0, 60, 60}, {90, 60, 90}, {180, 90, 60}, {270, 60, 60}};
    const std::vector<IntervalRow> rows = intervals(t, s, 90000);
    ASSERT_EQ(rows.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(rows[k].start, tk(want[k].start)) << k;
        EXPECT_EQ(rows[k].end, tk(want[k].start + 90)) << k;
        EXPECT_EQ(rows[k].measured, std::llround(want[k].measuredS * 1000)) << k;
        EXPECT_EQ(rows[k].lmax, want[k].lmax) << k;
        EXPECT_NEAR(rows[k].coverage(), want[k].measuredS / 90, 1e-12) << k;
    }
    EXPECT_NEAR(rows[1].laeq, timeMean({{60, 30}, {90, 30}}), 1e-6);

    // The loud minute as far as it is kept: 02:00 to the exclusion at 02:30.
    const EventsResult ev = events(t, s, 85, 0);
    ASSERT_EQ(ev.events.size(), 1u);
    EXPECT_EQ(ev.events[0].start, tk(120));
    EXPECT_EQ(ev.events[0].end, tk(150));
    EXPECT_EQ(ev.above, 30000);
    EXPECT_EQ(ev.measured, 270000);

    const DistributionResult d = distribution(t, s);
    ASSERT_EQ(d.classes.size(), 2u);
    EXPECT_NEAR(d.classes[1].percent, 100.0 * 30 / 270, 1e-9);

    EXPECT_EQ(dayEveningNight(t, s, {}).whole.measured[2], 270000);
}

TEST(ExactCuts, APeriodsEdgeSplitsTheReadingAcrossIt) {
    // Two-minute readings from 06:57: the one at 06:59 is a minute of night, a minute of day.
    const Readings r = regular(6 * 3600 + 57 * 60, 120, 3, [](int i) { return 60 + 10 * i; });
    const DenResult den = dayEveningNight(r.timeline(), {}, {});
    ASSERT_EQ(den.days.size(), 2u);  // the night belongs to the day before
    EXPECT_EQ(den.days[0].measured[2], 180000);
    EXPECT_EQ(den.days[1].measured[0], 180000);
    EXPECT_NEAR(den.days[1].level[0], timeMean({{70, 60}, {80, 120}}), 1e-6);
    EXPECT_NEAR(den.days[1].coverage(0), 180.0 / (12 * 3600), 1e-12);
    EXPECT_NEAR(den.days[1].coverage(2), 0, 1e-12);
}

TEST(ExactCuts, TheIndexGivesWhatTheReadingsGiveWhereCutsFallInsideReadings) {
    const Readings r = regular(0, 2, static_cast<int>(2 * LevelIndex::kBlock + 10),
                               [](int i) { return 40 + (i % 500) / 10.0; });
    const Timeline t = r.timeline();
    LevelIndex index;
    index.refresh(t, 0);
    Selection s;
    s.from = tk(1001);  // half of a reading
    s.to = tk(2.0 * LevelIndex::kBlock + 51) - 1;
    s.exclusions.push_back({tk(70001), tk(90001.5), "cut"});
    const LevelDistribution fast = levelsOf(t, s, &index);
    const LevelDistribution slow = levelsOf(t, s, nullptr);
    EXPECT_EQ(fast.total(), slow.total());
    EXPECT_EQ(slow.total(), summarize(t, s).measured);
    EXPECT_NEAR(fast.laeq(), slow.laeq(), 1e-9);
    for (const int k : {1, 10, 50, 90, 99})
        EXPECT_EQ(fast.ln(k), slow.ln(k));
}

TEST(Iso9612, TaskNamesInAFlagAreQuoted) {
    // Two tasks with commas in their names: the list tells them apart.
    const std::vector<TaskSamples> tasks{{"saw, band", {90.0}, 4}, {"saw", {80.0, 85.0}, 4}};
    const std::vector<std::string> flags = flagTexts(taskBased(tasks, 1.5));
    ASSERT_FALSE(flags.empty());
    EXPECT_EQ(flags[0], "fewer than 3 samples of a task ('saw, band', 'saw')");
}

TEST(Iso9612, TheSamplingRulesOfTheJobAndTheDays) {
    struct Case {
        int group;
        double hours;
    } cases[] = {{0, 5}, {5, 5}, {6, 5.5}, {15, 10}, {16, 10.25}, {40, 16.25}, {41, 17}};
    for (const Case& c : cases)
        EXPECT_NEAR(jobMinimumHours(c.group), c.hours, 1e-12) << c.group;
    // Three days that span 3 dB or more ask for more; five do not, nor three that agree.
    const std::vector<double> wide{85, 86, 88}, agree{85, 86, 87.9}, five{85, 86, 88, 85, 86};
    EXPECT_TRUE(sampleBased(Strategy::Day, wide, 8, 1.5).wideDays);
    EXPECT_FALSE(sampleBased(Strategy::Day, agree, 8, 1.5).wideDays);
    EXPECT_FALSE(sampleBased(Strategy::Day, five, 8, 1.5).wideDays);
}

TEST(Exposure, TooFewSamplesOrDaysGiveNoFigure) {
    // Two days at 92 dB under the full-day strategy: each day's row, but no full-day figure.
    const Readings r = joined({steady(8, 8, 92), steady(32, 8, 92)});
    ExposureSettings s;
    s.strategy = Strategy::Day;
    const ExposureResult x = exposure(r.timeline(), {}, {iso9612()}, s);
    ASSERT_EQ(x.days.size(), 2u);
    EXPECT_NEAR(x.days[0].rows[0].lex8h, 92, 1e-4);
    EXPECT_FALSE(isSet(x.rows[0].lex8h));
}

TEST(Exposure, ADaysTimeIsHeldAgainstTeItsShiftOrAWholeWorkingDay) {
    using Kind = TimeFlag::Kind;
    const auto h = [](double hours) { return static_cast<Tick>(hours * kTicksPerHour); };
    const struct {
        double measured, shift, te;
        bool teGiven;
        double workingDay;
        std::optional<Kind> kind;
        double of;
    } cases[] = {
        {4, 4, 8, true, 0, Kind::ShortOfTe, 8},
        {8, 8, 4, true, 0, Kind::BeyondTe, 4},
        {7.96, 8, 8, true, 0, std::nullopt, 0},  // within a reading's slack
        {7, 8, 7, false, 0, Kind::ShortOfShift, 8},
        // Full-day without Te: a whole day of the days found, whatever the shift.
        {2, 2, 2, false, 8, Kind::ShortOfDay, 8},
        {7, 10, 7, false, 8, Kind::ShortOfShift, 10},
        // Without Te and covering its shift: Te is the measured time, whatever the strategy.
        {10, 10, 10, false, 8, Kind::TeMeasured, 10},
        {2, 2, 2, false, 0, Kind::TeMeasured, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.measured << " h of " << c.shift << " h");
        const auto f = timeFlag(h(c.measured), h(c.shift), c.te, c.teGiven, h(c.workingDay));
        ASSERT_EQ(f.has_value(), c.kind.has_value());
        if (f) {
            EXPECT_EQ(f->kind, *c.kind);
            EXPECT_NEAR(f->measuredHours, c.measured, 1e-9);
            EXPECT_NEAR(f->ofHours, c.of, 1e-9);
        }
    }
    // A whole working day is the median shift found, and 8 h at least.
    const auto days = [&](std::initializer_list<double> shifts) {
        std::vector<WorkingDay> out;
        for (double s : shifts)
            out.push_back({0, h(s), 0});
        return out;
    };
    EXPECT_EQ(fullWorkingDay(days({8, 8, 2})), h(8));
    EXPECT_EQ(fullWorkingDay(days({12, 10, 12, 2})), h(11));
    EXPECT_EQ(fullWorkingDay(days({2, 2, 6})), h(8));
}
