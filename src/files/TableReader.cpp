#include "files/TableReader.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QTimeZone>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/LocaleText.h"
#include "files/DateTimeText.h"

namespace table {

std::int64_t LineCounts::skippedTotal() const {
    std::int64_t n = 0;
    for (const Tally& t : skipped)
        n += t.count;
    return n;
}

namespace {
// Each kind's words for people and its key in JSON, in the order of Skip.
struct SkipWords {
    const char* name;
    const char* key;
};
constexpr SkipWords kSkipWords[kSkipKinds] = {{"blank", "blank"},
                                              {"comment", "comment"},
                                              {"of NUL bytes", "nul_bytes"},
                                              {"before the header", "preamble"},
                                              {"without a time", "no_time"},
                                              {"marking a start or stop", "mark"},
                                              {"flagged invalid", "invalid"}};
const SkipWords* wordsOf(Skip k) {
    const int i = static_cast<int>(k);
    return i >= 0 && i < kSkipKinds ? &kSkipWords[i] : nullptr;
}
}  // namespace

const char* skipName(Skip k) {
    const SkipWords* w = wordsOf(k);
    return w ? w->name : "";
}

const char* skipKey(Skip k) {
    const SkipWords* w = wordsOf(k);
    return w ? w->key : "";
}

QStringList countsText(const LineCounts& c) {
    QStringList out;
    if (const std::int64_t n = c.skippedTotal(); n > 0) {
        QStringList parts;
        for (int k = 0; k < kSkipKinds; ++k) {
            const Tally& t = c.skipped[static_cast<std::size_t>(k)];
            if (t.count == 0)
                continue;
            parts << QStringLiteral("%1 %2, %3 %4")
                         .arg(t.count)
                         .arg(QLatin1String(skipName(static_cast<Skip>(k))))
                         .arg(t.count > 1 ? QStringLiteral("first at line")
                                          : QStringLiteral("line"))
                         .arg(t.firstLine);
        }
        out << QStringLiteral("lines skipped: %1 (%2)")
                   .arg(n)
                   .arg(parts.join(QStringLiteral("; ")));
    }
    if (c.noLevel.count > 0)
        out << QStringLiteral("readings without a level: %1 (kept as no level), %2 %3")
                   .arg(c.noLevel.count)
                   .arg(c.noLevel.count > 1 ? QStringLiteral("first at line")
                                            : QStringLiteral("line"))
                   .arg(c.noLevel.firstLine);
    if (c.extraFields.count > 0)
        out << QStringLiteral(
                   "readings with more fields than the header's %1: %2 (the fields "
                   "beyond it not read), %3 %4")
                   .arg(c.headerFields)
                   .arg(c.extraFields.count)
                   .arg(c.extraFields.count > 1 ? QStringLiteral("first at line")
                                                : QStringLiteral("line"))
                   .arg(c.extraFields.firstLine);
    return out;
}

QStringList anomaliesText(const analysis::Anomalies& a,
                          const std::function<std::int64_t(std::size_t place)>& lineOf) {
    const auto where = [&](const analysis::SkipCount& c) {
        const QString first = c.count > 1 ? QStringLiteral("first at ") : QString();
        if (lineOf)
            return first + QStringLiteral("line %1").arg(lineOf(c.first));
        return first + QStringLiteral("reading %1").arg(c.first + 1);
    };
    QStringList out;
    const auto tell = [&](const analysis::SkipCount& c, const QString& what) {
        if (c.count > 0)
            out << QStringLiteral("%1: %2, %3").arg(what).arg(c.count).arg(where(c));
    };
    tell(a.noTime, QStringLiteral("readings without a time (skipped)"));
    tell(a.duplicate, QStringLiteral("readings with the time of a later one (skipped: the last "
                                     "of a time counts)"));
    tell(a.backward, QStringLiteral("readings earlier than the one before them (put in time "
                                    "order)"));
    tell(a.overRange, QStringLiteral("levels over %1 dB (no level)")
                          .arg(QLatin1String(localetext::levelText(analysis::kHighestLevel, 1))));
    tell(a.underRange, QStringLiteral("levels under %1 dB (no level)")
                           .arg(QLatin1String(localetext::levelText(analysis::kLowestLevel, 1))));
    return out;
}

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView v) {
    return typedtime::withoutBlanks(v);
}

}  // namespace

