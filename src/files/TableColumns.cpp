/*
 * Decides which columns of a measurement table hold what, and reads rows by that decision. roleOf
 * gives a header name a role after normalising it and stripping level decorations. resolveColumns
 * turns a whole header's roles plus the user's explicit choices into one Columns; it refuses, with
 * a message, whenever a role is ambiguous or only maxima, minima or statistics could stand for the
 * level. Parser::considerHeader looks for a header among the lines before the first reading,
 * trying separators, and takeHeader resolves it and decides whether rows are read by name or by
 * position. Parser::mapped and timeOf then turn each row's fields into a Reading.
 */
#include "files/TableColumns.h"

#include <QDate>
#include <QTime>

#include <QRegularExpression>

#include <array>
#include <charconv>
#include <cmath>

#include "files/DateTimeText.h"
#include "files/TableReader.h"

namespace table {

namespace {

// A name as the rules below compare it: lower case, without blanks, quotes, brackets and the
// marks that only set words apart ("LAeq [dB]" and "laeq_db" are one name).
QString normalised(QByteArrayView name) {
    QString out;
    out.reserve(name.size());
    // Works byte by byte: every byte outside ASCII letters, digits, '#' and '%' is dropped, UTF-8
    // letters included, so names that differ only in non-ASCII letters normalise alike.
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 'A' && u <= 'Z')
            out += QChar(u - 'A' + 'a');
        else if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '#' || u == '%')
            out += QChar(u);
        // anything else (blanks, _ - . , ; : " ' ( ) [ ] /) only sets words apart
    }
    return out;
}

// The name without what does not change what a level column holds: a "noise" in front, an
// integration time ("LAeq,1s", "LAeq 1min"), a unit ("[dB]", "dB(A)" after a name) and a mean.
QString levelCore(QString n) {
    static const QRegularExpression integration(QStringLiteral("\\d+(ms|s|sec|min|m|h)$"));
    static const QRegularExpression unit(QStringLiteral("db[acz]?$"));
    static const QRegularExpression mean(QStringLiteral("(mean|avg|average)$"));
    // "noise" is removed only when something follows it, so a column named just "noise" keeps its
    // name.
    if (n.startsWith(QLatin1String("noise")) && n.size() > 5)
        n.remove(0, 5);
    // Two passes, because one ending can hide another. "LAeq,1s [dB(A)]" normalises to
    // "laeq1sdba": the first pass cuts "dba" to leave "laeq1s", and the second cuts "1s" to leave
    // "laeq". The check capturedStart() > 0 keeps a name that is nothing but such an ending, such
    // as "db" or "5min", from becoming empty.
    for (int pass = 0; pass < 2; ++pass) {
        for (const QRegularExpression* re : {&integration, &unit, &mean}) {
            const QRegularExpressionMatch m = re->match(n);
            if (m.hasMatch() && m.capturedStart() > 0)
                n.truncate(m.capturedStart());
        }
    }
    return n;
}

bool matches(const QString& n, const QRegularExpression& re) {
    return re.match(n).hasMatch();
}

}  // namespace

