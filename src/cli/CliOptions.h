#pragma once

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
// Nothing when the option is not given.
std::optional<TDateTime> timeOption(const Args& a, const char* name);
// The option's time as a stamp, or none when it is not given.
analysis::Tick tickOption(const Args& a, const char* name, analysis::Tick none);

// A number of a command line in the C locale.
std::optional<double> numberOf(const QString& text);
// A local ISO time without a zone (2024-03-15T14:30:05 or 2024-03-15 14:30:05).
// Times on the command line are wall times, as the readings' clock showed them. Taken to the
// instants of a timeline (the first of the hour repeated in autumn): the selection's from, to
// and its first `given` exclusions, and tasks.
analysis::Tick instantOf(analysis::Tick wall, const analysis::Timeline& t);
void toInstants(analysis::Selection& s, std::size_t given, const analysis::Timeline& t);
void toInstants(std::vector<analysis::Task>& tasks, const analysis::Timeline& t);
std::optional<TDateTime> localTime(const QString& text);

// FROM..TO as local ISO times: [from, to).
std::pair<analysis::Tick, analysis::Tick> stretchOf(const QString& text, const char* option);
// --from, --to and every --exclude: the time [from, to) less the stretches (a usage failure
// when from is not before to). The times are wall times until taken to a timeline's instants.
analysis::Selection selectionOption(const Args& a);
// --min-coverage in per cent, or the default.
double minCoverageOption(const Args& a);
// --day, --evening, --night and --penalties.
analysis::DenPeriods periodsOption(const Args& a);
// Every --task NAME:FROM..TO:HOURS[:MIN..MAX].
std::vector<analysis::Task> taskOptions(const Args& a);
// --strategy task|job|day; none when not given.
analysis::Strategy strategyOption(const Args& a);
// Every --sample FROM..TO, [from, to), and the stretches taken to a timeline's instants.
std::vector<analysis::Stretch> sampleOptions(const Args& a);
void toInstants(std::vector<analysis::Stretch>& stretches, const analysis::Timeline& t);
// REGIME[,REGIME...]; custom:LC,LT,Q takes its own commas.
std::vector<analysis::Regime> regimesOption(const QString& list);
// --strategy, --sample and --instrument-class without iso9612 among the regimes: a usage error.
void iso9612Options(const Args& a, const std::vector<analysis::Regime>& regimes);

}  // namespace cli
