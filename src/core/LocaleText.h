#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "core/TDateTime.h"

// Numbers, dates and times as the user's locale writes them (the default QLocale, so tests can
// switch it).
namespace localetext {

// The one rounding of every text a level becomes: the value is taken to the ten-thousandth
// first (a float's 65.35 is 65.3499985), then rounded half away from zero to the given decimals
// (0..3).
// Returns the level in units of the last decimal; nothing for a value that is no number or too
// large to count so.
std::optional<qint64> roundedLevel(double value, int decimals);
// A level with the given decimals as text, '.' or the given decimal separator, by that rounding.
QByteArray levelText(double value, int decimals, char decimal = '.');
// The decimals a level written into a table keeps: two where it has hundredths (61.25 read
// from a table goes back as 61.25), else one.
int tableDecimals(double value);
// One decimal, fixed notation, the locale's decimal separator, no group separators.
QString fixed1(double value);
// Hours to the given decimals, and below an hour to as many more as keep three significant
// digits, so that seconds do not round to 0.00 h (30 s: 0.00833; 0.25 stays 0.25: the zeros
// added at the end are dropped). With a point, or inLocale the locale's form, which says the
// minutes or seconds beside hours under 6 minutes: "0.00833 (30.0 s)".
QString hoursText(double hours, int decimals, bool inLocale);
// The locale's short date format.
QString dateText(TDateTime value);
// The locale's long time format without a time zone.
QString timeText(TDateTime value);
// The same with tenths of a second after the seconds ("10:00:00.5 AM"), rounded to the tenth.
QString timeTextTenths(TDateTime value);
// Short date, a space, long time.
QString dateTimeText(TDateTime value);
// A finite number in the locale's format; surrounding blanks ignored ("nan" and "inf" are not).
double toDouble(const QString& text, bool* ok);
// The standard message for a text that is not a number.
QString notANumberText(const QString& text);
// The locale's long time format with any time-zone field taken out.
QString longTimeFormat();

}  // namespace localetext
