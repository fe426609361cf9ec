#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "analysis/DayEveningNight.h"
#include "analysis/Distribution.h"
#include "analysis/Events.h"
#include "analysis/Exposure.h"
#include "analysis/Intervals.h"
#include "analysis/LevelIndex.h"
#include "analysis/Summary.h"

using namespace analysis;

namespace {

constexpr double kDay0 = 46083;  // 2026-03-02 00:00 as a TDateTime
constexpr float N = kNullLevel;

double at(double seconds) {
    return kDay0 + seconds / 86400.0;
}
Tick tk(double seconds) {
    return toTick(at(seconds));
}

// Readings at the given seconds after midnight of day 0.
struct Readings {
    std::vector<double> times;
    std::vector<float> levels;
    double interval = 0;
    Timeline timeline() const { return Timeline(Series{times, levels, kNullLevel, interval}); }
};

Readings atSeconds(const std::vector<double>& seconds, const std::vector<float>& levels,
                   double interval = 0) {
    Readings r;
    for (const double s : seconds)
        r.times.push_back(at(s));
    r.levels = levels;
    r.interval = interval;
    return r;
}

// count readings from start every step seconds, each with level(i).
template <class F>
Readings regular(double start, double step, int count, F level) {
    Readings r;
    for (int i = 0; i < count; ++i) {
        r.times.push_back(at(start + i * step));
        r.levels.push_back(static_cast<float>(level(i)));
    }
    return r;
}

Readings steady(double start, double step, const std::vector<float>& levels) {
    return regular(start, step, static_cast<int>(levels.size()),
                   [&](int i) { return levels[static_cast<std::size_t>(i)]; });
}

Selection excluding(std::vector<std::pair<double, double>> stretches) {
    Selection s;
    for (const auto& [from, to] : stretches)
        s.exclusions.push_back({tk(from), tk(to), "test"});
    return s;
}

}  // namespace