int splitFields(QByteArrayView line, char sep, std::span<QByteArrayView> out, QByteArray& scratch) {
    const qsizetype size = line.size();
    const char* s = line.data();
    int n = 0;
    qsizetype i = 0;
    bool reserved = false;
    for (;;) {
        // Blanks before a quote do not stop it from quoting.
        qsizetype q = i;
        while (q < size && s[q] == ' ')
            ++q;
        QByteArrayView field;
        qsizetype next;
        if (q < size && s[q] == '"') {
            qsizetype j = q + 1;
            qsizetype close = -1;
            bool doubled = false;
            for (; j < size; ++j) {
                if (s[j] != '"')
                    continue;
                if (j + 1 < size && s[j + 1] == '"') {
                    doubled = true;
                    ++j;
                    continue;
                }
                close = j;
                break;
            }
            const qsizetype end = close < 0 ? size : close;
            if (doubled) {
                // Reserved once for the whole line, so the views of earlier fields hold.
                if (!reserved) {
                    scratch.clear();
                    scratch.reserve(size);
                    reserved = true;
                }
                const qsizetype at = scratch.size();
                for (qsizetype k = q + 1; k < end; ++k) {
                    scratch.append(s[k]);
                    if (s[k] == '"')
                        ++k;
                }
                field = QByteArrayView(scratch.constData() + at, scratch.size() - at);
            } else {
                field = QByteArrayView(s + q + 1, end - (q + 1));
            }
            // What follows the closing quote up to the separator is not part of the field.
            next = close < 0 ? size : close + 1;
            const void* sp = next < size
                                 ? std::memchr(s + next, sep, static_cast<std::size_t>(size - next))
                                 : nullptr;
            next = sp ? static_cast<const char*>(sp) - s : size;
        } else {
            const void* sp =
                i < size ? std::memchr(s + i, sep, static_cast<std::size_t>(size - i)) : nullptr;
            next = sp ? static_cast<const char*>(sp) - s : size;
            field = QByteArrayView(s + i, next - i);
        }
        if (n < static_cast<int>(out.size()))
            out[static_cast<std::size_t>(n)] = field;
        ++n;
        if (next >= size)
            break;
        i = next + 1;
    }
    return n;
}

namespace {
// A unit after a level: "dB", "dBA", "dB(A)", "dB A" and their C, any case. The weighting it
// names, ' ' for none named; nothing when the text ends in no unit.
std::optional<char> cutUnit(QByteArrayView& t) {
    // Most levels are bare numbers: only a text ending in a letter or ')' may hold a unit.
    if (t.isEmpty() || !(std::isalpha(static_cast<unsigned char>(t.back())) || t.back() == ')'))
        return std::nullopt;
    char lower[8];
    const qsizetype n = std::min<qsizetype>(t.size(), 8);
    for (qsizetype k = 0; k < n; ++k)
        lower[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(t[t.size() - n + k])));
    const QByteArrayView tail(lower, n);
    for (const auto& [unit, weighting] :
         {std::pair{"db(a)", 'A'}, std::pair{"db(c)", 'C'}, std::pair{"db a", 'A'},
          std::pair{"db c", 'C'}, std::pair{"dba", 'A'}, std::pair{"dbc", 'C'},
          std::pair{"db", ' '}}) {
        if (tail.endsWith(unit)) {
            t = trimmed(t.first(t.size() - qsizetype(std::strlen(unit))));
            return weighting;
        }
    }
    return std::nullopt;
}
}  // namespace

std::optional<double> parseLevel(QByteArrayView text, char* weighting) {
    QByteArrayView t = trimmed(text);
    const std::optional<char> unit = cutUnit(t);
    if (!t.isEmpty() && t.front() == '+')
        t = t.sliced(1);
    if (t.isEmpty() || t.size() > 64)
        return std::nullopt;
    char buf[64];
    const char* p = t.data();
    if (const void* comma = std::memchr(p, ',', static_cast<std::size_t>(t.size()))) {
        std::memcpy(buf, p, static_cast<std::size_t>(t.size()));
        buf[static_cast<const char*>(comma) - p] = '.';
        p = buf;
    }
    // Fixed or with an exponent (6.53E+01, as spreadsheets write); no hexadecimal, no names.
    double v = 0;
    const auto r = std::from_chars(p, p + t.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != p + t.size() || !std::isfinite(v))
        return std::nullopt;
    if (weighting && unit && *unit != ' ')
        *weighting = *unit;
    return v;
}

