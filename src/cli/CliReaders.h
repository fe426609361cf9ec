#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "analysis/Timeline.h"
#include "cli/CliOutput.h"
#include "cli/CliStreams.h"
#include "cli/CliTable.h"
#include "files/DateTimeText.h"
#include "files/TableReader.h"
#include "graph/GraphDocument.h"
#include "logger/DataSetCollection.h"
#include "report/Report.h"

// The readers of the file commands' inputs: collection files, graph files and text tables.
// Every file is untrusted; a failure names the file.
class QCryptographicHash;
class QFile;

namespace cli {

QString suffixOf(const QString& path);
char separatorFor(const QString& suffix);

// A collection file's data sets; a file failure naming the first damaged set.
DataSetCollection readSets(const QString& path);
// A usage failure for a graph file or a table given where a collection file is read: it says
// what the file is and what reads it (otherTaker: "export --format influx").
void requireCollectionKind(const QString& path, const QString& command,
                           const QString& otherTaker = {});
// The index of --set N in the sets of path.
int setIndex(const Args& a, const DataSetCollection& sets, const QString& path);
// The readings of one set as a graph with one point per reading, as the data set grid shows it.
void setToGraph(const DataSetCollection& s, int i, GraphDocument& doc);
void loadGraphFile(const QString& path, GraphDocument& doc);
// A text table through the list window's import, as the application opens one.
// What was skipped is told on io when given.
// Its dates as reader reads them; times without an offset take zone's when given.
void loadTable(const QString& path, char separator, GraphDocument& doc, const Io* io = nullptr,
               DateTimeReader reader = DateTimeReader(), table::WallZone* zone = nullptr,
               const table::ReadOptions& options = {});
// The input of convert as a graph.
void loadAnyAsGraph(const Args& a, const QString& path, GraphDocument& doc, const Io* io = nullptr);

// The readings of a file as the analysis takes them: four bytes a level and eight a time, so a
// file of millions of lines stays small.
struct FileReadings {
    std::vector<double> times;  // 0: no time
    std::vector<float> levels;
    double intervalS = 0;  // a data set's interval
    // 'A' or 'C' where the file says (a data set, a graph file or a table's weighting
    // column); 0: not said, taken as A.
    char weighting = 0;
    std::vector<analysis::Stretch> exclusions;  // a graph file's own
    std::vector<analysis::Task> tasks;
    std::vector<report::Annotation> annotations;  // a graph file's
    // A table's: the zones of its times, its lines that gave no reading, and the line of each
    // reading, kept as the places where the line numbers jump (place, line).
    std::vector<analysis::OffsetChange> offsets;
    std::optional<table::LineCounts> lines;
    std::vector<std::pair<std::size_t, std::int64_t>> lineJumps;
    // How a table's numeric dates were read: day or month first, and what decided it.
    DateTimeReader::DateOrder dateOrder;
    // A table read by its header's names: what each figure was taken from; empty otherwise.
    QString columns;
    // Whether a table's levels are each of an interval (an Leq column, a duration column), so
    // that its LN are of interval levels.
    bool intervalLevels = false;
    // A table's max column, a level a reading (kNullLevel where a row has none); empty without.
    std::vector<float> maxima;
    QString hint;    // what would read a table none of whose lines was a reading
    QString layout;  // the layout a table was known as, told
    void add(TDateTime t, float level) {
        times.push_back(t);
        levels.push_back(level);
    }
    bool cWeighted() const { return weighting == 'C'; }
    analysis::Timeline timeline() const {
        return analysis::Timeline(
            analysis::Series{times, levels, analysis::kNullLevel, intervalS, offsets});
    }
    // The line of a table's reading at place; 0 for readings of other files.
    std::int64_t lineOf(std::size_t place) const;
    // What is told of the input: lines skipped by kind, and what the timeline found odd.
    QStringList notes(const analysis::Timeline& t) const;
};

// The summary's Lmax and its time taken from a table's max column (LAFmax, LCpeak), a row's
// maximum being higher than its level: the figures of the same engine over those maxima.
// Unchanged for readings without one.
TableData withMaxColumn(TableData summary, const FileReadings& r, const analysis::Selection& sel);

// A selection (--from, --to, --exclude) that keeps no reading of a file that has some is told
// on standard error with the readings' first and last time: an empty row is no measurement.
void tellNothingSelected(const Io& io, const QString& path, const analysis::Timeline& t,
                         const analysis::Selection& sel);

// The weighting of the readings' figures: C where the file says so, else A.
Cell weightingCell(const FileReadings& r);

// The notes of the input to standard error, each after the file's name (C-weighted readings
// among them: laeq and sel are then LCeq and LCE); with --json also one last JSON line
// {"input": {...}} after the rows: the file, its weighting, its lines and what was skipped.
void tellInput(const Args& a, const Io& io, const QString& path, const FileReadings& r,
               const analysis::Timeline& t);

// The bytes of an open file in chunks of a mebibyte, a stop asked for (stopPoint with state)
// looked for before each; a read error is a file failure naming path.
void readChunks(QFile& f, const QString& path, const QString& state,
                const std::function<void(QByteArrayView)>& take);
// The lines of a text table in chunks through the table reader (files/TableReader): every line
// that is no reading counted by its kind. A table of which no line converts, or no level, is
// refused, naming the formats tried and what the lines were. hash, when given, takes the very
// bytes read. Numeric dates the locale's way that only read the other way round (a day over 12
// where the locale has the month) are read again so; reader says which order it took. Times
// without an offset take zone's when given.
void streamTable(const QString& path, char separator, DateTimeReader& reader, FileReadings& acc,
                 QCryptographicHash* hash = nullptr, table::WallZone* zone = nullptr,
                 const table::ReadOptions& options = {});
// How the command line asks a table to be read: --level, --time, --duration, --time-unit (with
// --zone's offsets), --start and --interval, --layout.
table::ReadOptions tableReadOptions(const Args& a);
// How a table is read: the options under its layout's (--layout, or the one its first lines show
// beyond doubt), its separator and the zone of its wall times; a GeoJSON track is made a table.
struct TableSource {
    table::ReadOptions options;
    char separator = ',';
    std::unique_ptr<table::WallZone> zone;
    QString note;  // "read as the layout ..." when found by its lines
    bool json = false;
};
TableSource tableSource(const Args& a, const QString& path);
// Whether any of those is given (each is for text tables only).
QString givenTableOption(const Args& a);
// --zone as the offsets of a table's wall times; none when not given.
std::unique_ptr<table::WallZone> wallZone(const Args& a);
// The table's dates: the locale's short format, or the one --date-format names.
DateTimeReader tableReader(const Args& a);
// The readings of a graph file, table or collection file's set, with what the file keeps
// beside them.
// hash, when given, takes the bytes the readings were read from.
FileReadings readReadings(const Args& a, const QString& path, QCryptographicHash* hash = nullptr);
// Files of one job share one weighting: a file of the other is refused, naming both (first is
// the first file's path and whether it is C-weighted).
void requireOneWeighting(const QString& first, bool firstC, const QString& path, bool c);

}  // namespace cli