Role roleOf(QByteArrayView name) {
    // The tests run in a fixed order and the first match wins: index, the six time parts, date,
    // time, duration, weighting, kind, invalid, then the level family on the core name.
    const QString n = normalised(name);
    if (n.isEmpty())
        return Role::Other;
    static const QRegularExpression levelRe(QStringLiteral(
        "^(l[acz]?(eq|[sfi]|eq[sfi]|[sfi]eq)|l[acz]|leq[acz]|lp[acz]?(eq)?|spl|level|soundlevel|"
        "noiselevel|db[acz]?[sfi]?|dbfast|dbslow)$"));
    static const QRegularExpression extremeBase(
        QStringLiteral("^(|l[acz]?[sfi]?(eq)?|lp[acz]?|db[acz]?[sfi]?|level|spl)$"));
    static const QRegularExpression statisticRe(
        QStringLiteral("^l[acz]?[sfi]?(eq)?\\d{1,2}(\\d)?$"));
    static const QRegularExpression sixRe(
        QStringLiteral("^(year|month|day|hour|minute|second)s?$"));

    // Times: a date, a time, the six parts of one.
    static const std::array<const char*, 4> indexNames = {"sample", "samples", "index", "#"};
    for (const char* s : indexNames)
        if (n == QLatin1String(s))
            return Role::Index;
    // sixRe's optional s takes "days" and "hours"; startsWith then picks the role from the
    // singular.
    if (matches(n, sixRe)) {
        static const Role six[] = {Role::Year, Role::Month,  Role::Day,
                                   Role::Hour, Role::Minute, Role::Second};
        static const char* names[] = {"year", "month", "day", "hour", "minute", "second"};
        for (int i = 0; i < 6; ++i)
            if (n.startsWith(QLatin1String(names[i])))
                return six[i];
    }
    // Any name ending in "date" counts, such as "startdate" or "enddate".
    if (n == QLatin1String("yyyymmdd") || n == QLatin1String("ddmmyyyy") ||
        n == QLatin1String("mmddyyyy") || n.endsWith(QLatin1String("date")))
        return Role::Date;
    {
        QString t = n;
        // A zone is cut only from names longer than 4, so "utc" or "gmt" alone stays as it is and
        // is no time, while "timeutc" becomes "time".
        for (const char* zone : {"utc", "gmt", "local"})
            if (t.endsWith(QLatin1String(zone)) && t.size() > 4)
                t.chop(static_cast<int>(qstrlen(zone)));
        static const std::array<const char*, 8> timeNames = {
            "hhmmss", "ts", "timestamp", "timestampms", "start", "begin", "epoch", "unixtime"};
        for (const char* s : timeNames)
            if (t == QLatin1String(s))
                return Role::Time;
        // A name ending in "time" counts unless it names an end, a span or an extreme, such as
        // "endtime", "elapsedtime", "runtime" or "maxtime".
        if (t.endsWith(QLatin1String("time")) && !t.startsWith(QLatin1String("end")) &&
            !t.startsWith(QLatin1String("stop")) && !t.startsWith(QLatin1String("measured")) &&
            !t.startsWith(QLatin1String("elapsed")) && !t.startsWith(QLatin1String("run")) &&
            !t.contains(QLatin1String("max")) && !t.contains(QLatin1String("min")) &&
            !t.contains(QLatin1String("peak")))
            return Role::Time;
        // "Time (s)" normalises to "times" and "time_ms" to "timems", both at most 6 characters.
        if (t.startsWith(QLatin1String("time")) && t.size() <= 6)  // time_s, time_ms
            return Role::Time;
    }
    if (n.startsWith(QLatin1String("duration")) || n.startsWith(QLatin1String("interval")) ||
        n == QLatin1String("period") || n == QLatin1String("dt"))
        return Role::Duration;
    if (n == QLatin1String("weighting") || n == QLatin1String("frequencyweighting"))
        return Role::Weighting;
    if (n == QLatin1String("recordtype") || n == QLatin1String("type"))
        return Role::Kind;
    if (n == QLatin1String("invalid") || n == QLatin1String("invalidflag"))
        return Role::Invalid;

    const QString core = levelCore(n);
    // On the core, "LAF90 [dB]" is "laf90" and "LAeq10" is "laeq10": statistics, tested before the
    // maxima and the level.
    if (matches(core, statisticRe))
        return Role::Statistic;
    // A suffix counts only when what comes before it is a plain level name (extremeBase). So
    // "lamax", "lcpeak" and a bare "max" are extremes, while "tempmax" is not.
    for (const auto& [suffix, role] : {std::pair{"max", Role::Max}, std::pair{"peak", Role::Max},
                                       std::pair{"pk", Role::Max}, std::pair{"min", Role::Min}}) {
        if (core.endsWith(QLatin1String(suffix)) &&
            matches(core.left(core.size() - static_cast<int>(qstrlen(suffix))), extremeBase))
            return role;
        // LAmaxF, LAminS: the speed after the word.
        if (core.size() > 1 && core.left(core.size() - 1).endsWith(QLatin1String(suffix)) &&
            QStringLiteral("fsi").contains(core.back()) &&
            matches(core.left(core.size() - 1 - static_cast<int>(qstrlen(suffix))), extremeBase))
            return role;
    }
    // Both the core and the full normalised name are tried against the level names.
    if (matches(core, levelRe) || matches(n, levelRe))
        return Role::Level;
    return Role::Other;
}

