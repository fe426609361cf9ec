#pragma once

#include <cstdint>
#include <vector>

#include "analysis/LevelDistribution.h"
#include "analysis/Timeline.h"

namespace analysis {

struct IntervalRow {
    Tick start = 0;
    Tick end = 0;
    std::int64_t count = 0;  // readings that count
    Tick measured = 0;
    double laeq = kNone;
    float lmax = 0;
    Tick lmaxTime = 0;
    float lmin = 0;
    Tick lminTime = 0;
    double l10 = kNone, l50 = kNone, l90 = kNone;
    // The measured share of the interval's length, 0..1.
    double coverage() const;
};

// Clock intervals of a length (a second to a day), aligned to local midnight of the wall clock;
// a length that does not divide the day ends the day's last interval at midnight. An interval's
// edge cuts a reading's time: each part counts in the interval that holds it. Start and end are
// ticks (instants where the readings carry offsets), and a change of the offset begins a new
// interval. One row for each interval that holds a part of a reading of from..to (excluded or
// without a level too: its measured time says so), in order.
std::vector<IntervalRow> intervals(const Timeline& t, const Selection& s, Tick length);

}  // namespace analysis
