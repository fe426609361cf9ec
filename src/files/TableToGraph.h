#pragma once

#include <QString>

#include <optional>

#include "core/TDateTime.h"
#include "files/DateTimeText.h"
#include "files/TableReader.h"
#include "files/TextFiles.h"

class DateTimeReader;
class GraphDocument;
class ListGridModel;

inline QString noDataToGraphText() {
    return QStringLiteral("No data to graph !");
}

// Whether row 1 has a date to start from.
bool tableHasData(const ListGridModel& grid);

// The readings of the grid's rows as the table reader takes them (each row is its line of the
// file): the earliest and latest time, how many, and every row that is no reading counted by
// kind. Numeric dates that read only with day and month the other way round than reader's are
// read so (reader is turned). Nothing, and the message, when no row is a reading.
struct TableSpan {
    TDateTime start = 0;
    TDateTime end = 0;
    int rows = 0;      // readings
    int firstRow = 1;  // the grid row of the first reading
    table::LineCounts counts;
    DateTimeReader::DateOrder order;  // day or month first, and what decided it
};
std::optional<TableSpan> tableSpan(const ListGridModel& grid, DateTimeReader& reader,
                                   QString* error);
// What the user is told of a table's rows that gave no reading, of the readings the analysis
// left out or found odd in its graph (a time given again: only the last counts), and of the
// order of day and month where the locale's was not taken or was a guess; empty when there is
// nothing to tell.
QString skippedRowsText(const TableSpan& span, const analysis::Anomalies& anomalies = {});

// The graph's X range set to the earliest..latest time of its points, whatever their order
// (at least one second wide, so a single time still shows); unchanged when no point has a time.
void fitTimeRange(GraphDocument& doc);

// The readings of rows firstRow..N into points 0.. of a graph set up for them (tableSpan's rows):
// a row that is no reading is skipped (tableSpan counted it), a reading without a level keeps
// its time and Y null. progress is asked before each row; returns the points written.
int tableToGraph(const ListGridModel& grid, GraphDocument& doc, DateTimeReader& reader,
                 const LineProgress& progress, int firstRow = 1);
