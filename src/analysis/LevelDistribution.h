#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "analysis/Timeline.h"

namespace analysis {

// Levels in tenths of a dB from 0 to 200 dB, as every meter and file of ours has them: bin t
// holds the level t / 10 dB.
inline constexpr int kLevelBins = 2001;
// The bin of a level when it is a whole number of tenths within 0..200 dB, else -1.
inline int levelBin(float level) {
    // Cheap on purpose: it runs for every reading of millions.
    const float scaled = level * 10.0f;
    if (!(scaled > -0.5f && scaled < static_cast<float>(kLevelBins) - 0.5f))
        return -1;
    const int t = static_cast<int>(scaled + 0.5f);
    return std::fabs(scaled - static_cast<float>(t)) > 1e-2f ? -1 : t;
}
// 10^(t/100) for each bin t: its energy.
const double* binEnergies();
inline double binEnergy(int bin) {
    return binEnergies()[bin];
}

inline constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
inline bool isSet(double v) {
    return !std::isnan(v);
}

// Levels with the time each stood for. Tenths of a dB are kept in bins (exact, no sorting);
// any other level by itself. The figures need no interpolation: LN is always a level that
// occurred.
class LevelDistribution {
public:
    LevelDistribution();
    void add(float level, Tick time) {
        if (time <= 0)
            return;
        const int b = levelBin(level);
        if (b < 0) {
            addOther(level, time);
            return;
        }
        total_ += time;
        Tick& bin = bins_[static_cast<std::size_t>(b)];
        if (bin == 0) {
            touched_.push_back(b);
            prepared_ = false;
        }
        bin += time;
        energy_ += static_cast<double>(time) * energies_[b];
    }
    // Time-weighted bins (kLevelBins of them) added at once.
    void addBins(const Tick* bins);
    // Empty again; costs what was added, not the number of bins.
    void clear();

    Tick total() const { return total_; }
    bool empty() const { return total_ == 0; }
    // 10 lg(Σ Δt·10^(L/10) / Σ Δt); none without time.
    double laeq() const;
    // The highest level L such that the levels at L or above stand for at least n % of the
    // time (0 < n < 100); none without time.
    double ln(double n) const;
    // ln(n) of each of ns, given in increasing order, in one walk: out[k] = ln(ns[k]).
    void lns(std::span<const double> ns, std::span<double> out) const;
    // Every level with its time, highest first: f(double level, Tick time).
    template <class F>
    void forEachDescending(F&& f) const {
        prepare();
        std::size_t k = 0;
        for (const int b : touched_) {
            const double level = b / 10.0;
            for (; k < other_.size() && other_[k].first > level; ++k)
                f(static_cast<double>(other_[k].first), other_[k].second);
            f(level, bins_[static_cast<std::size_t>(b)]);
        }
        for (; k < other_.size(); ++k)
            f(static_cast<double>(other_[k].first), other_[k].second);
    }

private:
    void addOther(float level, Tick time);
    void prepare() const;
    const double* energies_ = binEnergies();
    std::vector<Tick> bins_;
    mutable std::vector<int> touched_;  // bins in use, highest first once prepared
    mutable std::vector<std::pair<float, Tick>> other_;
    mutable bool prepared_ = true;
    Tick total_ = 0;
    double energy_ = 0;  // Σ Δt·10^(L/10), Δt in ticks
};

}  // namespace analysis
