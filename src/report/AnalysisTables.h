#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

#include "analysis/DayEveningNight.h"
#include "analysis/Exposure.h"
#include "analysis/Timeline.h"

// The tables of the Analysis view as text: for the screen and the clipboard in the user's
// locale, for a CSV file with a point, ISO times and the command line's column names.
struct TextTable {
    QStringList header;
    std::vector<QStringList> rows;
    QString note;  // a line under the table: counts, totals, warnings
};

enum class TableStyle { Screen, Csv };

TextTable summaryTable(const analysis::Timeline& t, const analysis::Selection& s, TableStyle style);
TextTable intervalsTable(const analysis::Timeline& t, const analysis::Selection& s, qint64 lengthMs,
                         TableStyle style);
TextTable periodsTable(const analysis::Timeline& t, const analysis::Selection& s,
                       const analysis::DenPeriods& p, TableStyle style);
TextTable eventsTable(const analysis::Timeline& t, const analysis::Selection& s, double threshold,
                      double minSeconds, TableStyle style);
// cWeighted: the readings are C-weighted, which the note says.
TextTable exposureTable(const analysis::Timeline& t, const analysis::Selection& s,
                        const std::vector<analysis::Regime>& regimes,
                        const analysis::ExposureSettings& settings, bool cWeighted,
                        TableStyle style);
TextTable distributionTable(const analysis::Timeline& t, const analysis::Selection& s,
                            TableStyle style);
// The excluded stretches with the measured time each takes out; the tasks with their LAeq.
TextTable exclusionsTable(const analysis::Timeline& t, const std::vector<analysis::Stretch>& e,
                          TableStyle style);
TextTable tasksTable(const analysis::Timeline& t, const analysis::Selection& s,
                     const std::vector<analysis::Task>& tasks, TableStyle style);

// Tab-separated lines for the clipboard (a spreadsheet takes them as they are).
QString tabText(const TextTable& t);
// CSV with a header line; fields quoted where they hold a comma, a quote or a line break.
QByteArray csvBytes(const TextTable& t);
