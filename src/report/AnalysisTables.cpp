/*
 * Builds the analysis report tables. Each *Description function holds one table's columns in a
 * function-local static. Each *Data function runs an analysis over a Timeline and Selection and
 * fills rows of TableValue cells in that column order, with an optional note whose %n placeholders
 * refer to noteValues. textTable then renders the data for the screen or for CSV through cellText,
 * and the *Table functions chain the two steps. A table marked as figures, such as summary,
 * becomes one Figure/Value/Time line per column, and a "beside" column is folded into the Time
 * cell of the column before it. tabText and csvBytes serialise a finished TextTable.
 */
#include "report/AnalysisTables.h"

#include <QLocale>

#include <cmath>

#include "analysis/Distribution.h"
#include "analysis/Events.h"
#include "analysis/Intervals.h"
#include "analysis/Summary.h"
#include "core/CsvText.h"
#include "core/LocaleText.h"
#include "core/TDateTime.h"
#include "files/DateTimeText.h"
#include "report/TableCells.h"

using analysis::Tick;
using Type = ColumnType;

// The final true marks this table as figures, so its single row is listed one figure per line.
// lmax_time and lmin_time are beside columns and end up as the Time cell of Lmax and Lmin. The 18
// columns match the order in which summaryData fills its row.
const TableDescription& summaryDescription() {
    static const TableDescription d{"summary",
                                    {{"count", "Readings", Type::Count},
                                     {"start", "Start", Type::Time},
                                     {"end", "End", Type::Time, 1, false,
                                      "the last reading's time plus the time it stands for"},
                                     {"measured_s", "Measured (s)", Type::Seconds},
                                     {"excluded_s", "Excluded (s)", Type::Seconds},
                                     {"laeq", "LAeq", Type::Level},
                                     {"lmax", "Lmax", Type::Level},
                                     {"lmax_time", "Lmax at", Type::Time, 1, true},
                                     {"lmin", "Lmin", Type::Level},
                                     {"lmin_time", "Lmin at", Type::Time, 1, true},
                                     {"sel", "SEL (LAE)", Type::Level},
                                     {"l1", "L1", Type::Level},
                                     {"l5", "L5", Type::Level},
                                     {"l10", "L10", Type::Level},
                                     {"l50", "L50", Type::Level},
                                     {"l90", "L90", Type::Level},
                                     {"l95", "L95", Type::Level},
                                     {"l99", "L99", Type::Level}},
                                    true};
    return d;
}

// These 11 columns follow the order in which intervalValues fills its cells.
const TableDescription& intervalsDescription() {
    static const TableDescription d{
        "intervals",
        {{"start", "Start", Type::Time},
         {"end", "End", Type::Time},
         {"laeq", "LAeq", Type::Level},
         {"lmax", "Lmax", Type::Level},
         {"lmin", "Lmin", Type::Level},
         {"l10", "L10", Type::Level},
         {"l50", "L50", Type::Level},
         {"l90", "L90", Type::Level},
         {"measured_s", "Measured (s)", Type::Seconds},
         {"coverage", "Coverage (%)", Type::Percent, 1, false,
          "the measured share of the interval"},
         {"flags", "Flags", Type::Text, 1, false, "says when coverage is under --min-coverage"}}};
    return d;
}

// periodsData writes 15 cells per row. days (index 12) and covered_days (index 13) are filled only
// on the closing "all" row.
const TableDescription& periodsDescription() {
    static const TableDescription d{
        "periods",
        {{"date", "Date", Type::Date},
         {"ld", "Ld", Type::Level},
         {"le", "Le", Type::Level},
         {"ln", "Ln", Type::Level},
         {"lden", "Lden", Type::Level},
         {"day_s", "Day (s)", Type::Seconds},
         {"evening_s", "Evening (s)", Type::Seconds},
         {"night_s", "Night (s)", Type::Seconds, 1, false, "measured seconds of each period"},
         {"day_coverage", "Day (%)", Type::Percent},
         {"evening_coverage", "Evening (%)", Type::Percent},
         {"night_coverage", "Night (%)", Type::Percent, 1, false,
          "the measured share of each period"},
         {"coverage", "Coverage (%)", Type::Percent, 1, false, "of the whole day"},
         {"days", "Days", Type::Count, 1, false, "all: the days with readings"},
         {"covered_days", "Covered days", Type::Count, 1, false,
          "all: the days whose every period reaches --min-coverage"},
         {"flags", "Flags", Type::Text, 1, false,
          "the periods under --min-coverage, whose Lden stands on too little"}}};
    return d;
}

