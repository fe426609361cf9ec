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

using analysis::Tick;
using Type = ColumnType;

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
         {"dose", "Dose (%)", Type::Percent},
         {"projected_dose", "Projected dose (%)", Type::Percent},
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

bool isNumberColumn(const TableColumn& c) {
    return c.type != Type::Text && c.type != Type::Time && c.type != Type::Date;
}

namespace {

// As the program writes every number on screen: the locale's decimal sign, no groups.
QString screenNumber(double v, int decimals) {
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(v, 'f', decimals);
}

// One decimal and a point, rounded as every level the command line writes.
QString pointFixed1(double v) {
    if (!std::isfinite(v))
        return {};
    return QString::fromLatin1(localetext::levelText(v, 1));
}

QString timeText(const TableValue& v, TableStyle style) {
    const TDateTime d = analysis::toDays(v.stamp);
    if (style == TableStyle::Screen)
        return localetext::dateTimeText(d);
    return tdt::isoText(d, v.ms, v.zoned ? std::optional<Tick>(v.offsetMs) : std::nullopt);
}

QString dateText(Tick t, TableStyle style) {
    const QDate d = tdt::datePart(analysis::toDays(t));
    return style == TableStyle::Csv ? d.toString(Qt::ISODate)
                                    : QLocale().toString(d, QLocale::ShortFormat);
}

}  // namespace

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
    if (!analysis::isSet(n))
        return {};
    switch (c.type) {
        case Type::Count:
            return QString::number(static_cast<qint64>(n));
        case Type::Level:
        case Type::Seconds:
            // The one rounding of a level, on screen as in a file.
            return screen ? localetext::fixed1(n) : pointFixed1(n);
        case Type::Percent:
            return screen ? screenNumber(n, c.decimals) : QString::number(n, 'f', c.decimals);
        case Type::Hours:
            return localetext::hoursText(n, c.decimals, screen);
        case Type::Text:
        case Type::Time:
        case Type::Date:
            break;
    }
    return QString::number(n);
}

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
            ++i;
        } else {
            out += f[i];
        }
    }
    return out;
}

namespace {

TableValue seconds(Tick t) {
    return TableValue::of(analysis::seconds(t));
}

TableValue text(const std::string& s) {
    return TableValue::text(QString::fromStdString(s));
}

QString plural(std::size_t n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// A share under the minimum, both in per cent; a hair under it (49.99999) is not.
bool isLow(double percent, double minimum) {
    return percent < minimum - 1e-9;
}

TableValue coverageFlag(double percent, double minimum) {
    return isLow(percent, minimum)
               ? TableValue::text(QStringLiteral("coverage under %1 %").arg(minimum))
               : TableValue::none();
}

}  // namespace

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
    return {&t, t.nominal() % analysis::kTicksPerSecond != 0 || t.milliseconds()};
}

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
    for (const int n : {1, 5, 10, 50, 90, 95, 99})
        row.push_back(TableValue::of(r.ln(n)));
    return {&summaryDescription(), {std::move(row)}, {}, {}};
}

std::vector<TableValue> intervalValues(const analysis::IntervalRow& r, double minCoverage) {
    return intervalValues(r, Stamps{}, minCoverage);
}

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
    for (const analysis::IntervalRow& r : analysis::intervals(t, s, lengthMs)) {
        out.rows.push_back(intervalValues(r, at, minCoverage));
        low += isLow(100.0 * r.coverage(), minCoverage) ? 1 : 0;
    }
    if (low > 0) {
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
        v.push_back(TableValue::none());
        v.push_back(TableValue::none());
        v.push_back(low.isEmpty() ? TableValue::none()
                                  : TableValue::text(QStringLiteral("coverage under %1 %: %2")
                                                         .arg(minCoverage)
                                                         .arg(low.join(QLatin1Char('/')))));
        out.rows.push_back(std::move(v));
    };
    std::size_t covered = 0;
    for (const analysis::DenRow& d : r.days) {
        row(d, TableValue::at(d.date));
        covered += lowPeriods(d).isEmpty() ? 1 : 0;
    }
    row(r.whole, TableValue::text(QStringLiteral("all"), QStringLiteral("All days")));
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
    const analysis::EventsResult r = analysis::events(
        t, s, static_cast<float>(threshold), std::llround(minSeconds * analysis::kTicksPerSecond));
    const Stamps at = stampsOf(t);
    for (const analysis::Event& e : r.events)
        out.rows.push_back({at(e.start), at(e.end), seconds(e.duration()), TableValue::of(e.lmax),
                            at(e.lmaxTime), TableValue::of(e.laeq), TableValue::of(e.sel)});
    out.noteText = r.events.size() == 1
                       ? QStringLiteral("%1 event; %2 s at or above %3 dB of %4 s measured")
                       : QStringLiteral("%1 events; %2 s at or above %3 dB of %4 s measured");
    out.noteValues = {{Type::Count, TableValue::of(static_cast<double>(r.events.size()))},
                      {Type::Seconds, seconds(r.above)},
                      {Type::Level, TableValue::of(threshold)},
                      {Type::Seconds, seconds(r.measured)}};
    return out;
}

