#include "analysis/Timeline.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <system_error>
#include <thread>

namespace analysis {

double toDays(Tick t) {
    return static_cast<double>(t) / static_cast<double>(kTicksPerDay);
}

Tick dayOf(Tick t) {
    Tick d = t / kTicksPerDay;
    if (t % kTicksPerDay < 0)
        --d;
    return d * kTicksPerDay;
}

namespace {
bool isReading(double t) {
    return t != 0 && std::isfinite(t);
}

// The spacings of ticks in order, counted for their median. Regular readings have a handful
// of distinct spacings: counted without a copy; anything else is ordered as far as needed.
class Spacings {
public:
    void add(Tick s) {
        // Counted in runs of one spacing: regular readings make few runs.
        if (s == run_) {
            ++runLength_;
            return;
        }
        flush();
        run_ = s;
        runLength_ = 1;
    }
    // The median of the spacings added, those of count ticks given again by tickOf.
    template <class TickOf>
    Tick median(std::size_t count, TickOf tickOf) {
        flush();
        if (n_ == 0)
            return kTicksPerSecond;
        // The lower of the two middle spacings when their number is even.
        std::size_t k = (n_ - 1) / 2;
        if (!many_) {
            std::sort(few_, few_ + distinct_);
            for (std::size_t j = 0; j < distinct_; ++j) {
                if (k < few_[j].second)
                    return few_[j].first;
                k -= few_[j].second;
            }
        }
        std::vector<Tick> spacings;
        spacings.reserve(n_);
        for (std::size_t i = 1; i < count; ++i) {
            const Tick s = tickOf(i) - tickOf(i - 1);
            if (s > 0)
                spacings.push_back(s);
        }
        std::nth_element(spacings.begin(), spacings.begin() + static_cast<std::ptrdiff_t>(k),
                         spacings.end());
        return spacings[k];
    }

    // Adds the spacings another counted.
    void merge(Spacings o) {
        o.flush();
        flush();
        if (o.many_) {
            many_ = true;
            n_ += o.n_;
            return;
        }
        for (std::size_t j = 0; j < o.distinct_; ++j) {
            run_ = o.few_[j].first;
            runLength_ = o.few_[j].second;
            flush();
        }
    }

private:
    void flush() {
        const Tick s = run_;
        const std::size_t times = runLength_;
        runLength_ = 0;
        if (s <= 0 || times == 0)
            return;
        n_ += times;
        if (many_)
            return;
        std::size_t j = 0;
        while (j < distinct_ && few_[j].first != s)
            ++j;
        if (j == distinct_) {
            if (distinct_ == kFew) {
                many_ = true;
                return;
            }
            few_[distinct_++] = {s, 0};
        }
        few_[j].second += times;
    }

