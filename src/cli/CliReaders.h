#pragma once

#include <QByteArrayView>
#include <QString>

#include <vector>

#include "analysis/Timeline.h"
#include "cli/CliStreams.h"
#include "cli/CliTable.h"
#include "files/DateTimeText.h"
#include "graph/GraphDocument.h"
#include "logger/DataSetCollection.h"
#include "report/Report.h"

// The readers of the file commands' inputs: collection files, graph files and text tables.
// Every file is untrusted; a failure names the file.
namespace cli {

QString suffixOf(const QString& path);
char separatorFor(const QString& suffix);

// A collection file's data sets; a file failure naming the first damaged set.
DataSetCollection readSets(const QString& path);
// The index of --set N in the sets of path.
int setIndex(const Args& a, const DataSetCollection& sets, const QString& path);
// The readings of one set as a graph with one point per reading, as the data set grid shows it.
void setToGraph(const DataSetCollection& s, int i, GraphDocument& doc);
void loadGraphFile(const QString& path, GraphDocument& doc);
// A text table through the list window's import, as the application opens one.
void loadTable(const QString& path, char separator, GraphDocument& doc);
// The input of convert as a graph.
void loadAnyAsGraph(const Args& a, const QString& path, GraphDocument& doc);

// The readings of a file as the analysis takes them: four bytes a level and eight a time, so a
// file of millions of lines stays small.
struct FileReadings {
    std::vector<double> times;  // 0: no time
    std::vector<float> levels;
    double intervalS = 0;                       // a data set's interval
    bool cWeighted = false;                     // a data set of C-weighted levels
    std::vector<analysis::Stretch> exclusions;  // a graph file's own
    std::vector<analysis::Task> tasks;
    std::vector<report::Annotation> annotations;  // a graph file's
    void add(TDateTime t, float level) {
        times.push_back(t);
        levels.push_back(level);
    }
    analysis::Timeline timeline() const {
        return analysis::Timeline(analysis::Series{times, levels, analysis::kNullLevel, intervalS});
    }
};

// The lines of a text table in chunks, as the list window reads them: at most 179 characters
// a line (a longer one is cut and ends the reading), ending at the first line without a
// separator. Fields are an ISO 8601 time and the level (as export writes them, under a header
// line), or date, time and level. A table of which no line converts is refused, naming the
// formats tried.
void streamTable(const QString& path, char separator, DateTimeReader& reader, FileReadings& acc);
// The table's dates: the locale's short format, or the one --date-format names.
DateTimeReader tableReader(const Args& a);
// The readings of a graph file, table or collection file's set, with what the file keeps
// beside them.
FileReadings readReadings(const Args& a, const QString& path);

}  // namespace cli
