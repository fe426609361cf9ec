#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// Leq and the percentile levels worked out the plain way, by another road than the program's
// histograms: the energy summed reading by reading, the readings sorted and interpolated
// linearly between neighbours (numpy's default). Tests compare the program's figures with these.
struct ReferenceAcoustic {
    double leq = 0, l10 = 0, l50 = 0, l90 = 0;
};

inline ReferenceAcoustic referenceAcoustic(std::vector<double> levels) {
    ReferenceAcoustic r;
    if (levels.empty())
        return r;
    double energy = 0;
    for (const double l : levels)
        energy += std::pow(10.0, l / 10.0);
    r.leq = 10.0 * std::log10(energy / static_cast<double>(levels.size()));
    std::sort(levels.begin(), levels.end());
    const auto at = [&levels](double p) {
        const double pos = (static_cast<double>(levels.size()) - 1) * p / 100.0;
        const auto lo = static_cast<std::size_t>(std::floor(pos));
        const std::size_t hi = std::min(lo + 1, levels.size() - 1);
        return levels[lo] + (levels[hi] - levels[lo]) * (pos - static_cast<double>(lo));
    };
    r.l10 = at(90);
    r.l50 = at(50);
    r.l90 = at(10);
    return r;
}
