#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "analysis/DayEveningNight.h"
#include "analysis/Exposure.h"
#include "analysis/Timeline.h"
#include "cli/CliFailure.h"
#include "cli/CliTable.h"
#include "core/TDateTime.h"

// The values of the command line's options: one reader per kind of value, as the option tables
// declare them, and the readers of the options whose form is their own.
namespace cli {

Failure usage(const QString& text);

// Every option given against its entry: the option it needs, then its value's kind and bounds.
// A usage failure naming the first that is wrong.
void checkOptions(const Args& a);

// The value of a given option of its kind; a usage failure when it is wrong.
int wholeOption(const Args& a, const char* name);
double numberOption(const Args& a, const char* name);
analysis::Tick durationOption(const Args& a, const char* name);  // milliseconds
struct LevelSeconds {
    double level = 0;
    double seconds = 0;
};
LevelSeconds levelSecondsOption(const Args& a, const char* name);
// The option's time as given (see givenTick), or none when it is not given.
analysis::Tick tickOption(const Args& a, const char* name, analysis::Tick none);
// The option's day, written 2026-03-15; null when it is not given.
QDate dateOption(const Args& a, const char* name);

// A number of a command line in the C locale.
std::optional<double> numberOf(const QString& text);
// A time on the command line: an ISO date and time, without an offset a wall time as the
// readings' clock showed it, with one (Z, +01:00) an instant.
struct GivenTime {
    TDateTime wall = 0;
    std::optional<std::int32_t> offsetS;
};
std::optional<GivenTime> givenTime(const QString& text);
// A given time as a tick until the readings are read: a wall time, or an instant marked as one.
std::optional<analysis::Tick> givenTick(const QString& text);
// Whether a range of given ticks ends at or before its start.
bool emptyRange(analysis::Tick from, analysis::Tick to);
// Every end of a range is taken to a timeline's instants by one rule: a given instant stays, a
// wall time is the first instant the clock showed it (the first of the hour repeated in autumn;
// the change itself for a time the clock skipped in spring), and a range holds [from, to). So
// --from, --to, --exclude, tasks and samples: the selection's to becomes its last instant.
analysis::Tick instantOf(analysis::Tick given, const analysis::Timeline& t);
void toInstants(analysis::Selection& s, std::size_t given, const analysis::Timeline& t);
void toInstants(std::vector<analysis::Task>& tasks, const analysis::Timeline& t);

// FROM..TO as given times: [from, to).
std::pair<analysis::Tick, analysis::Tick> stretchOf(const QString& text, const char* option);
// --from, --to and every --exclude: the time [from, to) less the stretches (a usage failure
// when from is not before to). The times are given ticks until taken to a timeline's instants.
analysis::Selection selectionOption(const Args& a);
// --min-coverage in per cent, or the default.
double minCoverageOption(const Args& a);
// --day, --evening, --night and --penalties.
analysis::DenPeriods periodsOption(const Args& a);
// Every --task NAME:FROM..TO:HOURS[:MIN..MAX].
std::vector<analysis::Task> taskOptions(const Args& a);
// --strategy task|job|day; none when not given.
analysis::Strategy strategyOption(const Args& a);
// --day-start HH:MM in minutes after midnight; 0 when not given.
int dayStartOption(const Args& a);
// Every --sample FROM..TO, [from, to), and the stretches taken to a timeline's instants.
std::vector<analysis::Stretch> sampleOptions(const Args& a);
void toInstants(std::vector<analysis::Stretch>& stretches, const analysis::Timeline& t);
// REGIME[,REGIME...]; custom:LC,LT,Q takes its own commas.
std::vector<analysis::Regime> regimesOption(const QString& list);
// --strategy, --sample and --instrument-class without iso9612 among the regimes: a usage error.
void iso9612Options(const Args& a, const std::vector<analysis::Regime>& regimes);

}  // namespace cli