const char* roleName(Role r) {
    static constexpr const char* names[] = {
        "ignore", "index", "time", "date", "year",      "month",    "day",       "hour", "minute",
        "second", "level", "max",  "min",  "statistic", "duration", "weighting", "kind", "invalid"};
    const int i = static_cast<int>(r);
    // Names follow Role's order; any value outside 0..Kinds-1 gives "".
    return i >= 0 && i < static_cast<int>(Role::Kinds) ? names[i] : "";
}

char weightingOfName(QByteArrayView name) {
    const QString n = levelCore(normalised(name));
    // "LAeq" gives 'A' and "LCpeak" gives 'C'; "LZeq" and a plain "Leq" give 0, as does a name
    // without these openings.
    static const QRegularExpression re(QStringLiteral("^(l|db|leq|lp)([acz])"));
    const QRegularExpressionMatch m = re.match(n);
    if (!m.hasMatch())
        return 0;
    const QChar w = m.captured(2).front();
    return w == QLatin1Char('a') ? 'A' : w == QLatin1Char('c') ? 'C' : 0;
}

double durationUnitOf(QByteArrayView name) {
    const QString n = normalised(name);
    // Tested in this order, so "Interval (ms)" gives 0.001 and "Duration [min]" gives 60; any
    // other ending, such as "duration_s", gives 1.
    if (n.endsWith(QLatin1String("ms")))
        return 0.001;
    if (n.endsWith(QLatin1String("min")) || n.endsWith(QLatin1String("minutes")))
        return 60;
    if (n.endsWith(QLatin1String("h")) || n.endsWith(QLatin1String("hours")))
        return 3600;
    return 1;
}

int Columns::lastUsed() const {
    // The highest column index the mapping reads; columns left unset at -1 never raise it.
    int last = std::max({level, max, duration, weighting, kind, invalid});
    for (const int t : time)
        last = std::max(last, t);
    return last;
}

QString Columns::describe() const {
    // A quoted header name when there is one, otherwise the 1-based number: "time 'Date' + 'Time',
    // level 'LAeq', max column 4".
    const auto name = [&](int i) {
        return i >= 0 && i < names.size() && !names[i].isEmpty()
                   ? QStringLiteral("'%1'").arg(names[i])
                   : QStringLiteral("column %1").arg(i + 1);
    };
    QStringList parts;
    if (!time.empty()) {
        QStringList t;
        for (const int i : time)
            t << name(i);
        parts << QStringLiteral("time %1").arg(t.join(QStringLiteral(" + ")));
    }
    if (level >= 0)
        parts << QStringLiteral("level %1").arg(name(level));
    if (max >= 0)
        parts << QStringLiteral("max %1").arg(name(max));
    if (duration >= 0)
        parts << QStringLiteral("duration %1").arg(name(duration));
    return parts.join(QStringLiteral(", "));
}

int knownColumns(std::span<const QByteArrayView> header) {
    int n = 0;
    for (const QByteArrayView f : header)
        if (roleOf(f) != Role::Other)
            ++n;
    return n;
}

