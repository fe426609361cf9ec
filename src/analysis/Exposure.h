#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/Iso9612.h"
#include "analysis/LevelDistribution.h"
#include "analysis/Timeline.h"

namespace analysis {

// A level an exposure figure is held against.
struct ActionValue {
    double level = 0;
    std::string name;
};

// How a daily noise exposure is judged. ISO 9612 / the EU directive by LEX,8h; the others by
// the dose with criterion level lc, threshold lt and exchange rate q over a criterion time of
// 8 h.
struct Regime {
    enum class Kind { Iso9612, Dose };
    Kind kind = Kind::Dose;
    std::string name;   // as the command line and the settings write it: "osha-hc"
    std::string title;  // as a table shows it: "OSHA HC"
    double lc = 90, lt = 90, q = 5;
    // dB of TWA for ten times the dose: NIOSH defines 10; 0 takes q / lg 2 (OSHA's 16.61).
    double twaPerDecade = 0;
    std::vector<ActionValue> actions;
};

Regime iso9612();
Regime oshaPel();
Regime oshaHc();
Regime niosh();
Regime customDose(double lc, double lt, double q);
// "iso9612", "osha-pel", "osha-hc", "niosh" or "custom:LC,LT,Q"; nothing (and why in error)
// for anything else.
std::optional<Regime> regimeByName(std::string_view name, std::string* error = nullptr);

// Readings this far apart or more are different working days: a rest, not a break.
inline constexpr Tick kRestTicks = 8 * kTicksPerHour;

struct ExposureSettings {
    double teHours = 0;  // the exposure duration; 0: each day's measured time
    // Where a continuous recording longer than a day is cut into working days, in minutes
    // after midnight of the wall clock.
    int dayStartMinute = 0;
    // Task-based: each stretch's LAeq stands for its hours; stretches of one name are samples
    // of one task.
    std::vector<Task> tasks;
    // None: task-based with tasks, else each day by its own readings without an uncertainty.
    Strategy strategy = Strategy::None;
    std::vector<Stretch> samples;  // job-based: each stretch one sample
    int instrumentClass = 2;       // 1 or 2: u2
    int groupSize = 0;             // job-based: the workers of the group; 0: not given
    bool cWeighted = false;        // C-weighted readings have no exposure figures
};

// A worker's day: readings with no rest between them, cut where the working day starts when
// they run on for longer than a day.
struct WorkingDay {
    Tick from = 0, to = 0;  // instants: the first kept reading's start, the last one's end
    Tick date = 0;          // the wall-clock midnight of the day it starts on
};
std::vector<WorkingDay> workingDays(const Timeline& t, const Selection& s, int dayStartMinute);
// How workingDays finds them, as the figures' note says: "(readings 8 h or more apart are ...)".
std::string workingDaysRule(int dayStartMinute);

// Two tasks share time (one ending where the other begins shares none).
bool tasksOverlap(const Task& a, const Task& b);
// The first of tasks, other than t itself, whose time t shares; null when none does.
const Task* overlappingTask(const std::vector<Task>& tasks, const Task& t);

// Why the settings cannot give the figures they ask for (a task without readings, tasks that
// overlap, Te given with tasks, ...); empty when they can.
std::string checkExposure(const Timeline& t, const Selection& s, const ExposureSettings& settings);

struct ActionResult {
    ActionValue value;
    bool reached = false;  // the figure is at or above the value
};

struct ExposureRow {
    Regime regime;
    double dose = kNone;           // % over the measured time
    double projectedDose = kNone;  // % over the exposure duration
    double twa = kNone;
    double lex8h = kNone;
    double hoursTo100 = kNone;  // until 100 % at the measured rate
    // ISO 9612 under a strategy: the combined and expanded uncertainty of lex8h.
    double u = kNone;
    double U = kNone;
    std::vector<ActionResult> actions;
};

// One stretch of a task with what it measured.
struct TaskRow {
    Task task;
    Tick measured = 0;
    double laeq = kNone;
};

// One sample of the job-based strategy with what it measured.
struct SampleRow {
    Stretch sample;  // its reason: the file it came from, or how it was given
    Tick measured = 0;
    double laeq = kNone;
};

// A day's measured time held against the time its figures stand for; a number of hours each,
// for the tables and the report to write as they write Te.
struct TimeFlag {
    enum class Kind {
        ShortOfTe,     // less than the Te given
        BeyondTe,      // more than the Te given
        ShortOfShift,  // without Te: less than the shift its readings span (a gap)
        ShortOfDay,    // full-day without Te: less than a whole working day
        TeMeasured,    // without Te, covering its shift: Te is taken as the measured time
    };
    Kind kind = Kind::ShortOfTe;
    double measuredHours = 0;
    double ofHours = 0;  // Te, the shift or the working day
};

// One working day of a measurement over several.
struct DayExposure {
    Tick date = 0;  // the wall-clock midnight of the day it starts on
    Tick from = 0, to = 0;
    Tick measured = 0;
    double laeq = kNone;
    double teHours = kNone;
    // Its measured time short of Te or of its shift (from..to), or beyond Te.
    std::optional<TimeFlag> timeFlag;
    std::vector<ExposureRow> rows;  // one per regime
};

struct ExposureResult {
    Tick measured = 0;
    double laeq = kNone;
    double teHours = kNone;  // the exposure duration the figures stand for
    std::vector<TaskRow> tasks;
    std::vector<SampleRow> samples;  // job-based
    // One per regime: the figures of the day, or over several days the energy mean of the
    // daily LEX,8h and the mean daily dose.
    std::vector<ExposureRow> rows;
    // Each working day, when the readings hold more than one (without tasks or samples).
    std::vector<DayExposure> days;
    // The working days found (without tasks or samples), and whether one of them meets
    // more than one calendar day: then how they were found matters.
    std::size_t workingDays = 0;
    bool daysCrossMidnight = false;
    // The one day's measured time short of Te or of its shift, or beyond Te; over several days,
    // how many were.
    // Over several days without Te, that Te is each day's measured time (their mean).
    std::optional<TimeFlag> timeFlag;
    std::size_t daysFlagged = 0;  // short or beyond; not those only taking Te as measured
    // The strategy's figures with their uncertainty and flags (its tasks with their parts).
    Iso9612Result iso;
    bool cWeighted = false;
    // Job samples of several workers (a file each): their doses do not add up to anyone's
    // measured dose, so the rows give none; the dose over Te stands.
    bool severalWorkers = false;
};

// A day's coverage: its measured time as a share (%) of the Te it stands for (1 h of an 8-h Te
// is 12.5 %, 8 h of a 4-h Te 200 %); none without Te.
double coverageOf(Tick measured, double teHours);
// What a day's measured time says of figures standing for teHours: short of Te (when given),
// beyond it, or without Te short of the shift it was measured in or of a whole working day
// (workingDay: 0 where none is known); without Te and none of those, that Te is the measured
// time; none when Te is given and covered.
std::optional<TimeFlag> timeFlag(Tick measured, Tick shift, double teHours, bool teGiven,
                                 Tick workingDay = 0);
// Under the full-day strategy without Te, what a whole working day is: the median of the shifts
// found, and at least the criterion's 8 h.
Tick fullWorkingDay(const std::vector<WorkingDay>& days);

// The dose (%) of levels over their measured time under a dose regime: 100 Σ Δt / T(L) over
// the levels at or above lt, T(L) = 8 h / 2^((L − lc) / q).
double doseOf(const LevelDistribution& d, const Regime& r);
// TWA of a dose: OSHA's lc + 16.61 lg(D / 100) (q / lg 2 for any regime of its own), NIOSH's
// 85 + 10 lg(D / 100); none for no dose.
double twaOf(double dose, const Regime& r);

ExposureResult exposure(const Timeline& t, const Selection& s, const std::vector<Regime>& regimes,
                        const ExposureSettings& settings);

// Adds the kept readings of s to a distribution, each for its time.
void addLevels(LevelDistribution& to, const Timeline& t, const Selection& s);
// The job-based figures of samples each measured on a time line of its own (dosimeters worn by
// several workers of the group at once): each sample's measured time and LAeq, and the levels of
// all of them together for the dose regimes. settings give Te, the group and the meter's class.
// No row has a measured dose: the samples are of several workers.
ExposureResult jobExposure(std::vector<SampleRow> samples, const LevelDistribution& pooled,
                           const std::vector<Regime>& regimes, const ExposureSettings& settings);

}  // namespace analysis
