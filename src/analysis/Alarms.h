#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "analysis/DayEveningNight.h"
#include "analysis/LevelDistribution.h"
#include "analysis/Timeline.h"

// Alarms on a live stream of readings, as they come: the monitor and the real-time recording
// feed the same watch. No clock of its own: every time is the readings' (or the caller's).
namespace analysis {

enum class AlarmSeverity { Warning, Alarm };

enum class AlarmKind {
    Held,         // the level at or above the limit for at least `length`
    RollingLeq,   // the LAeq of the last `length`
    IntervalLeq,  // the LAeq of the clock interval of `length` (from midnight)
    PeriodLeq,    // the LAeq of the day, evening or night (`period`)
    Count,        // `count` of the last `of` readings at or above the limit
};

struct AlarmRule {
    AlarmSeverity severity = AlarmSeverity::Alarm;
    AlarmKind kind = AlarmKind::Held;
    double limit = 0;  // dB
    Tick length = 0;
    int period = 0;  // 0 day, 1 evening, 2 night
    int count = 0;
    int of = 0;
};

// One reading: its instant, its wall time (the instant plus its offset from UTC; the instant
// for a clock without a zone), its level (the null level for none) and the time it stands for.
struct AlarmReading {
    Tick instant = 0;
    Tick wall = 0;
    float level = kNullLevel;
    Tick span = 0;
};

// An alarm begins or ends. At the end: the figures over the readings that made the alarm (the
// run held, the window or period that crossed the limit, on to the last reading that kept it).
struct AlarmChange {
    std::size_t rule = 0;
    bool onset = true;
    Tick time = 0;         // the instant it began or ended
    double value = kNone;  // what crossed: the level, the LAeq, the count
    Tick start = 0, end = 0;
    float lmax = 0;
    double laeq = kNone;
    double sel = kNone;
    Tick duration() const { return end - start; }
};

class AlarmWatch {
public:
    // An alarm ends once its rule has not held for the hold-off, so a burst is one alarm.
    explicit AlarmWatch(std::vector<AlarmRule> rules, Tick holdOff = 0, DenPeriods periods = {});

    std::vector<AlarmChange> add(const AlarmReading& r);
    // No reading came up to this instant (a meter gone quiet): alarms whose last reading is
    // older than the hold-off and a few seconds end with what they had.
    std::vector<AlarmChange> idle(Tick instant);
    // A stop: every alarm on ends now with what it had.
    std::vector<AlarmChange> finish();

    const std::vector<AlarmRule>& rules() const { return rules_; }
    bool on(std::size_t rule) const { return states_[rule].on; }
    // The highest severity on, if any.
    bool any(AlarmSeverity s) const;

private:
    struct Energy {
        Tick start = kNoTick;
        Tick end = 0;
        double energy = 0;  // Σ span·10^(L/10), span in ticks
        Tick measured = 0;
        float lmax = 0;
        bool any = false;
        void add(const AlarmReading& r);
        void add(const Energy& e);
        double laeq() const;
    };
    struct State {
        bool on = false;
        Tick onset = 0;
        Tick lastHeld = 0;  // the end of the last reading the rule held on
        Energy made;        // the readings of the alarm, to the last it held on
        Energy since;       // readings since, which join it if the rule holds again in time
        // The rule's window
        std::deque<AlarmReading> window;
        double windowEnergy = 0;
        Tick windowMeasured = 0;
        Energy run;  // Held: the run above; periods: the period so far
        long long periodKey = 0;
        bool periodKnown = false;
    };

    // Whether the rule holds with this reading, and its figure.
    bool holds(std::size_t i, const AlarmReading& r, double* value, std::vector<AlarmChange>& out);
    // The readings that made the rule hold, at its onset.
    Energy making(const State& s) const;
    void begin(std::size_t i, Tick at, double value, std::vector<AlarmChange>& out);
    void end(std::size_t i, std::vector<AlarmChange>& out);
    long long periodKeyOf(const AlarmRule& rule, Tick wall, bool* inside) const;
    Tick periodLength(const AlarmRule& rule) const;

    std::vector<AlarmRule> rules_;
    std::vector<State> states_;
    Tick holdOff_;
    DenPeriods periods_;
    Tick first_ = kNoTick;
    Tick last_ = kNoTick;
};

}  // namespace analysis