Parser::Parser(DateTimeReader& dates, char preferredSeparator, ReadOptions options)
    : dates_(dates), preferred_(preferredSeparator), options_(std::move(options)) {
    // Columns chosen by number, a start or an epoch read a table without a header by them too.
    if (!options_.columns.empty() || options_.start || options_.epoch != EpochUnit::None) {
        const auto c = resolveColumns({}, options_.columns);
        if (c.columns) {
            columns_ = *c.columns;
            // An epoch without a header is the first column.
            if (options_.epoch != EpochUnit::None && columns_->time.empty())
                columns_->time = {0};
            byName_ = true;
        } else {
            pendingRefusal_ = c.refusal;
        }
    }
}

std::span<QByteArrayView> Parser::fieldSpace() {
    const std::size_t want =
        std::max<std::size_t>(4, columns_ ? static_cast<std::size_t>(columns_->lastUsed() + 1) : 0);
    if (fieldSpace_.size() < want)
        fieldSpace_.resize(want);
    return fieldSpace_;
}

void Parser::notReading(Skip k, std::int64_t number) {
    counts_.skipped[static_cast<std::size_t>(k)].add(number);
}

std::optional<TDateTime> Parser::dateAndTimeInOneField(QByteArrayView field, ZoneSplit& zone) {
    // A date and a time of day in one field, not ISO 8601 ("12/10/26 10:00:02",
    // "10 Dec 2026 2:30:05 PM"): each run of blanks is tried as the place between them.
    const QByteArrayView whole = trimmed(field);
    for (qsizetype i = 1; i < whole.size(); ++i) {
        if (!isBlank(whole[i]) || isBlank(whole[i - 1]))
            continue;
        qsizetype j = i;
        while (j < whole.size() && isBlank(whole[j]))
            ++j;
        const ZoneSplit z = splitZone(whole.sliced(j), 1);
        if (z.bad)
            continue;
        if (const auto t = dates_.parse(whole.first(i), z.time)) {
            zone = z;
            return t;
        }
    }
    return std::nullopt;
}

std::optional<Reading> Parser::reading(std::span<const QByteArrayView> f, int n) {
    return byName_ ? mapped(f, n) : positional(f, n);
}

std::optional<Reading> Parser::positional(std::span<const QByteArrayView> f, int n) {
    if (n < 1)
        return std::nullopt;
    Reading r;
    int levelField = 1;
    // An ISO 8601 time in one field; the zone starts after the date's own '-'.
    ZoneSplit z = splitZone(f[0], 11);
    std::optional<TDateTime> t = z.bad ? std::nullopt : dates_.parseIso(z.time);
    if (!t)
        t = dateAndTimeInOneField(f[0], z);
    if (!t && n >= 2) {
        // A date and a time of day in two fields.
        z = splitZone(f[1], 1);
        if (!z.bad)
            t = dates_.parse(f[0], z.time);
        levelField = 2;
    }
    if (!t)
        return std::nullopt;
    r.time = *t;
    r.offsetS = z.offsetS;
    if (levelField < n && levelField < static_cast<int>(f.size())) {
        if (const auto level = parseLevel(f[static_cast<std::size_t>(levelField)], &r.weighting)) {
            r.level = static_cast<float>(*level);
            r.hasLevel = true;
        }
    }
    // A weighting column after the level, as export and convert write for C-weighted levels.
    const int weightingField = levelField + 1;
    if (weightingField < n && weightingField < static_cast<int>(f.size())) {
        const QByteArrayView w = trimmed(f[static_cast<std::size_t>(weightingField)]);
        if (w.size() == 1 && (w[0] == 'A' || w[0] == 'C'))
            r.weighting = w[0];
    }
    return r;
}

namespace {
// Nothing but blanks and separators: a row of empty cells.
bool onlySeparators(QByteArrayView t, char sep) {
    for (const char c : t)
        if (c != sep && c != ' ' && c != '\t' && (sep != 0 || (c != ';' && c != ',')))
            return false;
    return true;
}

}  // namespace

