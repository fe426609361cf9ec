#pragma once

#include <algorithm>
#include <cmath>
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

// A time stamp in whole milliseconds since 1899-12-30 00:00. Readings of a clock without a
// zone (the meter's, which keeps no summer time) are stamped with their wall time; readings of
// the computer's clock (live recordings, the monitor) carry the offset from UTC in force, and
// their tick is the instant: the wall time less that offset. Durations and spacings come from
// ticks; intervals and day periods follow each reading's wall time.
using Tick = std::int64_t;
inline constexpr Tick kTicksPerSecond = 1000;
inline constexpr Tick kTicksPerHour = 3'600'000;
inline constexpr Tick kTicksPerDay = 86'400'000;
inline constexpr Tick kNoTick = std::numeric_limits<Tick>::min();
inline constexpr Tick kLastTick = std::numeric_limits<Tick>::max();
inline constexpr float kNullLevel = 9999.0f;
// The levels the meter measures; a level outside them is no level.
inline constexpr float kLowestLevel = 20.0f;
inline constexpr float kHighestLevel = 140.0f;
// Whether a value is a level that counts in any figure: not the null level, a number, within
// the meter's levels. Every count, mean, highest and lowest takes only these.
inline bool isLevel(float v, float nullLevel = kNullLevel, float lowest = kLowestLevel,
                    float highest = kHighestLevel) {
    // No number fails both comparisons.
    return v != nullLevel && v >= lowest && v <= highest;
}

inline Tick toTick(double days) {
    // A damaged file may hold any double: times are held to some 27,000 years either side of
    // 1899 so that differences and sums of ticks never overflow.
    constexpr double kFarDays = 1e7;
    if (!(days >= -kFarDays))
        days = std::isnan(days) ? 0 : -kFarDays;
    else if (days > kFarDays)
        days = kFarDays;
    // Rounded half away from zero without a library call: this runs for every reading.
    const double v = days * static_cast<double>(kTicksPerDay);
    return v >= 0 ? static_cast<Tick>(v + 0.5) : -static_cast<Tick>(0.5 - v);
}
double toDays(Tick t);
// The midnight at or before t.
Tick dayOf(Tick t);
inline double seconds(Tick t) {
    return static_cast<double>(t) / kTicksPerSecond;
}

// From reading `from` on (its place in the given order), the wall times are `seconds` ahead
// of UTC.
struct OffsetChange {
    std::size_t from = 0;
    std::int32_t seconds = 0;
    bool operator==(const OffsetChange&) const = default;
};

// Readings as parallel spans: each reading's time (TDateTime wall time; 0 is a place never
// written, no reading at all) and level in dB (the null level, a value that is no number or
// one outside lowest..highest: no level).
struct Series {
    std::span<const double> times;
    std::span<const float> levels;
    float nullLevel = kNullLevel;
    // The interval an instrument sent its readings at, when known (a data set's, a recording's),
    // in seconds; 0: not known, the median spacing of the times. Readings of a known interval
    // are steady: each stands for the interval, whenever within it the computer stamped it.
    double intervalS = 0;
    // The offsets from UTC of a computer's clock, in order of `from`; none: a clock without a
    // zone, whose wall times are the instants.
    std::span<const OffsetChange> offsets{};
    float lowest = kLowestLevel;
    float highest = kHighestLevel;
};

// What the timeline left out or found odd in the readings it was given, with the place (in
// the given order) of the first of each kind.
struct SkipCount {
    std::size_t count = 0;
    std::size_t first = 0;
    void add(std::size_t place) {
        if (count++ == 0 || place < first)
            first = place;
    }
};
struct Anomalies {
    SkipCount noTime;      // a place without a time amid readings (skipped)
    SkipCount duplicate;   // stamped with the time of a later reading (skipped: the last counts)
    SkipCount backward;    // stamped before the reading given before it (put in order, kept)
    SkipCount overRange;   // a level above the highest (no level)
    SkipCount underRange;  // a level below the lowest (no level)
    std::size_t skipped() const { return noTime.count + duplicate.count; }
};

