#include "analysis/LevelDistribution.h"

#include <algorithm>
#include <array>

namespace analysis {

const double* binEnergies() {
    static const std::array<double, kLevelBins> table = [] {
        std::array<double, kLevelBins> e{};
        for (int t = 0; t < kLevelBins; ++t)
            e[static_cast<std::size_t>(t)] = std::pow(10.0, t / 100.0);
        return e;
    }();
    return table.data();
}

LevelDistribution::LevelDistribution() : bins_(kLevelBins, 0) {}

void LevelDistribution::addOther(float level, Tick time) {
    total_ += time;
    other_.emplace_back(level, time);
    prepared_ = false;
    energy_ += static_cast<double>(time) * std::pow(10.0, level / 10.0);
}

void LevelDistribution::addBins(const Tick* bins) {
    for (int b = 0; b < kLevelBins; ++b) {
        const Tick time = bins[b];
        if (time <= 0)
            continue;
        Tick& bin = bins_[static_cast<std::size_t>(b)];
        if (bin == 0) {
            touched_.push_back(b);
            prepared_ = false;
        }
        bin += time;
        total_ += time;
        energy_ += static_cast<double>(time) * binEnergy(b);
    }
}

void LevelDistribution::clear() {
    for (const int b : touched_)
        bins_[static_cast<std::size_t>(b)] = 0;
    touched_.clear();
    other_.clear();
    prepared_ = true;
    total_ = 0;
    energy_ = 0;
}

void LevelDistribution::prepare() const {
    if (prepared_)
        return;
    std::sort(touched_.begin(), touched_.end(), std::greater<>());
    // Equal levels of the other kind are one level.
    std::sort(other_.begin(), other_.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::size_t w = 0;
    for (std::size_t r = 0; r < other_.size(); ++r) {
        if (w > 0 && other_[w - 1].first == other_[r].first)
            other_[w - 1].second += other_[r].second;
        else
            other_[w++] = other_[r];
    }
    other_.resize(w);
    prepared_ = true;
}

double LevelDistribution::laeq() const {
    if (total_ <= 0)
        return kNone;
    return 10.0 * std::log10(energy_ / static_cast<double>(total_));
}

double LevelDistribution::ln(double n) const {
    double found = kNone;
    lns(std::span<const double>(&n, 1), std::span<double>(&found, 1));
    return found;
}

void LevelDistribution::lns(std::span<const double> ns, std::span<double> out) const {
    std::fill(out.begin(), out.end(), kNone);
    if (total_ <= 0 || ns.empty())
        return;
    // Σ time at or above L >= n % of the total: in whole ticks for a whole n.
    const auto enough = [&](Tick above, double n) {
        return n == std::floor(n)
                   ? above * 100 >= static_cast<Tick>(n) * total_
                   : static_cast<double>(above) >= n / 100.0 * static_cast<double>(total_);
    };
    Tick above = 0;
    std::size_t k = 0;
    forEachDescending([&](double level, Tick time) {
        if (k == ns.size())
            return;
        above += time;
        // A larger n is reached at the same level or a lower one.
        for (; k < ns.size() && enough(above, ns[k]); ++k)
            out[k] = level;
    });
}

}  // namespace analysis