namespace {

QString fromStd(const std::string& s) {
    return QString::fromStdString(s);
}

// The cells of one regime's row; the columns after the regime's own are left to the caller.
std::vector<TableValue> regimeValues(const analysis::ExposureRow& row, double teHours) {
    QStringList values, named, reached, flags;
    for (const analysis::ActionResult& a : row.actions) {
        const QString v = QString::number(a.value.level);
        values << v;
        named << QStringLiteral("%1 (%2)").arg(v, fromStd(a.value.name));
        if (a.reached)
            reached << v;
        flags << (a.reached ? QStringLiteral("true") : QStringLiteral("false"));
    }
    TableValue actions =
        TableValue::text(values.join(QLatin1Char(' ')), named.join(QStringLiteral(", ")));
    actions.json = QLatin1Char('[') + values.join(QLatin1Char(',')) + QLatin1Char(']');
    TableValue hit =
        TableValue::text(reached.join(QLatin1Char(' ')), reached.join(QStringLiteral(", ")));
    hit.json = QLatin1Char('[') + flags.join(QLatin1Char(',')) + QLatin1Char(']');
    // A figure not given (refused, or nothing measured) reaches nothing and misses nothing.
    const double figure = row.regime.kind == analysis::Regime::Kind::Iso9612 ? row.lex8h : row.twa;
    if (!analysis::isSet(figure)) {
        hit = TableValue::none();
        hit.json = QStringLiteral("null");
    }
    return {TableValue::text(fromStd(row.regime.name), fromStd(row.regime.title)),
            TableValue::of(row.dose),
            TableValue::of(row.projectedDose),
            TableValue::of(row.twa),
            TableValue::of(row.lex8h),
            TableValue::of(teHours),
            TableValue::of(row.hoursTo100),
            actions,
            hit};
}

constexpr std::size_t kExposureColumns = 30;
enum ExposureColumn : std::size_t {
    kDate = 9,
    kDays,
    kWeighting,
    kStrategy,
    kSamples,
    kU,
    kBigU,
    kUpper,
    kC1u1,
    kU1,
    kU2,
    kU3,
    kTask,
    kLaeq,
    kMeasured,
    kHours,
    kPart,
    kFlags,
    kCoverage
};

}  // namespace

const char* const kPeakStatement =
    "LCpeak was not measured: the peak action values (135, 137, 140 dB(C)) are not assessed";
const char* const kCWeightedReason =
    "the readings are C-weighted: exposure needs A-weighted levels";

TableData exposureData(const analysis::Timeline& t, const analysis::Selection& s,
                       const std::vector<analysis::Regime>& regimes,
                       const analysis::ExposureSettings& settings, bool cWeighted,
                       double minCoverage) {
    analysis::ExposureSettings given = settings;
    given.cWeighted = settings.cWeighted || cWeighted;
    return exposureData(analysis::exposure(t, s, regimes, given), settings, minCoverage);
}