// The readings in time order with the time each one stands for. A reading stands for the time
// from its stamp to the next reading's; a spacing longer than the nominal interval by more
// than a quarter of it is a gap, and the reading before a gap (and the last one) stands for the
// nominal interval (at most a day). Steady readings (of a known interval) each stand for the
// interval from their stamp, however the stamps jitter, and a gap is a reading missing: a
// reading later than a whole interval after the slot the readings before it keep. A reading
// without a level stands for no measured time. Of readings with the same tick only the last
// counts.
class Timeline {
public:
    Timeline() = default;
    // Spans already in order (places never written at the end are dropped) without offsets
    // are used where they are; any others are copied in order. The spans must outlive the
    // timeline.
    explicit Timeline(const Series& s);

    std::size_t size() const { return times_.size(); }
    bool empty() const { return times_.empty(); }
    // True when the timeline reads the given spans where they are, reading i being place i.
    bool inPlace() const { return inPlace_; }
    // The wall time of reading i as given.
    double time(std::size_t i) const { return times_[i]; }
    Tick tick(std::size_t i) const { return ticks_.empty() ? toTick(times_[i]) : ticks_[i]; }
    // True when the readings carry offsets from UTC.
    bool zoned() const { return !zone_.empty(); }
    // Reading i's offset from UTC in milliseconds (0 without a zone) and its wall time.
    Tick offset(std::size_t i) const {
        return offsets_.empty() ? 0 : static_cast<Tick>(offsets_[i]) * kTicksPerSecond;
    }
    Tick wallTick(std::size_t i) const { return tick(i) + offset(i); }
    // The offset in force at a tick (that of the last reading at or before it, or the first
    // one's), and the wall time of a tick.
    Tick offsetAt(Tick t) const;
    Tick wallOf(Tick t) const { return t + offsetAt(t); }
    // The instant of a wall time: itself without a zone; in the hour repeated in autumn the
    // first; in the hour skipped in spring, the instant of the change.
    Tick instantOf(Tick wall) const;
    float level(std::size_t i) const { return levels_[i]; }
    bool hasLevel(std::size_t i) const { return isLevel(levels_[i], null_, lowest_, highest_); }
    Tick nominal() const { return nominal_; }
    // True when a reading is stamped off a whole second (its time is told to the millisecond).
    bool milliseconds() const { return milliseconds_; }
    // True when each reading stands for the nominal interval (a known interval).
    bool steady() const { return steady_; }
    // How much longer than the nominal interval a spacing may be before it is a gap.
    Tick tolerance() const { return nominal_ / 4; }
    // The time reading i takes on the time line: the spacing to the next one, or the nominal
    // interval before a gap and at the end.
    Tick span(std::size_t i) const {
        return steady_ || i + 1 >= times_.size() ? nominal_ : spanTo(tick(i), tick(i + 1));
    }
    // The span of a reading stamped `at` whose next one is stamped `next` (not steady).
    Tick spanTo(Tick at, Tick next) const {
        const Tick d = next - at;
        return d > nominal_ + tolerance() ? nominal_ : d;
    }
    // The measured time of reading i: its span when it has a level, else 0.
    Tick weight(std::size_t i) const { return hasLevel(i) ? span(i) : 0; }
    // A gap follows reading i.
    bool gapAfter(std::size_t i) const;
    // The first reading stamped at or after t, and the first stamped after t.
    std::size_t lowerBound(Tick t) const;
    std::size_t upperBound(Tick t) const;
    const Anomalies& anomalies() const { return anomalies_; }

private:
    void findMissing();
    std::span<const double> times_;
    std::span<const float> levels_;
    std::vector<double> ownTimes_;
    std::vector<float> ownLevels_;
    std::vector<Tick> ticks_;                  // instants, when copied or zoned
    std::vector<std::int32_t> offsets_;        // seconds, per reading, when zoned
    std::vector<std::pair<Tick, Tick>> zone_;  // (from tick, offset ms), in order
    float null_ = kNullLevel;
    float lowest_ = kLowestLevel;
    float highest_ = kHighestLevel;
    Tick nominal_ = 0;
    bool steady_ = false;
    bool milliseconds_ = false;
    std::vector<std::size_t> missingAfter_;  // steady: the readings a missing one follows
    bool inPlace_ = true;
    Anomalies anomalies_;
};

