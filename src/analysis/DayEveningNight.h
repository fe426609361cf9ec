#pragma once

#include <array>
#include <string>
#include <vector>

#include "analysis/LevelDistribution.h"
#include "analysis/Timeline.h"

namespace analysis {

// Day, evening and night: each period begins where the one before ends, round the clock. The
// evening may be empty; day and night may not.
struct DenPeriods {
    std::array<int, 3> startMinute{7 * 60, 19 * 60, 23 * 60};  // day, evening, night
    std::array<double, 3> penalty{0, 5, 10};                   // dB added in Lden
    int minutes(int period) const;
    // Empty when the periods are usable, else why not.
    std::string check() const;
};

struct DenRow {
    Tick date = 0;  // the wall-clock midnight of the day the periods start on
    std::array<double, 3> level{kNone, kNone, kNone};  // Ld, Le, Ln
    std::array<Tick, 3> measured{0, 0, 0};
    // Each period's true length that day: an hour more or less where the clock changes.
    std::array<Tick, 3> length{0, 0, 0};
    // The time each period could have measured: its length on a day, the sum over all days.
    std::array<Tick, 3> possible{0, 0, 0};
    double lden = kNone;
    // The measured share of a period (1 for one of no length), and of the whole day.
    double coverage(int period) const;
    double coverage() const;
};

struct DenResult {
    std::vector<DenRow> days;  // in order, each day that holds a reading that counts
    DenRow whole;              // each period's LAeq over all days (date 0)
};

// Lden of the three period levels, each weighted by its length (the periods' own lengths when
// none are given); none when a period of some length has no level.
double lden(const DenPeriods& p, const std::array<double, 3>& level);
double lden(const DenPeriods& p, const std::array<double, 3>& level,
            const std::array<Tick, 3>& length);

// Per calendar day of the wall clock (a night belongs to the day it starts on): Ld, Le, Ln and
// Lden, each reading for the part of its time in each period. On a day the clock changes, the
// period that holds the change is an hour shorter or longer, and Lden weighs it by that true
// length.
DenResult dayEveningNight(const Timeline& t, const Selection& s, const DenPeriods& p);

}  // namespace analysis
