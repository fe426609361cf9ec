/*
 * Reads and checks the values of command-line options. checkOptions tests every given option
 * against its table entry, and the typed readers (whole, number, duration, level:seconds, time,
 * date) turn text into values or throw a usage Failure that names the option. givenTick parses a
 * time into one tick. Without an offset that tick is a wall time; with one it is an instant packed
 * together with its offset above kInstantMark. Ticks stay as given until a timeline is known, and
 * then instantOf and the toInstants overloads turn them into instants. The composite readers build
 * selections, day/evening/night periods, tasks, samples and regimes from their own text forms.
 */
#include "cli/CliOptions.h"

#include <QDateTime>
#include <QStringList>

#include <array>
#include <cmath>
#include <limits>

#include "core/DurationText.h"
#include "core/TypedTime.h"
#include "report/AnalysisTables.h"

namespace cli {

// Every reader throws this, and kExitUsage is the exit code the failure carries.
Failure usage(const QString& text) {
    return Failure{kExitUsage, text};
}

std::optional<double> numberOf(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

namespace {
// A time given with its offset names its instant; one without is a wall time, taken to a
// timeline's instants once the readings are read. Until then a given instant is held as its
// wall time and offset in one tick, marked above every wall time.
constexpr analysis::Tick kInstantMark = analysis::Tick{1} << 60;
constexpr int kWallBits = 44;  // milliseconds since 1899: up to the year 2456
constexpr analysis::Tick kWallMask = (analysis::Tick{1} << kWallBits) - 1;
// The offset is stored in minutes plus this bias, so a negative offset stays non-negative in the
// bits between kWallBits and the mark. For +01:00 the field holds 60 + 1024 = 1084; for -05:00 it
// holds -300 + 1024 = 724.
constexpr analysis::Tick kOffsetBias = 1 << 10;  // minutes

// The two sentinels are excluded first, so neither is read as a packed instant whatever its value.
// Any other tick at or above the mark carries an offset.
bool marked(analysis::Tick t) {
    return t != analysis::kNoTick && t != analysis::kLastTick && t >= kInstantMark;
}
// Only a marked tick needs masking; an unmarked tick is already its wall time.
analysis::Tick wallPart(analysis::Tick t) {
    return marked(t) ? (t & kWallMask) : t;
}
// Removing the mark and shifting leaves the biased offset, and taking off the bias gives minutes.
// A wall of 14:00 stored with 1084 gives 60 minutes, so the instant is 3,600,000 ms before the
// wall time, at 13:00 UTC.
analysis::Tick markedInstant(analysis::Tick t) {
    const analysis::Tick minutes = ((t - kInstantMark) >> kWallBits) - kOffsetBias;
    return wallPart(t) - minutes * 60000;
}
}  // namespace

// Returns the wall time, plus the offset in seconds when one was written. Anything isoZonedTime
// refuses gives nullopt.
std::optional<GivenTime> givenTime(const QString& text) {
    // Never through the computer's zone: 02:30 on the spring Sunday is a time a meter's clock
    // shows.
    const auto t = typedtime::isoZonedTime(text.trimmed().toLatin1(), true);
    if (!t)
        return std::nullopt;
    return GivenTime{t->wall, t->offsetS};
}

// Without an offset the tick is the plain wall time, with no bound checked. With an offset, the
// wall must fit the low kWallBits bits, and the offset is truncated to whole minutes before it is
// biased and packed under the mark.
std::optional<analysis::Tick> givenTick(const QString& text) {
    const auto t = givenTime(text);
    if (!t)
        return std::nullopt;
    const analysis::Tick wall = analysis::toTick(t->wall);
    if (!t->offsetS)
        return wall;
    // A wall below zero or past the mask would spill into the offset field, so such a time is
    // refused rather than packed.
    if (wall < 0 || wall > kWallMask)
        return std::nullopt;
    return kInstantMark | ((*t->offsetS / 60 + kOffsetBias) << kWallBits) | wall;
}

// Two instants are compared as instants, so a range written in different offsets is judged by real
// time. In every other case, including one instant against one wall time, only the wall parts are
// compared and any offset is ignored.
bool emptyRange(analysis::Tick from, analysis::Tick to) {
    if (marked(from) && marked(to))
        return markedInstant(to) <= markedInstant(from);
    return wallPart(to) <= wallPart(from);
}

// Sentinels pass through unchanged. A packed instant is unpacked without the timeline, and only a
// wall time asks the timeline for its instant.
analysis::Tick instantOf(analysis::Tick given, const analysis::Timeline& t) {
    if (given == analysis::kNoTick || given == analysis::kLastTick)
        return given;
    return marked(given) ? markedInstant(given) : t.instantOf(given);
}

// Only the first `given` exclusions are converted; entries from that index on are left as they
// are. An open from stays kNoTick, because instantOf returns sentinels unchanged.
void toInstants(analysis::Selection& s, std::size_t given, const analysis::Timeline& t) {
    s.from = instantOf(s.from, t);
    // The selection holds its last instant: the one before the end given.
    if (s.to != analysis::kLastTick)
        s.to = instantOf(s.to, t) - 1;
    for (std::size_t k = 0; k < given && k < s.exclusions.size(); ++k) {
        s.exclusions[k].from = instantOf(s.exclusions[k].from, t);
        s.exclusions[k].to = instantOf(s.exclusions[k].to, t);
    }
}

// Both ends of every task are converted in place, and to stays exclusive here, unlike the
// selection's.
void toInstants(std::vector<analysis::Task>& tasks, const analysis::Timeline& t) {
    for (analysis::Task& task : tasks) {
        task.from = instantOf(task.from, t);
        task.to = instantOf(task.to, t);
    }
}

namespace {

QString dashed(const char* name) {
    return QStringLiteral("--") + QLatin1String(name);
}

// One reader for each kind of value; each names the option in its message.
int wholeValue(const OptionEntry& o, const QString& text) {
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    // Both bounds are inclusive and compared as doubles, so n is within lo..hi before the cast to
    // int. When hi reaches INT_MAX the message gives only the lower bound, reading for example
    // "from 1".
    if (!ok || static_cast<double>(n) < o.lo || static_cast<double>(n) > o.hi) {
        const QString range = o.hi >= std::numeric_limits<int>::max()
                                  ? QStringLiteral("from %1").arg(o.lo)
                                  : QStringLiteral("from %1 to %2").arg(o.lo).arg(o.hi);
        throw usage(QStringLiteral("%1 must be a whole number %2, not '%3'")
                        .arg(dashed(o.name), range, text));
    }
    return static_cast<int>(n);
}

// Unlike wholeValue, the lower bound is exclusive. With lo 0 and hi 100, 0 is refused and 100 is
// accepted.
double numberValue(const OptionEntry& o, const QString& text) {
    const auto v = numberOf(text);
    if (!v || *v <= o.lo || *v > o.hi)
        throw usage(QStringLiteral("%1 takes %2 above %3 and up to %4, not '%5'")
                        .arg(dashed(o.name), QLatin1String(o.example))
                        .arg(o.lo)
                        .arg(o.hi)
                        .arg(text));
    return *v;
}

// parseIntervalText's result is taken as milliseconds, and any result of zero or below is refused.
analysis::Tick durationValue(const OptionEntry& o, const QString& text) {
    const qint64 ms = parseIntervalText(text);
    if (ms <= 0)
        throw usage(QStringLiteral("%1 takes a length from 1s to 24h such as %2, not '%3'")
                        .arg(dashed(o.name), QLatin1String(o.example), text));
    return ms;
}

LevelSeconds levelSecondsValue(const OptionEntry& o, const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    const auto level = numberOf(parts.value(0));
    const auto seconds = parts.size() == 2 ? numberOf(parts[1]) : std::optional<double>(0.0);
    if (parts.size() > 2 || !level || !seconds || *level < o.lo || *level > o.hi ||
        *seconds < o.secondsLo || *seconds > o.secondsHi)
        throw usage(QStringLiteral("%1 takes %2 such as %3, not '%4'")
                        .arg(dashed(o.name), QLatin1String(o.arg), QLatin1String(o.example), text));
    return {*level, *seconds};
}

// The text is trimmed here so that the message quotes exactly what was read.
analysis::Tick timeValue(const OptionEntry& o, const QString& given) {
    const QString text = given.trimmed();
    const auto t = givenTick(text);
    if (!t)
        throw usage(QStringLiteral("%1 must be an ISO time such as 2024-03-15T14:30:05, with an "
                                   "offset such as +01:00 where the clock showed it twice, not "
                                   "'%2'")
                        .arg(dashed(o.name), text));
    return *t;
}

// Runs the reader for the option's kind only for its throw; the value is discarded. Flags and free
// text have nothing to check.
void checkValue(const OptionEntry& o, const QString& text) {
    switch (o.type()) {
        case OptionType::Whole:
            wholeValue(o, text);
            break;
        case OptionType::Number:
            numberValue(o, text);
            break;
        case OptionType::Duration:
            durationValue(o, text);
            break;
        case OptionType::LevelSeconds:
            levelSecondsValue(o, text);
            break;
        case OptionType::Time:
            timeValue(o, text);
            break;
        case OptionType::Flag:
        case OptionType::Text:
            break;
    }
}

// "--a", "--a and --b", "--a, --b and --c".
QString listed(const QStringList& names) {
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           names.back();
}

// The name must be one of the command's options; Q_ASSERT checks this only in debug builds.
const OptionEntry& entryOf(const Args& a, const char* name) {
    const OptionEntry* o = findOption(*a.command, QLatin1String(name));
    Q_ASSERT(o);
    return *o;
}

}  // namespace

// Dependencies are checked before values, so a missing companion is reported even when a value is
// also wrong. Only the first option found without its companion throws.
void checkOptions(const Args& a) {
    const CommandEntry& c = *a.command;
    for (const OptionEntry& o : c.options) {
        // Skips options that need nothing, options that were not given, and options whose needed
        // option is present.
        if (!o.needs || !a.has(o.name) || a.has(o.needs))
            continue;
        // Names every option that goes with the same one, so that one message tells them all.
        QStringList with;
        // Gathers every option of the command that needs the same one, given or not. A list of one
        // chooses "needs" over "need".
        for (const OptionEntry& other : c.options)
            if (other.needs && qstrcmp(other.needs, o.needs) == 0)
                with << dashed(other.name);
        // The needed option's argument name is appended when it has one, showing how to give it.
        const OptionEntry* needed = findOption(c, QLatin1String(o.needs));
        const QString target =
            dashed(o.needs) +
            (needed && needed->arg ? QLatin1Char(' ') + QLatin1String(needed->arg) : QString());
        throw usage(QStringLiteral("%1 goes with %2 (%3 %4 %5)")
                        .arg(dashed(o.name), dashed(o.needs), listed(with),
                             with.size() == 1 ? QStringLiteral("needs") : QStringLiteral("need"),
                             target));
    }
    // Every value of a repeated option is checked, not just the one value() returns.
    for (const OptionEntry& o : c.options)
        for (const QString& v : a.all(o.name))
            checkValue(o, v);
}

// These readers re-check a value that checkOptions has already passed, and throw the same message
// if it is wrong.
int wholeOption(const Args& a, const char* name) {
    return wholeValue(entryOf(a, name), a.value(name));
}

double numberOption(const Args& a, const char* name) {
    return numberValue(entryOf(a, name), a.value(name));
}

analysis::Tick durationOption(const Args& a, const char* name) {
    return durationValue(entryOf(a, name), a.value(name));
}

LevelSeconds levelSecondsOption(const Args& a, const char* name) {
    return levelSecondsValue(entryOf(a, name), a.value(name));
}

// The result stays a given tick, either a wall time or a packed instant. When the option is
// absent, none is returned as passed, so callers choose their own sentinel.
analysis::Tick tickOption(const Args& a, const char* name, analysis::Tick none) {
    if (!a.has(name))
        return none;
    return timeValue(entryOf(a, name), a.value(name));
}

// A null QDate means the option was not given, and only Qt's ISO date form is accepted.
QDate dateOption(const Args& a, const char* name) {
    if (!a.has(name))
        return {};
    const QString text = a.value(name).trimmed();
    const QDate d = QDate::fromString(text, Qt::ISODate);
    if (!d.isValid())
        throw usage(QStringLiteral("--%1 must be a date such as 2026-03-15, not '%2'")
                        .arg(QLatin1String(name), text));
    return d;
}

namespace {

// HH-HH or HH:MM-HH:MM: the start of a period in minutes of the day, and its end.
std::pair<int, int> periodOption(const Args& a, const char* name) {
    // Exactly one "-" must split the text. Hours run from 0 to 24, and 24 is allowed only as
    // 24:00, which wraps to minute 0. So "22-24" gives 1320 and 0, and "07:30-19" gives 450 and
    // 1140.
    const QString text = a.value(name);
    const QStringList ends = text.split(QLatin1Char('-'));
    const auto minute = [](const QString& s) -> int {
        const QStringList hm = s.trimmed().split(QLatin1Char(':'));
        bool okH = false, okM = true;
        const int h = hm.value(0).toInt(&okH);
        const int m = hm.size() > 1 ? hm[1].toInt(&okM) : 0;
        if (hm.size() > 2 || !okH || !okM || h < 0 || h > 24 || m < 0 || m > 59 ||
            (h == 24 && m != 0))
            return -1;
        // The modulo folds 24:00 onto midnight, so a period running to the end of the day ends
        // where one starting at 00 begins.
        return (h * 60 + m) % (24 * 60);
    };
    const int from = ends.size() == 2 ? minute(ends[0]) : -1;
    const int to = ends.size() == 2 ? minute(ends[1]) : -1;
    if (from < 0 || to < 0)
        throw usage(QStringLiteral("--%1 takes hours such as 07-19, not '%2'")
                        .arg(QLatin1String(name), text));
    return {from, to};
}

}  // namespace

// Both ends stay given ticks, with kNoTick and kLastTick marking an open start and an open end.
// Each exclusion is read and checked as a stretch. The order of from and to is checked only when
// both are given.
analysis::Selection selectionOption(const Args& a) {
    analysis::Selection sel;
    sel.from = tickOption(a, "from", analysis::kNoTick);
    sel.to = tickOption(a, "to", analysis::kLastTick);
    for (const QString& e : a.all("exclude")) {
        const auto [from, to] = stretchOf(e, "exclude");
        sel.exclusions.push_back({from, to, "--exclude"});
    }
    if (sel.from != analysis::kNoTick && sel.to != analysis::kLastTick &&
        emptyRange(sel.from, sel.to))
        throw usage(
            QStringLiteral("--from %1 is not before --to %2").arg(a.value("from"), a.value("to")));
    return sel;
}

// The whole-number option is widened to double to match the default's type.
double minCoverageOption(const Args& a) {
    return a.has("min-coverage") ? wholeOption(a, "min-coverage") : kDefaultMinCoverage;
}

// Each period defaults to running from its own start to the next one's start, in the order day,
// evening, night, wrapping round. A given period replaces its default, and then each end must meet
// the next period's start. Moving one period's end therefore needs the following period given as
// well.
analysis::DenPeriods periodsOption(const Args& a) {
    analysis::DenPeriods p;
    const char* names[3] = {"day", "evening", "night"};
    std::array<std::pair<int, int>, 3> given;
    for (std::size_t k = 0; k < 3; ++k) {
        const int start = p.startMinute[k];
        const int next = p.startMinute[(k + 1) % 3];
        given[k] = a.has(names[k]) ? periodOption(a, names[k]) : std::pair{start, next};
    }
    for (std::size_t k = 0; k < 3; ++k) {
        if (given[k].second != given[(k + 1) % 3].first)
            throw usage(QStringLiteral("the %1 must end where the %2 begins: day, evening and "
                                       "night follow one another round the clock")
                            .arg(QLatin1String(names[k]), QLatin1String(names[(k + 1) % 3])));
        // Only starts are stored; each end is implied by the next start, which the check above has
        // made equal.
        p.startMinute[k] = given[k].first;
    }
    // check() returns an empty string when the periods are acceptable; otherwise its text becomes
    // the message.
    if (!p.check().empty())
        throw usage(QString::fromStdString(p.check()));
    // Exactly three comma-separated numbers are required, stored in day, evening, night order, so
    // "0,5,10" gives 0, 5 and 10.
    if (a.has("penalties")) {
        const QStringList parts = a.value("penalties").split(QLatin1Char(','));
        for (std::size_t k = 0; k < 3; ++k) {
            const auto v = parts.size() == 3 ? numberOf(parts[static_cast<int>(k)]) : std::nullopt;
            if (!v)
                throw usage(QStringLiteral("--penalties takes three numbers D,E,N such as 0,5,10, "
                                           "not '%1'")
                                .arg(a.value("penalties")));
            p.penalty[k] = *v;
        }
    }
    return p;
}

// Splits on ".." and requires exactly two parts, each parsed as a given tick. Equal or reversed
// ends are refused, so every returned pair has from before to as emptyRange judges it.
std::pair<analysis::Tick, analysis::Tick> stretchOf(const QString& text, const char* option) {
    const QStringList ends = text.split(QStringLiteral(".."));
    const auto time = [&](int k) {
        const auto t = ends.size() == 2 ? givenTick(ends[k].trimmed()) : std::nullopt;
        if (!t)
            throw usage(QStringLiteral("--%1 takes FROM..TO as ISO times such as "
                                       "2024-03-15T12:00:00..2024-03-15T12:30:00 (an offset "
                                       "such as +01:00 where the clock showed a time twice), "
                                       "not '%2'")
                            .arg(QLatin1String(option), text));
        return *t;
    };
    const analysis::Tick from = time(0), to = time(1);
    if (emptyRange(from, to))
        throw usage(
            QStringLiteral("--%1 %2 ends before it begins").arg(QLatin1String(option), text));
    return {from, to};
}

std::vector<analysis::Task> taskOptions(const Args& a) {
    std::vector<analysis::Task> tasks;
    for (const QString& given : a.all("task")) {
        // Built only when a failure is thrown, and it quotes the whole text as given.
        const auto wrong = [&] {
            return usage(QStringLiteral("--task takes NAME:FROM..TO:HOURS[:MIN..MAX] with 0 < "
                                        "MIN <= HOURS <= MAX <= 24, not '%1'")
                             .arg(given));
        };
        QString text = given;
        // The range of the daily duration, after the hours: its part after the last colon
        // holds "..", which hours never do.
        std::optional<double> lo, hi;
        // The trailing MIN..MAX is peeled off first, since its ".." sets it apart from the hours.
        // For "Drill:2024-03-15T08:00:00..2024-03-15T12:00:00:3.5:2..4" the range is 2 to 4. The
        // hours 3.5 then follow the new last colon, the name "Drill" comes before the first colon,
        // and the times lie between.
        qsizetype last = text.lastIndexOf(QLatin1Char(':'));
        if (last > 0 && text.mid(last + 1).contains(QLatin1String(".."))) {
            const QStringList range = text.mid(last + 1).split(QStringLiteral(".."));
            lo = range.size() == 2 ? numberOf(range[0]) : std::nullopt;
            hi = range.size() == 2 ? numberOf(range[1]) : std::nullopt;
            if (!lo || !hi)
                throw wrong();
            text = text.left(last);
            last = text.lastIndexOf(QLatin1Char(':'));
        }
        // The times hold colons too: the name ends at the first, the hours begin after the last.
        const qsizetype first = text.indexOf(QLatin1Char(':'));
        // The name must be non-empty and the hours must come after it. HOURS lies in (0, 24], and
        // with a range 0 < MIN <= HOURS <= MAX <= 24 must hold.
        const auto hours = first > 0 && last > first ? numberOf(text.mid(last + 1)) : std::nullopt;
        if (!hours || *hours <= 0 || *hours > 24 ||
            (lo && (*lo <= 0 || *lo > *hours || *hi < *hours || *hi > 24)))
            throw wrong();
        const auto [from, to] = stretchOf(text.mid(first + 1, last - first - 1), "task");
        analysis::Task task{text.left(first).toStdString(), from, to, *hours};
        if (lo) {
            task.minHours = *lo;
            task.maxHours = *hi;
        }
        tasks.push_back(std::move(task));
    }
    return tasks;
}

// Only exact, case-sensitive matches of the three strategy names are accepted.
analysis::Strategy strategyOption(const Args& a) {
    if (!a.has("strategy"))
        return analysis::Strategy::None;
    const QString v = a.value("strategy");
    for (const auto s :
         {analysis::Strategy::Task, analysis::Strategy::Job, analysis::Strategy::Day})
        if (v == QLatin1String(analysis::strategyName(s)))
            return s;
    throw usage(QStringLiteral("--strategy is task, job or day, not '%1'").arg(v));
}

// Takes HH:MM with exactly two minute digits, while the hours may have one. "6:00" gives 360 and
// "06:5" is refused.
int dayStartOption(const Args& a) {
    if (!a.has("day-start"))
        return 0;
    const QString text = a.value("day-start");
    const QStringList hm = text.split(QLatin1Char(':'));
    bool okH = false, okM = false;
    const int h = hm.value(0).toInt(&okH);
    const int m = hm.value(1).toInt(&okM);
    if (hm.size() != 2 || hm[1].size() != 2 || !okH || !okM || h < 0 || h > 23 || m < 0 || m > 59)
        throw usage(
            QStringLiteral("--day-start takes a time of day such as 06:00, not '%1'").arg(text));
    return h * 60 + m;
}

// Each sample is a checked FROM..TO stretch, labelled with its option for later messages.
std::vector<analysis::Stretch> sampleOptions(const Args& a) {
    std::vector<analysis::Stretch> samples;
    for (const QString& text : a.all("sample")) {
        const auto [from, to] = stretchOf(text, "sample");
        samples.push_back({from, to, "--sample"});
    }
    return samples;
}

// Both ends are converted in place, and to stays exclusive.
void toInstants(std::vector<analysis::Stretch>& stretches, const analysis::Timeline& t) {
    for (analysis::Stretch& s : stretches) {
        s.from = instantOf(s.from, t);
        s.to = instantOf(s.to, t);
    }
}

// Splitting on "," cuts apart a custom regime's own numbers, so up to two parts after "custom:"
// are joined back on. "iso9612,custom:85,80,3" gives two regimes, "iso9612" and "custom:85,80,3".
std::vector<analysis::Regime> regimesOption(const QString& list) {
    std::vector<analysis::Regime> regimes;
    const QStringList parts = list.split(QLatin1Char(','));
    for (qsizetype k = 0; k < parts.size(); ++k) {
        QString name = parts[k].trimmed();
        // custom:LC,LT,Q takes its own commas.
        if (name.startsWith(QLatin1String("custom:")))
            for (int more = 0; more < 2 && k + 1 < parts.size(); ++more)
                name += QLatin1Char(',') + parts[++k].trimmed();
        std::string error;
        const auto r = analysis::regimeByName(name.toStdString(), &error);
        // regimeByName's error text becomes the usage message, and the first name it refuses stops
        // the reading.
        if (!r)
            throw usage(QString::fromStdString(error));
        regimes.push_back(*r);
    }
    return regimes;
}

// Returns as soon as any regime is ISO 9612. Otherwise the first of the three options found given
// throws.
void iso9612Options(const Args& a, const std::vector<analysis::Regime>& regimes) {
    for (const analysis::Regime& r : regimes)
        if (r.kind == analysis::Regime::Kind::Iso9612)
            return;
    // The strategy, its samples and the instrument's class are ISO 9612's alone.
    for (const char* name : {"strategy", "sample", "instrument-class"})
        if (a.has(name))
            throw usage(QStringLiteral("--%1 needs iso9612 among the --exposure regimes")
                            .arg(QLatin1String(name)));
}

}  // namespace cli
