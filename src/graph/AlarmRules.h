#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "analysis/Alarms.h"

// The alarm rules as the user writes them, for the monitor's --warning/--alarm and the
// real-time recording's settings alike:
//   85:10           the level at or above 85 dB for 10 s (the seconds may be left out)
//   laeq:5m:65      the LAeq of the last 5 minutes (1 to 60) at or above 65 dB
//   interval:1h:60  the LAeq of a clock interval (from midnight) at or above 60 dB
//   night:45        the LAeq of the night (day, evening, night) at or above 45 dB
//   count:3/10:80   3 of the last 10 readings at or above 80 dB
namespace alarms {

inline constexpr const char* kRuleSyntax =
    "LEVEL[:SECONDS], laeq:MINUTES:LEVEL, interval:DURATION:LEVEL, day|evening|night:LEVEL or "
    "count:X/Y:LEVEL";

// The rule, or none with why not in error.
std::optional<analysis::AlarmRule> parseRule(const QString& text, analysis::AlarmSeverity severity,
                                             QString* error);
// The rule written back as parseRule reads it.
QString ruleText(const analysis::AlarmRule& rule);
// "warning" or "alarm".
QString severityName(analysis::AlarmSeverity s);

}  // namespace alarms
