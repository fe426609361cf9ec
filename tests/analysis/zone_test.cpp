#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "analysis/DayEveningNight.h"
#include "analysis/Events.h"
#include "analysis/Exposure.h"
#include "analysis/Intervals.h"
#include "analysis/Summary.h"

using namespace analysis;

namespace {

// 2026-10-25 and 2026-03-29 00:00 as TDateTime days: the Sundays the clocks change in Europe.
constexpr double kAutumnDay = 46320;
constexpr double kSpringDay = 46110;
constexpr Tick kHour = kTicksPerHour;

// Readings of a computer's clock: each minute from a UTC instant, with the wall time and the
// offset in force as Central European time gives them (summer time until `change`).
struct Stamped {
    std::vector<double> times;
    std::vector<float> levels;
    std::vector<OffsetChange> offsets;
    Timeline timeline() const {
        Series s{times, levels};
        s.offsets = offsets;
        return Timeline(s);
    }
};

// minutes readings from utcStart (days), summer time (+2 h) before utcChange, +1 h after it
// (or the other way round in spring).
template <class F>
Stamped berlin(double utcStart, int minutes, double utcChange, bool autumn, F level) {
    Stamped r;
    for (int i = 0; i < minutes; ++i) {
        const double utc = utcStart + i / 1440.0;
        const bool before = utc < utcChange - 1e-9;
        const int offset = (before == autumn) ? 7200 : 3600;
        if (r.offsets.empty() || r.offsets.back().seconds != offset)
            r.offsets.push_back({static_cast<std::size_t>(i), offset});
        r.times.push_back(utc + offset / 86400.0);
        r.levels.push_back(static_cast<float>(level(utc)));
    }
    return r;
}

Tick utcTick(double day, double hours) {
    return toTick(day + hours / 24.0);
}

}  // namespace

TEST(TimeZones, TheAutumnHourIsTwoIntervalsAndTheNightNineHours) {
    // 22:00 CEST on the 24th to 06:00 CET on the 25th: 20:00 to 05:00 UTC, 540 minutes. The
    // first 02:00-03:00 (00:00-01:00 UTC) is quiet, the second one loud.
    const double start = kAutumnDay - 4 / 24.0;
    const double change = kAutumnDay + 1 / 24.0;
    const Stamped r = berlin(start, 540, change, true, [&](double utc) {
        return utc >= change - 1e-9 && utc < change + 1 / 24.0 - 1e-9 ? 80.0 : 70.0;
    });
    const Timeline t = r.timeline();
    ASSERT_TRUE(t.zoned());
    EXPECT_EQ(t.size(), 540u);
    EXPECT_EQ(t.nominal(), 60000);
    EXPECT_EQ(t.anomalies().backward.count, 0u);  // wall time goes back, the instants do not

    const std::vector<IntervalRow> hours = intervals(t, {}, kHour);
    ASSERT_EQ(hours.size(), 9u);
    for (const IntervalRow& h : hours) {
        EXPECT_EQ(h.end - h.start, kHour);
        EXPECT_EQ(h.measured, kHour);
    }
    // Wall 02:00 twice: at +02:00 (00:00 UTC) and at +01:00 (01:00 UTC).
    EXPECT_EQ(hours[4].start, utcTick(kAutumnDay, 0));
    EXPECT_EQ(t.wallOf(hours[4].start), utcTick(kAutumnDay, 2));
    EXPECT_EQ(hours[5].start, utcTick(kAutumnDay, 1));
    EXPECT_EQ(t.wallOf(hours[5].start), utcTick(kAutumnDay, 2));
    EXPECT_EQ(t.offsetAt(hours[4].start), 2 * kHour);
    EXPECT_EQ(t.offsetAt(hours[5].start), kHour);
    EXPECT_NEAR(hours[4].laeq, 70, 1e-9);
    EXPECT_NEAR(hours[5].laeq, 80, 1e-9);

    // The whole stretch measures its nine hours; each reading a minute.
    EXPECT_EQ(summarize(t, {}).measured, 9 * kHour);

    // The night of the 24th runs 23:00 CEST to 07:00 CET: nine hours, eight of them measured.
    const DenResult d = dayEveningNight(t, {}, {});
    ASSERT_EQ(d.days.size(), 1u);
    const DenRow& day = d.days[0];
    EXPECT_EQ(day.date, toTick(kAutumnDay - 1));
    EXPECT_EQ(day.length[2], 9 * kHour);
    EXPECT_EQ(day.length[1], 4 * kHour);
    EXPECT_EQ(day.measured[2], 8 * kHour);
    EXPECT_EQ(day.measured[1], kHour);
    const double ln = 10 * std::log10((7 * 1e7 + 1e8) / 8);
    EXPECT_NEAR(day.level[2], ln, 1e-9);
}

