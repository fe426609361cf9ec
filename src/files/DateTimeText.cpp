/*
 * Turns table points into text lines and reads dates and times back in the order of a locale's
 * short date format. TextLineFormatter appends the date, the time to the second and the level,
 * reusing the date text while points stay on one day. DateTimeReader compiles a date format into
 * tokens and reads each date by them, falling back to ISO dates and, sparingly, to QLocale. It
 * caches the last date text and counts which dates would read only with day and month swapped, so
 * callers can ask dateOrder, call swapDayAndMonth and read again.
 */
#include "files/DateTimeText.h"

#include <QDate>

#include "core/LocaleText.h"
#include "core/TypedTime.h"

#include <charconv>
#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);

using typedtime::isDigit;
using typedtime::readNumber;

// [p, end) without its leading and trailing blanks.
void trimBlanks(const char*& p, const char*& end) {
    while (p < end && *p == ' ')
        ++p;
    while (end > p && end[-1] == ' ')
        --end;
}

void appendTwo(QByteArray& out, int v) {
    out.append(static_cast<char>('0' + v / 10 % 10));
    out.append(static_cast<char>('0' + v % 10));
}
}  // namespace

void appendTableLevel(QByteArray& out, double value, char decimal) {
    out.append(localetext::levelText(value, localetext::tableDecimals(value), decimal));
}

TextLineFormatter::TextLineFormatter(const QLocale& locale)
    : locale_(locale), decimal_(locale.decimalPoint().at(0).toLatin1()) {
    if (decimal_ == 0)
        decimal_ = '.';
}

// QLocale formats only when the day changes; later points of the same day get the cached bytes.
QByteArray TextLineFormatter::dateText(TDateTime t) {
    const QDate date = tdt::datePart(t);
    const qint64 key = kEpoch.daysTo(date);
    if (key != cachedDay_) {
        cachedDay_ = key;
        cachedDate_ = locale_.toString(date, QLocale::ShortFormat).toUtf8();
    }
    return cachedDate_;
}

void TextLineFormatter::appendPointLine(QByteArray& out, TDateTime t, float level, char separator) {
    out.append(dateText(t));
    out.append(separator);
    // The time to the millisecond, as stored; then the milliseconds are dropped, not rounded.
    const qint64 s = tdt::timePart(t).msecsSinceStartOfDay() / 1000;
    appendTwo(out, static_cast<int>(s / 3600));
    out.append(':');
    appendTwo(out, static_cast<int>(s / 60 % 60));
    out.append(':');
    appendTwo(out, static_cast<int>(s % 60));
    out.append(separator);
    appendTableLevel(out, level, decimal_);
}

DateTimeReader::DateTimeReader(const QLocale& locale)
    : locale_(locale),
      decimal_(locale.decimalPoint().at(0).toLatin1()),
      pivotYear_(QDate::currentDate().year() - 50) {
    compile(locale.dateFormat(QLocale::ShortFormat));
}

DateTimeReader DateTimeReader::forTable(const QLocale& locale) {
    DateTimeReader r(locale);
    // A locale without a date of numbers (the C locale writes "10 Dec 2026") still reads the
    // numbers of the US locale's tables: month first, as the rest of the C locale's English.
    if (!isNumericDateFormat(r.format_)) {
        const QString own = r.format_;
        r.compile(QStringLiteral("M/d/yy"));
        r.localeFormat_ = own;
    }
    return r;
}

DateTimeReader::DateTimeReader(const QLocale& locale, const QString& dateFormat)
    : DateTimeReader(locale) {
    compile(dateFormat);
    // named_ makes dateOrder report Named and keeps otherOrderDecides false, because the order was
    // given.
    named_ = true;
}

bool DateTimeReader::isNumericDateFormat(const QString& format) {
    bool d = false, m = false, y = false;
    // d, M and y must all appear as number tokens; a format with day or month names has no tokens
    // at all, so it gives false.
    for (const Token& t : tokensOf(format)) {
        d = d || t.kind == 'd';
        m = m || t.kind == 'M';
        y = y || t.kind == 'y';
    }
    return d && m && y;
}

// Each run of d, M or y becomes one token with its width, and any other character one literal
// token per character. "dd.MM.yyyy" gives d2 '.' M2 '.' y4. A run of three or more d or M, as in
// "MMM", empties the whole list.
std::vector<DateTimeReader::Token> DateTimeReader::tokensOf(const QString& f) {
    std::vector<Token> tokens;
    for (int i = 0; i < f.size();) {
        const QChar c = f.at(i);
        int n = 1;
        while (i + n < f.size() && f.at(i + n) == c)
            ++n;
        if (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) {
            if (n > 2 && c != QLatin1Char('y'))
                return {};  // month or day names: left to QLocale
            tokens.push_back({c.toLatin1(), n, 0});
        } else {
            for (int k = 0; k < n; ++k)
                tokens.push_back({0, 1, c.toLatin1()});
        }
        i += n;
    }
    return tokens;
}

