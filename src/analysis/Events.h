#pragma once

#include <vector>

#include "analysis/LevelDistribution.h"
#include "analysis/Timeline.h"

namespace analysis {

struct Event {
    Tick start = 0;  // the first reading's stamp
    Tick end = 0;    // the last reading's stamp plus its time
    float lmax = 0;
    Tick lmaxTime = 0;
    double laeq = kNone;
    double sel = kNone;
    Tick duration() const { return end - start; }
};

struct EventsResult {
    std::vector<Event> events;
    Tick above = 0;  // measured time at or above the threshold, short runs too
    Tick measured = 0;
};

// Runs of consecutive readings at or above a threshold. A reading below it, one without a level,
// an exclusion or a gap ends a run; runs shorter than the minimum duration are dropped.
EventsResult events(const Timeline& t, const Selection& s, float threshold, Tick minDuration);

}  // namespace analysis