const TableDescription& eventsDescription() {
    static const TableDescription d{"events",
                                    {{"start", "Start", Type::Time},
                                     {"end", "End", Type::Time},
                                     {"duration_s", "Duration (s)", Type::Seconds},
                                     {"lmax", "Lmax", Type::Level},
                                     {"lmax_time", "Lmax at", Type::Time},
                                     {"laeq", "LAeq", Type::Level},
                                     {"sel", "SEL", Type::Level}}};
    return d;
}

const TableDescription& exposureDescription() {
    static const TableDescription d{
        "exposure",
        {{"regime", "Regime", Type::Text},
         {"dose", "Measured dose (%)", Type::Percent},
         {"projected_dose", "Dose over Te (%)", Type::Percent},
         {"twa", "TWA", Type::Level},
         {"lex8h", "LEX,8h", Type::Level},
         {"te_h", "Te (h)", Type::Hours, 2},
         {"hours_to_100", "Hours to 100 %", Type::Hours, 2},
         {"action_values", "Action values", Type::Text, 1, false, "JSON: an array of numbers"},
         {"reached", "Reached", Type::Text, 1, false,
          "the action values the figure reaches; JSON: a boolean for each action value"},
         {"date", "Day", Type::Date, 1, false, "each day of a measurement over several, then all"},
         {"days", "Days", Type::Count},
         {"weighting", "Weighting", Type::Text, 1, false,
          "A, or C: C-weighted readings have no exposure figures"},
         {"strategy", "Strategy", Type::Text, 1, false, "task, job or day"},
         {"samples", "Samples", Type::Count},
         {"lex8h_u", "u", Type::Level, 1, false, "combined standard uncertainty of lex8h"},
         {"lex8h_expanded_u", "U", Type::Level, 1, false, "expanded uncertainty, 1.65 u"},
         {"lex8h_95", "LEX,8h + U", Type::Level},
         {"c1u1", "c1u1", Type::Level},
         {"u1", "u1", Type::Level},
         {"u2", "u2", Type::Level, 1, false, "the instrument: 0.7 class 1, 1.5 class 2"},
         {"u3", "u3", Type::Level},
         {"task", "Task", Type::Text, 1, false, "a row of each task of the task-based strategy"},
         {"laeq", "LAeq", Type::Level, 1, false, "of the task: the energy mean of its samples"},
         {"measured_s", "Measured (s)", Type::Seconds},
         {"hours", "Hours a day", Type::Hours, 2},
         {"lex8h_part", "LEX,8h part", Type::Level},
         {"flags", "Flags", Type::Text},
         {"coverage", "Coverage (%)", Type::Percent, 1, false,
          "a day's measured time as a share of Te"}}};
    return d;
}

const TableDescription& distributionDescription() {
    static const TableDescription d{
        "distribution",
        {{"level", "Level (dB)", Type::Count, 1, false, "each 1 dB class from level"},
         {"percent", "Time (%)", Type::Percent, 2},
         {"exceeded_percent", "At or above (%)", Type::Percent, 2, false,
          "of the measured time at or above level"}}};
    return d;
}

const TableDescription& exclusionsDescription() {
    static const TableDescription d{"exclusions",
                                    {{"from", "From", Type::Time},
                                     {"to", "To", Type::Time},
                                     {"reason", "Reason", Type::Text},
                                     {"excluded_s", "Excluded (s)", Type::Seconds}}};
    return d;
}

const TableDescription& tasksDescription() {
    static const TableDescription d{"tasks",
                                    {{"task", "Task", Type::Text},
                                     {"from", "From", Type::Time},
                                     {"to", "To", Type::Time},
                                     {"hours", "Hours a day", Type::Hours, 2},
                                     {"measured_s", "Measured (s)", Type::Seconds},
                                     {"laeq", "LAeq", Type::Level}}};
    return d;
}