// The nominal interval of times in order: the median of the spacings that are not zero,
// rounded to the millisecond; one second when there is no spacing at all.
Tick medianSpacing(std::span<const double> times);
Tick medianSpacing(std::span<const Tick> ticks);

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
    // The range the task's daily duration varies in, when known (0, 0: not known).
    double minHours = 0, maxHours = 0;
    bool operator==(const Task&) const = default;
};

// What an analysis looks at: the time from..to (the millisecond of to included) less the
// excluded stretches; a reading counts for the part of its time within.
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

// The stretches of time a selection keeps, [first, second) in order: from up to and with the
// millisecond of to, less the excluded stretches.
std::vector<std::pair<Tick, Tick>> keptTimes(const Selection& s);

// As forEachPiece (below), with each reading's stamp and span: f(std::size_t i, Tick stamp, Tick
// span, Tick begin, Tick end). Each stamp is made once however many ask for it.
template <class F>
void forEachStampedPiece(const Timeline& t, const std::vector<std::pair<Tick, Tick>>& stretches,
                         F&& f) {
    const std::size_t n = t.size();
    const bool steady = t.steady();
    std::size_t i = 0;
    for (const auto& [a, b] : stretches) {
        i = std::max(i, t.lowerBound(a));
        // Steady readings may reach past the next ones' stamps: every one that reaches in.
        while (i > 0 && t.tick(i - 1) + t.span(i - 1) > a)
            --i;
        Tick at = i < n ? t.tick(i) : 0;
        for (; i < n && at < b; ++i) {
            const Tick next = i + 1 < n ? t.tick(i + 1) : 0;
            const Tick span = steady || i + 1 >= n ? t.nominal() : t.spanTo(at, next);
            const Tick begin = std::max(at, a);
            const Tick end = std::min(at + span, b);
            if (end > begin)
                f(i, at, span, begin, end);
            at = next;
        }
        // The last ones may reach into the next stretch: the loop above steps back to them.
    }
}

// Every part of a reading's time within stretches [first, second) given in order without
// overlap: the one definition of a cut, which falls where it is, not on the stamps. A reading
// stands for [stamp, stamp + span); f(std::size_t i, Tick begin, Tick end) for each reading
// (with a level or not) whose time meets a stretch, with begin < end; a reading cut by a
// stretch's edge comes once for each part.
template <class F>
void forEachPiece(const Timeline& t, const std::vector<std::pair<Tick, Tick>>& stretches, F&& f) {
    forEachStampedPiece(t, stretches,
                        [&](std::size_t i, Tick, Tick, Tick begin, Tick end) { f(i, begin, end); });
}

// The stretch from..to of a selection without its exclusions, as keptTimes gives it.
std::vector<std::pair<Tick, Tick>> windowTimes(const Selection& s);

// The parts of the readings with a level that a selection keeps, with where each begins and
// ends: f(std::size_t i, Tick begin, Tick end).
template <class F>
void forEachKeptPiece(const Timeline& t, const Selection& s, F&& f) {
    forEachPiece(t, keptTimes(s), [&](std::size_t i, Tick begin, Tick end) {
        if (t.hasLevel(i))
            f(i, begin, end);
    });
}

// Each reading with a level whose time meets a kept stretch, with the part of its time within
// that stretch: f(std::size_t i, Tick time).
template <class F>
void forEachKeptPart(const Timeline& t, const Selection& s, F&& f) {
    forEachKeptPiece(t, s, [&](std::size_t i, Tick begin, Tick end) { f(i, end - begin); });
}

}  // namespace analysis