std::optional<Reading> Parser::classify(std::optional<Reading> r, QByteArrayView text, bool cells,
                                        std::int64_t number) {
    if (r && counts_.readings == 0 && !pendingRefusal_.isEmpty()) {
        // The header leaves a column to a guess: no reading is taken from it.
        refusal_ = pendingRefusal_;
        return std::nullopt;
    }
    if (r && r->skip) {
        notReading(*r->skip, number);
        return std::nullopt;
    }
    if (!r) {
        if (!cells && onlySeparators(text, separator_))
            notReading(Skip::Blank, number);
        else if (counts_.readings == 0) {
            notReading(Skip::Preamble, number);
            lastPreamble_ = number;
            lastPreambleCells_ = cells;
            lastPreambleText_ = text.first(std::min<qsizetype>(text.size(), 4096)).toByteArray();
        } else
            notReading(Skip::NoTime, number);
        return r;
    }
    if (counts_.readings == 0) {
        if (byName_ && headerLine_ != 0) {
            // The header named the columns read; a row of units under it stays before it.
            Tally& pre = counts_.skipped[static_cast<std::size_t>(Skip::Preamble)];
            if (--pre.count == 0)
                pre.firstLine = 0;
            counts_.headerLine = headerLine_;
        } else {
            if (lastPreamble_ != 0 &&
                (lastPreambleCells_ || lastPreambleText_.contains(separator_))) {
                // The last line before the first reading, when it has the table's fields, is its
                // header.
                Tally& pre = counts_.skipped[static_cast<std::size_t>(Skip::Preamble)];
                if (--pre.count == 0)
                    pre.firstLine = 0;
                counts_.headerLine = lastPreamble_;
            }
            // Fields are counted against a header only when it is the table's own.
            if (headerLine_ == 0 || headerLine_ != counts_.headerLine)
                counts_.headerFields = 0;
        }
    }
    if (counts_.headerFields > 0 && lastFields_ > counts_.headerFields)
        counts_.extraFields.add(number);
    ++counts_.readings;
    if (r->weighting == 'C' || (r->weighting == 'A' && weighting_ == 0))
        weighting_ = r->weighting;
    if (!r->hasLevel)
        counts_.noLevel.add(number);
    return r;
}

std::optional<Reading> Parser::line(QByteArrayView text, std::int64_t number) {
    ++counts_.lines;
    if (!refusal_.isEmpty())
        return std::nullopt;
    // NUL bytes are no text: a line of nothing else is counted as such, others are read without.
    if (std::memchr(text.data(), 0, static_cast<std::size_t>(text.size()))) {
        clean_.clear();
        for (const char c : text)
            if (c != 0)
                clean_.append(c);
        if (trimmed(clean_).isEmpty()) {
            notReading(Skip::Nul, number);
            return std::nullopt;
        }
        text = clean_;
    }
    const QByteArrayView t = trimmed(text);
    if (t.isEmpty()) {
        notReading(Skip::Blank, number);
        return std::nullopt;
    }
    if (options_.comments.contains(t.front())) {
        notReading(Skip::Comment, number);
        return std::nullopt;
    }
    const std::span<QByteArrayView> f = fieldSpace();
    if (separator_) {
        const int n = splitFields(text, separator_, f, scratch_);
        lastFields_ = n;
        auto r = reading(f, n);
        if (!r && counts_.readings == 0)
            considerHeader(text, {}, number);
        return classify(std::move(r), t, false, number);
    }
    // The separator is the first that makes this line a reading with a level, else the first
    // that gives it a time (a ',' inside a quoted "60,5" gives a time and no level).
    std::optional<Reading> timeOnly;
    char timeOnlySeparator = 0;
    int timeOnlyFields = 0;
    for (const char sep : {preferred_, '\t', ';', ','}) {
        if (!std::memchr(text.data(), sep, static_cast<std::size_t>(text.size())))
            continue;
        const int n = splitFields(text, sep, f, scratch_);
        auto r = reading(f, n);
        if (r && r->hasLevel) {
            separator_ = sep;
            lastFields_ = n;
            return classify(std::move(r), t, false, number);
        }
        if (r && !timeOnly) {
            timeOnly = std::move(r);
            timeOnlySeparator = sep;
            timeOnlyFields = n;
        }
    }
    if (!timeOnly && byName_ && !separator_) {
        // A table of one column (levels after a start): no separator at all.
        const int n = splitFields(text, '\x01', f, scratch_);
        if (auto r = reading(f, n); r && r->hasLevel) {
            lastFields_ = n;
            return classify(std::move(r), t, false, number);
        }
    }
    if (!timeOnly)
        considerHeader(text, {}, number);
    separator_ = timeOnlySeparator;
    lastFields_ = timeOnlyFields;
    return classify(std::move(timeOnly), t, false, number);
}

