/*
 * Keeps a real-time recording's warning and alarm rule texts in a settings store and wraps an
 * analysis::AlarmWatch that watches the recording's samples against those rules. Sample stamps
 * become instants (wall time less the UTC offset) before they reach the watch. Each change the
 * watch reports through add, idle or finish is paired with its rule, returned to the caller and
 * appended to the log. The log later becomes table rows under the fixed columns, and the watch's
 * current state gives the status text and the chart's limit lines.
 */
#include "graph/RecordingAlarms.h"

#include <QSettings>

#include <algorithm>

#include "core/LocaleText.h"
#include "core/TDateTime.h"
#include "graph/AlarmRules.h"

namespace {
// The tick of 1970-01-01 00:00.
constexpr analysis::Tick kEpochTicks = 25569 * analysis::kTicksPerDay;

// An unset value becomes an empty cell rather than a number.
QString figure(double v) {
    return analysis::isSet(v) ? localetext::fixed1(v) : QString();
}
}  // namespace

namespace {
const char* const kWarnings = "RecordingWarnings";
const char* const kAlarms = "RecordingAlarms";
const char* const kBeep = "RecordingAlarmBeep";
}  // namespace

RecordingAlarmRules readAlarmRules(const QSettings& store) {
    RecordingAlarmRules r;
    r.warnings = store.value(QLatin1String(kWarnings)).toString();
    r.alarms = store.value(QLatin1String(kAlarms)).toString();
    r.beep = store.value(QLatin1String(kBeep)).toBool();
    QString ignored;
    // One unreadable rule in either text drops all three stored values, the beep included, back to
    // their defaults.
    if (!RecordingAlarms::rulesOf(r, &ignored))
        return {};
    return r;
}

void writeAlarmRules(QSettings& store, const RecordingAlarmRules& r) {
    store.setValue(QLatin1String(kWarnings), r.warnings);
    store.setValue(QLatin1String(kAlarms), r.alarms);
    store.setValue(QLatin1String(kBeep), r.beep);
}

std::optional<std::vector<analysis::AlarmRule>> RecordingAlarms::rulesOf(
    const RecordingAlarmRules& r, QString* error) {
    std::vector<analysis::AlarmRule> rules;
    // Warnings are parsed before alarms, so the warning rules take the lower indices. Runs of
    // spaces give no empty rules, and an empty text gives none at all.
    for (const auto& [text, severity] : {std::pair{r.warnings, analysis::AlarmSeverity::Warning},
                                         std::pair{r.alarms, analysis::AlarmSeverity::Alarm}})
        for (const QString& one : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const std::optional<analysis::AlarmRule> rule = alarms::parseRule(one, severity, error);
            // The first rule that fails abandons the whole set; parseRule has written the reason
            // into error.
            if (!rule)
                return std::nullopt;
            rules.push_back(*rule);
        }
    return rules;
}

RecordingAlarms::RecordingAlarms(std::vector<analysis::AlarmRule> rules)
    : watch_(std::move(rules)) {}

std::vector<RecordingAlarms::Entry> RecordingAlarms::keep(
    const std::vector<analysis::AlarmChange>& changes) {
    std::vector<Entry> out;
    for (const analysis::AlarmChange& c : changes)
        out.push_back({c, watch_.rules()[c.rule]});
    log_.insert(log_.end(), out.begin(), out.end());
    return out;
}

std::vector<RecordingAlarms::Entry> RecordingAlarms::add(WallTime stamp, float level,
                                                         double rateS) {
    // Without rules nothing is watched and nothing is logged.
    if (empty())
        return {};
    const analysis::Tick wall = analysis::toTick(stamp.wall);
    // For example, an offset of 3600 s takes one hour of ticks off the wall tick.
    const analysis::Tick instant = wall - analysis::Tick{stamp.offsetS} * analysis::kTicksPerSecond;
    // The sample's span is the recorded rate rounded to the nearest tick.
    const auto span = static_cast<analysis::Tick>(rateS * analysis::kTicksPerSecond + 0.5);
    return keep(watch_.add({instant, wall, level, span}));
}

std::vector<RecordingAlarms::Entry> RecordingAlarms::idle(WallTime now) {
    if (empty())
        return {};
    const analysis::Tick wall = analysis::toTick(now.wall);
    return keep(watch_.idle(wall - analysis::Tick{now.offsetS} * analysis::kTicksPerSecond));
}

std::vector<RecordingAlarms::Entry> RecordingAlarms::finish() {
    return keep(watch_.finish());
}

QString RecordingAlarms::stateText() const {
    QStringList on;
    // The Alarm pass runs first, so alarms come before warnings, each in rule order.
    for (const auto severity : {analysis::AlarmSeverity::Alarm, analysis::AlarmSeverity::Warning})
        for (std::size_t i = 0; i < watch_.rules().size(); ++i)
            if (watch_.on(i) && watch_.rules()[i].severity == severity)
                on << alarms::severityName(severity).toUpper() + QLatin1Char(' ') +
                          alarms::ruleText(watch_.rules()[i]);
    return on.join(QStringLiteral(", "));
}

std::vector<double> RecordingAlarms::limits() const {
    std::vector<double> out;
    for (const analysis::AlarmRule& r : watch_.rules())
        if (std::find(out.begin(), out.end(), r.limit) == out.end())
            out.push_back(r.limit);
    return out;
}

QStringList RecordingAlarms::columns() {
    return {QStringLiteral("Time"), QStringLiteral("Stage"), QStringLiteral("Severity"),
            QStringLiteral("Rule"), QStringLiteral("Value"), QStringLiteral("Duration (s)"),
            QStringLiteral("Lmax"), QStringLiteral("LAeq"),  QStringLiteral("SEL")};
}

QList<QStringList> RecordingAlarms::rows() const {
    QList<QStringList> out;
    for (const Entry& e : log_) {
        const analysis::AlarmChange& c = e.change;
        // c.time counts from the tick kEpochTicks names; wallTimeOf receives it counted from
        // 1970-01-01 instead.
        const WallTime w = wallTimeOf(c.time - kEpochTicks);
        QStringList row{localetext::dateTimeText(w.wall),
                        c.onset ? QStringLiteral("onset") : QStringLiteral("end"),
                        alarms::severityName(e.rule.severity), alarms::ruleText(e.rule),
                        figure(c.value)};
        // An onset has no duration or level figures yet: four blanks keep its row as wide as
        // columns().
        if (c.onset)
            row << QString() << QString() << QString() << QString();
        else
            row << figure(analysis::seconds(c.duration())) << figure(c.lmax) << figure(c.laeq)
                << figure(c.sel);
        out << row;
    }
    return out;
}