// Lists the column names for help text, with each remark in brackets after its name and
// "--min-coverage" in the remark replaced by minCoverage. For example, with "50" the flags column
// of intervals reads "flags (says when coverage is under 50)".
QString columnList(const TableDescription& d, const QString& minCoverage) {
    QStringList names;
    for (const TableColumn& c : d.columns)
        names << (c.remark ? QStringLiteral("%1 (%2)").arg(
                                 QLatin1String(c.name),
                                 QString::fromUtf8(c.remark).replace(
                                     QLatin1String("--min-coverage"), minCoverage))
                           : QString::fromLatin1(c.name));
    return names.join(QStringLiteral(", "));
}

// Text, Time and Date columns hold no number; every other type does.
bool isNumberColumn(const TableColumn& c) {
    return c.type != Type::Text && c.type != Type::Time && c.type != Type::Date;
}

namespace {

// As the program writes every number on screen: the locale's decimal sign, no groups.
QString screenNumber(double v, int decimals) {
    // A default-constructed QLocale follows the application's default locale.
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(v, 'f', decimals);
}

// One decimal and a point, rounded as every level the command line writes.
QString pointFixed1(double v) {
    // A non-finite value gives an empty cell instead of inf or nan text.
    if (!std::isfinite(v))
        return {};
    return QString::fromLatin1(localetext::levelText(v, 1));
}

QString timeText(const TableValue& v, TableStyle style) {
    // The screen style gets the locale's date-time. Every other style gets ISO text, with
    // milliseconds when the Stamps asked for them and a UTC offset only for a zoned timeline.
    const TDateTime d = analysis::toDays(v.stamp);
    if (style == TableStyle::Screen)
        return localetext::dateTimeText(d);
    return tdt::isoText(d, v.ms, v.zoned ? std::optional<Tick>(v.offsetMs) : std::nullopt);
}

QString dateText(Tick t, TableStyle style) {
    const QDate d = tdt::datePart(analysis::toDays(t));
    // CSV gets an ISO date (yyyy-MM-dd); any other style gets the locale's short date format.
    return style == TableStyle::Csv ? d.toString(Qt::ISODate)
                                    : QLocale().toString(d, QLocale::ShortFormat);
}

}  // namespace

// Chooses the text by the kind of value first, and only numbers depend on the column type. Words
// may carry a separate screen text, for example "all" in files and "All days" on screen. A stamp
// in a Date column shows only its date.
QString cellText(const TableColumn& c, const TableValue& v, TableStyle style) {
    const bool screen = style == TableStyle::Screen;
    switch (v.is) {
        case TableValue::Is::None:
            return {};
        case TableValue::Is::Words:
            return screen && !v.screenWords.isEmpty() ? v.screenWords : v.words;
        case TableValue::Is::Stamp:
            return c.type == Type::Date ? dateText(v.stamp, style) : timeText(v, style);
        case TableValue::Is::Number:
            break;
    }
    const double n = v.number;
    // A number that analysis does not count as set gives an empty cell, whatever the column type.
    if (!analysis::isSet(n))
        return {};
    switch (c.type) {
        case Type::Count:
            // The cast truncates toward zero.
            return QString::number(static_cast<qint64>(n));
        case Type::Level:
        case Type::Seconds:
            // The one rounding of a level, on screen as in a file.
            return screen ? localetext::fixed1(n) : pointFixed1(n);
        case Type::Percent:
            // Uses the column's decimals. For example, 87.456 with 1 decimal gives "87.5" in a
            // file and "87,5" on screen under a locale whose decimal sign is a comma.
            return screen ? screenNumber(n, c.decimals) : QString::number(n, 'f', c.decimals);
        case Type::Hours:
            return localetext::hoursText(n, c.decimals, screen);
        case Type::Text:
        case Type::Time:
        case Type::Date:
            break;
    }
    // A number in a Text, Time or Date column falls through to plain QString::number.
    return QString::number(n);
}