TEST(MeasuredTime, EachReadingStandsForItsSpacingUntilAGapOfMoreThanAQuarterInterval) {
    struct Case {
        const char* name;
        std::vector<double> seconds;
        std::vector<float> levels;
        double interval;
        Tick nominal;
        std::vector<Tick> weights;
        std::vector<std::size_t> gapsAfter;
    } cases[] = {
        {"regular", {0, 1, 2}, {60, 61, 62}, 0, 1000, {1000, 1000, 1000}, {}},
        // The reading before a gap stands for the nominal interval; the gap for nothing.
        {"a gap",
         {0, 1, 2, 10, 11},
         {60, 60, 60, 60, 60},
         0,
         1000,
         {1000, 1000, 1000, 1000, 1000},
         {2}},
        // Spacings 1, 0.5, 1 s: the median is 1 s; the short one stands for 0.5 s.
        {"a short spacing",
         {0, 1, 1.5, 2.5},
         {60, 60, 60, 60},
         0,
         1000,
         {1000, 500, 1000, 1000},
         {}},
        {"no level, no time", {0, 1, 2}, {60, N, NAN}, 0, 1000, {1000, 0, 0}, {}},
        // A known interval (a data set's, a recording's): every reading stands for it.
        {"a known interval", {0, 2, 4}, {60, 60, 60}, 2, 2000, {2000, 2000, 2000}, {}},
        // Stored times a hair off the second are whole milliseconds.
        {"rounding",
         {0, 0.9999999, 2.0000004, 3.0011},
         {60, 60, 60, 60},
         0,
         1000,
         {1000, 1000, 1001, 1000},
         {}},
        // Live stamps a little late stand for the interval the meter sent them at.
        {"a few milliseconds late",
         {0, 1.001, 2.003},
         {60, 60, 60},
         1,
         1000,
         {1000, 1000, 1000},
         {}},
        // A reading stamped 0.21 s late and the next on time (spacings 0.459 and 0.041 s):
        // nothing is missing, each stands for 0.25 s.
        {"stamps that jitter",
         {0, 0.25, 0.709, 0.75, 1.211, 1.25},
         {60, 60, 60, 60, 60, 60},
         0.25,
         250,
         {250, 250, 250, 250, 250, 250},
         {}},
        // A gap is a reading missing, late ones or not.
        {"one missing", {0, 0.25, 0.75, 1}, {60, 60, 60, 60}, 0.25, 250, {250, 250, 250, 250}, {1}},
        {"two missing after a late one",
         {0, 0.25, 0.7, 1.25},
         {60, 60, 60, 60},
         0.25,
         250,
         {250, 250, 250, 250},
         {2}},
        // A quarter of the interval late is still no gap; more is.
        {"a quarter late",
         {0, 1, 2, 3.25, 4.25},
         {60, 60, 60, 60, 60},
         0,
         1000,
         {1000, 1000, 1250, 1000, 1000},
         {}},
        {"more than a quarter late",
         {0, 1, 2, 3.26, 4.26},
         {60, 60, 60, 60, 60},
         0,
         1000,
         {1000, 1000, 1000, 1000, 1000},
         {2}},
        {"one reading", {5}, {60}, 0, 1000, {1000}, {}},
        // Spacings 2, 4, 4, 2 s: the lower middle one.
        {"an even number of spacings",
         {0, 2, 6, 10, 12},
         {60, 60, 60, 60, 60},
         0,
         2000,
         {2000, 2000, 2000, 2000, 2000},
         {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Readings r = atSeconds(c.seconds, c.levels, c.interval);
        const Timeline t = r.timeline();
        ASSERT_EQ(t.size(), c.weights.size());
        EXPECT_EQ(t.nominal(), c.nominal);
        for (std::size_t i = 0; i < t.size(); ++i) {
            EXPECT_EQ(t.weight(i), c.weights[i]) << i;
            const bool gap =
                std::find(c.gapsAfter.begin(), c.gapsAfter.end(), i) != c.gapsAfter.end();
            EXPECT_EQ(t.gapAfter(i), gap) << i;
        }
    }
}

// A live recording's figures do not depend on when within its interval the computer stamped
// each reading: jitter, or clocks drifting apart, give the figures of the same readings at the
// exact interval, and of their text read back at whole seconds.
TEST(MeasuredTime, SteadyReadingsGiveTheSameFiguresWhateverTheirJitter) {
    struct Case {
        const char* name;
        double interval;
        int count;
        double jitter;  // at most, either way, in seconds
        double drift;   // the computer's clock against the meter's
    };
    const Case cases[] = {
        {"1 s, 9 ms", 1, 600, 0.009, 0},
        {"0.25 s, a frame late now and then", 0.25, 240, 0.21, 0},
        {"0.25 s, drifting", 0.25, 40000, 0.05, 3e-4},
        {"0.25 s, drifting back", 0.25, 40000, 0.05, -3e-4},
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uniform_real_distribution<double> late(0, c.jitter);
        std::uniform_int_distribution<int> level(450, 900);
        Readings exact, stamped;
        exact.interval = stamped.interval = c.interval;
        for (int i = 0; i < c.count; ++i) {
            const float v = static_cast<float>(level(random)) / 10.0f;
            const double due = 10 + i * c.interval * (1 + c.drift);
            exact.times.push_back(at(10 + i * c.interval));
            stamped.times.push_back(at(due + (i % 7 == 3 ? late(random) : 0)));
            exact.levels.push_back(v);
            stamped.levels.push_back(v);
        }
        const Timeline te = exact.timeline(), ts = stamped.timeline();
        for (std::size_t i = 0; i + 1 < ts.size(); ++i)
            ASSERT_FALSE(ts.gapAfter(i)) << i;
        const Summary a = summarize(te, {}), b = summarize(ts, {});
        EXPECT_EQ(b.measured, static_cast<Tick>(c.count) * te.nominal());
        EXPECT_EQ(a.measured, b.measured);
        EXPECT_DOUBLE_EQ(a.laeq, b.laeq);
        for (const double n : {10.0, 50.0, 90.0})
            EXPECT_EQ(a.ln(n), b.ln(n)) << n;
    }
    // A 1 s recording's text keeps whole seconds and no interval: the same L10.
    Readings live, text;
    live.interval = 1;
    for (int i = 0; i < 50; ++i) {
        const float v = i % 10 == 0 ? 80.0f : 60.0f + static_cast<float>(i % 3);
        live.times.push_back(at(i + 0.5 + (i % 2 ? 0.009 : -0.009)));
        text.times.push_back(at(i));
        live.levels.push_back(v);
        text.levels.push_back(v);
    }
    EXPECT_EQ(summarize(live.timeline(), {}).ln(10), summarize(text.timeline(), {}).ln(10));
    EXPECT_EQ(summarize(live.timeline(), {}).ln(10), 80.0);
}

TEST(MeasuredTime, ReadingsOutOfOrderOrNeverWrittenAreSortedOrLeftOut) {
    // Places never written (time 0) at the end are dropped where they are; anywhere else the
    // readings are copied in time order.
    Readings tail = atSeconds({0, 1, 2}, {60, 70, 80});
    tail.times.push_back(0);
    tail.levels.push_back(N);
    const Timeline t = tail.timeline();
    EXPECT_TRUE(t.inPlace());
    EXPECT_EQ(t.size(), 3u);

    Readings mixed = atSeconds({2, 0, 1}, {80, 60, 70});
    mixed.times.insert(mixed.times.begin() + 1, 0.0);
    mixed.levels.insert(mixed.levels.begin() + 1, 99.0f);
    const Timeline m = mixed.timeline();
    EXPECT_FALSE(m.inPlace());
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m.level(0), 60);
    EXPECT_EQ(m.level(2), 80);
    EXPECT_EQ(summarize(m, {}).measured, 3000);

    // Times no clock gives (a damaged file) are held far out, never overflowing a difference.
    Readings absurd = atSeconds({0, 1}, {60, 70});
    absurd.times.push_back(1e300);
    absurd.levels.push_back(80);
    absurd.times.insert(absurd.times.begin(), -1e300);
    absurd.levels.insert(absurd.levels.begin(), 50);
    const Timeline a = absurd.timeline();
    ASSERT_EQ(a.size(), 4u);
    EXPECT_LT(a.tick(0), a.tick(1));
    EXPECT_LT(a.tick(2), a.tick(3));
    EXPECT_GT(summarize(a, {}).measured, 0);
}

TEST(LaeqAndLevels, SmallCasesWorkedByHand) {
    struct Case {
        const char* name;
        Readings r;
        double laeq, l10, l50, l90;
        Tick measured;
    } cases[] = {
        // 10 lg((10^6 + 10^8) / 2) = 77.03; 80 alone stands for half the time: L50 is 80.
        {"60 and 80 dB", steady(0, 1, {60, 80}), 77.0329, 80, 80, 60, 2000},
        // Nine 60s and one 80: 80 stands for exactly 10 % of the time. No 62.0 that no reading
        // had.
        {"nine 60s and one 80", steady(0, 1, {60, 60, 60, 60, 80, 60, 60, 60, 60, 60}), 70.3743, 80,
         60, 60, 10000},
        {"a constant level", steady(0, 1, {70, 70, 70}), 70, 70, 70, 70, 3000},
        // Ordered 70 60 60 60 50 with a second each: at or above 60 is 80 %.
        {"ties", steady(0, 1, {60, 50, 70, 60, 60}), 64.1830, 70, 60, 50, 5000},
        {"no level is no time", steady(0, 1, {60, N, 80, N}), 77.0329, 80, 80, 60, 2000},
        // The time, not the count: readings of a known interval of 10 s stand for it whole,
        // however close their stamps: 80 dB for 10 s of 30 s. 10 lg((10^9 + 2·10^7) / 30) =
        // 75.315; 80 holds 33 % < 50 %.
        {"weighted by time", atSeconds({0, 9, 10}, {80, 60, 60}, 10), 75.3148, 80, 60, 60, 30000},
        // Levels off the tenths are kept one by one and give the same kind of figures.
        {"levels off the tenths", steady(0, 1, {60.03f, 80.07f}), 77.1025, 80.07, 80.07, 60.03,
         2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Timeline t = c.r.timeline();
        const Summary s = summarize(t, {});
        EXPECT_NEAR(s.laeq, c.laeq, 1e-4);
        EXPECT_NEAR(s.ln(10), c.l10, 1e-5);
        EXPECT_NEAR(s.ln(50), c.l50, 1e-5);
        EXPECT_NEAR(s.ln(90), c.l90, 1e-5);
        EXPECT_EQ(s.measured, c.measured);
        EXPECT_NEAR(s.sel, c.laeq + 10 * std::log10(c.measured / 1000.0), 1e-4);
    }
    const Summary none = summarize(steady(0, 1, {N, N}).timeline(), {});
    EXPECT_EQ(none.count, 0);
    EXPECT_FALSE(isSet(none.laeq));
    EXPECT_FALSE(isSet(none.ln(50)));
    EXPECT_FALSE(isSet(none.sel));
}

TEST(LaeqAndLevels, ARampGivesTheLevelsThatOccurred) {
    // 40.0 to 100.0 dB in 0.1 dB steps, a second each.
    const Readings r = regular(0, 1, 601, [](int i) { return (400 + i) / 10.0; });
    double energy = 0;
    for (const float v : r.levels)
        energy += std::pow(10.0, v / 10.0);
    const Summary s = summarize(r.timeline(), {});
    // Readings are taken as their exact tenths (a float 60.1 is 60.0999...).
    EXPECT_NEAR(s.laeq, 10 * std::log10(energy / 601), 1e-6);
    // 301 of 601 readings are 70.0 or above (>= 50 %); 61 are 94.0 or above (>= 10 %).
    EXPECT_DOUBLE_EQ(s.ln(50), 70.0);
    EXPECT_DOUBLE_EQ(s.ln(10), 94.0);
    EXPECT_DOUBLE_EQ(s.ln(90), 46.0);
    EXPECT_DOUBLE_EQ(s.ln(1), 99.4);
    EXPECT_DOUBLE_EQ(s.ln(99), 40.6);
    // The whole set of figures.
    EXPECT_EQ(s.count, 601);
    EXPECT_EQ(s.start, tk(0));
    EXPECT_EQ(s.end, tk(601));
    EXPECT_EQ(s.lmax, 100.0f);
    EXPECT_EQ(s.lmaxTime, tk(600));
    EXPECT_EQ(s.lmin, 40.0f);
    EXPECT_EQ(s.lminTime, tk(0));
    EXPECT_NEAR(s.average, 70.0, 1e-6);
}

TEST(LaeqAndLevels, TenthsAndOtherValuesGiveTheSameFigures) {
    std::vector<float> tenths, other;
    for (int i = 0; i < 997; ++i) {
        const auto v = static_cast<float>((400 + (i * 37) % 600) / 10.0);
        tenths.push_back(v);
        other.push_back(v + (i == 0 ? 0.03f : 0.0f));  // one value off the grid
    }
    const Summary a = summarize(steady(0, 1, tenths).timeline(), {});
    const Summary b = summarize(steady(0, 1, other).timeline(), {});
    EXPECT_NEAR(a.laeq, b.laeq, 1e-3);
    for (const int n : {1, 10, 50, 90, 99})
        EXPECT_NEAR(a.ln(n), b.ln(n), 0.031) << n;
    EXPECT_EQ(levelBin(60.1f), 601);
    EXPECT_EQ(levelBin(60.13f), -1);
    EXPECT_EQ(levelBin(-3.0f), -1);
    EXPECT_EQ(levelBin(9999.0f), -1);
}

TEST(Exclusions, EveryFigureLeavesThemOutAndSaysHowMuchThereWas) {
    // 10 s of 60 dB with 90 dB from 3 to 5 s: excluded, the 90s are gone.
    const Readings r = steady(0, 1, {60, 60, 60, 90, 90, 60, 60, 60, 60, 60});
    const Timeline t = r.timeline();
    const Selection s = excluding({{3, 5}});
    const Summary sum = summarize(t, s);
    EXPECT_EQ(sum.measured, 8000);
    EXPECT_EQ(sum.excluded, 2000);
    EXPECT_NEAR(sum.laeq, 60, 1e-9);
    EXPECT_EQ(sum.lmax, 60.0f);
    EXPECT_EQ(events(t, s, 85, 0).events.size(), 0u);
    EXPECT_EQ(distribution(t, s).classes.size(), 1u);
    EXPECT_EQ(intervals(t, s, 60000).at(0).measured, 8000);
    EXPECT_EQ(dayEveningNight(t, s, {}).whole.measured[2], 8000);
    // Stamped at or after from and before to: 5 s is kept; overlapping stretches count once.
    const Summary two = summarize(t, excluding({{3, 5}, {4, 5}, {2, 4}}));
    EXPECT_EQ(two.excluded, 3000);
    EXPECT_EQ(two.measured, 7000);
    // With from..to: what lies outside is neither measured nor excluded.
    Selection window = excluding({{0, 4}});
    window.from = tk(2);
    window.to = tk(7) - 1;  // the time from..to holds the millisecond of to
    const Summary w = summarize(t, window);
    EXPECT_EQ(w.excluded, 2000);
    EXPECT_EQ(w.measured, 3000);
    EXPECT_EQ(w.start, tk(4));
    EXPECT_EQ(w.end, tk(7));
}

TEST(Intervals, ClockIntervalsAlignedToMidnightHoldTheReadingsStampedInThem) {
    // One reading a minute from 23:58 to 00:02 of the next day.
    const Readings r = regular(86400 - 120, 60, 5, [](int i) { return 60 + i; });
    const Timeline t = r.timeline();
    const std::vector<IntervalRow> minutes = intervals(t, {}, 60000);
    ASSERT_EQ(minutes.size(), 5u);
    EXPECT_EQ(minutes[2].start, tk(86400));  // the reading at 00:00:00 opens the new day
    EXPECT_EQ(minutes[2].end, tk(86460));
    EXPECT_EQ(minutes[2].lmax, 62);
    EXPECT_EQ(minutes[2].measured, 60000);

    // 5-minute intervals: 23:55-24:00 and 00:00-00:05.
    const std::vector<IntervalRow> five = intervals(t, {}, 300000);
    ASSERT_EQ(five.size(), 2u);
    EXPECT_EQ(five[0].start, tk(86400 - 300));
    EXPECT_EQ(five[0].end, tk(86400));
    EXPECT_EQ(five[0].measured, 120000);
    EXPECT_NEAR(five[0].laeq, 10 * std::log10((1e6 + std::pow(10, 6.1)) / 2), 1e-9);
    EXPECT_EQ(five[0].l10, 61);
    EXPECT_EQ(five[0].l90, 60);
    EXPECT_EQ(five[1].lmin, 62);
    EXPECT_EQ(five[1].lminTime, tk(86400));
    EXPECT_EQ(five[1].lmaxTime, tk(86520));

    // 7 h does not divide the day: 21:00 to midnight is the day's last interval.
    const Readings late = steady(22 * 3600, 3600, {70, 70, 70});
    const std::vector<IntervalRow> seven = intervals(late.timeline(), {}, 7 * kTicksPerHour);
    ASSERT_EQ(seven.size(), 2u);
    EXPECT_EQ(seven[0].start, tk(21 * 3600));
    EXPECT_EQ(seven[0].end, tk(24 * 3600));
    EXPECT_EQ(seven[1].start, tk(24 * 3600));
    EXPECT_EQ(seven[1].end, tk(31 * 3600));

    // An interval holding only an excluded or null reading says it measured nothing; one
    // without readings has no row.
    const Readings sparse = atSeconds({0, 60, 300}, {60, N, 70}, 60);
    const std::vector<IntervalRow> rows = intervals(sparse.timeline(), {}, 60000);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].measured, 0);
    EXPECT_FALSE(isSet(rows[1].laeq));
    EXPECT_EQ(rows[2].start, tk(300));
}

