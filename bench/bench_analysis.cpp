// The analysis engine over a measurement of 10,000,000 one-second readings (every table), and at
// 1,000,000 the moves a user makes in the Analysis view: a new threshold, a moved exclusion.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/DayEveningNight.h"
#include "analysis/Distribution.h"
#include "analysis/Events.h"
#include "analysis/Exposure.h"
#include "analysis/Intervals.h"
#include "analysis/Summary.h"

namespace {

using namespace analysis;

// Start of every measurement, in the day units the times use: each one-second reading adds
// 1/86400.
constexpr double kT0 = 46366.0;

// Readings that wander like a real level, with a few nulls and loud passes.
struct Measurement {
    // A linear congruential generator seeded with 1 makes every run see the same readings. (r >>
    // 16) % 21 - 10 lies in -10..10, so each step moves the level by -0.5..+0.5 before clamping to
    // 35..120; a draw of 3 gives -7 / 20 = -0.35.
    explicit Measurement(std::size_t n) : times(n), levels(n) {
        float level = 60;
        unsigned r = 1;
        for (std::size_t i = 0; i < n; ++i) {
            r = r * 1103515245u + 12345u;
            level =
                std::clamp(level + static_cast<float>(static_cast<int>(r >> 16) % 21 - 10) / 20.0f,
                           35.0f, 120.0f);
            times[i] = kT0 + static_cast<double>(i) / 86400.0;
            // Indices 99, 100,099, 200,099 and so on are null; any other level is rounded to one
            // decimal, so 61.27 is stored as 61.3.
            levels[i] = i % 100'000 == 99 ? kNullLevel : std::round(level * 10) / 10;
        }
    }
    // A new Timeline is built on each call, so the table benchmarks that call it inside their loop
    // pay for it every round, while the move benchmarks call it once.
    Timeline timeline() const { return Timeline(Series{times, levels, kNullLevel, 0}); }
    std::vector<double> times;
    std::vector<float> levels;
};

// Both measurements are built on the first call, before any timed loop. Any size other than
// 10,000,000 gets the 1,000,000-reading one.
const Measurement& of(std::size_t n) {
    static const Measurement big(10'000'000);
    static const Measurement small(1'000'000);
    return n == big.times.size() ? big : small;
}

std::size_t sizeOf(const benchmark::State& s) {
    return static_cast<std::size_t>(s.range(0));
}

// Ten exclusions 50,000 s apart, each 600,000 ticks long, all moved by shiftS seconds scaled by
// 1000. With k = 3 and shiftS = 34, one starts (150,000 + 34) * 1000 ticks after kT0; the last
// starts at 450,000 s, inside even the smaller measurement.
Selection someExclusions(double shiftS) {
    Selection s;
    for (int k = 0; k < 10; ++k) {
        const Tick from = toTick(kT0) + (k * 50'000 + static_cast<Tick>(shiftS)) * 1000;
        s.exclusions.push_back({from, from + 600'000, "break"});
    }
    return s;
}

// Only the timeline's construction and its nominal value are timed.
void BM_Timeline(benchmark::State& state) {
    const Measurement& m = of(sizeOf(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(m.timeline().nominal());
}

void BM_Summary(benchmark::State& state) {
    const Measurement& m = of(sizeOf(state));
    for (auto _ : state) {
        const Timeline t = m.timeline();
        benchmark::DoNotOptimize(summarize(t, someExclusions(0)).ln(90));
    }
}

void BM_Intervals15Min(benchmark::State& state) {
    const Measurement& m = of(sizeOf(state));
    for (auto _ : state) {
        const Timeline t = m.timeline();
        // Fifteen-minute intervals with no exclusions; BM_IntervalsMinute gives the same readings
        // fifteen times as many rows.
        benchmark::DoNotOptimize(intervals(t, {}, 15 * 60'000).size());
    }
}

void BM_IntervalsMinute(benchmark::State& state) {
    const Measurement& m = of(sizeOf(state));
    for (auto _ : state) {
        const Timeline t = m.timeline();
        benchmark::DoNotOptimize(intervals(t, {}, 60'000).size());
    }
}

void BM_DayEveningNight(benchmark::State& state) {
    const Measurement& m = of(sizeOf(state));
    for (auto _ : state) {
        const Timeline t = m.timeline();
        benchmark::DoNotOptimize(dayEveningNight(t, {}, {}).whole.lden);
    }
}

void BM_Events(benchmark::State& state) {
    const Measurement& m = of(sizeOf(state));
    for (auto _ : state) {
        const Timeline t = m.timeline();
        benchmark::DoNotOptimize(events(t, {}, 85, 10'000).events.size());
    }
}

void BM_Exposure(benchmark::State& state) {
    const Measurement& m = of(sizeOf(state));
    // The four regimes are built once, outside the timed loop.
    const std::vector<Regime> regimes{iso9612(), oshaPel(), oshaHc(), niosh()};
    for (auto _ : state) {
        const Timeline t = m.timeline();
        benchmark::DoNotOptimize(exposure(t, {}, regimes, {}).rows.size());
    }
}

void BM_Distribution(benchmark::State& state) {
    const Measurement& m = of(sizeOf(state));
    for (auto _ : state) {
        const Timeline t = m.timeline();
        benchmark::DoNotOptimize(distribution(t, {}).classes.size());
    }
}

// The Analysis view keeps its timeline while the readings stay: a move costs the table only.
void BM_MoveThreshold(benchmark::State& state) {
    // Built once, before timing starts, so each round times only the table.
    const Timeline t = of(sizeOf(state)).timeline();
    float threshold = 70;
    for (auto _ : state) {
        // Steps 70, 70.5, ... 90 and then back to 70, so consecutive rounds never ask for the same
        // threshold.
        threshold = threshold >= 90 ? 70 : threshold + 0.5f;
        benchmark::DoNotOptimize(events(t, {}, threshold, 10'000).events.size());
    }
}

void BM_MoveExclusion(benchmark::State& state) {
    const Timeline t = of(sizeOf(state)).timeline();
    double shift = 0;
    for (auto _ : state) {
        // All ten exclusions move 17 s later each round.
        shift += 17;
        const Selection s = someExclusions(shift);
        // A moved exclusion is followed by both the summary and the events table over the same
        // selection.
        benchmark::DoNotOptimize(summarize(t, s).laeq);
        benchmark::DoNotOptimize(events(t, s, 85, 10'000).events.size());
    }
}

}  // namespace

// Each Arg becomes state.range(0), which of() maps to a measurement; the move benchmarks use the
// 1,000,000-reading one.
BENCHMARK(BM_Timeline)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Summary)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Intervals15Min)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntervalsMinute)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayEveningNight)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Events)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exposure)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Distribution)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveThreshold)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveExclusion)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
