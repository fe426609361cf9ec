#include "analysis/Distribution.h"

#include <algorithm>
#include <cmath>

#include "analysis/Summary.h"

namespace analysis {

DistributionResult distribution(const LevelDistribution& d) {
    DistributionResult r;
    r.measured = d.total();
    if (d.empty())
        return r;
    // Highest first, so the share at or above a class is a running sum.
    std::vector<ClassRow> down;
    Tick above = 0;
    d.forEachDescending([&](double level, Tick time) {
        // A tenth such as 60.0 is kept as 600 / 10: floor is exact for it. Held to what an int
        // holds, whatever level a caller added.
        const int cls = static_cast<int>(std::clamp(std::floor(level + 1e-9), -1e9, 1e9));
        if (down.empty() || down.back().level != cls) {
            down.push_back({});
            down.back().level = cls;
        }
        down.back().time += time;
    });
    const double total = static_cast<double>(r.measured);
    for (ClassRow& c : down) {
        above += c.time;
        c.percent = 100.0 * static_cast<double>(c.time) / total;
        c.exceededPercent = 100.0 * static_cast<double>(above) / total;
    }
    r.classes.assign(down.rbegin(), down.rend());
    std::array<double, 99> ns{};
    for (int n = 1; n <= 99; ++n)
        ns[static_cast<std::size_t>(n - 1)] = n;
    d.lns(ns, r.exceeded);
    return r;
}

DistributionResult distribution(const Timeline& t, const Selection& s) {
    return distribution(levelsOf(t, s, nullptr));
}

}  // namespace analysis
