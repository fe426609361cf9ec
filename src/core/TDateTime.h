#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <optional>

// A date and time as days since 1899-12-30 plus the fraction of the day, local wall-clock time.
// Conversions go through QDate/QTime only, so no time zone ever slips in.
using TDateTime = double;

namespace tdt {

inline constexpr double kMsPerDay = 86400000.0;
// One second as a TDateTime span.
inline constexpr double kSecond = 1.0 / 86400.0;

TDateTime fromDateTime(const QDate& date, const QTime& time);
TDateTime fromDateTime(const QDateTime& dt);
QDate datePart(TDateTime value);
QTime timePart(TDateTime value);
QDateTime toDateTime(TDateTime value);

// ISO 8601 text of a wall time, straight from its date and time (never through the computer's
// zone, so a meter's 02:30 on the spring Sunday stays 02:30), with milliseconds or without, and
// with the offset from UTC in force where the time has one ("+01:00"). Empty for no date.
QString isoText(TDateTime wall, bool withMs, std::optional<qint64> offsetMs = std::nullopt);

}  // namespace tdt
