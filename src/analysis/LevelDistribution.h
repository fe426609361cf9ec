#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "analysis/Timeline.h"

namespace analysis {

// Levels in tenths of a dB from 0 to 200 dB, as every meter and file of ours has them: bin t
// holds the level t / 10 dB.
inline constexpr int kLevelBins = 2001;
// The bin of a level when it is a whole number of tenths within 0..200 dB, else -1.
int levelBin(float level);
// 10^(t/100): the energy of bin t.
double binEnergy(int bin);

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
    void add(float level, Tick time);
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
    void prepare() const;
    std::vector<Tick> bins_;
    mutable std::vector<int> touched_;  // bins in use, highest first once prepared
    mutable std::vector<std::pair<float, Tick>> other_;
    mutable bool prepared_ = true;
    Tick total_ = 0;
    double energy_ = 0;  // Σ Δt·10^(L/10), Δt in ticks
};

}  // namespace analysis
