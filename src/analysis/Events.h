#pragma once

#include <vector>

#include "analysis/LevelDistribution.h"
#include "analysis/Timeline.h"

namespace analysis {

struct Event {
    Tick start = 0;  // where the first reading's kept time begins
    Tick end = 0;    // start plus the time its readings stand for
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

// Runs of consecutive readings at or above a threshold, each for the part of its time the
// selection keeps. A reading below it, one without a level, an exclusion or a gap ends a run;
// runs shorter than the minimum duration are dropped.
EventsResult events(const Timeline& t, const Selection& s, float threshold, Tick minDuration);

}  // namespace analysis
