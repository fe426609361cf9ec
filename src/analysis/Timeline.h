#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The analysis engine: one definition of every acoustic figure, used by the windows, the
// report and sonodesk-cli. Plain C++ over spans of times and levels.
namespace analysis {

// A time stamp in whole milliseconds since 1899-12-30 00:00, local wall-clock time: the
// TDateTime of the rest of the program, rounded to the millisecond every stored time has, so
// that sums of time are exact and a stored 10:00:00 never falls into the interval before.
using Tick = std::int64_t;
inline constexpr Tick kTicksPerSecond = 1000;
inline constexpr Tick kTicksPerHour = 3'600'000;
inline constexpr Tick kTicksPerDay = 86'400'000;
inline constexpr Tick kNoTick = std::numeric_limits<Tick>::min();
inline constexpr Tick kLastTick = std::numeric_limits<Tick>::max();
inline constexpr float kNullLevel = 9999.0f;

Tick toTick(double days);
double toDays(Tick t);
// The midnight at or before t.
Tick dayOf(Tick t);
inline double seconds(Tick t) {
    return static_cast<double>(t) / kTicksPerSecond;
}

// Readings as parallel spans: each reading's time (TDateTime; 0 is a place never written, no
// reading at all) and level in dB (the null level or a value that is no number: no level).
struct Series {
    std::span<const double> times;
    std::span<const float> levels;
    float nullLevel = kNullLevel;
    // The nominal interval when it is known (a data set's interval), in seconds; 0: the median
    // spacing of the times.
    double intervalS = 0;
    // How much longer than the nominal interval a spacing may be before it is a gap, in
    // milliseconds: readings stamped as they arrive (a live stream) vary by a few.
    std::int64_t gapToleranceMs = 1;
};

// The readings in time order with the time each one stands for. A reading stands for the time
// from its stamp to the next reading's, but never more than the nominal interval; the last one
// for the nominal interval. A spacing longer than the nominal interval by more than a
// millisecond is a gap. A reading without a level stands for no measured time.
class Timeline {
public:
    Timeline() = default;
    // Spans already in time order (places never written at the end are dropped) are used where
    // they are; any others are copied in order. The spans must outlive the timeline.
    explicit Timeline(const Series& s);

    std::size_t size() const { return times_.size(); }
    bool empty() const { return times_.empty(); }
    // True when the timeline reads the given spans where they are, reading i being place i.
    bool inPlace() const { return inPlace_; }
    double time(std::size_t i) const { return times_[i]; }
    Tick tick(std::size_t i) const { return toTick(times_[i]); }
    float level(std::size_t i) const { return levels_[i]; }
    bool hasLevel(std::size_t i) const;
    Tick nominal() const { return nominal_; }
    // The time reading i takes on the time line (its stamp to the next one's, at most the
    // nominal interval), with or without a level.
    Tick span(std::size_t i) const;
    // The measured time of reading i: its span when it has a level, else 0.
    Tick weight(std::size_t i) const { return hasLevel(i) ? span(i) : 0; }
    // A gap follows reading i.
    bool gapAfter(std::size_t i) const;
    // The first reading stamped at or after t, and the first stamped after t.
    std::size_t lowerBound(Tick t) const;
    std::size_t upperBound(Tick t) const;

private:
    std::span<const double> times_;
    std::span<const float> levels_;
    std::vector<double> ownTimes_;
    std::vector<float> ownLevels_;
    float null_ = kNullLevel;
    Tick nominal_ = 0;
    Tick gapTolerance_ = 1;
    bool inPlace_ = true;
};

// The nominal interval of times in order: the median of the spacings that are not zero,
// rounded to the millisecond; one second when there is no spacing at all.
Tick medianSpacing(std::span<const double> times);

// A stretch of time: readings stamped at or after from and before to.
struct Stretch {
    Tick from = 0;
    Tick to = 0;
    std::string reason;
    bool operator==(const Stretch&) const = default;
};

// A task of a working day for the exposure: a stretch of the graph that stands for hours of
// the day.
struct Task {
    std::string name;
    Tick from = 0;
    Tick to = 0;
    double hours = 0;
    bool operator==(const Task&) const = default;
};

// What an analysis looks at: the readings stamped from..to (both included) less the
// excluded stretches.
struct Selection {
    Tick from = kNoTick;
    Tick to = kLastTick;
    std::vector<Stretch> exclusions;
};

// Index ranges [first, second) of a timeline's readings.
using Range = std::pair<std::size_t, std::size_t>;
struct Runs {
    Range window;                 // every reading stamped from..to
    std::vector<Range> kept;      // in order; a break between two is an excluded stretch
    std::vector<Range> excluded;  // the excluded readings within from..to
};
Runs runsOf(const Timeline& t, const Selection& s);

// The readings kept, each with whether it follows the one before without a break (no exclusion
// and no gap between them). f(std::size_t i, bool joined).
template <class F>
void forEachKept(const Timeline& t, const Runs& r, F&& f) {
    for (const Range& run : r.kept)
        for (std::size_t i = run.first; i < run.second; ++i)
            f(i, i > run.first && !t.gapAfter(i - 1));
}

// Every reading stamped from..to in order, with whether an exclusion takes it out:
// f(std::size_t i, bool excluded).
template <class F>
void forEachInWindow(const Runs& r, F&& f) {
    std::size_t ex = 0;
    for (std::size_t i = r.window.first; i < r.window.second; ++i) {
        while (ex < r.excluded.size() && r.excluded[ex].second <= i)
            ++ex;
        f(i, ex < r.excluded.size() && r.excluded[ex].first <= i);
    }
}

// The measured time of the readings in the ranges.
Tick measuredTime(const Timeline& t, const std::vector<Range>& ranges);

}  // namespace analysis
