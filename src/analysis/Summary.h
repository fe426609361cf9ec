#pragma once

#include <cstdint>
#include <span>

#include "analysis/LevelDistribution.h"
#include "analysis/LevelIndex.h"
#include "analysis/Timeline.h"

namespace analysis {

// The figures of one stretch of readings.
struct Summary {
    std::int64_t count = 0;  // readings that count (with a level, not excluded)
    Tick start = 0;          // the first one's stamp
    Tick end = 0;            // the last one's stamp plus its time
    Tick measured = 0;
    Tick excluded = 0;  // measured time the exclusions took out
    double laeq = kNone;
    double sel = kNone;      // LAE = LAeq + 10 lg(T / 1 s)
    double average = kNone;  // the arithmetic mean of the dB values
    float lmax = 0;
    Tick lmaxTime = 0;  // the first highest
    float lmin = 0;
    Tick lminTime = 0;  // the first lowest
    LevelDistribution levels;
    double ln(double n) const { return levels.ln(n); }
};

// The arithmetic figures of levels given one by one: how many, their mean in dB, the first
// highest and the first lowest with their places. Only levels (isLevel) are added.
struct Spread {
    std::int64_t count = 0;
    double sum = 0;
    float max = 0;
    float min = 0;
    std::size_t maxAt = 0;
    std::size_t minAt = 0;
    // Adds v at place `at` when it is a level; places come in increasing order.
    void add(float v, std::size_t at, float nullLevel = kNullLevel);
    double average() const { return count > 0 ? sum / static_cast<double>(count) : kNone; }
};
// The spread of a run of levels, places counted from 0.
Spread spreadOf(std::span<const float> levels, float nullLevel = kNullLevel);

// SEL from LAeq and the measured time.
double soundExposureLevel(double laeq, Tick measured);

// The figures of the readings a selection keeps.
Summary summarize(const Timeline& t, const Selection& s);

// Only the levels with their times (LAeq, LN), from the index's blocks where it can: what
// the cursor statistics of a graph of millions ask for at every move.
LevelDistribution levelsOf(const Timeline& t, const Selection& s, const LevelIndex* index);

}  // namespace analysis
