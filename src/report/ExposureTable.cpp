/*
 * Builds the exposure table's TableData from an analysis::ExposureResult. Rows come in this order:
 * each working day's regime rows, then the rows over all days, then one row per task of the ISO
 * 9612 strategy. The note line carries %N placeholders that point at entries of noteValues by
 * their 1-based position. regimeValues fills a regime's first nine cells, and the row lambda in
 * exposureData fills the columns named by ExposureColumn. Each time flag is written twice, plain
 * for files and in the locale's form for the screen, as the two forms of one text cell.
 */
#include <algorithm>

#include <QStringList>

#include "analysis/Exposure.h"
#include "core/LocaleText.h"
#include "report/AnalysisTables.h"
#include "report/TableCells.h"

// The exposure table: each regime's figures by day and over all days, the strategy's
// uncertainty and flags, each task's part; and the words its flags are written in.

using Type = ColumnType;
using namespace tablecells;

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

// The width of every exposure row: regime rows are resized to it and task rows are created at it,
// so cells nobody sets stay default TableValues.
constexpr std::size_t kExposureColumns = 30;
// Indices into a row. kDate follows the nine cells of regimeValues, and each later name is one
// more than the one before, so kFlags is 26 and kCoverage is 27.
enum ExposureColumn : std::size_t {
    kDose = 1,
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

QString hoursUnitText(double hours, bool inLocale) {
    // The minutes or seconds the locale's form says beside short hours stay after the unit.
    QString text = localetext::hoursText(hours, 2, inLocale);
    // With no " (" in the text the unit goes at its end, so a text of 8.00 becomes 8.00 h.
    const qsizetype beside = text.indexOf(QLatin1String(" ("));
    text.insert(beside < 0 ? text.size() : beside, QStringLiteral(" h"));
    return text;
}

QString timeFlagText(const analysis::TimeFlag& f, bool inLocale) {
    const QString m = hoursUnitText(f.measuredHours, inLocale),
                  of = hoursUnitText(f.ofHours, inLocale);
    using Kind = analysis::TimeFlag::Kind;
    // Every kind but TeMeasured names both the measured hours and the hours they are compared
    // with; a value outside the listed kinds gives an empty string.
    switch (f.kind) {
        case Kind::ShortOfTe:
            return QStringLiteral("measured %1 of Te %2").arg(m, of);
        case Kind::BeyondTe:
            return QStringLiteral("measured %1, beyond Te %2").arg(m, of);
        case Kind::ShortOfShift:
            return QStringLiteral("measured %1 of a %2 shift: Te is the measured time (give Te)")
                .arg(m, of);
        case Kind::ShortOfDay:
            return QStringLiteral(
                       "measured %1 of a working day of %2: Te is the measured time (give Te)")
                .arg(m, of);
        case Kind::TeMeasured:
            return QStringLiteral("Te is the measured time (%1): give Te").arg(m);
    }
    return {};
}

// Gives at most two lines: the one flag's text, and a count of flagged days out of all days when
// flagged is above 0. Day rows pass 0 and 0, so they get only their own flag.
QStringList timeFlagTexts(const std::optional<analysis::TimeFlag>& oneDay, std::size_t flagged,
                          std::size_t days, bool inLocale) {
    QStringList out;
    if (oneDay)
        out << timeFlagText(*oneDay, inLocale);
    if (flagged > 0)
        out << QStringLiteral("%1 of %2 days measured short of Te or of their shift, or beyond Te")
                   .arg(flagged)
                   .arg(days);
    return out;
}

const char* const kPeakStatement =
    "LCpeak was not measured: the peak action values (135, 137, 140 dB(C)) are not assessed";
const char* const kCWeightedReason =
    "the readings are C-weighted: exposure needs A-weighted levels";

// Sets the C-weighted flag when either the settings or the caller say so, then computes the
// exposure. The original settings go on to the builder, which reads only their tasks and day start
// and takes the weighting from the result.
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
    // Prepending puts the C-weighted reason first, both in the ISO rows' flag cell and in the
    // notes.
    if (r.cWeighted)
        flags.prepend(QString::fromLatin1(kCWeightedReason));
    const TableValue weighting =
        TableValue::text(r.cWeighted ? QStringLiteral("C") : QStringLiteral("A"));
    std::size_t lowDays = 0;
    const auto dayCoverage = analysis::coverageOf;
    // Appends one row: whole is true for the rows over all days and false for a day's rows. The
    // lambda captures flags by reference, so a flag added before the whole rows are made still
    // reaches them.
    const auto row = [&](const analysis::ExposureRow& e, double teHours, TableValue date,
                         bool whole, double coverage, const QStringList& times,
                         const QStringList& timesOnScreen) {
        std::vector<TableValue> v = regimeValues(e, teHours);
        v.resize(kExposureColumns);
        // Several workers have no measured dose of one: empty in a file, a dash on a page.
        if (r.severalWorkers && analysis::isSet(e.projectedDose))
            v[kDose] = TableValue::text({}, QStringLiteral("\u2013"));
        v[kDate] = std::move(date);
        v[kCoverage] = TableValue::of(coverage);
        QStringList said;
        // Only a day row flags its own low coverage; in the one-day case, the whole rows' low
        // coverage goes into flags instead.
        if (!whole && analysis::isSet(coverage) && isLow(coverage, minCoverage))
            said << coverageFlag(coverage, minCoverage).words;
        v[kWeighting] = weighting;
        if (!r.days.empty() && whole)
            v[kDays] = TableValue::of(static_cast<double>(r.days.size()));
        const bool isIso = e.regime.kind == analysis::Regime::Kind::Iso9612;
        // The uncertainty columns belong only to the all-days ISO 9612 row, with a strategy and
        // A-weighted readings. The upper bound is LEX,8h plus U: 85.2 dB with U 2.1 dB gives 87.3
        // dB. It stays unset when U is.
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
        // The hours of a time flag as te_h writes them, in the locale on screen.
        if (!said.isEmpty() || !times.isEmpty())
            v[kFlags] = TableValue::text((said + times).join(QStringLiteral("; ")),
                                         (said + timesOnScreen).join(QStringLiteral("; ")));
        out.rows.push_back(std::move(v));
    };
    for (const analysis::DayExposure& d : r.days) {
        const double c = dayCoverage(d.measured, d.teHours);
        // Counts only days whose coverage is set and under minCoverage.
        lowDays += analysis::isSet(c) && isLow(c, minCoverage) ? 1 : 0;
        const QStringList times = timeFlagTexts(d.timeFlag, 0, 0, false),
                          timesOnScreen = timeFlagTexts(d.timeFlag, 0, 0, true);
        for (const analysis::ExposureRow& e : d.rows)
            row(e, d.teHours, TableValue::at(d.date), false, c, times, timesOnScreen);
    }
    const TableValue all =
        r.days.empty() ? TableValue::none()
                       : TableValue::text(QStringLiteral("all"), QStringLiteral("All days"));
    // One working day without tasks or samples is a day row of its own.
    const bool oneDay = r.days.empty() && settings.tasks.empty() && !strategy;
    // Only the one-day case gives the whole rows a coverage. Otherwise kNone leaves their coverage
    // cell unset and adds no flag.
    const double oneDayCoverage = oneDay ? dayCoverage(r.measured, r.teHours) : analysis::kNone;
    if (analysis::isSet(oneDayCoverage) && isLow(oneDayCoverage, minCoverage)) {
        lowDays = 1;
        // This must run before the whole rows below are made, so that the ISO row's flag cell
        // carries it as well as the notes.
        flags << QStringLiteral("coverage under %1 %").arg(minCoverage);
    }
    const QStringList times = timeFlagTexts(r.timeFlag, r.daysFlagged, r.days.size(), false),
                      timesOnScreen = timeFlagTexts(r.timeFlag, r.daysFlagged, r.days.size(), true);
    for (const analysis::ExposureRow& e : r.rows)
        row(e, r.teHours, all, true, oneDayCoverage, times, timesOnScreen);
    // A task's measured time sums every stretch in r.tasks with the same name, so two stretches of
    // 600 and 900 give 1500.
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
    // The %1 and %2 here are left for noteValues' first two entries: the level and the measured
    // seconds.
    QStringList notes{r.cWeighted ? QStringLiteral("LCeq %1 over %2 s measured")
                                  : QStringLiteral("LAeq %1 over %2 s measured")};
    out.noteValues = {{Type::Level, TableValue::of(r.laeq)}, {Type::Seconds, seconds(r.measured)}};
    // The note is stated once for the table, when any whole row has a projected dose.
    if (r.severalWorkers && std::any_of(r.rows.begin(), r.rows.end(), [](const auto& e) {
            return analysis::isSet(e.projectedDose);
        }))
        notes << QStringLiteral(
            "no measured dose: the samples are several workers', whose doses do not add");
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
        // arg fills only %1, so %3 stays and points at the third note value, the Te hours pushed
        // next. That push must stay third, after the level and the seconds.
        notes << QStringLiteral("task-based: %1 for %3 h")
                     .arg(plural(iso.tasks.size(), "task", "tasks"));
        out.noteValues.push_back({Type::Hours, TableValue::of(r.teHours)});
    } else if (strategy) {
        // With the Day strategy the count is of days; with any other strategy it is of samples.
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
    // The peak statement always closes the notes.
    notes << QString::fromLatin1(kPeakStatement);
    out.noteText = notes.join(QStringLiteral("; "));
    return out;
}
