/*
 * Reads and writes the Analysis view's settings in the "Analysis" group of a QSettings store, and
 * turns the stored regime names into regime objects. Reading starts from a default-constructed
 * AnalysisSettings and replaces a field only when its stored value parses and lies in range, so
 * one bad entry falls back to its default without affecting the others. Writing puts every field
 * back under the same keys and syncs the store. The equality operator compares every field that
 * reading and writing handle.
 */
#include "report/AnalysisSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

// Names that regimeByName does not recognise are skipped, so the result can be shorter than
// regimes; the order of regimes is kept.
std::vector<analysis::Regime> AnalysisSettings::regimeList() const {
    std::vector<analysis::Regime> list;
    for (const QString& name : regimes)
        if (auto r = analysis::regimeByName(name.toStdString()))
            list.push_back(std::move(*r));
    return list;
}

bool AnalysisSettings::operator==(const AnalysisSettings& o) const {
    return intervalMs == o.intervalMs && periods.startMinute == o.periods.startMinute &&
           periods.penalty == o.periods.penalty && threshold == o.threshold &&
           minDurationS == o.minDurationS && regimes == o.regimes && teHours == o.teHours &&
           dayStartMinute == o.dayStartMinute && strategy == o.strategy &&
           instrumentClass == o.instrumentClass && groupSize == o.groupSize;
}

QString analysisSettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/analysis.ini");
}

namespace {
double number(QSettings& store, const char* key, double fallback, double lo, double hi) {
    bool ok = false;
    const double v = store.value(QLatin1String(key)).toDouble(&ok);
    return ok && std::isfinite(v) && v >= lo && v <= hi ? v : fallback;
}
}  // namespace

AnalysisSettings readAnalysisSettings(QSettings& store) {
    AnalysisSettings s;
    const AnalysisSettings d;
    store.beginGroup(QStringLiteral("Analysis"));
    // When parseIntervalText returns 0 for missing or unreadable text, the default of 15 minutes
    // stays.
    if (const qint64 ms = parseIntervalText(store.value(QStringLiteral("Interval")).toString()))
        s.intervalMs = ms;
    analysis::DenPeriods p;
    const char* starts[3] = {"DayStart", "EveningStart", "NightStart"};
    const char* penalties[3] = {"DayPenalty", "EveningPenalty", "NightPenalty"};
    // Period starts are minutes of the day, 0..1439, and penalties are limited to -50..50. Each
    // value falls back to the matching default period on its own before the periods are checked
    // together.
    for (std::size_t k = 0; k < 3; ++k) {
        p.startMinute[k] =
            static_cast<int>(number(store, starts[k], d.periods.startMinute[k], 0, 24 * 60 - 1));
        p.penalty[k] = number(store, penalties[k], d.periods.penalty[k], -50, 50);
    }
    // Periods that no longer follow one another are dropped as a whole.
    if (p.check().empty())
        s.periods = p;
    s.threshold = number(store, "Threshold", d.threshold, 0, 200);
    s.minDurationS = number(store, "MinDuration", d.minDurationS, 0, 86400);
    // A stored empty list gives no regimes at all, while a missing key keeps the four defaults.
    // Unknown names and repeated names are dropped, and the stored order is kept.
    if (store.contains(QStringLiteral("Regimes"))) {
        QStringList known;
        for (const QString& name : store.value(QStringLiteral("Regimes")).toStringList())
            if (analysis::regimeByName(name.toStdString()) && !known.contains(name))
                known << name;
        s.regimes = known;
    }
    s.teHours = number(store, "ExposureHours", d.teHours, 0, 24);
    s.dayStartMinute =
        static_cast<int>(number(store, "DayStartMinute", d.dayStartMinute, 0, 24 * 60 - 1));
    // A name that matches none of Task, Job or Day leaves the default None.
    const QString strategy = store.value(QStringLiteral("Strategy")).toString();
    for (const analysis::Strategy k :
         {analysis::Strategy::Task, analysis::Strategy::Job, analysis::Strategy::Day})
        if (strategy == QLatin1String(analysis::strategyName(k)))
            s.strategy = k;
    // The cast truncates a fractional stored value, so 1.7 becomes class 1.
    s.instrumentClass = static_cast<int>(number(store, "InstrumentClass", d.instrumentClass, 1, 2));
    s.groupSize = static_cast<int>(number(store, "GroupSize", d.groupSize, 0, 100000));
    store.endGroup();
    return s;
}

// Writes every field, defaults included, under the keys that readAnalysisSettings reads. The
// strategy is stored by its name, and sync flushes the values to storage before returning.
void writeAnalysisSettings(QSettings& store, const AnalysisSettings& s) {
    store.beginGroup(QStringLiteral("Analysis"));
    store.setValue(QStringLiteral("Interval"), intervalText(s.intervalMs));
    const char* starts[3] = {"DayStart", "EveningStart", "NightStart"};
    const char* penalties[3] = {"DayPenalty", "EveningPenalty", "NightPenalty"};
    for (std::size_t k = 0; k < 3; ++k) {
        store.setValue(QLatin1String(starts[k]), s.periods.startMinute[k]);
        store.setValue(QLatin1String(penalties[k]), s.periods.penalty[k]);
    }
    store.setValue(QStringLiteral("Threshold"), s.threshold);
    store.setValue(QStringLiteral("MinDuration"), s.minDurationS);
    store.setValue(QStringLiteral("Regimes"), s.regimes);
    store.setValue(QStringLiteral("ExposureHours"), s.teHours);
    store.setValue(QStringLiteral("DayStartMinute"), s.dayStartMinute);
    store.setValue(QStringLiteral("Strategy"), QLatin1String(analysis::strategyName(s.strategy)));
    store.setValue(QStringLiteral("InstrumentClass"), s.instrumentClass);
    store.setValue(QStringLiteral("GroupSize"), s.groupSize);
    store.endGroup();
    store.sync();
}