// Replaces %1..%9 in noteText with the matching noteValues entry, rendered by cellText through a
// column of that entry's type with 2 decimals. %0, a digit past the end of noteValues, or a %
// followed by a non-digit is copied unchanged, and only one digit is read after each %. For
// example, "%3 % coverage" with a third value "50" gives "50 % coverage".
QString noteOf(const TableData& d, TableStyle style) {
    // One pass, so that a value's text is never read for placeholders.
    QString out;
    const QString& f = d.noteText;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const qsizetype k =
            i + 1 < f.size() && f[i] == QLatin1Char('%') ? f[i + 1].digitValue() : -1;
        if (k >= 1 && static_cast<std::size_t>(k) <= d.noteValues.size()) {
            const auto& [type, value] = d.noteValues[static_cast<std::size_t>(k - 1)];
            out += cellText(TableColumn{"", "", type, 2}, value, style);
            // Skips the digit that was just consumed.
            ++i;
        } else {
            out += f[i];
        }
    }
    return out;
}

namespace tablecells {

TableValue seconds(Tick t) {
    return TableValue::of(analysis::seconds(t));
}

// For example, plural(1, "day", "days") gives "1 day" and plural(3, "day", "days") gives "3 days".
QString plural(std::size_t n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// A share under the minimum, both in per cent; a hair under it (49.99999) is not.
bool isLow(double percent, double minimum) {
    return percent < minimum - 1e-9;
}

// Returns an empty cell when coverage reaches the minimum, so the flags column stays blank. For
// example, 40 against a minimum of 50 gives "coverage under 50 %".
TableValue coverageFlag(double percent, double minimum) {
    return isLow(percent, minimum)
               ? TableValue::text(QStringLiteral("coverage under %1 %").arg(minimum))
               : TableValue::none();
}

}  // namespace tablecells

using namespace tablecells;

namespace {

TableValue text(const std::string& s) {
    return TableValue::text(QString::fromStdString(s));
}

}  // namespace

// Uses the timeline's wall time when there is a timeline and the raw instant otherwise. The UTC
// offset is taken at this instant, so stamps on either side of an offset change carry different
// offsets.
TableValue Stamps::operator()(Tick instant) const {
    TableValue v = TableValue::at(timeline ? timeline->wallOf(instant) : instant);
    v.ms = ms;
    if (timeline && timeline->zoned()) {
        v.zoned = true;
        v.offsetMs = timeline->offsetAt(instant);
    }
    return v;
}

Stamps stampsOf(const analysis::Timeline& t) {
    // Asks for milliseconds when t.nominal() is not a whole multiple of kTicksPerSecond or when
    // t.milliseconds() is set.
    return {&t, t.nominal() % analysis::kTicksPerSecond != 0 || t.milliseconds()};
}

// With no readings, every time cell and the Lmax and Lmin cells become none. LAeq, SEL and the Ln
// values are passed through as they are, and cellText leaves them blank if they are not set.
TableData summaryData(const analysis::Timeline& t, const analysis::Selection& s) {
    const analysis::Summary r = analysis::summarize(t, s);
    const bool any = r.count > 0;
    const Stamps at = stampsOf(t);
    const auto when = [any, &at](Tick v) { return any ? at(v) : TableValue::none(); };
    const auto level = [any](double v) { return any ? TableValue::of(v) : TableValue::none(); };
    std::vector<TableValue> row{TableValue::of(static_cast<double>(r.count)),
                                when(r.start),
                                when(r.end),
                                seconds(r.measured),
                                seconds(r.excluded),
                                TableValue::of(r.laeq),
                                level(r.lmax),
                                when(r.lmaxTime),
                                level(r.lmin),
                                when(r.lminTime),
                                TableValue::of(r.sel)};
    // The percentile values are appended in the same order as the l1..l99 columns.
    for (const int n : {1, 5, 10, 50, 90, 95, 99})
        row.push_back(TableValue::of(r.ln(n)));
    return {&summaryDescription(), {std::move(row)}, {}, {}};
}

// Without a timeline the stamps are raw instants, with no milliseconds and no offset.
std::vector<TableValue> intervalValues(const analysis::IntervalRow& r, double minCoverage) {
    return intervalValues(r, Stamps{}, minCoverage);
}

// coverage() is a fraction and is scaled to per cent; for example, 0.9 becomes 90, which is then
// checked against minCoverage for the flag cell.
std::vector<TableValue> intervalValues(const analysis::IntervalRow& r, const Stamps& at,
                                       double minCoverage) {
    const bool any = r.count > 0;
    const auto level = [any](double v) { return any ? TableValue::of(v) : TableValue::none(); };
    return {at(r.start),
            at(r.end),
            TableValue::of(r.laeq),
            level(r.lmax),
            level(r.lmin),
            TableValue::of(r.l10),
            TableValue::of(r.l50),
            TableValue::of(r.l90),
            seconds(r.measured),
            TableValue::of(100.0 * r.coverage()),
            coverageFlag(100.0 * r.coverage(), minCoverage)};
}

TableData intervalsData(const analysis::Timeline& t, const analysis::Selection& s, qint64 lengthMs,
                        double minCoverage) {
    TableData out{&intervalsDescription(), {}, {}, {}};
    const Stamps at = stampsOf(t);
    std::size_t low = 0;
    // Counts the intervals under minCoverage so that a note is added only when at least one
    // interval is low.
    for (const analysis::IntervalRow& r : analysis::intervals(t, s, lengthMs)) {
        out.rows.push_back(intervalValues(r, at, minCoverage));
        low += isLow(100.0 * r.coverage(), minCoverage) ? 1 : 0;
    }
    if (low > 0) {
        // For example, 3 low intervals out of 12 at a minimum of 50 give "3 of 12 intervals under
        // 50 % coverage".
        out.noteText = QStringLiteral("%1 of %2 under %3 % coverage");
        out.noteValues = {
            {Type::Count, TableValue::of(static_cast<double>(low))},
            {Type::Text, TableValue::text(plural(out.rows.size(), "interval", "intervals"))},
            {Type::Text, TableValue::text(QString::number(minCoverage))}};
    }
    return out;
}

TableData periodsData(const analysis::Timeline& t, const analysis::Selection& s,
                      const analysis::DenPeriods& p, double minCoverage) {
    TableData out{&periodsDescription(), {}, {}, {}};
    const analysis::DenResult r = analysis::dayEveningNight(t, s, p);
    static const char* const kNames[3] = {"day", "evening", "night"};
    // The periods of a row under the minimum; a period of no length counts as covered.
    const auto lowPeriods = [&](const analysis::DenRow& d) {
        QStringList low;
        for (int k = 0; k < 3; ++k)
            if (d.possible[static_cast<std::size_t>(k)] > 0 &&
                isLow(100.0 * d.coverage(k), minCoverage))
                low << QLatin1String(kNames[k]);
        return low;
    };
    // Builds one 15-cell row: the three period levels and Lden, the measured seconds of each
    // period, each period's coverage (none for a period with no possible time), the whole-day
    // coverage, two placeholders, and flags such as "coverage under 50 %: evening/night".
    const auto row = [&](const analysis::DenRow& d, const TableValue& date) {
        std::vector<TableValue> v{date,
                                  TableValue::of(d.level[0]),
                                  TableValue::of(d.level[1]),
                                  TableValue::of(d.level[2]),
                                  TableValue::of(d.lden),
                                  seconds(d.measured[0]),
                                  seconds(d.measured[1]),
                                  seconds(d.measured[2])};
        for (int k = 0; k < 3; ++k)
            v.push_back(d.possible[static_cast<std::size_t>(k)] > 0
                            ? TableValue::of(100.0 * d.coverage(k))
                            : TableValue::none());
        v.push_back(TableValue::of(100.0 * d.coverage()));
        const QStringList low = lowPeriods(d);
        // These placeholders keep flags at index 14; they hold the day counts only on the "all"
        // row.
        v.push_back(TableValue::none());
        v.push_back(TableValue::none());
        v.push_back(low.isEmpty() ? TableValue::none()
                                  : TableValue::text(QStringLiteral("coverage under %1 %: %2")
                                                         .arg(minCoverage)
                                                         .arg(low.join(QLatin1Char('/')))));
        out.rows.push_back(std::move(v));
    };
    std::size_t covered = 0;
    // A day counts as covered when none of its periods that have a length is under the minimum.
    for (const analysis::DenRow& d : r.days) {
        row(d, TableValue::at(d.date));
        covered += lowPeriods(d).isEmpty() ? 1 : 0;
    }
    row(r.whole, TableValue::text(QStringLiteral("all"), QStringLiteral("All days")));
    // back() is the "all" row just added by row(...); only this row gets the counts of days and
    // covered days.
    std::vector<TableValue>& all = out.rows.back();
    all[12] = TableValue::of(static_cast<double>(r.days.size()));
    all[13] = TableValue::of(static_cast<double>(covered));
    // Lden over days stands on the days that were covered: the note says how many.
    out.noteText = QStringLiteral("Lden over %1, %2 covered (each period at least %3 % measured)");
    out.noteValues = {{Type::Text, TableValue::text(plural(r.days.size(), "day", "days"))},
                      {Type::Count, TableValue::of(static_cast<double>(covered))},
                      {Type::Text, TableValue::text(QString::number(minCoverage))}};
    return out;
}

TableData eventsData(const analysis::Timeline& t, const analysis::Selection& s, double threshold,
                     double minSeconds) {
    TableData out{&eventsDescription(), {}, {}, {}};
    // The threshold is narrowed to float and the minimum duration is rounded to the nearest tick,
    // so 2.5 s becomes 2.5 × kTicksPerSecond rounded.
    const analysis::EventsResult r = analysis::events(
        t, s, static_cast<float>(threshold), std::llround(minSeconds * analysis::kTicksPerSecond));
    const Stamps at = stampsOf(t);
    for (const analysis::Event& e : r.events)
        out.rows.push_back({at(e.start), at(e.end), seconds(e.duration()), TableValue::of(e.lmax),
                            at(e.lmaxTime), TableValue::of(e.laeq), TableValue::of(e.sel)});
    // The singular form is used only for exactly one event, so no events reads "0 events".
    out.noteText = r.events.size() == 1
                       ? QStringLiteral("%1 event; %2 s at or above %3 dB of %4 s measured")
                       : QStringLiteral("%1 events; %2 s at or above %3 dB of %4 s measured");
    out.noteValues = {{Type::Count, TableValue::of(static_cast<double>(r.events.size()))},
                      {Type::Seconds, seconds(r.above)},
                      {Type::Level, TableValue::of(threshold)},
                      {Type::Seconds, seconds(r.measured)}};
    return out;
}

TableData distributionData(const analysis::Timeline& t, const analysis::Selection& s) {
    TableData out{&distributionDescription(), {}, {}, {}};
    // Adds one row for each level class that the distribution returns.
    for (const analysis::ClassRow& k : analysis::distribution(t, s).classes)
        out.rows.push_back({TableValue::of(k.level), TableValue::of(k.percent),
                            TableValue::of(k.exceededPercent)});
    return out;
}

TableData exclusionsData(const analysis::Timeline& t, const std::vector<analysis::Stretch>& e) {
    TableData out{&exclusionsDescription(), {}, {}, {}};
    const Stamps at = stampsOf(t);
    for (const analysis::Stretch& x : e) {
        // Limits a Selection to this stretch, ending one tick before x.to, so the excluded seconds
        // count only the measured time inside the stretch.
        analysis::Selection only;
        only.from = x.from;
        only.to = x.to - 1;
        out.rows.push_back(
            {at(x.from), at(x.to), text(x.reason), seconds(analysis::summarize(t, only).measured)});
    }
    return out;
}

TableData tasksData(const analysis::Timeline& t, const analysis::Selection& s,
                    const std::vector<analysis::Task>& tasks) {
    TableData out{&tasksDescription(), {}, {}, {}};
    const Stamps at = stampsOf(t);
    // Only the tasks are set and no regimes are passed, and only the per-task rows of the result
    // are used.
    analysis::ExposureSettings settings;
    settings.tasks = tasks;
    const analysis::ExposureResult r = analysis::exposure(t, s, {}, settings);
    for (const analysis::TaskRow& row : r.tasks)
        out.rows.push_back({text(row.task.name), at(row.task.from), at(row.task.to),
                            TableValue::of(row.task.hours), seconds(row.measured),
                            TableValue::of(row.laeq)});
    return out;
}

// Relabels A-weighted names for C-weighted readings in the header, every cell and the note, so
// "SEL (LAE)" becomes "SEL (LCE)" and "LAeq" becomes "LCeq". It works on text that textTable has
// already rendered.
void nameCWeighted(TextTable& t) {
    const auto rename = [](QString& text) {
        text.replace(QLatin1String("LAeq"), QLatin1String("LCeq"))
            .replace(QLatin1String("(LAE)"), QLatin1String("(LCE)"));
    };
    for (QString& h : t.header)
        rename(h);
    for (QStringList& row : t.rows)
        for (QString& cell : row)
            rename(cell);
    rename(t.note);
}

TextTable textTable(TableData data, TableStyle style) {
    TextTable out;
    const bool csv = style == TableStyle::Csv;
    const std::vector<TableColumn>& columns = data.description->columns;
    if (data.description->figures) {
        out.header = csv ? QStringList{QStringLiteral("figure"), QStringLiteral("value"),
                                       QStringLiteral("time")}
                         : QStringList{QStringLiteral("Figure"), QStringLiteral("Value"),
                                       QStringLiteral("Time")};
        for (const std::vector<TableValue>& row : data.rows)
            for (std::size_t k = 0; k < columns.size(); ++k) {
                // A beside column gets no line of its own; its value appears as the Time cell of
                // the column before it.
                if (columns[k].beside)
                    continue;
                // The bounds check keeps a last column from reading past the end.
                const bool withTime = k + 1 < columns.size() && columns[k + 1].beside;
                out.rows.push_back(
                    {QString::fromUtf8(columns[k].caption), cellText(columns[k], row[k], style),
                     withTime ? cellText(columns[k + 1], row[k + 1], style) : QString()});
            }
    } else {
        for (const TableColumn& c : columns)
            out.header << QString::fromUtf8(csv ? c.name : c.caption);
        for (const std::vector<TableValue>& row : data.rows) {
            QStringList cells;
            for (std::size_t k = 0; k < columns.size(); ++k)
                cells << cellText(columns[k], row[k], style);
            out.rows.push_back(cells);
        }
    }
    // The note is rendered before data is moved into the result, because noteOf reads from data.
    out.note = noteOf(data, style);
    out.data = std::move(data);
    return out;
}

TextTable summaryTable(const analysis::Timeline& t, const analysis::Selection& s,
                       TableStyle style) {
    return textTable(summaryData(t, s), style);
}

TextTable intervalsTable(const analysis::Timeline& t, const analysis::Selection& s, qint64 lengthMs,
                         TableStyle style, double minCoverage) {
    return textTable(intervalsData(t, s, lengthMs, minCoverage), style);
}

TextTable periodsTable(const analysis::Timeline& t, const analysis::Selection& s,
                       const analysis::DenPeriods& p, TableStyle style, double minCoverage) {
    return textTable(periodsData(t, s, p, minCoverage), style);
}

TextTable eventsTable(const analysis::Timeline& t, const analysis::Selection& s, double threshold,
                      double minSeconds, TableStyle style) {
    return textTable(eventsData(t, s, threshold, minSeconds), style);
}

TextTable exposureTable(const analysis::Timeline& t, const analysis::Selection& s,
                        const std::vector<analysis::Regime>& regimes,
                        const analysis::ExposureSettings& settings, bool cWeighted,
                        TableStyle style, double minCoverage) {
    return textTable(exposureData(t, s, regimes, settings, cWeighted, minCoverage), style);
}

TextTable distributionTable(const analysis::Timeline& t, const analysis::Selection& s,
                            TableStyle style) {
    return textTable(distributionData(t, s), style);
}

TextTable exclusionsTable(const analysis::Timeline& t, const std::vector<analysis::Stretch>& e,
                          TableStyle style) {
    return textTable(exclusionsData(t, e), style);
}

TextTable tasksTable(const analysis::Timeline& t, const analysis::Selection& s,
                     const std::vector<analysis::Task>& tasks, TableStyle style) {
    return textTable(tasksData(t, s, tasks), style);
}

// Writes one tab-separated line for the header and one for each row, with every line ending in a
// newline and no quoting.
QString tabText(const TextTable& t) {
    QString s = t.header.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const QStringList& r : t.rows)
        s += r.join(QLatin1Char('\t')) + QLatin1Char('\n');
    return s;
}

// Converts each cell to UTF-8 and passes the whole row to csv::appendRow, header first and then
// each row in order.
QByteArray csvBytes(const TextTable& t) {
    const auto row = [](QByteArray& out, const QStringList& cells) {
        QList<QByteArray> bytes;
        bytes.reserve(cells.size());
        for (const QString& c : cells)
            bytes.push_back(c.toUtf8());
        csv::appendRow(out, bytes);
    };
    QByteArray out;
    row(out, t.header);
    for (const QStringList& r : t.rows)
        row(out, r);
    return out;
}
