#include "analysis/Summary.h"

namespace analysis {

double soundExposureLevel(double laeq, Tick measured) {
    if (!isSet(laeq) || measured <= 0)
        return kNone;
    return laeq + 10.0 * std::log10(seconds(measured));
}

void Spread::add(float v, std::size_t at, float nullLevel) {
    if (!isLevel(v, nullLevel))
        return;
    // Strictly higher or lower: ties keep the first.
    if (count == 0 || v > max) {
        max = v;
        maxAt = at;
    }
    if (count == 0 || v < min) {
        min = v;
        minAt = at;
    }
    ++count;
    sum += v;
}

Spread spreadOf(std::span<const float> levels, float nullLevel) {
    Spread s;
    for (std::size_t i = 0; i < levels.size(); ++i)
        s.add(levels[i], i, nullLevel);
    return s;
}

namespace {
// The index's share of a selection: the readings whose whole time a kept stretch holds go by
// their blocks, the parts cut at its edges one by one. False when the index cannot.
bool indexedLevels(const Timeline& t, const Selection& s, const LevelIndex& index,
                   LevelDistribution& d) {
    for (const auto& [a, b] : keptTimes(s)) {
        const std::size_t lo = std::min(t.lowerBound(a), t.size());
        std::size_t hi = std::max(lo, t.lowerBound(b));
        while (hi > lo && t.tick(hi - 1) + t.span(hi - 1) > b)
            --hi;
        if (lo < hi && !index.addRange(t, lo, hi, d))
            return false;
        std::vector<std::pair<Tick, Tick>> edges;
        if (lo < hi)
            edges = {{a, t.tick(lo)}, {t.tick(hi - 1) + t.span(hi - 1), b}};
        else
            edges = {{a, b}};
        for (const auto& edge : edges)
            if (edge.first < edge.second)
                forEachPiece(t, {edge}, [&](std::size_t i, Tick begin, Tick end) {
                    if (t.hasLevel(i))
                        d.add(t.level(i), end - begin);
                });
        // Steady readings before lo may reach past its stamp: their part there is no edge's.
        for (std::size_t i = lo; lo < hi && i > 0 && t.tick(i - 1) + t.span(i - 1) > t.tick(lo);
             --i) {
            const Tick end = std::min(t.tick(i - 1) + t.span(i - 1), b);
            if (t.hasLevel(i - 1) && end > t.tick(lo))
                d.add(t.level(i - 1), end - t.tick(lo));
        }
    }
    return true;
}
}  // namespace

LevelDistribution levelsOf(const Timeline& t, const Selection& s, const LevelIndex* index) {
    LevelDistribution d;
    if (index && indexedLevels(t, s, *index, d))
        return d;
    d.clear();
    forEachKeptPart(t, s, [&](std::size_t i, Tick time) { d.add(t.level(i), time); });
    return d;
}

Summary summarize(const Timeline& t, const Selection& s) {
    Summary r;
    double sum = 0;
    std::size_t last = 0;
    forEachKeptPiece(t, s, [&](std::size_t i, Tick begin, Tick end) {
        const float v = t.level(i);
        // A reading cut in two by an exclusion is one reading.
        const bool again = r.count > 0 && i == last;
        if (r.count == 0) {
            r.start = begin;
            r.lmax = r.lmin = v;
            r.lmaxTime = r.lminTime = begin;
        } else if (v > r.lmax) {
            r.lmax = v;
            r.lmaxTime = begin;
        } else if (v < r.lmin) {
            r.lmin = v;
            r.lminTime = begin;
        }
        if (!again) {
            ++r.count;
            sum += v;
        }
        last = i;
        r.end = end;
        r.levels.add(v, end - begin);
    });
    // The excluded time within from..to: a walk over the excluded stretches only, the kept
    // ones and they making up the window.
    const std::vector<std::pair<Tick, Tick>> kept = keptTimes(s);
    std::vector<std::pair<Tick, Tick>> cut;
    for (const auto& [a, b] : windowTimes(s)) {
        Tick at = a;
        for (const auto& k : kept) {
            if (k.first > at)
                cut.emplace_back(at, k.first);
            at = std::max(at, k.second);
        }
        if (at < b)
            cut.emplace_back(at, b);
    }
    r.excluded = 0;
    forEachPiece(t, cut, [&](std::size_t i, Tick begin, Tick end) {
        if (t.hasLevel(i))
            r.excluded += end - begin;
    });
    r.measured = r.levels.total();
    if (r.count == 0)
        return r;
    r.average = sum / static_cast<double>(r.count);
    r.laeq = r.levels.laeq();
    r.sel = soundExposureLevel(r.laeq, r.measured);
    return r;
}

}  // namespace analysis