TableData exposureData(const analysis::ExposureResult& r,
                       const analysis::ExposureSettings& settings, double minCoverage) {
    TableData out{&exposureDescription(), {}, {}, {}};
    const analysis::Iso9612Result& iso = r.iso;
    const bool strategy = iso.strategy != analysis::Strategy::None;
    QStringList flags;
    for (const std::string& f : analysis::flagTexts(iso))
        flags << fromStd(f);
    if (r.cWeighted)
        flags.prepend(QString::fromLatin1(kCWeightedReason));
    const TableValue weighting =
        TableValue::text(r.cWeighted ? QStringLiteral("C") : QStringLiteral("A"));
    std::size_t lowDays = 0;
    const auto dayCoverage = analysis::coverageOf;
    const auto row = [&](const analysis::ExposureRow& e, double teHours, TableValue date,
                         bool whole, double coverage, const std::vector<std::string>& times) {
        std::vector<TableValue> v = regimeValues(e, teHours);
        v.resize(kExposureColumns);
        v[kDate] = std::move(date);
        v[kCoverage] = TableValue::of(coverage);
        QStringList said;
        if (!whole && analysis::isSet(coverage) && isLow(coverage, minCoverage))
            said << coverageFlag(coverage, minCoverage).words;
        v[kWeighting] = weighting;
        if (!r.days.empty() && whole)
            v[kDays] = TableValue::of(static_cast<double>(r.days.size()));
        const bool isIso = e.regime.kind == analysis::Regime::Kind::Iso9612;
        if (whole && strategy && isIso && !r.cWeighted) {
            v[kStrategy] = TableValue::text(QLatin1String(analysis::strategyName(iso.strategy)));
            v[kSamples] = TableValue::of(iso.samples);
            v[kU] = TableValue::of(e.u);
            v[kBigU] = TableValue::of(e.U);
            v[kUpper] = TableValue::of(analysis::isSet(e.U) ? e.lex8h + e.U : analysis::kNone);
            v[kC1u1] = TableValue::of(iso.c1u1);
            v[kU1] = TableValue::of(iso.u1);
            v[kU2] = TableValue::of(iso.u2);
            v[kU3] = TableValue::of(iso.u3);
        }
        // The strategy's flags are ISO 9612's; another regime's row says only why it has none.
        if (whole && isIso)
            said << flags;
        else if (whole && r.cWeighted)
            said << QString::fromLatin1(kCWeightedReason);
        for (const std::string& f : times)
            said << fromStd(f);
        if (!said.isEmpty())
            v[kFlags] = TableValue::text(said.join(QStringLiteral("; ")));
        out.rows.push_back(std::move(v));
    };
    for (const analysis::DayExposure& d : r.days) {
        const double c = dayCoverage(d.measured, d.teHours);
        lowDays += analysis::isSet(c) && isLow(c, minCoverage) ? 1 : 0;
        for (const analysis::ExposureRow& e : d.rows)
            row(e, d.teHours, TableValue::at(d.date), false, c, d.timeFlags);
    }
    const TableValue all =
        r.days.empty() ? TableValue::none()
                       : TableValue::text(QStringLiteral("all"), QStringLiteral("All days"));
    // One working day without tasks or samples is a day row of its own.
    const bool oneDay = r.days.empty() && settings.tasks.empty() && !strategy;
    const double oneDayCoverage = oneDay ? dayCoverage(r.measured, r.teHours) : analysis::kNone;
    if (analysis::isSet(oneDayCoverage) && isLow(oneDayCoverage, minCoverage)) {
        lowDays = 1;
        flags << QStringLiteral("coverage under %1 %").arg(minCoverage);
    }
    for (const analysis::ExposureRow& e : r.rows)
        row(e, r.teHours, all, true, oneDayCoverage, r.timeFlags);
    for (const analysis::TaskFigures& task : iso.tasks) {
        std::vector<TableValue> v(kExposureColumns);
        v[kWeighting] = weighting;
        v[kStrategy] = TableValue::text(QLatin1String(analysis::strategyName(iso.strategy)));
        v[kSamples] = TableValue::of(task.samples);
        v[kTask] = TableValue::text(fromStd(task.name));
        v[kLaeq] = TableValue::of(task.laeq);
        analysis::Tick measured = 0;
        for (const analysis::TaskRow& stretch : r.tasks)
            if (stretch.task.name == task.name)
                measured += stretch.measured;
        v[kMeasured] = seconds(measured);
        v[kHours] = TableValue::of(task.hours);
        v[kPart] = TableValue::of(r.cWeighted ? analysis::kNone : task.lex8hPart);
        QStringList taskFlags;
        if (task.fewSamples)
            taskFlags << QStringLiteral("fewer than 3 samples");
        if (task.wideSpread)
            taskFlags << QStringLiteral("samples span 3 dB or more");
        if (!taskFlags.isEmpty())
            v[kFlags] = TableValue::text(taskFlags.join(QStringLiteral("; ")));
        out.rows.push_back(std::move(v));
    }
    QStringList notes{r.cWeighted ? QStringLiteral("LCeq %1 over %2 s measured")
                                  : QStringLiteral("LAeq %1 over %2 s measured")};
    out.noteValues = {{Type::Level, TableValue::of(r.laeq)}, {Type::Seconds, seconds(r.measured)}};
    // How the working days were found, where it matters: more than one, or one across midnight.
    const QString rule = QString::fromStdString(analysis::workingDaysRule(settings.dayStartMinute));
    if (!r.days.empty())
        notes << QStringLiteral("%1: the energy mean of the daily LEX,8h %2")
                     .arg(plural(r.days.size(), "working day", "working days"), rule);
    else if (r.daysCrossMidnight)
        notes << QStringLiteral("1 working day %1").arg(rule);
    if (!r.days.empty() && lowDays > 0)
        notes << QStringLiteral("%1 under %2 % coverage of Te")
                     .arg(plural(lowDays, "day", "days"))
                     .arg(minCoverage);
    if (!settings.tasks.empty()) {
        notes << QStringLiteral("task-based: %1 for %3 h")
                     .arg(plural(iso.tasks.size(), "task", "tasks"));
        out.noteValues.push_back({Type::Hours, TableValue::of(r.teHours)});
    } else if (strategy) {
        notes << QStringLiteral("%1-based: %2")
                     .arg(QLatin1String(analysis::strategyName(iso.strategy)),
                          iso.strategy == analysis::Strategy::Day
                              ? plural(static_cast<std::size_t>(iso.samples), "day", "days")
                              : plural(static_cast<std::size_t>(iso.samples), "sample", "samples"));
    }
    if (strategy && analysis::isSet(iso.U) && !r.cWeighted)
        notes << QStringLiteral("U = 1.65 u (one-sided 95 %)");
    // Flags name tasks, whose names are the user's: values, never read for placeholders.
    for (const QString& f : flags) {
        out.noteValues.push_back({Type::Text, TableValue::text(f)});
        notes << QLatin1Char('%') + QString::number(out.noteValues.size());
    }
    notes << QString::fromLatin1(kPeakStatement);
    out.noteText = notes.join(QStringLiteral("; "));
    return out;
}

