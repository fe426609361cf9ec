#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "analysis/Alarms.h"
#include "core/Clock.h"

// The warnings and alarms of a real-time recording: the monitor's rules on the recording's
// samples, what the window's title and status bar say, the limits drawn on the chart and the
// list of onsets and ends.
struct RecordingAlarmRules {
    QString warnings;  // rules separated by spaces, as --warning takes each
    QString alarms;
    bool beep = false;  // a beep at each onset
};

class QSettings;

// The rules as last set, kept in the settings store between sessions; rules the store holds that
// do not read are left out as a whole.
RecordingAlarmRules readAlarmRules(const QSettings& store);
void writeAlarmRules(QSettings& store, const RecordingAlarmRules& r);

class RecordingAlarms {
public:
    struct Entry {
        analysis::AlarmChange change;
        analysis::AlarmRule rule;
    };

    // The rules of the texts, or none with why not in error.
    static std::optional<std::vector<analysis::AlarmRule>> rulesOf(const RecordingAlarmRules& r,
                                                                   QString* error);
    explicit RecordingAlarms(std::vector<analysis::AlarmRule> rules = {});

    bool empty() const { return watch_.rules().empty(); }
    // A sample taken: its stamp and level, the recorded rate in seconds. The changes it made.
    std::vector<Entry> add(WallTime stamp, float level, double rateS);
    // No sample came up to now (a meter gone quiet): an alarm ends 3 s after its last reading,
    // as the monitor's does.
    std::vector<Entry> idle(WallTime now);
    // The recording stopped: what is on ends.
    std::vector<Entry> finish();
    const std::vector<Entry>& log() const { return log_; }

    // "ALARM laeq:5m:70" (the alarms on first, then the warnings), empty when none is on.
    QString stateText() const;
    // The levels the rules hold against, each once, for lines on the chart.
    std::vector<double> limits() const;
    // The list as rows: time, stage, severity, rule, value, duration (s), Lmax, LAeq, SEL.
    static QStringList columns();
    QList<QStringList> rows() const;

private:
    std::vector<Entry> keep(const std::vector<analysis::AlarmChange>& changes);
    analysis::AlarmWatch watch_;
    std::vector<Entry> log_;
};
