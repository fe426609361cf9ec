#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "core/DurationText.h"

#include "analysis/DayEveningNight.h"
#include "analysis/Exposure.h"

class QSettings;

// What the Analysis view is set to, remembered from one run to the next.
struct AnalysisSettings {
    qint64 intervalMs = 15 * 60'000;
    analysis::DenPeriods periods;
    double threshold = 85;
    double minDurationS = 0;
    // Regimes by name ("iso9612", "osha-hc", "custom:90,80,5"), in the order shown.
    QStringList regimes{QStringLiteral("iso9612"), QStringLiteral("osha-pel"),
                        QStringLiteral("osha-hc"), QStringLiteral("niosh")};
    double teHours = 0;      // 0: the measured time
    int dayStartMinute = 0;  // where a recording over a day is cut into working days
    // ISO 9612: the strategy of the uncertainty (none: task-based with tasks) and the meter's
    // class.
    analysis::Strategy strategy = analysis::Strategy::None;
    int instrumentClass = 2;
    int groupSize = 0;  // job-based: the workers the samples stand for; 0: not stated

    std::vector<analysis::Regime> regimeList() const;
    bool operator==(const AnalysisSettings&) const;
};

// The store of the Analysis view's settings: an INI file of its own beside the program's other
// settings (the three values of the meter's program stay where they are).
QString analysisSettingsPath();
// Each value falls back to its default on its own when it is missing or unusable.
AnalysisSettings readAnalysisSettings(QSettings& store);
void writeAnalysisSettings(QSettings& store, const AnalysisSettings& s);
