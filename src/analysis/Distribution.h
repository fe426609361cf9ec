#pragma once

#include <array>
#include <vector>

#include "analysis/LevelDistribution.h"
#include "analysis/Timeline.h"

namespace analysis {

struct ClassRow {
    int level = 0;  // the class holds level..level+1 dB (not included)
    Tick time = 0;
    double percent = 0;          // of the measured time
    double exceededPercent = 0;  // at or above the class's lower level
};

struct DistributionResult {
    std::vector<ClassRow> classes;      // each 1 dB class that holds time, lowest first
    std::array<double, 99> exceeded{};  // LN for N = 1..99
    Tick measured = 0;
};

// The time share of each 1 dB class and the level exceeded for each per cent of the time.
DistributionResult distribution(const LevelDistribution& d);
DistributionResult distribution(const Timeline& t, const Selection& s);

}  // namespace analysis