TEST(DayEveningNight, PeriodsPerDayWithTheNightOnTheDayItStarts) {
    // One reading an hour for two whole days from midnight: 50 dB at night, 60 by day, 55 in
    // the evening. Ld 60, Le 55, Ln 50; with the penalties every period weighs 60 dB:
    // Lden = 60.
    const Readings r = regular(0, 3600, 48, [](int i) {
        const int h = i % 24;
        return h >= 7 && h < 19 ? 60.0 : h >= 19 && h < 23 ? 55.0 : 50.0;
    });
    const DenResult d = dayEveningNight(r.timeline(), {}, {});
    // The night from 00:00 to 07:00 of the first day began the day before.
    ASSERT_EQ(d.days.size(), 3u);
    EXPECT_EQ(d.days[0].date, tk(-86400));
    EXPECT_EQ(d.days[0].measured[2], 7 * kTicksPerHour);
    EXPECT_FALSE(isSet(d.days[0].level[0]));
    EXPECT_FALSE(isSet(d.days[0].lden));  // no day, no evening: no Lden
    const DenRow& first = d.days[1];
    EXPECT_EQ(first.date, tk(0));
    EXPECT_NEAR(first.level[0], 60, 1e-9);
    EXPECT_NEAR(first.level[1], 55, 1e-9);
    EXPECT_NEAR(first.level[2], 50, 1e-9);
    EXPECT_EQ(first.measured[0], 12 * kTicksPerHour);
    EXPECT_EQ(first.measured[1], 4 * kTicksPerHour);
    EXPECT_EQ(first.measured[2], 8 * kTicksPerHour);  // 23:00 to 07:00 of the next day
    EXPECT_NEAR(first.lden, 60, 1e-9);
    EXPECT_EQ(d.days[2].measured[2], 1 * kTicksPerHour);  // the last night has begun only
    EXPECT_NEAR(d.whole.level[2], 50, 1e-9);
    EXPECT_NEAR(d.whole.lden, 60, 1e-9);

    // Other periods and penalties: day 06-18, evening 18-22, night 22-06, penalties 0/3/6.
    DenPeriods p;
    p.startMinute = {6 * 60, 18 * 60, 22 * 60};
    p.penalty = {0, 3, 6};
    EXPECT_TRUE(p.check().empty());
    const DenResult q = dayEveningNight(r.timeline(), {}, p);
    // Day 06-18: 06:00 is 50, 07-17 is 60: 10 lg((10^5 + 11·10^6) / 12).
    EXPECT_NEAR(q.days[1].level[0], 10 * std::log10((1e5 + 11e6) / 12), 1e-9);
    // Lden by hand from the three levels.
    const double ld = q.days[1].level[0], le = q.days[1].level[1], ln = q.days[1].level[2];
    EXPECT_NEAR(q.days[1].lden,
                10 * std::log10((12 * std::pow(10, ld / 10) + 4 * std::pow(10, (le + 3) / 10) +
                                 8 * std::pow(10, (ln + 6) / 10)) /
                                24),
                1e-9);

    // An empty evening leaves it out of Lden; periods that overlap are refused.
    DenPeriods noEvening;
    noEvening.startMinute = {7 * 60, 19 * 60, 19 * 60};
    EXPECT_TRUE(noEvening.check().empty());
    EXPECT_TRUE(isSet(dayEveningNight(r.timeline(), {}, noEvening).days[1].lden));
    DenPeriods overlap;
    overlap.startMinute = {7 * 60, 23 * 60, 19 * 60};
    EXPECT_FALSE(overlap.check().empty());
}