TEST(TimeZones, TheSpringHourIsMissingAndTheNightSevenHours) {
    // 00:00 CET to 05:00 CEST on the 29th: 23:00 on the 28th to 03:00 UTC, 240 minutes.
    const double start = kSpringDay - 1 / 24.0;
    const double change = kSpringDay + 1 / 24.0;
    const Stamped r = berlin(start, 240, change, false, [](double) { return 65.0; });
    const Timeline t = r.timeline();
    const std::vector<IntervalRow> hours = intervals(t, {}, kHour);
    ASSERT_EQ(hours.size(), 4u);  // 00, 01, 03 and 04 o'clock
    EXPECT_EQ(t.wallOf(hours[1].start), utcTick(kSpringDay, 1));
    EXPECT_EQ(t.wallOf(hours[2].start), utcTick(kSpringDay, 3));
    EXPECT_EQ(hours[1].end, hours[2].start);
    EXPECT_EQ(summarize(t, {}).measured, 4 * kHour);
    const DenResult d = dayEveningNight(t, {}, {});
    ASSERT_EQ(d.days.size(), 1u);
    EXPECT_EQ(d.days[0].length[2], 7 * kHour);
    EXPECT_EQ(d.days[0].measured[2], 4 * kHour);
}

TEST(TimeZones, LdenWeighsEachPeriodByItsTrueLength) {
    const DenPeriods p;
    const std::array<double, 3> levels{60, 55, 50};
    const auto byHand = [&](double d, double e, double n) {
        return 10 * std::log10((d * 1e6 + e * std::pow(10, 6.0) + n * 1e6) / (d + e + n));
    };
    EXPECT_NEAR(lden(p, levels), byHand(12, 4, 8), 1e-9);
    EXPECT_NEAR(lden(p, {60, 55, 40}, {12 * kHour, 4 * kHour, 9 * kHour}),
                10 * std::log10((12e6 + 4e6 + 9e5) / 25), 1e-9);
    EXPECT_NEAR(lden(p, {60, 55, 40}, {12 * kHour, 4 * kHour, 7 * kHour}),
                10 * std::log10((12e6 + 4e6 + 7e5) / 23), 1e-9);
}

TEST(TimeZones, AMeterClockKeepsItsWallTimeThroughTheChange) {
    // A logger set from 01:30 to 03:29 on the spring Sunday: no zone, two whole hours.
    std::vector<double> times;
    std::vector<float> levels;
    for (int i = 0; i < 120; ++i) {
        times.push_back(kSpringDay + (90 + i) / 1440.0);
        levels.push_back(60);
    }
    const Timeline t(Series{times, levels, kNullLevel, 60});
    EXPECT_FALSE(t.zoned());
    const std::vector<IntervalRow> hours = intervals(t, {}, kHour);
    ASSERT_EQ(hours.size(), 3u);
    EXPECT_EQ(hours[1].start, utcTick(kSpringDay, 2));
    EXPECT_EQ(hours[1].measured, kHour);
    EXPECT_EQ(summarize(t, {}).measured, 2 * kHour);
}

TEST(Readings, DuplicateBackwardUntimedAndOutOfRangeAreCountedByOneRule) {
    const double d = 46083;
    const auto s = [&](double sec) { return d + sec / 86400.0; };
    // place:                  0       1       2       3   4       5       6       7
    const std::vector<double> times{s(0), s(1), s(1), 0, s(3), s(2), s(4), s(5)};
    const std::vector<float> levels{60, 99, 61, 70, 62, 63, 145, 15};
    const Timeline t(Series{times, levels});
    const Anomalies& a = t.anomalies();
    EXPECT_EQ(a.noTime.count, 1u);
    EXPECT_EQ(a.noTime.first, 3u);
    EXPECT_EQ(a.duplicate.count, 1u);  // the 99 dB at 1 s: the last reading of a time counts
    EXPECT_EQ(a.duplicate.first, 1u);
    EXPECT_EQ(a.backward.count, 1u);  // 2 s after 3 s: put in its place and kept
    EXPECT_EQ(a.backward.first, 5u);
    EXPECT_EQ(a.overRange.count, 1u);
    EXPECT_EQ(a.overRange.first, 6u);
    EXPECT_EQ(a.underRange.count, 1u);
    EXPECT_EQ(a.underRange.first, 7u);
    EXPECT_EQ(a.skipped(), 2u);
    ASSERT_EQ(t.size(), 6u);
    const Summary sum = summarize(t, {});
    // Neither the skipped duplicate nor a level out of range is a maximum or a minimum.
    EXPECT_EQ(sum.count, 4);
    EXPECT_EQ(sum.lmax, 63);
    EXPECT_EQ(sum.lmin, 60);
    EXPECT_EQ(sum.measured, 4000);
}

