#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/Alarms.h"
#include "analysis/Events.h"
#include "analysis/Timeline.h"

// The alarm rules on a stream of readings 250 ms apart, held against the figures worked out by
// hand and against the engine's events.
namespace {

using analysis::AlarmChange;
using analysis::AlarmKind;
using analysis::AlarmRule;
using analysis::AlarmSeverity;
using analysis::Tick;

constexpr Tick kSpan = 250;
constexpr Tick kSecond = analysis::kTicksPerSecond;

struct Stretch {
    double seconds;
    float level;
};

struct Stream {
    Tick start = 0;  // wall time and instant alike
    std::vector<double> times;
    std::vector<float> levels;
    std::vector<AlarmChange> changes;

    void run(analysis::AlarmWatch& w, const std::vector<Stretch>& stretches) {
        Tick t = start + static_cast<Tick>(times.size()) * kSpan;
        for (const Stretch& s : stretches)
            for (Tick n = 0; n < static_cast<Tick>(s.seconds * 4); ++n, t += kSpan) {
                for (const AlarmChange& c : w.add({t, t, s.level, kSpan}))
                    changes.push_back(c);
                times.push_back(analysis::toDays(t));
                levels.push_back(s.level);
            }
    }
};

AlarmRule rule(AlarmKind kind, double limit, Tick length = 0) {
    AlarmRule r;
    r.kind = kind;
    r.limit = limit;
    r.length = length;
    return r;
}

// 2026-06-01 00:00 as a tick.
const Tick kDay = analysis::toTick(46174.0);

}  // namespace

// Each rule through a schedule whose alarms are known: the onset and the end, once each.
TEST(AlarmWatch, EachRuleBeginsAndEndsWhereItsFigureCrossesTheLimit) {
    AlarmRule count = rule(AlarmKind::Count, 80);
    count.count = 3;
    count.of = 10;
    AlarmRule night = rule(AlarmKind::PeriodLeq, 45);
    night.period = 2;
    const struct Case {
        const char* name;
        AlarmRule rule;
        Tick start;
        std::vector<Stretch> schedule;
        double onsetS, endS;  // from the start
    } cases[] = {
        // 80 dB over 50 dB: the 5-minute LAeq reaches 70 dB after 29.73 s of it, and leaves it
        // when less than that is left in the window.
        {"rolling",
         rule(AlarmKind::RollingLeq, 70, 5 * 60 * kSecond),
         kDay + 12 * analysis::kTicksPerHour,
         {{600, 50}, {120, 80}, {1200, 50}},
         600 + 29.75,
         720 + 300 - 29.75},
        {"held",
         rule(AlarmKind::Held, 85, 10 * kSecond),
         kDay,
         {{60, 50}, {8, 90}, {5, 50}, {15, 90}, {60, 50}},
         73 + 10 - 0.25,
         88},
        // Peaks a second apart: three within ten readings, until the first leaves them.
        {"count",
         count,
         kDay,
         {{10, 50}, {0.25, 85}, {0.75, 50}, {0.25, 85}, {0.75, 50}, {0.25, 85}, {10, 50}},
         12,
         12.5},
        // 50 dB from 23:00 keeps the night above 45 dB once its energy so far is the limit's
        // over the 8 hours: after 2.53 h. It ends with the night.
        {"night",
         night,
         kDay + 22 * analysis::kTicksPerHour,
         {{3600, 40}, {9 * 3600, 50}},
         3600 + 28800 * std::pow(10.0, -0.5),
         9 * 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        analysis::AlarmWatch w({c.rule});
        Stream s;
        s.start = c.start;
        s.run(w, c.schedule);
        ASSERT_EQ(s.changes.size(), 2u);
        EXPECT_TRUE(s.changes[0].onset);
        EXPECT_FALSE(s.changes[1].onset);
        EXPECT_NEAR(analysis::seconds(s.changes[0].time - c.start), c.onsetS, 0.26);
        EXPECT_NEAR(analysis::seconds(s.changes[1].time - c.start), c.endS, 0.26);
        EXPECT_FALSE(w.on(0));
    }
}

// The end of a level held tells the engine's event over the same readings: its Lmax, LAeq,
// SEL and duration.
TEST(AlarmWatch, TheEndOfALevelHeldIsTheEnginesEvent) {
    analysis::AlarmWatch w({rule(AlarmKind::Held, 85, 10 * kSecond)});
    Stream s;
    s.start = kDay;
    s.run(w, {{30, 50}, {4, 88}, {3, 95}, {9, 86}, {30, 50}});
    ASSERT_EQ(s.changes.size(), 2u);
    analysis::Series series{s.times, s.levels};
    series.intervalS = 0.25;
    const analysis::EventsResult e =
        analysis::events(analysis::Timeline(series), analysis::Selection{}, 85, 10 * kSecond);
    ASSERT_EQ(e.events.size(), 1u);
    const AlarmChange& end = s.changes[1];
    EXPECT_EQ(end.start, e.events[0].start);
    EXPECT_EQ(end.end, e.events[0].end);
    EXPECT_FLOAT_EQ(end.lmax, e.events[0].lmax);
    EXPECT_NEAR(end.laeq, e.events[0].laeq, 1e-9);
    EXPECT_NEAR(end.sel, e.events[0].sel, 1e-9);
}

// A hold-off makes a burst one alarm; without it each loud stretch is an alarm of its own. A
// meter gone quiet ends the alarm a little after its last reading; a stop ends what is on.
TEST(AlarmWatch, AHoldOffMergesABurstAndSilenceOrAStopEndsIt) {
    const std::vector<Stretch> burst = {{30, 50}, {12, 90}, {5, 50}, {12, 90}, {30, 50}};
    for (const auto& [holdOff, alarms] : {std::pair<Tick, std::size_t>{0, 2}, {10 * kSecond, 1}}) {
        analysis::AlarmWatch w({rule(AlarmKind::Held, 85, 10 * kSecond)}, holdOff);
        Stream s;
        s.start = kDay;
        s.run(w, burst);
        ASSERT_EQ(s.changes.size(), 2 * alarms);
        if (alarms == 1) {
            EXPECT_NEAR(analysis::seconds(s.changes[1].duration()), 29, 0.01);
        }
    }
    analysis::AlarmWatch w({rule(AlarmKind::Held, 85, 0)});
    Stream s;
    s.start = kDay;
    s.run(w, {{5, 90}});
    ASSERT_EQ(s.changes.size(), 1u);
    const Tick last = kDay + 5 * kSecond;
    EXPECT_TRUE(w.idle(last + 2 * kSecond).empty());
    const std::vector<AlarmChange> quiet = w.idle(last + 3 * kSecond);
    ASSERT_EQ(quiet.size(), 1u);
    EXPECT_EQ(quiet[0].end, last);
    s.run(w, {{5, 90}});
    EXPECT_EQ(w.finish().size(), 1u);
    EXPECT_TRUE(w.finish().empty());
}