void DateTimeReader::compile(const QString& f) {
    format_ = localeFormat_ = f;
    tokens_ = tokensOf(f);
    // Clearing lastKnown_ stops a date cached under the previous format from being returned.
    lastKnown_ = false;
}

namespace {
// yyyy-MM-dd at p; the days since the epoch.

bool hasLetter(const char* p, const char* end) {
    // Bytes at or above 0x80 count as letters, so UTF-8 month names reach the locale reading.
    for (; p < end; ++p)
        if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') ||
            static_cast<unsigned char>(*p) >= 0x80)
            return true;
    return false;
}
}  // namespace

std::optional<qint64> DateTimeReader::parseDate(QByteArrayView date) {
    // The last text is remembered whether it converted or not: a table's lines share their date.
    if (lastKnown_ && date == QByteArrayView(lastDate_))
        return lastValid_ ? std::optional<qint64>(lastDays_) : std::nullopt;
    std::optional<qint64> result;
    const char* p = date.data();
    const char* end = p + date.size();
    trimBlanks(p, end);
    const char* const p0 = p;
    const char* const end0 = end;
    int d = -1, m = -1, y = -1;
    bool ok = !tokens_.empty();
    bool twoDigitYear = false;
    // With "M/d/yy", "12/25/24" gives m 12, d 25, y 24. Under "dd.MM.yyyy", "2024-03-01" reads d
    // 20 and then finds '2' where a separator is due. That reading fails, and isoDays reads the
    // date later.
    for (const Token& t : tokens_) {
        if (!ok)
            break;
        if (t.kind == 0) {
            // Any one non-digit stands for a separator.
            if (p < end && !isDigit(*p))
                ++p;
            else
                ok = false;
            continue;
        }
        int v = 0;
        const int digits = readNumber(p, end, t.kind == 'y' ? 4 : 2, v);
        if (digits == 0) {
            ok = false;
        } else if (t.kind == 'd') {
            d = v;
        } else if (t.kind == 'M') {
            m = v;
        } else {
            y = v;
            twoDigitYear = digits <= 2;
        }
    }
    // p == end demands that the whole text be used. With pivotYear_ 1975, "80" becomes 1980 and
    // "30" becomes 2030.
    if (ok && p == end && d > 0 && m > 0 && y >= 0) {
        if (twoDigitYear) {
            y += pivotYear_ / 100 * 100;
            if (y < pivotYear_)
                y += 100;
        }
        // Noted before the validity check. So "25/12/24" under M/d/yy, invalid as read, still
        // counts as a date that reads only the other way.
        noteOrder(QByteArrayView(p0, end0 - p0), y, m, d);
        const QDate qd(y, m, d);
        if (qd.isValid())
            result = kEpoch.daysTo(qd);
    }
    if (!result)
        result = typedtime::isoDays(QByteArrayView(p0, end0 - p0));
    // The locale's own reading costs some thirty times the above: only for dates with names
    // (or a format of names), and no longer once it has failed often and never served.
    const bool localeMayServe = tokens_.empty() || hasLetter(p0, end0);
    // After 64 failures with no success the locale is no longer tried; one success keeps it in use
    // from then on.
    if (!result && localeMayServe && (localeSucceeded_ || localeFailures_ < 64)) {
        const QString s = QString::fromUtf8(date).trimmed();
        QDate qd = locale_.toDate(s, localeFormat_);
        if (!qd.isValid())
            qd = locale_.toDate(s, QLocale::LongFormat);
        // What the program wrote under the C locale reads in any other.
        if (!qd.isValid())
            qd = QLocale::c().toDate(s, QLocale::c().dateFormat(QLocale::ShortFormat));
        if (qd.isValid()) {
            result = kEpoch.daysTo(qd);
            localeSucceeded_ = true;
        } else {
            ++localeFailures_;
        }
    }
    // Failures are cached as well, so a run of lines sharing one bad date costs a single parse.
    lastKnown_ = true;
    lastValid_ = result.has_value();
    lastDate_ = date.toByteArray();
    lastDays_ = result.value_or(0);
    return result;
}

std::optional<TDateTime> DateTimeReader::parse(QByteArrayView date, QByteArrayView time) {
    const auto days = parseDate(date);
    if (!days)
        return std::nullopt;
    return parseTime(*days, time);
}

std::optional<TDateTime> DateTimeReader::parseIso(QByteArrayView dateTime) {
    return typedtime::isoWallTime(dateTime);
}

std::optional<TDateTime> DateTimeReader::parseTime(qint64 days, QByteArrayView time) const {
    const auto ms = typedtime::timeOfDayMs(time);
    if (!ms)
        return std::nullopt;
    return static_cast<double>(days) + static_cast<double>(*ms) / tdt::kMsPerDay;
}

