#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct ExposureSettings {
    double teHours = 0;       // the exposure duration; 0: the measured time
    std::vector<Task> tasks;  // task-based: each stretch's LAeq stands for its hours
};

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
    std::vector<ActionResult> actions;
};

struct TaskRow {
    Task task;
    Tick measured = 0;
    double laeq = kNone;
};

struct ExposureResult {
    Tick measured = 0;
    double laeq = kNone;
    double teHours = kNone;  // the exposure duration the figures stand for
    std::vector<TaskRow> tasks;
    std::vector<ExposureRow> rows;  // one per regime, in the order given
};

// The dose (%) of levels over their measured time under a dose regime: 100 Σ Δt / T(L) over
// the levels at or above lt, T(L) = 8 h / 2^((L − lc) / q).
double doseOf(const LevelDistribution& d, const Regime& r);
// TWA = lc + (q / lg 2) lg(dose / 100); none for no dose.
double twaOf(double dose, const Regime& r);

ExposureResult exposure(const Timeline& t, const Selection& s, const std::vector<Regime>& regimes,
                        const ExposureSettings& settings);

}  // namespace analysis
