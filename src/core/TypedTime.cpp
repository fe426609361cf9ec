/*
 * Reads typed clock times and ISO 8601 date-times into milliseconds of the day, days since
 * 1899-12-30 or TDateTime values, by walking raw bytes with readNumber. timeOfDayMs and isoDays
 * are the leaf readers. isoWallTime splits "date T time" and joins their results, and isoZonedTime
 * first strips a trailing zone with splitZone. Each returns nullopt for text it cannot read in
 * full.
 */
#include "core/TypedTime.h"

#include <QDate>

#include <algorithm>

namespace typedtime {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

int twoDigits(const char* p) {
    if (!isDigit(p[0]) || !isDigit(p[1]))
        return -1;
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// rest must be exactly two characters: the given capital or its lower-case form (first + 32), then
// 'M' or 'm'. So "am" and "Pm" match, but "A.M." does not.
bool isHalfDay(QByteArrayView rest, char first) {
    return rest.size() == 2 && (rest[0] == first || rest[0] == first + ('a' - 'A')) &&
           (rest[1] == 'M' || rest[1] == 'm');
}

const QDate kEpoch(1899, 12, 30);

}  // namespace

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Stops at maxDigits even when more digits follow and leaves p on them: "2024" read with 2 digits
// gives 20, with p at "24".
int readNumber(const char*& p, const char* end, int maxDigits, int& value) {
    value = 0;
    int n = 0;
    while (p < end && n < maxDigits && isDigit(*p)) {
        value = value * 10 + (*p - '0');
        ++p;
        ++n;
    }
    return n;
}

QByteArrayView withoutBlanks(QByteArrayView v) {
    qsizetype a = 0, b = v.size();
    while (a < b && isBlank(v[a]))
        ++a;
    while (b > a && isBlank(v[b - 1]))
        --b;
    return v.sliced(a, b - a);
}

std::optional<qint64> timeOfDayMs(QByteArrayView text, bool endOfDay) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && *p == ' ')
        ++p;
    while (end > p && end[-1] == ' ')
        --end;
    int h = 0, m = 0, s = 0, ms = 0;
    // A bare number is not a time.
    if (readNumber(p, end, 2, h) == 0 || p == end || *p != ':')
        return std::nullopt;
    ++p;
    if (readNumber(p, end, 2, m) != 2)
        return std::nullopt;
    if (p < end && *p == ':') {
        ++p;
        if (readNumber(p, end, 2, s) != 2)
            return std::nullopt;
        if (p < end && (*p == '.' || *p == ',')) {
            ++p;
            int frac = 0;
            const int n = readNumber(p, end, 3, frac);
            if (n == 0)
                return std::nullopt;
            // ".5" is 500 ms, ".25" is 250 and ".123" is 123; with the rounding below, ".1236"
            // gives 124.
            ms = n == 1 ? frac * 100 : n == 2 ? frac * 10 : frac;
            // Microseconds and beyond, to the nearest millisecond.
            if (p < end && isDigit(*p) && *p >= '5')
                ++ms;
            while (p < end && isDigit(*p))
                ++p;
        }
    }
    while (p < end && *p == ' ')
        ++p;
    if (p < end) {
        const QByteArrayView rest(p, end - p);
        const bool am = isHalfDay(rest, 'A');
        if (!am && !isHalfDay(rest, 'P'))
            return std::nullopt;
        if (h < 1 || h > 12)
            return std::nullopt;
        // "12 AM" becomes hour 0, "12 PM" stays 12 and "1 PM" becomes 13.
        h = h % 12 + (am ? 0 : 12);
    }
    if (m > 59 || s > 59)
        return std::nullopt;
    const qint64 dayMs = ((h * 60LL + m) * 60 + s) * 1000 + ms;
    // Only with endOfDay does 24:00:00.000 pass, as 86400000; "24:00:01" and hour 25 are refused.
    if (h > 23 && !(endOfDay && dayMs == 86400000))
        return std::nullopt;
    return dayMs;
}