    static constexpr std::size_t kFew = 16;
    std::pair<Tick, std::size_t> few_[kFew];
    std::size_t distinct_ = 0, n_ = 0;
    Tick run_ = 0;
    std::size_t runLength_ = 0;
    bool many_ = false;
};

// The nominal interval of n ticks in order.
template <class TickOf>
Tick medianOf(std::size_t count, TickOf tickOf) {
    Spacings spacings;
    for (std::size_t i = 1; i < count; ++i)
        spacings.add(tickOf(i) - tickOf(i - 1));
    return spacings.median(count, tickOf);
}

void merge(SkipCount& to, const SkipCount& from) {
    if (from.count == 0)
        return;
    if (to.count == 0 || from.first < to.first)
        to.first = from.first;
    to.count += from.count;
}

// What one pass finds in readings [lo, hi) while their stamps rise.
struct Rising {
    std::size_t end = 0;  // the first place that is no reading or does not rise; hi: none
    Tick first = 0, last = 0;
    Spacings spacings;
    SkipCount over, under;
    bool milliseconds = false;  // a stamp not on a whole second
};

Rising rising(const Series& s, std::size_t lo, std::size_t hi) {
    Rising r;
    Tick before = 0;
    for (r.end = lo; r.end < hi; ++r.end) {
        const double x = s.times[r.end];
        if (!isReading(x))
            break;
        const Tick t = toTick(x);
        r.milliseconds |= t % kTicksPerSecond != 0;
        if (r.end == lo) {
            r.first = t;
        } else {
            if (t <= before)
                break;
            r.spacings.add(t - before);
        }
        before = t;
        const float v = s.levels[r.end];
        if (v == s.nullLevel)
            continue;
        if (v > s.highest)
            r.over.add(r.end);
        else if (v < s.lowest)
            r.under.add(r.end);
    }
    r.last = before;
    return r;
}

// rising() of all n readings, each half on a core of its own when there are millions: the
// pass every timeline makes, the same figures whichever way.
Rising risingOf(const Series& s, std::size_t n) {
    constexpr std::size_t kSplitFrom = std::size_t{1} << 21;
    if (n < kSplitFrom)
        return rising(s, 0, n);
    const std::size_t half = n / 2;
    Rising upper;
    Rising lower;
    try {
        std::thread other([&] { upper = rising(s, half, n); });
        lower = rising(s, 0, half);
        other.join();
    } catch (const std::system_error&) {
        return rising(s, 0, n);  // no thread to be had
    }
    // A break anywhere: the places before it as one pass finds them.
    if (lower.end != half || upper.end != n || upper.first <= lower.last)
        return rising(s, 0, n);
    lower.spacings.add(upper.first - lower.last);
    lower.spacings.merge(std::move(upper.spacings));
    merge(lower.over, upper.over);
    merge(lower.under, upper.under);
    lower.end = n;
    lower.last = upper.last;
    lower.milliseconds |= upper.milliseconds;
    return lower;
}
}  // namespace

Tick medianSpacing(std::span<const double> times) {
    return medianOf(times.size(), [&](std::size_t i) { return toTick(times[i]); });
}

Tick medianSpacing(std::span<const Tick> ticks) {
    return medianOf(ticks.size(), [&](std::size_t i) { return ticks[i]; });
}

Timeline::Timeline(const Series& s) : null_(s.nullLevel), lowest_(s.lowest), highest_(s.highest) {
    std::size_t n = std::min(s.times.size(), s.levels.size());
    // Places never written at the end (a recording stopped early) are no readings.
    while (n > 0 && s.times[n - 1] == 0)
        --n;
    const auto checkLevel = [&](std::size_t i) {
        const float v = s.levels[i];
        if (v == null_)
            return;
        if (v > highest_)
            anomalies_.overRange.add(i);
        else if (v < lowest_)
            anomalies_.underRange.add(i);
    };
    const bool withZone = !s.offsets.empty();
    bool ordered = !withZone;
    std::size_t checked = 0;
    Spacings spacings;
    if (ordered) {
        // One pass while the stamps rise, counting their spacings on the way. The ticks are
        // not kept: a table makes each one again faster than fresh memory for them is had.
        Rising r = risingOf(s, n);
        checked = r.end;
        anomalies_.overRange = r.over;
        anomalies_.underRange = r.under;
        spacings = std::move(r.spacings);
        milliseconds_ = r.milliseconds;
        ordered = checked == n;
    }
    for (std::size_t i = checked; i < n; ++i)
        if (isReading(s.times[i]))
            checkLevel(i);
    if (ordered) {
        times_ = s.times.first(n);
        levels_ = s.levels.first(n);
    } else {
        inPlace_ = false;
        struct Place {
            Tick tick;
            std::size_t at;
            std::int32_t offset;
        };
        std::vector<Place> places;
        places.reserve(n);
        std::size_t change = 0;
        std::int32_t offset = withZone ? s.offsets.front().seconds : 0;
        Tick before = kNoTick;
        for (std::size_t i = 0; i < n; ++i) {
            while (change < s.offsets.size() && s.offsets[change].from <= i)
                offset = s.offsets[change++].seconds;
            if (!isReading(s.times[i])) {
                anomalies_.noTime.add(i);
                continue;
            }
            const Tick t = toTick(s.times[i]) - static_cast<Tick>(offset) * kTicksPerSecond;
            if (before != kNoTick && t < before)
                anomalies_.backward.add(i);
            before = t;
            places.push_back({t, i, offset});
        }
        std::stable_sort(places.begin(), places.end(),
                         [](const Place& a, const Place& b) { return a.tick < b.tick; });
        ticks_.reserve(places.size());
        ownTimes_.reserve(places.size());
        ownLevels_.reserve(places.size());
        if (withZone)
            offsets_.reserve(places.size());
        for (std::size_t k = 0; k < places.size(); ++k) {
            const Place& p = places[k];
            // Of readings with one tick the last given counts.
            if (k + 1 < places.size() && places[k + 1].tick == p.tick) {
                anomalies_.duplicate.add(p.at);
                continue;
            }
            ticks_.push_back(p.tick);
            ownTimes_.push_back(s.times[p.at]);
            ownLevels_.push_back(s.levels[p.at]);
            if (withZone)
                offsets_.push_back(p.offset);
        }
        times_ = ownTimes_;
        levels_ = ownLevels_;
        milliseconds_ = false;
        for (const Tick t : ticks_)
            milliseconds_ = milliseconds_ || t % kTicksPerSecond != 0;
        if (withZone)
            for (std::size_t i = 0; i < ticks_.size(); ++i)
                if (zone_.empty() || zone_.back().second != this->offset(i))
                    zone_.emplace_back(ticks_[i], this->offset(i));
        if (withZone && zone_.empty())
            zone_.emplace_back(0, static_cast<Tick>(s.offsets.front().seconds) * kTicksPerSecond);
    }
    steady_ = s.intervalS > 0;
    if (steady_)
        nominal_ = std::max<Tick>(1, std::llround(s.intervalS * kTicksPerSecond));
    else
        nominal_ = inPlace_ ? spacings.median(n, [&](std::size_t i) { return toTick(times_[i]); })
                            : medianSpacing(std::span<const Tick>(ticks_));
    // No reading stands for more than a day: two stamps years apart are a gap, not a reading
    // that fills every interval between them.
    nominal_ = std::min(nominal_, kTicksPerDay);
    if (steady_)
        findMissing();
}

void Timeline::findMissing() {
    // The slots the readings keep follow the instrument's clock: an early reading moves them to
    // it, a late one an eighth of its lateness (the clocks of the meter and the computer drift
    // apart slowly; a busy computer stamps a reading late, never early). A reading a whole
    // interval or more after the next slot follows missing ones.
    if (times_.empty())
        return;
    Tick slot = tick(0);
    for (std::size_t i = 1; i < times_.size(); ++i) {
        const Tick t = tick(i);
        Tick next = slot + nominal_;
        Tick late = t - next;
        if (late >= nominal_) {
            missingAfter_.push_back(i - 1);
            next += late / nominal_ * nominal_;
            late %= nominal_;
        }
        slot = late < 0 ? t : next + late / 8;
    }
}

Tick Timeline::offsetAt(Tick t) const {
    if (zone_.empty())
        return 0;
    const auto it = std::upper_bound(zone_.begin(), zone_.end(), t,
                                     [](Tick v, const auto& z) { return v < z.first; });
    return it == zone_.begin() ? zone_.front().second : std::prev(it)->second;
}

Tick Timeline::instantOf(Tick wall) const {
    for (std::size_t k = 0; k < zone_.size(); ++k) {
        const Tick t = wall - zone_[k].second;
        const bool after = k == 0 || t >= zone_[k].first;
        const bool before = k + 1 == zone_.size() || t < zone_[k + 1].first;
        if (after && before)
            return t;
        if (!after)
            return zone_[k].first;  // skipped by the change to this offset
    }
    return wall;
}

bool Timeline::gapAfter(std::size_t i) const {
    if (steady_)
        return std::binary_search(missingAfter_.begin(), missingAfter_.end(), i);
    return i + 1 < times_.size() && tick(i + 1) - tick(i) > nominal_ + tolerance();
}

std::size_t Timeline::lowerBound(Tick t) const {
    if (t == kNoTick)
        return 0;
    if (!ticks_.empty())
        return static_cast<std::size_t>(std::lower_bound(ticks_.begin(), ticks_.end(), t) -
                                        ticks_.begin());
    const auto it =
        std::partition_point(times_.begin(), times_.end(), [t](double v) { return toTick(v) < t; });
    return static_cast<std::size_t>(it - times_.begin());
}

std::size_t Timeline::upperBound(Tick t) const {
    if (t == kLastTick)
        return times_.size();
    if (!ticks_.empty())
        return static_cast<std::size_t>(std::upper_bound(ticks_.begin(), ticks_.end(), t) -
                                        ticks_.begin());
    const auto it = std::partition_point(times_.begin(), times_.end(),
                                         [t](double v) { return toTick(v) <= t; });
    return static_cast<std::size_t>(it - times_.begin());
}

Runs runsOf(const Timeline& t, const Selection& s) {
    Runs r;
    const std::size_t lo = t.lowerBound(s.from);
    const std::size_t hi = std::max(lo, t.upperBound(s.to));
    r.window = {lo, hi};
    std::vector<Range> cut;
    for (const Stretch& e : s.exclusions) {
        if (e.to <= e.from)
            continue;
        const std::size_t a = std::clamp(t.lowerBound(e.from), lo, hi);
        const std::size_t b = std::clamp(t.lowerBound(e.to), lo, hi);
        if (a < b)
            cut.emplace_back(a, b);
    }
    std::sort(cut.begin(), cut.end());
    for (const Range& c : cut) {
        if (!r.excluded.empty() && c.first <= r.excluded.back().second)
            r.excluded.back().second = std::max(r.excluded.back().second, c.second);
        else
            r.excluded.push_back(c);
    }
    std::size_t at = lo;
    for (const Range& c : r.excluded) {
        if (at < c.first)
            r.kept.emplace_back(at, c.first);
        at = c.second;
    }
    if (at < hi)
        r.kept.emplace_back(at, hi);
    return r;
}

std::vector<std::pair<Tick, Tick>> keptTimes(const Selection& s) {
    const Tick end = s.to == kLastTick ? kLastTick : s.to + 1;
    std::vector<std::pair<Tick, Tick>> cut;
    for (const Stretch& e : s.exclusions)
        if (e.from < e.to)
            cut.emplace_back(e.from, e.to);
    std::sort(cut.begin(), cut.end());
    std::vector<std::pair<Tick, Tick>> kept;
    Tick at = s.from;
    for (const auto& [a, b] : cut) {
        if (a >= end)
            break;
        if (a > at)
            kept.emplace_back(at, a);
        at = std::max(at, b);
    }
    if (at < end)
        kept.emplace_back(at, end);
    return kept;
}

std::vector<std::pair<Tick, Tick>> windowTimes(const Selection& s) {
    Selection whole;
    whole.from = s.from;
    whole.to = s.to;
    return keptTimes(whole);
}

}  // namespace analysis