std::optional<Reading> Parser::fields(std::span<const QByteArrayView> cells, std::int64_t number) {
    ++counts_.lines;
    if (!refusal_.isEmpty())
        return std::nullopt;
    int n = static_cast<int>(cells.size());
    while (n > 0 && trimmed(cells[static_cast<std::size_t>(n - 1)]).isEmpty())
        --n;
    if (n == 0) {
        notReading(Skip::Blank, number);
        return std::nullopt;
    }
    if (options_.comments.contains(trimmed(cells[0]).front())) {
        notReading(Skip::Comment, number);
        return std::nullopt;
    }
    if (!separator_)
        separator_ = preferred_;  // the cells were cut by it
    lastFields_ = n;
    // Several cells are a line with the table's fields.
    auto r = reading(cells, n);
    if (!r && counts_.readings == 0)
        considerHeader({}, cells.first(static_cast<std::size_t>(n)), number);
    return classify(std::move(r), {}, true, number);
}

WallZone::WallZone(const QTimeZone& zone) : zone_(std::make_unique<QTimeZone>(zone)) {}
WallZone::~WallZone() = default;

std::int32_t WallZone::offsetOf(TDateTime wall) {
    constexpr qint64 kDayMs = 86400000;
    constexpr qint64 kFirst = std::numeric_limits<qint64>::min();
    constexpr qint64 kLast = std::numeric_limits<qint64>::max();
    // The wall time as if it were UTC, in ms since 1970.
    const qint64 w = analysis::toTick(wall) - qint64{25569} * kDayMs;
    const auto instantsOf = [&](qint64 out[2]) {
        int n = 0;
        if (const qint64 i = w - qint64{before_} * 1000; i >= from_ && i < change_)
            out[n++] = i;
        if (const qint64 i = w - qint64{after_} * 1000; i >= change_ && i < to_)
            out[n++] = i;
        return n;
    };
    qint64 candidates[2];
    int n = instantsOf(candidates);
    const bool inside = w - qint64{before_} * 1000 >= from_ && w - qint64{after_} * 1000 < to_;
    if (!inside) {
        // The change nearest the wall time, and the changes either side of it: one change in
        // the stretch of time looked at.
        const auto at = [](qint64 ms) {
            return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
        };
        const auto msOf = [](const QTimeZone::OffsetData& d, qint64 none) {
            return d.atUtc.isValid() ? d.atUtc.toMSecsSinceEpoch() : none;
        };
        const qint64 guess = w - qint64{zone_->offsetFromUtc(at(w))} * 1000;
        const qint64 next = msOf(zone_->nextTransition(at(guess)), kLast);
        const qint64 prev = msOf(zone_->previousTransition(at(guess + 1)), kFirst);
        const bool nextNearer = next != kLast && (prev == kFirst || next - guess < guess - prev);
        change_ = nextNearer ? next : prev;
        if (change_ == kFirst) {
            // A zone that never changes.
            from_ = kFirst;
            to_ = change_ = kLast;
            before_ = after_ = zone_->offsetFromUtc(at(guess));
        } else {
            from_ = msOf(zone_->previousTransition(at(change_)), kFirst);
            to_ = msOf(zone_->nextTransition(at(change_)), kLast);
            before_ = zone_->offsetFromUtc(at(change_ - 1));
            after_ = zone_->offsetFromUtc(at(change_));
        }
        n = instantsOf(candidates);
    }
    qint64 instant;
    if (n == 0)
        instant = w - qint64{before_} * 1000;  // skipped by the clock
    else if (n == 1 || candidates[0] >= last_)
        instant = candidates[0];
    else
        instant = candidates[1];
    last_ = instant;
    return static_cast<std::int32_t>((w - instant) / 1000);
}

struct LineCutter::Utf16 {
    QStringDecoder decoder;
};

LineCutter::LineCutter(Sink sink) : sink_(std::move(sink)) {}
LineCutter::~LineCutter() = default;

void LineCutter::deliver(QByteArrayView line) {
    if (line.endsWith('\r'))
        line.chop(1);
    const std::int64_t first = ++number_;
    // A record's quoted line ends count as lines of the file.
    for (const char *p = line.data(), *end = scan_.quotedBreak ? p + line.size() : p;;) {
        const void* nl =
            p < end ? std::memchr(p, '\n', static_cast<std::size_t>(end - p)) : nullptr;
        if (!nl)
            break;
        ++number_;
        p = static_cast<const char*>(nl) + 1;
    }
    sink_(line, first);
}

namespace {
bool isFieldSeparator(char c) {
    return c == ',' || c == ';' || c == '\t';
}
}  // namespace