std::optional<qint64> isoDays(QByteArrayView text) {
    const char* p = text.data();
    // The length is checked before p[4] and p[7] are read; the fixed widths make "2024-3-01" fail,
    // and QDate refuses dates such as 2023-02-29.
    if (text.size() != 10 || p[4] != '-' || p[7] != '-')
        return std::nullopt;
    int y = 0, m = 0, d = 0;
    const char* q = p;
    if (readNumber(q, p + 4, 4, y) != 4)
        return std::nullopt;
    q = p + 5;
    if (readNumber(q, p + 7, 2, m) != 2)
        return std::nullopt;
    q = p + 8;
    if (readNumber(q, p + 10, 2, d) != 2)
        return std::nullopt;
    const QDate date(y, m, d);
    if (!date.isValid())
        return std::nullopt;
    return kEpoch.daysTo(date);
}

ZoneSplit splitZone(QByteArrayView text, qsizetype notBefore) {
    ZoneSplit z{text, std::nullopt};
    const QByteArrayView t = withoutBlanks(text);
    if (t.isEmpty())
        return z;
    const char last = t.back();
    if (last == 'Z' || last == 'z') {
        z.time = t.first(t.size() - 1);
        z.offsetS = 0;
        return z;
    }
    // +hh, +hhmm or +hh:mm at the end, after the time of day began.
    for (const qsizetype len : {6, 5, 3}) {
        // The zone may start no earlier than notBefore, and never at index 0. This keeps the "-01"
        // ending "2024-03-01" from reading as a zone. Lengths go longest first: "+01:00", then
        // "+0100", then "+01".
        if (t.size() - len < std::max<qsizetype>(notBefore, 1))
            continue;
        const char* p = t.data() + t.size() - len;
        if (p[0] != '+' && p[0] != '-')
            continue;
        const int h = twoDigits(p + 1);
        int m = 0;
        if (len == 6)
            m = p[3] == ':' ? twoDigits(p + 4) : -1;
        else if (len == 5)
            m = twoDigits(p + 3);
        if (h < 0 || m < 0)
            continue;
        z.time = t.first(t.size() - len);
        // The time is cut even for a bad zone. An hour over 14, as in "+15:00", or minutes over 59
        // mark it bad, and isoZonedTime then refuses the whole text.
        if (h > 14 || m > 59) {
            z.bad = true;
            return z;
        }
        const qint32 s = (h * 60 + m) * 60;
        z.offsetS = p[0] == '-' ? -s : s;
        return z;
    }
    return z;
}

std::optional<TDateTime> isoWallTime(QByteArrayView text, bool endOfDay) {
    QByteArrayView t = text;
    while (!t.isEmpty() && t.front() == ' ')
        t = t.sliced(1);
    while (!t.isEmpty() && t.back() == ' ')
        t.chop(1);
    // 16 characters is the shortest "yyyy-MM-ddTHH:mm"; the time of day starts at index 11.
    if (t.size() < 16 || (t[10] != 'T' && t[10] != ' '))
        return std::nullopt;
    const auto days = isoDays(t.first(10));
    const auto ms = days ? timeOfDayMs(t.sliced(11), endOfDay) : std::nullopt;
    if (!ms)
        return std::nullopt;
    // For example "1899-12-31T12:00" gives day 1 plus 43200000 ms, which is 1.5.
    return static_cast<double>(*days) + static_cast<double>(*ms) / tdt::kMsPerDay;
}

std::optional<ZonedTime> isoZonedTime(QByteArrayView text, bool endOfDay) {
    // notBefore 11 keeps the zone search clear of the date and its separator.
    const ZoneSplit z = splitZone(text, 11);
    if (z.bad)
        return std::nullopt;
    const auto wall = isoWallTime(z.time, endOfDay);
    if (!wall)
        return std::nullopt;
    return ZonedTime{*wall, z.offsetS};
}

}  // namespace typedtime
