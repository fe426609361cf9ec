#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

#include "core/TDateTime.h"

// Times as people and instruments type them, read by one set of rules for the tables, the graph
// window's cursor, the command line and the monitor's own files. Wall times are taken as
// written, never through the computer's zone: 02:30 on the spring Sunday is a time a meter's
// clock shows.
namespace typedtime {

// The pieces the readers of dates share: whether c is an ASCII digit; up to maxDigits digits read
// at p into value, p moved past them, the number of digits read; text without its blanks (spaces
// and tabs) around.
bool isDigit(char c);
int readNumber(const char*& p, const char* end, int maxDigits, int& value);
QByteArrayView withoutBlanks(QByteArrayView text);

// Milliseconds since midnight of a time of day: "H:mm" or "HH:mm", then ":ss" and a fraction
// after '.' or ',' (any number of digits, to the nearest millisecond), then, after spaces or
// none, "AM" or "PM" in any case (the hour 1 to 12). Spaces around are ignored. With endOfDay,
// 24:00 (its seconds and fraction naught) is the midnight that ends the day, 86400000.
std::optional<qint64> timeOfDayMs(QByteArrayView text, bool endOfDay = false);

// Days since 1899-12-30 of an ISO 8601 date, yyyy-MM-dd.
std::optional<qint64> isoDays(QByteArrayView text);

// A zone at the end of a time: 'Z' (UTC) or +hh:mm, +hhmm, +hh (or '-'), starting no earlier
// than notBefore. The text before it (blanks around cut) and the offset in seconds; the text
// itself and no offset when it ends in no zone; bad for a zone out of range.
struct ZoneSplit {
    QByteArrayView time;
    std::optional<qint32> offsetS;
    bool bad = false;
};
ZoneSplit splitZone(QByteArrayView text, qsizetype notBefore);

// An ISO 8601 date and time without a zone: the date, 'T' or a space, a time of day as
// timeOfDayMs reads it; spaces around ignored.
std::optional<TDateTime> isoWallTime(QByteArrayView text, bool endOfDay = false);

// The same with a zone at the end or none: the wall time and its offset from UTC.
struct ZonedTime {
    TDateTime wall = 0;
    std::optional<qint32> offsetS;
};
std::optional<ZonedTime> isoZonedTime(QByteArrayView text, bool endOfDay = false);

}  // namespace typedtime
