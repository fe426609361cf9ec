#pragma once

#include <cstddef>
#include <vector>

#include "analysis/LevelDistribution.h"
#include "analysis/Timeline.h"

namespace analysis {

// Time-weighted histograms of tenths of a dB for blocks of a timeline's readings, so that the
// distribution of any range of millions of readings costs about as much as one of thousands.
// Brought up to date from the lowest changed reading when asked.
class LevelIndex {
public:
    static constexpr std::size_t kBlock = 65536;

    // Readings below unchangedBelow (and the nominal interval) are as they were when the index
    // last saw them; anything else is summarised again.
    void refresh(const Timeline& t, std::size_t unchangedBelow);
    // Adds readings [lo, hi) of t to d; false (and nothing added) when a level of the
    // summarised blocks is no whole tenth, and the caller takes the readings themselves.
    bool addRange(const Timeline& t, std::size_t lo, std::size_t hi, LevelDistribution& d) const;

private:
    std::vector<Tick> bins_;  // kLevelBins a block
    std::size_t size_ = 0;
    Tick nominal_ = 0;
    bool steady_ = false;
    bool tenths_ = true;
    bool built_ = false;
};

}  // namespace analysis