namespace {
QByteArrayView trimmedName(QByteArrayView v) {
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t'))
        v.chop(1);
    return v;
}

// A column the user named: a 1-based number, or a header's name (case and blanks around aside).
std::optional<int> columnOf(const QString& given, std::span<const QByteArrayView> header,
                            QString* why) {
    // A number is always taken as a number, so a header column named "3" cannot be chosen by its
    // name. The number is not checked against the header's length.
    const QString g = given.trimmed();
    bool isNumber = false;
    const int number = g.toInt(&isNumber);
    if (isNumber) {
        if (number >= 1 && number <= 4096)
            return number - 1;
        *why = QStringLiteral("a column is a header's name or a number from 1, not '%1'").arg(g);
        return std::nullopt;
    }
    // When names repeat, the first match wins.
    for (std::size_t i = 0; i < header.size(); ++i)
        if (QString::fromUtf8(trimmedName(header[i])).compare(g, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    QStringList names;
    for (const QByteArrayView f : header)
        names << QStringLiteral("'%1'").arg(QString::fromUtf8(trimmedName(f)));
    *why = header.empty() ? QStringLiteral(
                                "the table has no header to name the column '%1' in: "
                                "give its number, counted from 1")
                                .arg(g)
                          : QStringLiteral("no column of the header is named '%1'; its columns: %2")
                                .arg(g, names.join(QStringLiteral(", ")));
    return std::nullopt;
}

QString listed(const std::vector<int>& cols, std::span<const QByteArrayView> header) {
    QStringList out;
    for (const int i : cols)
        out << QStringLiteral("'%1' (column %2)")
                   .arg(QString::fromUtf8(trimmedName(header[static_cast<std::size_t>(i)])))
                   .arg(i + 1);
    return out.join(QStringLiteral(", "));
}
}  // namespace

ColumnsOrRefusal resolveColumns(std::span<const QByteArrayView> header,
                                const ColumnChoice& choice) {
    ColumnsOrRefusal out;
    Columns c;
    c.headerFields = static_cast<int>(header.size());
    std::array<std::vector<int>, static_cast<std::size_t>(Role::Kinds)> by;
    // by[role] lists the header's column indices for each role, in header order; each rule below
    // asks how many columns a role has.
    for (std::size_t i = 0; i < header.size(); ++i) {
        c.names << QString::fromUtf8(trimmedName(header[i]));
        by[static_cast<std::size_t>(roleOf(header[i]))].push_back(static_cast<int>(i));
    }
    const auto of = [&](Role r) -> const std::vector<int>& {
        return by[static_cast<std::size_t>(r)];
    };
    QString why;

    // The level.
    if (!choice.level.isEmpty()) {
        const auto i = columnOf(choice.level, header, &why);
        if (!i) {
            out.refusal = QStringLiteral("--level: %1").arg(why);
            return out;
        }
        c.level = *i;
    } else if (of(Role::Level).size() > 1) {
        out.refusal = QStringLiteral(
                          "several columns could hold the level: %1; choose one with "
                          "--level COLUMN (its name or number)")
                          .arg(listed(of(Role::Level), header));
        return out;
    } else if (of(Role::Level).size() == 1) {
        c.level = of(Role::Level).front();
    } else if (!of(Role::Max).empty() || !of(Role::Min).empty() || !of(Role::Statistic).empty()) {
        // A maximum or a statistic read as the level would give wrong figures without a word.
        std::vector<int> others = of(Role::Max);
        others.insert(others.end(), of(Role::Min).begin(), of(Role::Min).end());
        others.insert(others.end(), of(Role::Statistic).begin(), of(Role::Statistic).end());
        std::sort(others.begin(), others.end());
        out.refusal = QStringLiteral(
                          "no column is named as a level (LAeq, Leq, LAS, LAF, dB(A), "
                          "level), only maxima, minima or statistics: %1; choose the "
                          "level with --level COLUMN (its name or number)")
                          .arg(listed(others, header));
        return out;
    }
    // A chosen number may lie beyond the header, or the header may be empty; then no weighting is
    // read from a name.
    if (c.level >= 0 && static_cast<std::size_t>(c.level) < header.size())
        c.levelWeighting = weightingOfName(header[static_cast<std::size_t>(c.level)]);

    // The time.
    if (!choice.time.isEmpty()) {
        // The columns keep the order given, which timeOf relies on: the date before the time, and
        // the year first of six.
        if (choice.time.size() != 1 && choice.time.size() != 2 && choice.time.size() != 6) {
            out.refusal = QStringLiteral(
                              "--time takes one column (a date and time), two (date, "
                              "time) or six (year, month, day, hour, minute, second), "
                              "not %1")
                              .arg(choice.time.size());
            return out;
        }
        for (const QString& t : choice.time) {
            const auto i = columnOf(t, header, &why);
            if (!i) {
                out.refusal = QStringLiteral("--time: %1").arg(why);
                return out;
            }
            c.time.push_back(*i);
        }
    } else {
        const auto one = [&](Role r) { return of(r).size() == 1; };
        const bool six = one(Role::Year) && one(Role::Month) && one(Role::Day) && one(Role::Hour) &&
                         one(Role::Minute) && one(Role::Second);
        // The six parts win only when each has exactly one column. Otherwise a single Date and/or
        // Time column is used, and two of either is refused. With none of these, c.time stays
        // empty.
        if (six) {
            for (const Role r :
                 {Role::Year, Role::Month, Role::Day, Role::Hour, Role::Minute, Role::Second})
                c.time.push_back(of(r).front());
        } else if (of(Role::Time).size() > 1 || of(Role::Date).size() > 1) {
            std::vector<int> all = of(Role::Date);
            all.insert(all.end(), of(Role::Time).begin(), of(Role::Time).end());
            std::sort(all.begin(), all.end());
            out.refusal = QStringLiteral(
                              "several columns could hold the time: %1; choose with "
                              "--time COLUMN[,COLUMN] (a date and time, or a date "
                              "and a time)")
                              .arg(listed(all, header));
            return out;
        } else if (one(Role::Date) && one(Role::Time)) {
            c.time = {of(Role::Date).front(), of(Role::Time).front()};
        } else if (one(Role::Time)) {
            c.time = {of(Role::Time).front()};
        } else if (one(Role::Date)) {
            c.time = {of(Role::Date).front()};
        }
    }

    // The interval a row stands for.
    if (!choice.duration.isEmpty()) {
        const auto i = columnOf(choice.duration, header, &why);
        if (!i) {
            out.refusal = QStringLiteral("--duration: %1").arg(why);
            return out;
        }
        c.duration = *i;
    } else if (of(Role::Duration).size() > 1) {
        out.refusal = QStringLiteral(
                          "several columns could hold the time a row stands for: %1; "
                          "choose with --duration COLUMN")
                          .arg(listed(of(Role::Duration), header));
        return out;
    } else if (of(Role::Duration).size() == 1) {
        c.duration = of(Role::Duration).front();
    }
    if (c.duration >= 0 && static_cast<std::size_t>(c.duration) < header.size())
        c.durationUnitS = durationUnitOf(header[static_cast<std::size_t>(c.duration)]);

    // The row's maximum: a time-weighted one of the level's weighting before a peak.
    int best = -1, bestScore = -1;
    // With level LAeq, "LAFmax" scores 2 + 1 = 3 and "LCpeak" scores 0, so a peak is picked only
    // when no name holds "max". On a tie the first column stays, and an explicit --max then
    // overrides the pick.
    for (const int i : of(Role::Max)) {
        const QByteArrayView name = header[static_cast<std::size_t>(i)];
        const QString n = normalised(name);
        int score = n.contains(QLatin1String("max")) ? 2 : 0;
        if (weightingOfName(name) == (c.levelWeighting ? c.levelWeighting : 'A'))
            score += 1;
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    c.max = best;
    if (!choice.max.isEmpty()) {
        const auto i = columnOf(choice.max, header, &why);
        if (!i) {
            out.refusal = QStringLiteral("--max: %1").arg(why);
            return out;
        }
        c.max = *i;
    }
    if (!choice.weighting.isEmpty()) {
        const auto i = columnOf(choice.weighting, header, &why);
        if (!i) {
            out.refusal = QStringLiteral("the weighting: %1").arg(why);
            return out;
        }
        c.weighting = *i;
    } else if (of(Role::Weighting).size() == 1) {
        c.weighting = of(Role::Weighting).front();
    }
    if (of(Role::Kind).size() == 1)
        c.kind = of(Role::Kind).front();
    if (of(Role::Invalid).size() == 1)
        c.invalid = of(Role::Invalid).front();
    out.columns = std::move(c);
    return out;
}

// The parser's reading of rows by the columns a header or the user named.

namespace {
QByteArrayView trimmed(QByteArrayView v) {
    return typedtime::withoutBlanks(v);
}

std::optional<double> plainNumber(QByteArrayView text) {
    const QByteArrayView t = trimmed(text);
    double v = 0;
    // from_chars must use the whole trimmed field and ignores the locale, so "1,5" and "+3" are
    // refused; "inf" and "nan" fail the finiteness test.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Whether a flag column's text says the row is invalid: anything but nothing, 0, no or false.
bool flagged(QByteArrayView text) {
    const QByteArray t = trimmed(text).toByteArray().toLower();
    return !t.isEmpty() && t != "0" && t != "no" && t != "n" && t != "false" && t != "-" &&
           t != "valid" && t != "ok";
}

// Whether a record-type column's text marks a start, stop or pause rather than a reading.
bool marksRecord(QByteArrayView text) {
    const QByteArray t = trimmed(text).toByteArray().toLower();
    return !t.isEmpty() && t != "data" && t != "d" && t != "measurement" && t != "value" &&
           t != "meas" && t != "reading";
}
}  // namespace

std::optional<TDateTime> Parser::timeOf(std::span<const QByteArrayView> f, int n, ZoneSplit& z) {
    const std::vector<int>& tc = columns_->time;
    const auto field = [&](int i) {
        return i >= 0 && i < n && static_cast<std::size_t>(i) < f.size()
                   ? f[static_cast<std::size_t>(i)]
                   : QByteArrayView();
    };
    z = ZoneSplit{};
    // A start wins over any time column. With an interval of 0.5 s, counts_.readings is 4 before
    // the fifth reading, which gets start + 2 s.
    if (options_.start) {
        // Rows without a time: the start, and the interval for each reading before this one.
        z.offsetS = options_.startOffsetS;
        return *options_.start +
               static_cast<double>(counts_.readings) * options_.intervalS * tdt::kSecond;
    }
    if (tc.size() == 1 && options_.epoch != EpochUnit::None) {
        const auto v = plainNumber(field(tc[0]));
        if (!v)
            return std::nullopt;
        // The factor that turns the unit into milliseconds. In the result, ms 0 is day 25569 and a
        // day is kMsPerDay ms, so 86400 s with an offset of 3600 gives 25569 + 90,000,000 /
        // 86,400,000, about 25570.0417; the offset moves UTC to the wall time.
        const double perMs = options_.epoch == EpochUnit::Seconds        ? 1000.0
                             : options_.epoch == EpochUnit::Milliseconds ? 1.0
                                                                         : 0.001;
        const double ms = std::round(*v * perMs);
        // 1970 to 2200: anything else is no time of a measurement.
        if (!(ms >= 0 && ms < 7258118400000.0))
            return std::nullopt;
        const auto msUtc = static_cast<qint64>(ms);
        const std::int32_t offset = options_.epochOffset ? options_.epochOffset(msUtc) : 0;
        z.offsetS = offset;
        return 25569.0 + static_cast<double>(msUtc + qint64{offset} * 1000) / tdt::kMsPerDay;
    }
    if (tc.size() == 1) {
        const QByteArrayView one = field(tc[0]);
        z = splitZone(one, 11);
        // The split-off zone is tried first with an ISO parse; when that fails, the whole field
        // goes to dateAndTimeInOneField.
        std::optional<TDateTime> t = z.bad ? std::nullopt : dates_.parseIso(z.time);
        if (!t)
            t = dateAndTimeInOneField(one, z);
        return t;
    }
    if (tc.size() == 2) {
        // Only the time field can carry a zone; the date field is parsed as it stands.
        z = splitZone(field(tc[1]), 1);
        if (z.bad)
            return std::nullopt;
        return dates_.parse(field(tc[0]), z.time);
    }
    if (tc.size() == 6) {
        int v[5];
        for (int i = 0; i < 5; ++i) {
            const auto x = plainNumber(field(tc[static_cast<std::size_t>(i)]));
            // The five whole parts are bounded before the int cast; the seconds may have a
            // fraction.
            if (!x || *x != std::floor(*x) || std::abs(*x) > 100000)
                return std::nullopt;
            v[i] = static_cast<int>(*x);
        }
        const auto sec = plainNumber(field(tc[5]));
        const QDate d(v[0] < 100 ? 2000 + v[0] : v[0], v[1], v[2]);
        if (!sec || !d.isValid() || v[3] < 0 || v[3] > 23 || v[4] < 0 || v[4] > 59 || *sec < 0 ||
            *sec >= 60)
            return std::nullopt;
        // 24, 3, 5, 14, 30, 15.25 give 2024-03-05 plus 870 × 60000 + 15250 = 52,215,250 ms.
        // Two-digit years are read as 20xx, and no offset is set.
        const double ms = std::round(*sec * 1000.0) + (v[3] * 60.0 + v[4]) * 60000.0;
        return tdt::fromDateTime(d, QTime(0, 0)) + ms / tdt::kMsPerDay;
    }
    return std::nullopt;
}

std::optional<Reading> Parser::mapped(std::span<const QByteArrayView> f, int n) {
    if (n < 1)
        return std::nullopt;
    const Columns& c = *columns_;
    const auto field = [&](int i) {
        return i >= 0 && i < n && static_cast<std::size_t>(i) < f.size()
                   ? f[static_cast<std::size_t>(i)]
                   : QByteArrayView();
    };
    Reading r;
    int levelField = c.level;
    // No time column is known and there is no start, so the row is read by position. When a level
    // column was named, the positional level is dropped and read below from that column instead.
    if (c.time.empty() && !options_.start) {
        // The time where a table without a header has it.
        auto p = positional(f, n);
        if (!p)
            return std::nullopt;
        r = *p;
        if (levelField >= 0) {
            r.level = 0;
            r.hasLevel = false;
            r.weighting = 0;
        }
    } else {
        ZoneSplit z;
        const auto t = timeOf(f, n, z);
        if (!t)
            return std::nullopt;
        r.time = *t;
        r.offsetS = z.offsetS;
        // The level defaults to the column right after the last time column, so times in 0 and 1
        // give 2; with a start and no time column, it defaults to column 0.
        if (levelField < 0)
            levelField = c.time.empty() ? 0 : c.time.back() + 1;
    }
    // A level that does not parse leaves hasLevel false, but the row is still returned below.
    if (levelField >= 0) {
        if (const auto level = parseLevel(field(levelField), &r.weighting)) {
            r.level = static_cast<float>(*level);
            r.hasLevel = true;
        }
    }
    // Without a time on the row, a line before the first level (a header, a start line) is
    // none of the readings.
    if (options_.start && !r.hasLevel && counts_.readings == 0)
        return std::nullopt;
    // The header's weighting fills in only when the level's text gave none; a weighting column
    // then overrides both.
    if (c.levelWeighting && !r.weighting)
        r.weighting = c.levelWeighting;
    if (c.weighting >= 0) {
        const QByteArrayView w = trimmed(field(c.weighting));
        // Clearing 0x20 upper-cases the ASCII letter, so 'a' becomes 'A'.
        if (w.size() >= 1 && (w[0] == 'A' || w[0] == 'C' || w[0] == 'a' || w[0] == 'c'))
            r.weighting = static_cast<char>(w[0] & ~0x20);
    }
    if (c.max >= 0)
        if (const auto m = parseLevel(field(c.max)))
            r.max = static_cast<float>(*m);
    if (c.duration >= 0) {
        const QByteArrayView d = trimmed(field(c.duration));
        // A plain positive number is scaled by the header's unit, so 5 under "Duration [min]"
        // gives 300 s; otherwise the field is read as hh:mm:ss.
        if (const auto v = plainNumber(d); v && *v > 0)
            r.durationS = *v * c.durationUnitS;
        else if (const auto ms = typedtime::timeOfDayMs(d); ms && *ms > 0)
            r.durationS = static_cast<double>(*ms) / 1000.0;  // hh:mm:ss
    }
    // A record mark comes before an invalid flag.
    if (c.kind >= 0 && marksRecord(field(c.kind)))
        r.skip = Skip::Mark;
    else if (c.invalid >= 0 && flagged(field(c.invalid)))
        r.skip = Skip::Invalid;
    return r;
}

void Parser::takeHeader(std::span<const QByteArrayView> header, char sep, std::int64_t number) {
    // Stored before resolving, so even a refused header raises the count a later line must beat in
    // considerHeader.
    headerKnown_ = knownColumns(header);
    headerLine_ = number;
    counts_.headerFields = static_cast<int>(header.size());
    const ColumnsOrRefusal c = resolveColumns(header, options_.columns);
    // The refusal is kept pending rather than reported here, and the parser goes on with no named
    // columns, by position.
    if (!c.columns) {
        pendingRefusal_ = c.refusal;
        byName_ = false;
        columns_.reset();
        return;
    }
    pendingRefusal_.clear();
    columns_ = *c.columns;
    hint_.clear();
    if (columns_->time.empty() && columns_->level >= 0 && !options_.start)
        hint_ = QStringLiteral(
                    "the header (line %1) names no time column: rows without a time "
                    "read with --start TIME --interval SECONDS")
                    .arg(number);
    // With an epoch unit and no named time column, the first column is the epoch.
    if (options_.epoch != EpochUnit::None && columns_->time.empty())
        columns_->time = {0};
    const Columns& k = *columns_;
    // A header naming the columns where a table without one has them is read as it always was.
    const bool time0 = k.time.empty() || k.time == std::vector<int>{0};
    const bool time01 = k.time == std::vector<int>{0, 1};
    const bool samePlaces = options_.columns.empty() && !options_.start &&
                            options_.epoch == EpochUnit::None && !options_.byName && k.max < 0 &&
                            k.duration < 0 && k.kind < 0 && k.invalid < 0 &&
                            k.levelWeighting == 0 &&
                            ((time0 && (k.level < 0 || (!k.time.empty() && k.level == 1))) ||
                             (time01 && (k.level < 0 || k.level == 2)));
    byName_ = !samePlaces;
    // Reading by name fixes the separator to the header's.
    if (byName_)
        separator_ = sep;
}

void Parser::considerHeader(QByteArrayView text, std::span<const QByteArrayView> cells,
                            std::int64_t number) {
    // Once a reading has been taken, no later line becomes the header.
    if (counts_.readings != 0)
        return;
    // A header names at least one column the reader knows; a later line replaces it only when
    // it names more (a row of units under the header, "[dB]", does not).
    const int minFields = options_.start ? 1 : 2;
    // Cells already cut by the caller's separator are judged as they are.
    if (!cells.empty()) {
        const int known = knownColumns(cells);
        if (known >= 1 && known > headerKnown_ && static_cast<int>(cells.size()) >= minFields)
            takeHeader(cells, separator(), number);
        return;
    }
    // Field counts are capped at the 256 views f holds.
    std::vector<QByteArrayView> f(256);
    int bestKnown = 0, bestFields = 0;
    char best = 0;
    for (const char sep : {preferred_, '\t', ';', ','}) {
        // Once a separator is fixed, only that one is tried.
        if (separator_ && sep != separator_)
            continue;
        const int n =
            std::min<int>(splitFields(text, sep, f, scratch_), static_cast<int>(f.size()));
        const int known = knownColumns(std::span(f).first(static_cast<std::size_t>(n)));
        // The most known names win, and on a tie the split with more fields wins. "Date;Time;LAeq"
        // with ';' knows 3 names; with ',' it is one unknown field.
        if (known > bestKnown || (known == bestKnown && known > 0 && n > bestFields)) {
            bestKnown = known;
            bestFields = n;
            best = sep;
        }
    }
    if (bestKnown < 1 || bestKnown <= headerKnown_ || bestFields < minFields)
        return;
    // Split again with the best separator, because f and scratch_ still hold the split of the last
    // separator tried.
    const int n = std::min<int>(splitFields(text, best, f, scratch_), static_cast<int>(f.size()));
    takeHeader(std::span(f).first(static_cast<std::size_t>(n)), best, number);
}

}  // namespace table