std::optional<double> DateTimeReader::number(QByteArrayView text) const {
    const char* p = text.data();
    const char* end = p + text.size();
    trimBlanks(p, end);
    if (p == end)
        return std::nullopt;
    // from_chars is locale-independent but refuses a leading '+', so such text goes through
    // QLocale. "inf" and "nan" parse but fail isfinite.
    if (decimal_ == '.' && *p != '+') {
        double v = 0;
        const auto r = std::from_chars(p, end, v);
        if (r.ec == std::errc() && r.ptr == end && std::isfinite(v))
            return v;
        return std::nullopt;
    }
    bool ok = false;
    const double v = locale_.toDouble(QString::fromUtf8(p, end - p), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Tallies how the date reads with day and month exchanged. "03/04/24" reads both ways (both_) and
// "04/04/24" alike (same_). Under M/d, "12/25/24" reads only as written (onlyThis_) and "25/12/24"
// only swapped (onlyOther_). The first date of each one-way kind is kept for messages.
void DateTimeReader::noteOrder(QByteArrayView date, int y, int m, int d) {
    const bool thisWay = QDate(y, m, d).isValid();
    const bool otherWay = QDate(y, d, m).isValid();
    if (thisWay && otherWay) {
        ++(d == m ? same_ : both_);
    } else if (thisWay) {
        if (onlyThis_++ == 0)
            firstOnlyThis_ = date.toByteArray();
    } else if (otherWay) {
        if (onlyOther_++ == 0)
            firstOnlyOther_ = date.toByteArray();
    }
}

// dayFirst follows whichever of d and M comes first among the tokens. The checks run in order, so
// named_ outranks the counts and Mixed outranks Table.
DateTimeReader::DateOrder DateTimeReader::dateOrder() const {
    DateOrder o;
    o.format = format_;
    for (const Token& t : tokens_) {
        if (t.kind == 'd' || t.kind == 'M') {
            o.dayFirst = t.kind == 'd';
            break;
        }
    }
    o.deciding = firstOnlyThis_;
    o.swapped = swapped_;
    o.other = firstOnlyOther_;
    if (onlyThis_ + onlyOther_ + both_ + same_ == 0)
        o.by = OrderBy::None;
    else if (named_)
        o.by = OrderBy::Named;
    else if (onlyThis_ > 0 && onlyOther_ > 0)
        o.by = OrderBy::Mixed;
    else if (onlyThis_ > 0)
        o.by = OrderBy::Table;
    else if (both_ > 0)
        o.by = OrderBy::Ambiguous;
    else
        o.by = OrderBy::Same;
    return o;
}

bool DateTimeReader::otherOrderDecides() const {
    // True when the user named no format and the table's only one-way dates read with day and
    // month swapped.
    return !named_ && onlyOther_ > 0 && onlyThis_ == 0;
}

// Rebuilds the format text from the tokens, so "dd.MM.yyyy" becomes "MM.dd.yyyy" for messages and
// the locale fallback. The tallies and the cache are cleared so the next pass gathers evidence for
// the new order alone.
void DateTimeReader::swapDayAndMonth() {
    QString swapped;
    for (Token& t : tokens_) {
        if (t.kind == 'd')
            t.kind = 'M';
        else if (t.kind == 'M')
            t.kind = 'd';
        swapped += t.kind ? QString(t.width, QLatin1Char(t.kind)) : QString(QLatin1Char(t.literal));
    }
    format_ = localeFormat_ = swapped;
    swapped_ = !swapped_;
    lastKnown_ = false;
    onlyThis_ = onlyOther_ = both_ = same_ = 0;
    firstOnlyThis_.clear();
    firstOnlyOther_.clear();
}

// Short fixed keys; None gives "none" through the break.
const char* DateTimeReader::orderByKey(OrderBy by) {
    switch (by) {
        case OrderBy::Named:
            return "date_format";
        case OrderBy::Table:
            return "table";
        case OrderBy::Mixed:
            return "mixed";
        case OrderBy::Ambiguous:
            return "ambiguous";
        case OrderBy::Same:
            return "same_either_way";
        case OrderBy::None:
            break;
    }
    return "none";
}

// Gives empty text for Named, Same and None, which need no note on the order.
QString DateTimeReader::dateOrderText(const DateOrder& o) {
    const QString taken =
        QStringLiteral("dates read %1 first (%2)")
            .arg(o.dayFirst ? QStringLiteral("day") : QStringLiteral("month"), o.format);
    switch (o.by) {
        case OrderBy::Table:
            return taken + QStringLiteral(", as the table's own dates decide: %1 has a day over 12")
                               .arg(QString::fromUtf8(o.deciding));
        case OrderBy::Mixed:
            return taken + QStringLiteral(
                               ": the table mixes the orders, %1 reads only so but %2 "
                               "only the other way (its line is skipped); give "
                               "--date-format to choose")
                               .arg(QString::fromUtf8(o.deciding), QString::fromUtf8(o.other));
        case OrderBy::Ambiguous:
            return taken + QStringLiteral(
                               ", the locale's order: the table is ambiguous, no day "
                               "is over 12; give --date-format to choose");
        case OrderBy::Named:  // as the user said
        case OrderBy::Same:   // either order reads every date alike
        case OrderBy::None:
            break;
    }
    return {};
}

QString DateTimeReader::invalidText(const QString& text) {
    return QStringLiteral("'%1' is not a valid date and time").arg(text);
}