TableData distributionData(const analysis::Timeline& t, const analysis::Selection& s) {
    TableData out{&distributionDescription(), {}, {}, {}};
    for (const analysis::ClassRow& k : analysis::distribution(t, s).classes)
        out.rows.push_back({TableValue::of(k.level), TableValue::of(k.percent),
                            TableValue::of(k.exceededPercent)});
    return out;
}

TableData exclusionsData(const analysis::Timeline& t, const std::vector<analysis::Stretch>& e) {
    TableData out{&exclusionsDescription(), {}, {}, {}};
    const Stamps at = stampsOf(t);
    for (const analysis::Stretch& x : e) {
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
    analysis::ExposureSettings settings;
    settings.tasks = tasks;
    const analysis::ExposureResult r = analysis::exposure(t, s, {}, settings);
    for (const analysis::TaskRow& row : r.tasks)
        out.rows.push_back({text(row.task.name), at(row.task.from), at(row.task.to),
                            TableValue::of(row.task.hours), seconds(row.measured),
                            TableValue::of(row.laeq)});
    return out;
}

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
                if (columns[k].beside)
                    continue;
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

QString tabText(const TextTable& t) {
    QString s = t.header.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const QStringList& r : t.rows)
        s += r.join(QLatin1Char('\t')) + QLatin1Char('\n');
    return s;
}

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
