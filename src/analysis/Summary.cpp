#include "analysis/Summary.h"

namespace analysis {

double soundExposureLevel(double laeq, Tick measured) {
    if (!isSet(laeq) || measured <= 0)
        return kNone;
    return laeq + 10.0 * std::log10(seconds(measured));
}

LevelDistribution levelsOf(const Timeline& t, const Selection& s, const LevelIndex* index) {
    LevelDistribution d;
    const Runs runs = runsOf(t, s);
    if (index) {
        bool whole = true;
        for (const Range& run : runs.kept)
            if (!(whole = index->addRange(t, run.first, run.second, d)))
                break;
        if (whole)
            return d;
        d.clear();
    }
    for (const Range& run : runs.kept)
        for (std::size_t i = run.first; i < run.second; ++i)
            if (t.hasLevel(i))
                d.add(t.level(i), t.span(i));
    return d;
}

Summary summarize(const Timeline& t, const Selection& s) {
    Summary r;
    const Runs runs = runsOf(t, s);
    r.excluded = measuredTime(t, runs.excluded);
    double sum = 0;
    std::size_t last = 0;
    for (const Range& run : runs.kept) {
        for (std::size_t i = run.first; i < run.second; ++i) {
            if (!t.hasLevel(i))
                continue;
            const float v = t.level(i);
            if (r.count == 0) {
                r.start = t.tick(i);
                r.lmax = r.lmin = v;
                r.lmaxTime = r.lminTime = t.tick(i);
            } else if (v > r.lmax) {
                r.lmax = v;
                r.lmaxTime = t.tick(i);
            } else if (v < r.lmin) {
                r.lmin = v;
                r.lminTime = t.tick(i);
            }
            ++r.count;
            sum += v;
            last = i;
            r.levels.add(v, t.span(i));
        }
    }
    if (r.count == 0)
        return r;
    r.end = t.tick(last) + t.span(last);
    r.measured = r.levels.total();
    r.average = sum / static_cast<double>(r.count);
    r.laeq = r.levels.laeq();
    r.sel = soundExposureLevel(r.laeq, r.measured);
    return r;
}

}  // namespace analysis