const char* RecordScan::end(const char* p, const char* end) {
    // The first line end at or after p, looked for again only once p has passed it.
    const char* nl = nullptr;
    bool nlKnown = false;
    while (p < end) {
        if (quote == Quote::Closing) {
            // A quote in a quoted field: doubled it stands for one, else it closed the field.
            if (*p == '"') {
                quote = Quote::Inside;
                ++p;
                continue;
            }
            quote = Quote::Outside;
            fieldStart = false;
        }
        if (quote == Quote::Inside) {
            const void* q = std::memchr(p, '"', static_cast<std::size_t>(end - p));
            const char* stop = q ? static_cast<const char*>(q) : end;
            if (std::memchr(p, '\n', static_cast<std::size_t>(stop - p)))
                quotedBreak = true;
            if (!q)
                return nullptr;
            quote = Quote::Closing;
            p = stop + 1;
            continue;
        }
        if (!nlKnown || (nl && nl < p)) {
            nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            nlKnown = true;
        }
        const char* stop = nl ? nl : end;
        const void* qv =
            ignoreQuotes ? nullptr : std::memchr(p, '"', static_cast<std::size_t>(stop - p));
        // Whether the field that goes on at `at` began only blanks before it.
        const auto startsField = [&](const char* at) {
            const char* b = at;
            while (b > p && b[-1] == ' ')
                --b;
            return b == p ? fieldStart : isFieldSeparator(b[-1]);
        };
        if (qv) {
            const char* q = static_cast<const char*>(qv);
            if (startsField(q))
                quote = Quote::Inside;
            else
                fieldStart = false;
            p = q + 1;
            continue;
        }
        if (nl)
            return stop;
        fieldStart = startsField(end);
        return nullptr;
    }
    return nullptr;
}

void LineCutter::startRecord() {
    carry_.clear();
    carrying_ = false;
    scan_.reset();
}

void LineCutter::hold(QByteArrayView part) {
    carrying_ = true;
    const qsizetype room = kMaxHeld - carry_.size();
    if (part.size() > room) {
        // Judged by its first bytes; a quote in what is not held no longer counts.
        scan_.ignoreQuotes = true;
        scan_.quote = RecordScan::Quote::Outside;
    }
    carry_.append(part.first(std::max<qsizetype>(0, std::min(part.size(), room))));
}

QByteArray LineCutter::strayQuote(QByteArrayView rest) {
    // The line of a quote left open over line ends for longer than a record is held, or to the
    // end, is taken alone; the lines after it are read anew.
    QByteArray again = carry_ + rest.toByteArray();
    startRecord();
    const qsizetype nl = again.indexOf('\n');
    deliver(QByteArrayView(again).first(nl < 0 ? again.size() : nl));
    return nl < 0 ? QByteArray() : again.sliced(nl + 1);
}

void LineCutter::cut(QByteArrayView chunk) {
    QByteArray again;
    for (bool more = true; more;) {
        more = false;
        const char* p = chunk.data();
        const char* end = p + chunk.size();
        while (p < end) {
            const char* e = scan_.end(p, end);
            const qsizetype piece = (e ? e : end) - p;
            if (scan_.quotedBreak && carry_.size() + piece > kMaxHeld) {
                again = strayQuote(QByteArrayView(p, end - p));
                chunk = again;
                more = true;
                break;
            }
            if (!e) {
                hold(QByteArrayView(p, piece));
                return;
            }
            if (carrying_) {
                hold(QByteArrayView(p, piece));
                deliver(carry_);
            } else {
                deliver(QByteArrayView(p, std::min(piece, kMaxHeld)));
            }
            startRecord();
            p = e + 1;
        }
    }
}

void LineCutter::feed(QByteArrayView chunk) {
    if (!started_ && !chunk.isEmpty()) {
        started_ = true;
        if (chunk.startsWith("\xEF\xBB\xBF")) {
            chunk = chunk.sliced(3);
        } else if (chunk.startsWith("\xFF\xFE") || chunk.startsWith("\xFE\xFF")) {
            utf16_ = std::make_unique<Utf16>();
            utf16_->decoder = QStringDecoder(
                chunk.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
            chunk = chunk.sliced(2);
        }
    }
    if (utf16_) {
        // The decoder keeps a character cut between chunks for the next.
        const QByteArray utf8 = QString(utf16_->decoder.decode(chunk)).toUtf8();
        cut(utf8);
        return;
    }
    cut(chunk);
}

void LineCutter::finish() {
    while (carrying_ && scan_.quote == RecordScan::Quote::Inside && scan_.quotedBreak) {
        const QByteArray rest = strayQuote({});
        cut(rest);
    }
    if (carrying_)
        deliver(carry_);
    startRecord();
}

}  // namespace table