TEST(Events, RunsAtOrAboveTheThresholdEndedByALowerReadingAGapOrAnExclusion) {
    //                       0   1   2   3   4   5   6   7  8   9   10  11
    const Readings r = steady(0, 1, {80, 86, 90, 84, 85, 85, 85, N, 86, 86, 86, 80});
    const Timeline t = r.timeline();
    const EventsResult all = events(t, {}, 85, 0);
    ASSERT_EQ(all.events.size(), 3u);
    const Event& e = all.events[0];
    EXPECT_EQ(e.start, tk(1));
    EXPECT_EQ(e.end, tk(3));  // the last reading's stamp plus its second
    EXPECT_EQ(e.duration(), 2000);
    EXPECT_EQ(e.lmax, 90);
    EXPECT_EQ(e.lmaxTime, tk(2));
    EXPECT_NEAR(e.laeq, 10 * std::log10((std::pow(10, 8.6) + 1e9) / 2), 1e-9);
    EXPECT_NEAR(e.sel, e.laeq + 10 * std::log10(2.0), 1e-9);
    EXPECT_EQ(all.events[1].start, tk(4));  // 85 is at the threshold
    EXPECT_EQ(all.events[1].duration(), 3000);
    EXPECT_EQ(all.events[2].start, tk(8));  // the null reading ended the one before
    EXPECT_EQ(all.above, 8000);
    EXPECT_EQ(all.measured, 11000);

    // The minimum duration drops the short ones; the time above still counts them.
    const EventsResult longOnes = events(t, {}, 85, 3000);
    ASSERT_EQ(longOnes.events.size(), 2u);
    EXPECT_EQ(longOnes.events[0].start, tk(4));
    EXPECT_EQ(longOnes.above, 8000);

    // An exclusion cuts a run in two; a gap ends one.
    EXPECT_EQ(events(t, excluding({{5, 6}}), 85, 0).events.size(), 4u);
    const Readings gap = atSeconds({0, 1, 2, 10, 11}, {90, 90, 90, 90, 90});
    const EventsResult g = events(gap.timeline(), {}, 85, 0);
    ASSERT_EQ(g.events.size(), 2u);
    EXPECT_EQ(g.events[0].end, tk(3));
}

