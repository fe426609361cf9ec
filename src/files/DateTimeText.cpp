#include "files/DateTimeText.h"

#include <QDate>

#include "core/LocaleText.h"

#include <charconv>
#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads up to maxDigits digits at p; returns the number of digits read.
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

void appendFixed1(QByteArray& out, double value, char decimal) {
    out.append(localetext::levelText(value, 1, decimal));
}

void appendTableLevel(QByteArray& out, double value, char decimal) {
    out.append(localetext::levelText(value, localetext::tableDecimals(value), decimal));
}

TextLineFormatter::TextLineFormatter(const QLocale& locale)
    : locale_(locale), decimal_(locale.decimalPoint().at(0).toLatin1()) {
    if (decimal_ == 0)
        decimal_ = '.';
}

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
    named_ = true;
}

bool DateTimeReader::isNumericDateFormat(const QString& format) {
    bool d = false, m = false, y = false;
    for (const Token& t : tokensOf(format)) {
        d = d || t.kind == 'd';
        m = m || t.kind == 'M';
        y = y || t.kind == 'y';
    }
    return d && m && y;
}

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
    lastKnown_ = false;
}

namespace {
// yyyy-MM-dd at p; the days since the epoch.
std::optional<qint64> isoDate(const char* p, const char* end) {
    if (end - p != 10 || p[4] != '-' || p[7] != '-')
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

bool hasLetter(const char* p, const char* end) {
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
    if (ok && p == end && d > 0 && m > 0 && y >= 0) {
        if (twoDigitYear) {
            y += pivotYear_ / 100 * 100;
            if (y < pivotYear_)
                y += 100;
        }
        noteOrder(QByteArrayView(p0, end0 - p0), y, m, d);
        const QDate qd(y, m, d);
        if (qd.isValid())
            result = kEpoch.daysTo(qd);
    }
    if (!result)
        result = isoDate(p0, end0);
    // The locale's own reading costs some thirty times the above: only for dates with names
    // (or a format of names), and no longer once it has failed often and never served.
    const bool localeMayServe = tokens_.empty() || hasLetter(p0, end0);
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
    const char* p = dateTime.data();
    const char* end = p + dateTime.size();
    trimBlanks(p, end);
    if (end - p < 16 || (p[10] != 'T' && p[10] != ' '))
        return std::nullopt;
    const auto days = isoDate(p, p + 10);
    if (!days)
        return std::nullopt;
    return parseTime(*days, QByteArrayView(p + 11, end - (p + 11)));
}

std::optional<TDateTime> DateTimeReader::parseTime(qint64 days, QByteArrayView time) const {
    const char* p = time.data();
    const char* end = p + time.size();
    trimBlanks(p, end);
    int h = 0, m = 0, s = 0, ms = 0;
    if (readNumber(p, end, 2, h) == 0)
        return std::nullopt;
    if (p < end && *p == ':') {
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
                ms = n == 1 ? frac * 100 : n == 2 ? frac * 10 : frac;
                // Fractions of any length (microseconds, nanoseconds), to the nearest
                // millisecond.
                if (p < end && isDigit(*p) && *p >= '5')
                    ++ms;
                while (p < end && isDigit(*p))
                    ++p;
            }
        }
    } else {
        return std::nullopt;  // a bare number is not a time
    }
    while (p < end && *p == ' ')
        ++p;
    if (p < end) {
        const QByteArray rest = QByteArrayView(p, end - p).toByteArray().toUpper();
        if (rest == "AM" || rest == "PM") {
            if (h < 1 || h > 12)
                return std::nullopt;
            h = h % 12 + (rest == "PM" ? 12 : 0);
        } else {
            return std::nullopt;
        }
    }
    if (h > 23 || m > 59 || s > 59)
        return std::nullopt;
    const double dayMs = ((h * 60.0 + m) * 60.0 + s) * 1000.0 + ms;
    return static_cast<double>(days) + dayMs / tdt::kMsPerDay;
}

std::optional<double> DateTimeReader::number(QByteArrayView text) const {
    const char* p = text.data();
    const char* end = p + text.size();
    trimBlanks(p, end);
    if (p == end)
        return std::nullopt;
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
    return !named_ && onlyOther_ > 0 && onlyThis_ == 0;
}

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