TEST(Events, AJitteredLiveStretchIsOneEvent) {
    // Frames every 0.25 s stamped 0.240 to 0.259 s apart; 8.5 s at 90 dB amid 60 dB.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> jitter(240, 259);
    std::vector<double> times;
    std::vector<float> levels;
    Tick at = 0;
    for (int i = 0; i < 200; ++i) {
        times.push_back(46083 + toDays(at));
        const bool loud = at >= 10'000 && at < 18'500;
        levels.push_back(loud ? 90.0f : 60.0f);
        at += jitter(random);
    }
    const Timeline t(Series{times, levels});
    const EventsResult e = events(t, {}, 85, 6);
    ASSERT_EQ(e.events.size(), 1u);
    EXPECT_NEAR(seconds(e.events[0].duration()), 8.5, 0.26);
    // Every reading stands for its own spacing: the measured time is the recording's span.
    EXPECT_EQ(summarize(t, {}).measured, t.tick(t.size() - 1) - t.tick(0) + t.nominal());
}

TEST(TimeZones, AClockIntervalTheChangeFallsInsideIsOneRowOfItsTrueLength) {
    // Two days of minutes around each change, from noon the day before in wall time: intervals
    // longer than the hour the clocks move are one row each, in order and never overlapping.
    struct Case {
        bool autumn;
        Tick length;
        Tick changed;  // the length of the interval that holds the change
    };
    const Case cases[] = {{true, 24 * kHour, 25 * kHour},
                          {true, 2 * kHour, 3 * kHour},
                          {false, 24 * kHour, 23 * kHour},
                          {false, 6 * kHour, 5 * kHour}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.autumn ? "autumn " : "spring ") << c.length);
        const double day = c.autumn ? kAutumnDay : kSpringDay;
        const double start = day - 0.5 - (c.autumn ? 2 : 1) / 24.0;
        const double change = day + 1 / 24.0;
        const Stamped r = berlin(start, 2 * 1440, change, c.autumn, [](double) { return 60.0; });
        const Timeline t = r.timeline();
        const std::vector<IntervalRow> rows = intervals(t, {}, c.length);
        ASSERT_FALSE(rows.empty());
        Tick measured = 0;
        int changedRows = 0;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            if (k > 0) {
                EXPECT_EQ(rows[k].start, rows[k - 1].end) << k;
            }
            const Tick wallStart = t.wallOf(rows[k].start);
            EXPECT_EQ(wallStart % c.length, 0) << k;
            if (rows[k].end - rows[k].start == c.changed) {
                ++changedRows;
                EXPECT_LT(rows[k].start, utcTick(change, 0));
                EXPECT_GT(rows[k].end, utcTick(change, 0));
            } else if (k > 0 && k + 1 < rows.size()) {
                EXPECT_EQ(rows[k].end - rows[k].start, c.length) << k;
            }
            measured += rows[k].measured;
        }
        EXPECT_EQ(changedRows, 1);
        EXPECT_EQ(measured, 2 * 1440 * 60 * kTicksPerSecond);
    }
}

TEST(TimeZones, AWorkingDayStartsAtItsWallClockTimeThroughBothChanges) {
    // 48 h of readings from Saturday 06:00, working days starting at 06:00 of the wall clock:
    // the day the clocks go forward has 23 hours, the day they go back 25.
    struct Case {
        const char* name;
        double utcStart, change;
        bool autumn;
        std::vector<double> dayHours;
    } cases[] = {
        {"spring", kSpringDay - 1 + 5 / 24.0, kSpringDay + 1 / 24.0, false, {23, 24, 1}},
        {"autumn", kAutumnDay - 1 + 4 / 24.0, kAutumnDay + 1 / 24.0, true, {25, 23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Stamped r =
            berlin(c.utcStart, 48 * 60, c.change, c.autumn, [](double) { return 80; });
        ExposureSettings s;
        s.dayStartMinute = 6 * 60;
        const ExposureResult x = exposure(r.timeline(), {}, {iso9612()}, s);
        ASSERT_EQ(x.days.size(), c.dayHours.size());
        for (std::size_t k = 0; k < x.days.size(); ++k)
            EXPECT_NEAR(seconds(x.days[k].measured), c.dayHours[k] * 3600, 1e-6) << k;
    }
}