TEST(Exposure, TheChecksOfTheRegimes) {
    const auto hours = [](std::vector<std::pair<double, float>> parts) {
        Readings r;
        double t = 8 * 3600;
        for (const auto& [h, level] : parts)
            for (int i = 0; i < h * 60; ++i, t += 60) {
                r.times.push_back(at(t));
                r.levels.push_back(level);
            }
        return r;
    };
    struct Case {
        const char* name;
        Readings r;
        Regime regime;
        double teHours;
        double dose, projected, twa, lex;
    } cases[] = {
        {"8 h at 90 dB, OSHA", hours({{8, 90}}), oshaPel(), 0, 100, 100, 90, kNone},
        {"4 h at 95 dB, OSHA", hours({{4, 95}}), oshaPel(), 0, 100, 100, 90, kNone},
        // 1 h / 2 h + 7 h / 32 h = 71.875 %; TWA 90 + 16.61 lg 0.71875 = 87.6.
        {"1 h at 100 and 7 h at 80, OSHA HC", hours({{1, 100}, {7, 80}}), oshaHc(), 0, 71.875,
         71.875, 87.6186, kNone},
        // Under the PEL's threshold of 90 dB the 80s count for nothing: 50 %.
        {"1 h at 100 and 7 h at 80, OSHA PEL", hours({{1, 100}, {7, 80}}), oshaPel(), 0, 50, 50, 85,
         kNone},
        // NIOSH: 8 h at 85 dB is 100 %; 3 dB more halves the time.
        // NIOSH: TWA = 85 + 10 lg(D / 100).
        {"8 h at 88 dB, NIOSH", hours({{8, 88}}), niosh(), 0, 200, 200, 88.0103, kNone},
        // 4 h measured at 92 dB, for an 8 h shift: dose 50 % measured, 100 % projected... OSHA
        // 92 dB allows 6.06 h: 4 / 6.063 = 65.98 %, projected 131.95 %.
        {"projected over Te", hours({{4, 92}}), oshaPel(), 8, 65.9754, 131.9508, 92, kNone},
        // ISO: LEX,8h = LAeq + 10 lg(Te / 8 h).
        {"ISO, 8 h at 85 dB", hours({{8, 85}}), iso9612(), 0, kNone, kNone, kNone, 85},
        {"ISO, 4 h measured at 88 dB", hours({{4, 88}}), iso9612(), 0, kNone, kNone, kNone,
         84.9897},
        {"ISO, 4 h at 88 dB for 8 h", hours({{4, 88}}), iso9612(), 8, kNone, kNone, kNone, 88},
        {"custom 90/80/5 as OSHA HC", hours({{1, 100}, {7, 80}}), customDose(90, 80, 5), 0, 71.875,
         71.875, 87.6186, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExposureSettings settings;
        settings.teHours = c.teHours;
        const ExposureResult x = exposure(c.r.timeline(), {}, {c.regime}, settings);
        ASSERT_EQ(x.rows.size(), 1u);
        const ExposureRow& row = x.rows[0];
        const auto same = [](double got, double want) {
            if (!isSet(want))
                EXPECT_FALSE(isSet(got)) << got;
            else
                EXPECT_NEAR(got, want, 1e-3);
        };
        same(row.dose, c.dose);
        same(row.projectedDose, c.projected);
        same(row.twa, c.twa);
        same(row.lex8h, c.lex);
    }
    // The action values: OSHA HC's 85 dB reached at 87.6; ISO's 80 and 85 by 85 dB, not 87.
    const ExposureResult hc =
        exposure(hours({{1, 100}, {7, 80}}).timeline(), {}, {oshaHc(), iso9612()}, {});
    EXPECT_TRUE(hc.rows[0].actions.at(0).reached);
    const ExposureResult iso = exposure(hours({{8, 85}}).timeline(), {}, {iso9612()}, {});
    ASSERT_EQ(iso.rows[0].actions.size(), 3u);
    EXPECT_TRUE(iso.rows[0].actions[0].reached);
    EXPECT_TRUE(iso.rows[0].actions[1].reached);
    EXPECT_FALSE(iso.rows[0].actions[2].reached);
    // 8 h at 90 dB under OSHA: 100 % in 8 h at that rate.
    EXPECT_NEAR(exposure(hours({{8, 90}}).timeline(), {}, {oshaPel()}, {}).rows[0].hoursTo100, 8,
                1e-9);
}

TEST(Exposure, TaskBasedFromTheStretchesOfEachTask) {
    // Measured: 10 min at 95 dB (grinding), then 10 min at 80 dB (assembly). A day has 2 h of
    // grinding and 6 h of assembly.
    Readings r = regular(8 * 3600, 1, 1200, [](int i) { return i < 600 ? 95.0 : 80.0; });
    ExposureSettings s;
    s.tasks = {{"grinding", tk(8 * 3600), tk(8 * 3600 + 600), 2},
               {"assembly", tk(8 * 3600 + 600), tk(8 * 3600 + 1200), 6}};
    const ExposureResult x = exposure(r.timeline(), {}, {iso9612(), oshaHc()}, s);
    ASSERT_EQ(x.tasks.size(), 2u);
    EXPECT_NEAR(x.tasks[0].laeq, 95, 1e-9);
    EXPECT_EQ(x.tasks[0].measured, 600000);
    EXPECT_NEAR(x.teHours, 8, 1e-12);
    // LEX,8h = 10 lg(2/8 · 10^9.5 + 6/8 · 10^8).
    EXPECT_NEAR(x.rows[0].lex8h, 10 * std::log10(0.25 * std::pow(10, 9.5) + 0.75e8), 1e-9);
    // OSHA HC: 95 dB allows 4 h: 2 h is 50 %; 80 dB allows 32 h: 6 h is 18.75 %.
    EXPECT_NEAR(x.rows[1].projectedDose, 68.75, 1e-9);
    EXPECT_NEAR(x.rows[1].twa, 90 + 5 / std::log10(2.0) * std::log10(0.6875), 1e-9);
    // A task without measured time leaves the task-based figures empty.
    s.tasks.push_back({"nothing", tk(0), tk(60), 1});
    const ExposureResult y = exposure(r.timeline(), {}, {iso9612(), oshaHc()}, s);
    EXPECT_FALSE(isSet(y.rows[0].lex8h));
    EXPECT_FALSE(isSet(y.rows[1].dose));
}

TEST(Exposure, RegimesByName) {
    struct Case {
        const char* name;
        bool ok;
        double lc, lt, q;
    } cases[] = {
        {"iso9612", true, 0, 0, 0},           {"osha-pel", true, 90, 90, 5},
        {"osha-hc", true, 90, 80, 5},         {"niosh", true, 85, 80, 3},
        {"custom:87,75,4", true, 87, 75, 4},  {"custom:87,75", false, 0, 0, 0},
        {"custom:87,75,0", false, 0, 0, 0},   {"custom:a,b,c", false, 0, 0, 0},
        {"custom:87,75,4,1", false, 0, 0, 0}, {"osha", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto r = regimeByName(c.name, &error);
        ASSERT_EQ(r.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(r->name, c.name);
        if (r->kind == Regime::Kind::Dose) {
            EXPECT_EQ(r->lc, c.lc);
            EXPECT_EQ(r->lt, c.lt);
            EXPECT_EQ(r->q, c.q);
        }
    }
}

TEST(Distribution, TimeSharePerDecibelAndTheLevelExceeded) {
    // 60.0, 60.5, 61.2, 70.0 with a second each, and 61.9 for two seconds (a known interval).
    const Readings r = atSeconds({0, 1, 2, 3, 4, 5}, {60.0f, 60.5f, 61.2f, 70.0f, 61.9f, 61.9f}, 1);
    const DistributionResult d = distribution(r.timeline(), {});
    EXPECT_EQ(d.measured, 6000);
    ASSERT_EQ(d.classes.size(), 3u);
    EXPECT_EQ(d.classes[0].level, 60);
    EXPECT_NEAR(d.classes[0].percent, 100.0 * 2 / 6, 1e-9);
    EXPECT_NEAR(d.classes[0].exceededPercent, 100, 1e-9);
    EXPECT_EQ(d.classes[1].level, 61);
    EXPECT_NEAR(d.classes[1].percent, 50, 1e-9);
    EXPECT_NEAR(d.classes[1].exceededPercent, 100.0 * 4 / 6, 1e-9);
    EXPECT_EQ(d.classes[2].level, 70);
    EXPECT_NEAR(d.classes[2].exceededPercent, 100.0 / 6, 1e-9);
    // L16 is 70 (16.7 % at or above it), L17 61.9 (a level that occurred).
    EXPECT_NEAR(d.exceeded[15], 70.0, 1e-9);
    EXPECT_NEAR(d.exceeded[16], 61.9, 1e-5);
    EXPECT_NEAR(d.exceeded[98], 60.0, 1e-9);
}

TEST(LevelIndex, BlocksGiveWhatTheReadingsGiveAndFollowChanges) {
    // Three blocks and a bit, with nulls and a gap.
    std::mt19937 rng(410);
    std::uniform_int_distribution<int> tenths(300, 1100);
    Readings r;
    double s = 0;
    const std::size_t n = 3 * LevelIndex::kBlock + 777;
    for (std::size_t i = 0; i < n; ++i) {
        s += i == 70000 ? 50 : 1;
        r.times.push_back(at(s));
        r.levels.push_back(i % 1000 == 3 ? N : tenths(rng) / 10.0f);
    }
    r.times.reserve(n + 10);  // the spans stay where they are as the readings grow
    r.levels.reserve(n + 10);
    Timeline t = r.timeline();
    LevelIndex index;
    index.refresh(t, 0);
    const auto check = [&](std::size_t lo, std::size_t hi) {
        Selection sel;
        sel.from = t.tick(lo);
        sel.to = t.tick(hi - 1);
        const LevelDistribution fast = levelsOf(t, sel, &index);
        const LevelDistribution slow = levelsOf(t, sel, nullptr);
        EXPECT_EQ(fast.total(), slow.total()) << lo << ".." << hi;
        EXPECT_NEAR(fast.laeq(), slow.laeq(), 1e-9);
        for (const int k : {1, 10, 50, 90, 99})
            EXPECT_EQ(fast.ln(k), slow.ln(k));
    };
    check(0, n);
    check(100, 2 * LevelIndex::kBlock + 5);
    check(LevelIndex::kBlock - 1, LevelIndex::kBlock + 1);
    // A reading more changes the time of the one before it (the last of a full block).
    r.times.push_back(r.times.back() + 0.5 / 86400);
    r.levels.push_back(99.9f);
    t = r.timeline();
    index.refresh(t, n);
    check(0, n + 1);
    // A level off the tenths: the index says so and the caller takes the readings.
    r.levels[5] = 60.05f;
    t = r.timeline();
    index.refresh(t, 5);
    LevelDistribution d;
    EXPECT_FALSE(index.addRange(t, 0, 10, d));
    check(0, n + 1);
}

TEST(MeasuredTime, MillionsOfReadingsCheckedInHalvesGiveWhatOnePassGives) {
    // Enough readings for the check to be split; what is odd lies in either half or on the
    // border between them.
    const int n = (1 << 21) + 10;
    const int half = n / 2;
    enum class Odd { None, BorderRepeated, NoTimeAbove, BackwardBelow, MillisecondAbove };
    for (const Odd odd : {Odd::None, Odd::BorderRepeated, Odd::NoTimeAbove, Odd::BackwardBelow,
                          Odd::MillisecondAbove}) {
        Readings r;
        double second = 0;
        for (int i = 0; i < n; ++i) {
            // One-second spacings below the border, two above: more of the latter.
            second += i == 0 ? 0 : i <= half - 100 ? 1 : 2;
            r.times.push_back(at(second));
            r.levels.push_back(60.0f);
        }
        r.levels[10] = 150.0f;         // over the range below the border
        r.levels[half + 5] = 150.0f;   // and above it
        r.levels[half + 7] = 10.0f;    // under it only above
        r.levels[n - 1] = kNullLevel;  // no level: no anomaly
        if (odd == Odd::BorderRepeated)
            r.times[static_cast<std::size_t>(half)] = r.times[static_cast<std::size_t>(half - 1)];
        if (odd == Odd::NoTimeAbove)
            r.times[static_cast<std::size_t>(half + 20)] = 0;
        if (odd == Odd::BackwardBelow)
            std::swap(r.times[100], r.times[101]);
        if (odd == Odd::MillisecondAbove)
            r.times[static_cast<std::size_t>(half + 30)] += 0.5 / 86400e3;
        const Timeline t = r.timeline();
        SCOPED_TRACE(static_cast<int>(odd));
        EXPECT_EQ(t.inPlace(), odd == Odd::None || odd == Odd::MillisecondAbove);
        EXPECT_EQ(t.milliseconds(), odd == Odd::MillisecondAbove);
        std::vector<Tick> spacings;
        for (std::size_t k = 0; k < t.size(); ++k)
            if (k > 0)
                spacings.push_back(t.tick(k) - t.tick(k - 1));
        std::nth_element(spacings.begin(), spacings.begin() + (spacings.size() - 1) / 2,
                         spacings.end());
        EXPECT_EQ(t.nominal(), spacings[(spacings.size() - 1) / 2]);
        EXPECT_EQ(t.nominal(), 2000);
        const Anomalies& a = t.anomalies();
        EXPECT_EQ(a.overRange.count, 2u);
        EXPECT_EQ(a.overRange.first, 10u);
        EXPECT_EQ(a.underRange.count, 1u);
        EXPECT_EQ(a.underRange.first, static_cast<std::size_t>(half + 7));
        EXPECT_EQ(a.duplicate.count, odd == Odd::BorderRepeated ? 1u : 0u);
        EXPECT_EQ(a.noTime.count, odd == Odd::NoTimeAbove ? 1u : 0u);
        EXPECT_EQ(a.backward.count, odd == Odd::BackwardBelow ? 1u : 0u);
        EXPECT_EQ(t.size(), static_cast<std::size_t>(n) -
                                (odd == Odd::BorderRepeated || odd == Odd::NoTimeAbove));
    }
}
