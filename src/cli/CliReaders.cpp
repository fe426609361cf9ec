/*
 * Turns the files a command is given (text tables, GeoJSON tracks, graph files and collection
 * files) into readings or a graph document, and turns each way such a file can fail into a Failure
 * with an exit code and a message that names the file. Tables go from tableSource, which settles
 * the separator, layout, zone and column options, through streamTable and streamOnce, which cut
 * the bytes into lines, parse them and gather a FileReadings. A track is first written out as a
 * CSV table in a temporary folder and read as one. When a hash is asked for, it covers exactly the
 * bytes that were read, so graph and collection files are copied first and the copy is read.
 * tellInput then reports what was read, as notes and, with --json, as one closing JSON line.
 */
#include "cli/CliReaders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "cli/CliFailure.h"
#include "cli/CliOptions.h"
#include "cli/CliStreams.h"
#include "core/SaveFile.h"
#include "files/GraphFile.h"
#include "files/ListGridModel.h"
#include "files/TableLayouts.h"
#include "files/TableToGraph.h"
#include "files/TextFiles.h"
#include "graph/GraphSetup.h"
#include "logger/CollectionFile.h"
#include "logger/MemoryImageParser.h"

namespace cli {

namespace {

// Gives the look of the graph template when its file exists, or nothing when it is absent; a read
// error is dropped and the optional stays empty.
std::optional<QByteArray> templateBlock() {
    const QString path = graphTemplatePath();
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QString error;
    return readGraphBlock(path, &error);
}

// Refuses a path that is missing or is a folder or device, before any reader opens it, so the user
// sees which of the two it is.
void requireRegularFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        throw Failure{kExitFile, QStringLiteral("%1: no such file").arg(native(path))};
    if (!info.isFile())
        throw Failure{kExitFile, QStringLiteral("%1 is not a regular file").arg(native(path))};
}

// A failure reading the copy names the file the user gave.
template <class F>
auto namingTheFile(const QString& path, const QString& copy, F&& f) {
    // The failure is caught by reference and rethrown with throw;, so the edited message travels
    // on in the same object; anything other than a Failure passes through untouched.
    try {
        return f();
    } catch (Failure& failure) {
        failure.message.replace(native(copy), native(path));
        throw;
    }
}

}  // namespace

// Only the part after the last dot, lower-cased: "DATA.CSV" gives "csv" and "a.tar.gz" gives "gz".
QString suffixOf(const QString& path) {
    return QFileInfo(path).suffix().toLower();
}

DataSetCollection readSets(const QString& path) {
    const logger::CollectionFile file = logger::readCollectionFile(path);
    if (!file.ok)
        throw Failure{kExitFile, logger::notACollectionText(native(path), file.error)};
    // The memory image is parsed against the present time, which the parser takes as its "now".
    logger::ParseResult parsed = logger::parseMemoryImage(
        file.image, file.lastAddress, tdt::fromDateTime(QDateTime::currentDateTime()));
    // The set index and address are shown counted from 1: a badSetIndex of 0 appears as "data set
    // 1".
    if (parsed.code == logger::kBadSet)
        throw Failure{kExitFile, QStringLiteral("%1: damaged data set %2 at address %3")
                                     .arg(native(path))
                                     .arg(parsed.badSetIndex + 1)
                                     .arg(parsed.badSetEnd + 1)};
    // A collection that holds no data sets is no error here: the caller gets an empty collection,
    // and setIndex then refuses any --set.
    if (parsed.code == logger::kNoSets)
        return {};
    if (parsed.code != logger::kOk)
        throw Failure{kExitFile, logger::notACollectionText(
                                     native(path), logger::parseRefusalText(parsed.code, 0, 0))};
    return std::move(parsed.sets);
}

// Only the extensions of graph files and tables are refused here; any other extension passes, so
// the reader that follows decides about it.
void requireCollectionKind(const QString& path, const QString& command, const QString& otherTaker) {
    const QString ext = suffixOf(path);
    const QString kind = ext == QLatin1String("ghf") ? QStringLiteral("a graph file")
                         : ext == QLatin1String("txt") || ext == QLatin1String("csv")
                             ? QStringLiteral("a table")
                             : QString();
    if (kind.isEmpty())
        return;
    QString text = QStringLiteral(
                       "%1 is %2, not a collection file: %3 reads the data sets of a "
                       ".rec file (sonodesk-cli download writes one)")
                       .arg(native(path), kind, command);
    // otherTaker, when given, names the command that does accept this kind of file, appended as a
    // hint.
    if (!otherTaker.isEmpty())
        text += QStringLiteral("; %1 takes %2").arg(otherTaker, kind);
    throw Failure{kExitUsage, text};
}

// Turns the 1-based --set into a 0-based index: --set 3 on a file of 5 sets gives 2, and --set 6
// is refused with the count of sets.
int setIndex(const Args& a, const DataSetCollection& sets, const QString& path) {
    if (!a.has("set"))
        throw Failure{kExitUsage, QStringLiteral("a collection file needs --set N")};
    const int n = wholeOption(a, "set");
    if (n > sets.size())
        throw Failure{kExitUsage, QStringLiteral("%1 has %2 data sets; there is no set %3")
                                      .arg(native(path))
                                      .arg(sets.size())
                                      .arg(n)};
    return n - 1;
}

// Fills doc with one data set. The graph is prepared for its time range and point count before the
// data is copied, and the default look is applied before the points go in.
void setToGraph(const DataSetCollection& s, int i, GraphDocument& doc) {
    const DataSetView set = s.set(i);
    const auto [start, end] = s.timeRange(i);
    prepareGraphDocument(doc, 1, 130, 30, end, start, set.count());
    applyDefaultLook(doc);
    doc.setXData(set.times.data(), set.count());
    doc.setYData(set.readings.data(), set.count());
    doc.weighting = set.weightingA ? 'A' : 'C';
}

namespace {
// Why a graph file's block cannot be read, in words: the reader's own is the window's terse
// "Stream read error".
QString graphBlockFault(const QString& path) {
    // Each failure to get at the first 4 bytes (a file under 4 bytes, one that will not open, or a
    // short read) is reported as too small to be a graph.
    QFile f(path);
    const qint64 size = QFileInfo(path).size();
    char length[4];
    if (size < 4 || !f.open(QIODevice::ReadOnly) || f.read(length, 4) != 4)
        return QStringLiteral(
                   "%1 is not a SonoDesk graph file: it holds %2 bytes, too few for "
                   "a graph")
            .arg(native(path))
            .arg(size);
    // The first 4 bytes are read as a little-endian length and compared with what the file really
    // holds: a 100-byte file announcing 5000 is reported as "5000 bytes and 96 follow".
    const quint32 n = qFromLittleEndian<quint32>(length);
    return QStringLiteral(
               "%1 is not a SonoDesk graph file, or a damaged one: its first 4 bytes "
               "announce a graph of %2 bytes and %3 follow")
        .arg(native(path))
        .arg(n)
        .arg(size - 4);
}
}  // namespace

// Reads a graph file in two stages, its block and then the document state inside it; the marks
// read with the block are handed to doc only after the state has loaded.
void loadGraphFile(const QString& path, GraphDocument& doc) {
    QString error;
    GraphMarks marks;
    const auto block = readGraphBlock(path, &error, &marks);
    // Only the reader's generic stream error is replaced by graphBlockFault's account of the
    // length field; any other error is shown as the reader gave it.
    if (!block)
        throw Failure{kExitFile, error == streamReadError()
                                     ? graphBlockFault(path)
                                     : QStringLiteral("%1: %2").arg(native(path), error)};
    // An error that begins "not a graph state" means the block lacks the graph's mark, so the file
    // is called no graph at all; any other error is a damaged graph, and an empty error falls back
    // to the stream error text.
    if (!doc.loadState(*block, &error)) {
        // The mark at the block's start tells a graph from any other file.
        const bool marked = !error.startsWith(QLatin1String("not a graph state"));
        throw Failure{kExitFile,
                      marked ? QStringLiteral("%1 is a damaged SonoDesk graph file: %2")
                                   .arg(native(path), error.isEmpty() ? streamReadError() : error)
                             : QStringLiteral("%1 is not a SonoDesk graph file: it does not begin "
                                              "as a graph does")
                                   .arg(native(path))};
    }
    takeMarks(doc, std::move(marks));
}

// Reads a table and builds a one-series graph from it. io, when given, receives the input report;
// a template look, when there is one, is applied to the new graph.
void loadTable(const QString& path, char separator, GraphDocument& doc, const Io* io,
               DateTimeReader reader, table::WallZone* zone, const table::ReadOptions& options) {
    FileReadings r;
    try {
        streamTable(path, separator, reader, r, nullptr, zone, options);
    } catch (const Failure& f) {
        // A missing or non-regular path keeps its own message, as do usage failures; only a
        // file-reading failure on a real file gets the window's no-data text added in front.
        if (f.code != kExitFile || !QFileInfo(path).isFile())
            throw;
        // As the window says of a table without readings.
        throw Failure{
            kExitFile,
            QStringLiteral("%1: %2\n%3").arg(native(path), noDataToGraphText(), f.message)};
    }
    if (io)
        tellInput(Args{}, *io, path, r, r.timeline());
    // The point count is clamped to INT_MAX before graphSizeRefusal judges it, so a huge table is
    // refused rather than wrapping to a negative count.
    const auto n = static_cast<int>(std::min<std::size_t>(r.times.size(), INT_MAX));
    if (const QString why = graphSizeRefusal(n); !why.isEmpty())
        throw Failure{kExitFile, QStringLiteral("%1: %2").arg(native(path), why)};
    // The range comes from the smallest and largest time, not the first and last row, because rows
    // may run backwards; streamTable has already refused an empty table, so both iterators point
    // at a reading.
    const auto [lo, hi] = std::minmax_element(r.times.begin(), r.times.end());
    const auto look = templateBlock();
    initGraphDocument(doc, 1, 130, 30, *hi, *lo, n, look ? &*look : nullptr);
    for (int k = 0; k < n; ++k) {
        doc.setX(0, k, r.times[static_cast<std::size_t>(k)]);
        doc.setY(0, k, r.levels[static_cast<std::size_t>(k)]);
    }
    // Times with an offset keep it in the graph (and its file), so no hour merges.
    for (const analysis::OffsetChange& c : r.offsets)
        if (c.from < static_cast<std::size_t>(n))
            doc.offsets.push_back(c);
    doc.weighting = r.weighting;
    // Runs after all points, offsets and the weighting are set, so the range it fits covers the
    // whole data.
    fitTimeRange(doc);
}

// Every suffix other than csv, txt included, reads as tab-separated; a layout may still override
// this in tableSource.
char separatorFor(const QString& suffix) {
    return suffix == QLatin1String("csv") ? ',' : '\t';
}

void loadAnyAsGraph(const Args& a, const QString& path, GraphDocument& doc, const Io* io) {
    const QString ext = suffixOf(path);
    if (ext == QLatin1String("ghf")) {
        loadGraphFile(path, doc);
    } else if (ext == QLatin1String("txt") || ext == QLatin1String("csv")) {
        const TableSource src = tableSource(a, path);
        // A track needs the JSON-to-table step that only readReadings does, so it is refused here
        // as a usage error.
        if (src.json)
            throw Failure{kExitUsage, QStringLiteral("%1: a track converts through stats, analyze "
                                                     "or report, not convert")
                                          .arg(native(path))};
        loadTable(path, src.separator, doc, io, tableReader(a), src.zone.get(), src.options);
    } else if (ext == QLatin1String("rec")) {
        const DataSetCollection sets = readSets(path);
        setToGraph(sets, setIndex(a, sets, path), doc);
    } else {
        throw Failure{kExitUsage,
                      QStringLiteral("%1: give a .ghf, .txt, .csv or .rec file").arg(native(path))};
    }
}

// Reads f to its end in 1 MiB (1048576-byte) pieces and hands each to take; the view is only valid
// until the next read reuses the buffer, so take must copy what it keeps.
void readChunks(QFile& f, const QString& path, const QString& state,
                const std::function<void(QByteArrayView)>& take) {
    constexpr qint64 kChunk = 1 << 20;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (;;) {
        // Checked before every read, so a long file can be stopped between chunks; state is passed
        // on to it as it stands.
        stopPoint(state);
        const qint64 n = f.read(chunk.data(), kChunk);
        // A read error ends the command with the file's error text; a read of 0 bytes is the end
        // of the file.
        if (n < 0)
            throw Failure{kExitFile,
                          QStringLiteral("cannot read %1: %2").arg(native(path), f.errorString())};
        if (n == 0)
            break;
        take(QByteArrayView(chunk.constData(), n));
    }
}

namespace {
// One reading of the table from its start into acc.
table::LineCounts streamOnce(const QString& path, char separator, DateTimeReader& reader,
                             FileReadings& acc, QCryptographicHash* hash, table::WallZone* wallZone,
                             const table::ReadOptions& options) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Failure{kExitFile,
                      QStringLiteral("cannot open %1: %2").arg(native(path), f.errorString())};
    // parser decides, line by line, which lines are readings and what each holds, and keeps the
    // tallies and columns returned at the end.
    table::Parser parser(reader, separator, options);
    // The time each row stands for, while all rows say the same.
    double rowSeconds = -1;
    std::int64_t expected = 0;  // the line of the next reading when no line was skipped
    std::optional<std::int32_t> zone;
    const auto line = [&](QByteArrayView text, std::int64_t number) {
        auto r = parser.line(text, number);
        if (!r)
            return;
        // Only rows whose own time has no offset take the zone's offset for that wall time; an
        // offset written in the row always wins.
        if (wallZone && !r->offsetS)
            r->offsetS = wallZone->offsetOf(r->time);
        // place is the index the reading will get, taken before add, so jumps, offsets and maxima
        // all refer to readings and not to lines.
        const std::size_t place = acc.times.size();
        if (number != expected)
            acc.lineJumps.emplace_back(place, number);
        expected = number + 1;
        // A time without a zone among times with one keeps the zone before it.
        if (r->offsetS && r->offsetS != zone) {
            acc.offsets.push_back({place, *r->offsetS});
            zone = r->offsetS;
        }
        acc.add(r->time, r->hasLevel ? r->level : analysis::kNullLevel);
        // Only when the table has a max column: maxima is padded with null levels up to place
        // before the row's own value, so maxima[i] always matches reading i even where earlier
        // rows had none.
        if (const table::Columns* c = parser.columns(); c && c->max >= 0) {
            acc.maxima.resize(place, analysis::kNullLevel);
            acc.maxima.push_back(r->max.value_or(analysis::kNullLevel));
        }
        if (r->durationS > 0)
            rowSeconds = rowSeconds < 0 || rowSeconds == r->durationS ? r->durationS : 0;
    };
    table::LineCutter cutter(line);
    // The state text handed to readChunks is the one given for a stop while reading.
    readChunks(f, path, QStringLiteral("nothing was printed"), [&](QByteArrayView bytes) {
        // The hash is of the bytes the readings came from, even of a file still growing.
        if (hash)
            hash->addData(bytes);
        cutter.feed(bytes);
    });
    // The last line may have no line end; finish passes it on to the parser.
    cutter.finish();
    // A refusal by the parser (such as of its columns) ends the read after all lines, with the
    // parser's own reason.
    if (const QString why = parser.refusal(); !why.isEmpty())
        throw Failure{kExitFile, QStringLiteral("%1: %2").arg(native(path), why)};
    acc.weighting = parser.weighting();
    acc.hint = parser.hint();
    if (const table::Columns* c = parser.columns()) {
        acc.columns = c->describe();
        // A level column whose name contains "eq" or "mean" holds levels over an interval, as does
        // any table with a duration column; the bounds check keeps a level index beyond the
        // header's names from being used.
        if (c->level >= 0 && c->level < c->names.size()) {
            const QString name = c->names[c->level].toLower();
            acc.intervalLevels = name.contains(QLatin1String("eq")) ||
                                 name.contains(QLatin1String("mean")) || c->duration >= 0;
        }
        if (c->duration >= 0)
            acc.intervalLevels = true;
    }
    // Rows that all stand for the same time are of that interval, as a data set's readings.
    if (rowSeconds > 0)
        acc.intervalS = rowSeconds;
    return parser.counts();
}
}  // namespace

// Reads the table into acc, once or twice: when the dates themselves show that day and month stand
// the other way round from the locale, the first pass is thrown away and the file is read again
// with the order swapped.
void streamTable(const QString& path, char separator, DateTimeReader& reader, FileReadings& acc,
                 QCryptographicHash* hash, table::WallZone* zone,
                 const table::ReadOptions& options) {
    requireRegularFile(path);
    table::LineCounts counts = streamOnce(path, separator, reader, acc, hash, zone, options);
    if (reader.otherOrderDecides()) {
        // The table's own dates put the day and month the other way round than the locale:
        // read again so, from the start.
        reader.swapDayAndMonth();
        // Everything gathered per reading is emptied before the second pass; the weighting, hint
        // and columns are simply overwritten by it.
        acc.times.clear();
        acc.levels.clear();
        acc.offsets.clear();
        acc.lineJumps.clear();
        acc.maxima.clear();
        // The hash is reset so that it covers one pass over the bytes, not two.
        if (hash)
            hash->reset();
        if (zone)
            zone->restart();
        counts = streamOnce(path, separator, reader, acc, hash, zone, options);
    }
    acc.dateOrder = reader.dateOrder();
    acc.lines = counts;
    // With no timed line the message lists the formats tried, the tallies of skipped lines (or
    // that the file was empty) and any hint the parser gave.
    if (acc.times.empty()) {
        const QStringList countsText = table::countsText(counts);
        throw Failure{
            kExitFile,
            QStringLiteral("%1: no line has a date and time in the formats tried: ISO "
                           "8601 (2024-03-15T14:30:05, with Z or an offset such as "
                           "+01:00, or 2024-03-15 and 14:30:05) and dates as %2 "
                           "followed by a time; name the table's date format with "
                           "--date-format (such as dd.MM.yyyy)%3")
                .arg(native(path), reader.dateFormat(),
                     countsText.isEmpty()
                         ? QStringLiteral(" (the file is empty)")
                         : QStringLiteral("; ") + countsText.join(QStringLiteral("; ")))
                .append(acc.hint.isEmpty() ? QString() : QStringLiteral("; ") + acc.hint)};
    }
    // Times without a single level are no measurement: refused, never empty figures.
    if (std::all_of(acc.levels.begin(), acc.levels.end(),
                    [](float l) { return l == analysis::kNullLevel; }))
        throw Failure{kExitFile,
                      QStringLiteral("%1: no reading has a level that reads: %2 lines have a "
                                     "time, and a level such as 65.3, 65,3, 6.53E+01 or 65.3 dB "
                                     "in the field after it in none, first at line %3")
                          .arg(native(path))
                          .arg(acc.times.size())
                          .arg(counts.noLevel.firstLine)};
}

// Maps a reading's index to its line in the file through lineJumps. With jumps (0, 3) and (2, 7),
// place 4 finds the jump (2, 7) and gives 7 + 2 = 9. Without line counts, as for collection and
// graph files, it gives 0.
std::int64_t FileReadings::lineOf(std::size_t place) const {
    if (!lines)
        return 0;
    // The last jump at or before the place; the lines run on one by one from there.
    const auto it =
        std::upper_bound(lineJumps.begin(), lineJumps.end(), place,
                         [](std::size_t p, const auto& jump) { return p < jump.first; });
    // No jump at or before place: the lines are counted as the readings are, from 1.
    if (it == lineJumps.begin())
        return static_cast<std::int64_t>(place) + 1;
    const auto& [from, line] = *std::prev(it);
    return line + static_cast<std::int64_t>(place - from);
}

// Collects the notes about a read file in a fixed order: layout, columns, interval meaning, date
// order, line tallies and then the timeline's anomalies. Anomalies are given by line when line
// counts exist and by reading otherwise.
QStringList FileReadings::notes(const analysis::Timeline& t) const {
    QStringList out;
    if (!layout.isEmpty())
        out << layout;
    if (!columns.isEmpty())
        out << QStringLiteral("columns read: %1").arg(columns);
    if (intervalLevels)
        out << QStringLiteral(
                   "each level stands for an interval (%1): L10, L50, L90 and the "
                   "other LN are of these interval levels, not of the meter's "
                   "readings")
                   .arg(intervalS > 0 ? QStringLiteral("%1 s a row").arg(intervalS)
                                      : QStringLiteral("the time to the next row"));
    if (const QString order = DateTimeReader::dateOrderText(dateOrder); !order.isEmpty())
        out << order;
    if (lines)
        out << table::countsText(*lines);
    if (lines)
        out << table::anomaliesText(t.anomalies(),
                                    [this](std::size_t place) { return lineOf(place); });
    else
        out << table::anomaliesText(t.anomalies());
    return out;
}

// Replaces the lmax and lmax_time cells of a one-row summary by those computed from the table's
// max column, when it has one. Any other summary is returned unchanged.
TableData withMaxColumn(TableData summary, const FileReadings& r, const analysis::Selection& sel) {
    if (r.maxima.empty() || !summary.description || summary.rows.size() != 1)
        return summary;
    // maxima only reaches the last row that had a max column entry; it is padded with null levels
    // so it lines up with every time.
    std::vector<float> maxima = r.maxima;
    maxima.resize(r.times.size(), analysis::kNullLevel);
    const analysis::Timeline t(
        analysis::Series{r.times, maxima, analysis::kNullLevel, r.intervalS, r.offsets});
    const TableData ofMaxima = summaryData(t, sel);
    const auto& columns = summary.description->columns;
    // Only the cells named lmax and lmax_time are replaced, each matched by its column index, and
    // only where both rows reach that index.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string_view name = columns[i].name;
        if ((name == "lmax" || name == "lmax_time") && i < ofMaxima.rows[0].size() &&
            i < summary.rows[0].size())
            summary.rows[0][i] = ofMaxima.rows[0][i];
    }
    return summary;
}

// Tells the user, as a message and not a failure, when the selection keeps no reading with a
// level, giving the first and last time the readings cover; an empty timeline gets no message.
void tellNothingSelected(const Io& io, const QString& path, const analysis::Timeline& t,
                         const analysis::Selection& sel) {
    if (t.empty())
        return;
    const analysis::Runs runs = analysis::runsOf(t, sel);
    // Any reading with a level inside any kept run is enough to say nothing.
    for (const analysis::Range& r : runs.kept)
        for (std::size_t i = r.first; i < r.second; ++i)
            if (t.hasLevel(i))
                return;
    const Stamps at = stampsOf(t);
    io.message(
        QStringLiteral("%1: no reading in the time asked for; the readings run from %2 to %3")
            .arg(native(path), QString::fromLatin1(tickCell(at(t.tick(0))).text),
                 QString::fromLatin1(tickCell(at(t.tick(t.size() - 1))).text)));
}

namespace {
// Writes one JSON member: jsonTally("no_level", 3, 12, true) gives
// "no_level":{"count":3,"first_line":12}, and with line false the key is first_reading.
QByteArray jsonTally(const char* key, std::int64_t count, std::int64_t first, bool line) {
    return QByteArray("\"") + key + "\":{\"count\":" + QByteArray::number(count) +
           (line ? ",\"first_line\":" : ",\"first_reading\":") + QByteArray::number(first) + "}";
}
}  // namespace

// A file with no C weighting, including one that names none, reads as A.
Cell weightingCell(const FileReadings& r) {
    // A file that says none is taken as A, by the figures too.
    return textCell(r.cWeighted() ? QStringLiteral("C") : QStringLiteral("A"));
}

// Prints each note about the input as "path: note", and with --json also writes one
// {"input":{...}} line built by hand from pieces, holding the file, weighting, line tallies, date
// order and anomalies.
void tellInput(const Args& a, const Io& io, const QString& path, const FileReadings& r,
               const analysis::Timeline& t) {
    QStringList notes = r.notes(t);
    if (r.cWeighted())
        notes.prepend(QStringLiteral("C-weighted readings: laeq is LCeq, sel LCE"));
    for (const QString& note : notes)
        io.message(QStringLiteral("%1: %2").arg(native(path), note));
    if (!a.has("json"))
        return;
    // Every JSON answer of a file ends with this line, so that a reader can rely on it.
    QByteArrayList parts;
    QByteArray file;
    // RowWriter writes the file and weighting as one JSON row into file.
    RowWriter([&file](QByteArrayView b) { file.append(b); }, true, {"file", "weighting"})
        .row({textCell(path), weightingCell(r)});
    // The first byte and the last two bytes of the written row are dropped, leaving its fields to
    // splice into the input object.
    parts << file.mid(1, file.size() - 3);
    const bool byLine = r.lines.has_value();
    if (r.lines) {
        const table::LineCounts& c = *r.lines;
        parts << "\"lines\":" + QByteArray::number(c.lines)
              << "\"readings\":" + QByteArray::number(c.readings)
              << "\"header_line\":" + QByteArray::number(c.headerLine)
              << "\"lines_skipped\":" + QByteArray::number(c.skippedTotal());
        QByteArrayList kinds;
        // Only the kinds of skipped line that occurred appear, each with its count and first line;
        // the skipped object is empty when no line was skipped.
        for (int k = 0; k < table::kSkipKinds; ++k) {
            const table::Tally& tally = c.skipped[static_cast<std::size_t>(k)];
            if (tally.count > 0)
                kinds << jsonTally(table::skipKey(static_cast<table::Skip>(k)), tally.count,
                                   tally.firstLine, true);
        }
        if (c.noLevel.count > 0)
            kinds << jsonTally("no_level", c.noLevel.count, c.noLevel.firstLine, true);
        parts << "\"skipped\":{" + kinds.join(',') + "}";
    }
    // The date order appears only when something decided it.
    if (r.dateOrder.by != DateTimeReader::OrderBy::None) {
        const QJsonObject order{
            {QStringLiteral("format"), r.dateOrder.format},
            {QStringLiteral("first"),
             r.dateOrder.dayFirst ? QStringLiteral("day") : QStringLiteral("month")},
            {QStringLiteral("decided_by"),
             QLatin1String(DateTimeReader::orderByKey(r.dateOrder.by))}};
        parts << "\"date_order\":" + QJsonDocument(order).toJson(QJsonDocument::Compact);
    }
    QByteArrayList odd;
    const analysis::Anomalies& an = t.anomalies();
    const std::pair<const char*, const analysis::SkipCount*> kinds[] = {
        {"no_time", &an.noTime},
        {"duplicate_time", &an.duplicate},
        {"backward_time", &an.backward},
        {"over_range", &an.overRange},
        {"under_range", &an.underRange}};
    // The first anomaly is given by its line when the file has line counts, else by its reading
    // counted from 1; the anomalies object is written even when empty.
    for (const auto& [key, c] : kinds)
        if (c->count > 0)
            odd << jsonTally(key, static_cast<std::int64_t>(c->count),
                             byLine ? r.lineOf(c->first) : static_cast<std::int64_t>(c->first) + 1,
                             byLine);
    parts << "\"anomalies\":{" + odd.join(',') + "}";
    io.out("{\"input\":{" + parts.join(',') + "}}\n");
}

// Without --date-format the reader uses its defaults; with it, the format must give day, month and
// year in numbers and is read in the current locale.
DateTimeReader tableReader(const Args& a) {
    if (!a.has("date-format"))
        return DateTimeReader();
    const QString format = a.value("date-format");
    if (!DateTimeReader::isNumericDateFormat(format))
        throw Failure{kExitUsage, QStringLiteral("--date-format needs the day (d or dd), the month "
                                                 "(M or MM) and the year (yy or yyyy) in "
                                                 "numbers, such as dd.MM.yyyy, not '%1'")
                                      .arg(format)};
    return DateTimeReader(QLocale(), format);
}

// Returns null when no zone is given, so callers treat "no zone" as a null pointer.
std::unique_ptr<table::WallZone> wallZone(const Args& a) {
    if (!a.has("zone"))
        return nullptr;
    const QString name = a.value("zone");
    const QTimeZone zone(name.toUtf8());
    // Only a zone's name: Qt would take a rule of the TZ variable's form ("Mars") as well.
    if (!QTimeZone::isTimeZoneIdAvailable(name.toUtf8()) || !zone.isValid())
        throw Failure{kExitUsage, QStringLiteral("--zone needs a time zone's IANA name such as "
                                                 "Europe/Berlin or America/New_York, not '%1'")
                                      .arg(name)};
    return std::make_unique<table::WallZone>(zone);
}

// Returns the first of the table-only options that was given, in the order listed, for the error
// of giving one with a graph or collection file; empty when none was.
QString givenTableOption(const Args& a) {
    for (const char* o :
         {"level", "time", "duration", "max", "time-unit", "start", "interval", "layout"})
        if (a.has(o))
            return QLatin1String(o);
    return {};
}

// Gathers the column choices, epoch unit, zone offset for epoch times, and start and interval for
// tables without times, refusing any value that cannot be used.
table::ReadOptions tableReadOptions(const Args& a) {
    table::ReadOptions o;
    o.columns.level = a.value("level");
    if (a.has("time"))
        o.columns.time = a.value("time").split(QLatin1Char(','));
    o.columns.duration = a.value("duration");
    o.columns.max = a.value("max");
    if (a.has("time-unit")) {
        const QString u = a.value("time-unit");
        if (u == QLatin1String("s"))
            o.epoch = table::EpochUnit::Seconds;
        else if (u == QLatin1String("ms"))
            o.epoch = table::EpochUnit::Milliseconds;
        else if (u == QLatin1String("us"))
            o.epoch = table::EpochUnit::Microseconds;
        else
            throw Failure{kExitUsage,
                          QStringLiteral("--time-unit is s, ms or us (seconds, milliseconds or "
                                         "microseconds since 1970-01-01 UTC), not '%1'")
                              .arg(u)};
        if (a.has("zone")) {
            // Epoch times are instants: shown in the zone's wall time, with its offset.
            wallZone(a);  // the name checked
            const QTimeZone zone(a.value("zone").toUtf8());
            // The offset is looked up per instant, so epoch times on either side of a
            // daylight-saving change get their own offsets.
            o.epochOffset = [zone](qint64 ms) {
                return static_cast<std::int32_t>(
                    zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())));
            };
        }
    }
    // One without the other is refused; neither given leaves the options without a start.
    if (a.has("start") != a.has("interval"))
        throw Failure{kExitUsage, QStringLiteral("--start and --interval go together: the time of "
                                                 "the first reading and the seconds between two")};
    if (a.has("start")) {
        const auto t = givenTime(a.value("start"));
        if (!t)
            throw Failure{kExitUsage, QStringLiteral("--start needs an ISO 8601 time such as "
                                                     "2026-03-15T14:30:05 (an offset such as "
                                                     "+01:00 may follow), not '%1'")
                                          .arg(a.value("start"))};
        const auto s = numberOf(a.value("interval"));
        // The interval must be over 0 and at most 86400 seconds; 0.5 passes, 0 and 90000 are
        // refused.
        if (!s || *s <= 0 || *s > 86400)
            throw Failure{kExitUsage, QStringLiteral("--interval needs the seconds between two "
                                                     "readings, above 0 and up to 86400, not '%1'")
                                          .arg(a.value("interval"))};
        o.start = t->wall;
        o.startOffsetS = t->offsetS;
        o.intervalS = *s;
    }
    return o;
}

namespace {
bool isJsonKind(const QString& ext) {
    return ext == QLatin1String("json") || ext == QLatin1String("geojson");
}

// A GeoJSON track's points as a table in a temporary folder; its path.
QString jsonAsTable(const QString& path, QCryptographicHash* hash,
                    std::unique_ptr<QTemporaryDir>& dir, QString& note) {
    requireRegularFile(path);
    constexpr qint64 kMost = qint64{512} << 20;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw Failure{kExitFile,
                      QStringLiteral("cannot open %1: %2").arg(native(path), in.errorString())};
    if (in.size() > kMost)
        throw Failure{kExitFile,
                      QStringLiteral("%1: a track over 512 MiB is not read").arg(native(path))};
    const QByteArray bytes = in.readAll();
    // The hash takes the track's own bytes, not the table made from them.
    if (hash)
        hash->addData(bytes);
    const table::JsonRows rows = table::geoJsonTable(bytes);
    if (!rows.error.isEmpty())
        throw Failure{kExitFile, QStringLiteral("%1: %2").arg(native(path), rows.error)};
    if (rows.skipped > 0)
        note = QStringLiteral("points without a time: %1 (skipped)").arg(rows.skipped);
    dir =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sonodesk-cli-XXXXXX"));
    if (!dir->isValid())
        throw Failure{kExitFile,
                      QStringLiteral("cannot make a temporary folder: %1").arg(dir->errorString())};
    const QString table = dir->filePath(QStringLiteral("track.csv"));
    saveBytes(table, rows.table);
    return table;
}
}  // namespace

// Settles how a table is read: options and zone from the arguments, separator from the suffix, and
// then a layout, which may change all three. A layout given with --layout comes first, then the
// GeoJSON layout for json and geojson files, then one detected from the first 64 KiB, tried only
// when no column was chosen.
TableSource tableSource(const Args& a, const QString& path) {
    TableSource src;
    src.options = tableReadOptions(a);
    src.zone = wallZone(a);
    const QString ext = suffixOf(path);
    src.separator = separatorFor(ext);
    const table::Layout* layout = nullptr;
    if (a.has("layout")) {
        layout = table::findLayout(a.value("layout"));
        // An unknown layout name is refused with the list of known names.
        if (!layout)
            throw Failure{kExitUsage, QStringLiteral("--layout is one of %1 (sonodesk-cli layouts "
                                                     "shows them), not '%2'")
                                          .arg(table::layoutNames(), a.value("layout"))};
    } else if (isJsonKind(ext)) {
        layout = table::findLayout(QStringLiteral("phone-geojson"));
    } else if (src.options.columns.empty()) {
        // Only a layout its first lines show beyond doubt, and only where no column is chosen.
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            if ((layout = table::detectLayout(f.read(64 * 1024))))
                src.note = QStringLiteral("read as the layout %1 (--layout %1)")
                               .arg(QLatin1String(layout->name));
    }
    if (!layout)
        return src;
    table::applyLayout(*layout, src.options);
    // A layout's separator replaces the suffix's only when the layout sets one.
    if (layout->separator)
        src.separator = layout->separator;
    // A zone given with --zone outranks the layout's; the layout's zone is used only when its name
    // is not empty.
    if (!src.zone && *layout->zone)
        src.zone = std::make_unique<table::WallZone>(QTimeZone(layout->zone));
    // A layout whose rows carry no time needs --start and --interval.
    if (layout->needsStart && !src.options.start)
        throw Failure{kExitUsage,
                      QStringLiteral("%1: the layout %2 has no time on its rows: give the first "
                                     "reading's time and the seconds between two with --start "
                                     "TIME --interval SECONDS")
                          .arg(native(path), QLatin1String(layout->name))};
    if (layout->json) {
        if (!isJsonKind(ext))
            throw Failure{kExitUsage, QStringLiteral("%1: the layout %2 is of .geojson or .json "
                                                     "files")
                                          .arg(native(path), QLatin1String(layout->name))};
        src.json = true;
    }
    return src;
}

// Reads any supported input into FileReadings. Tables and tracks go through streamTable; a
// collection file gives the chosen set and a graph file its points, exclusions, tasks, offsets,
// weighting and annotations. Options that only tables take are refused for other files.
FileReadings readReadings(const Args& a, const QString& path, QCryptographicHash* hash) {
    FileReadings r;
    // A file the readers open by name is copied first, and the copy hashed and read: the hash
    // is of the very bytes read, even when the file is replaced meanwhile.
    // Made only for a copy: a command ended early leaves no empty folder behind.
    std::unique_ptr<QTemporaryDir> copyDir;
    QString source = path;
    const QString ext = suffixOf(path);
    // When hashing, collection and graph files are read whole, hashed and saved to a copy that the
    // readers then open; tables are hashed as they stream instead.
    if (hash && (ext == QLatin1String("rec") || ext == QLatin1String("ghf"))) {
        requireRegularFile(path);
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            throw Failure{kExitFile,
                          QStringLiteral("cannot open %1: %2").arg(native(path), in.errorString())};
        const QByteArray bytes = in.readAll();
        hash->addData(bytes);
        copyDir = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                  QStringLiteral("/sonodesk-cli-XXXXXX"));
        if (!copyDir->isValid())
            throw Failure{
                kExitFile,
                QStringLiteral("cannot make a temporary folder: %1").arg(copyDir->errorString())};
        source = copyDir->filePath(QStringLiteral("input.") + ext);
        saveBytes(source, bytes);
    }
    if (ext != QLatin1String("rec") && a.has("set"))
        throw Failure{kExitUsage, QStringLiteral("--set is for collection files")};
    if (ext == QLatin1String("txt") || ext == QLatin1String("csv") || isJsonKind(ext)) {
        // About 24 bytes a line ("12/10/26,10:00:00,60.0" and its line end).
        const auto lines = static_cast<std::size_t>(QFileInfo(path).size() / 22 + 16);
        r.times.reserve(lines);
        r.levels.reserve(lines);
        DateTimeReader reader = tableReader(a);
        TableSource src = tableSource(a, path);
        r.layout = src.note;
        if (src.json) {
            // A track is made a table of its points first; the hash is of the file's bytes.
            const QString table = jsonAsTable(path, hash, copyDir, r.layout);
            namingTheFile(path, table, [&] {
                streamTable(table, src.separator, reader, r, nullptr, src.zone.get(), src.options);
                return 0;
            });
        } else {
            streamTable(path, src.separator, reader, r, hash, src.zone.get(), src.options);
        }
    } else if (a.has("date-format") || a.has("zone")) {
        throw Failure{kExitUsage, QStringLiteral("--%1 is for text tables")
                                      .arg(a.has("zone") ? QStringLiteral("zone")
                                                         : QStringLiteral("date-format"))};
    } else if (const QString o = givenTableOption(a); !o.isEmpty()) {
        throw Failure{kExitUsage, QStringLiteral("--%1 is for text tables").arg(o)};
    } else if (ext == QLatin1String("rec")) {
        // The copy is read but --set is checked against the path the user gave, so both messages
        // name that file.
        const DataSetCollection s = namingTheFile(path, source, [&] { return readSets(source); });
        const int i = setIndex(a, s, path);
        const DataSetView set = s.set(i);
        r.times.assign(set.times.begin(), set.times.end());
        r.levels.assign(set.readings.begin(), set.readings.end());
        r.intervalS = set.intervalS;
        r.weighting = set.weightingA ? 'A' : 'C';
    } else if (ext == QLatin1String("ghf")) {
        GraphDocument doc;
        namingTheFile(path, source, [&] {
            loadGraphFile(source, doc);
            return 0;
        });
        r.times.reserve(static_cast<std::size_t>(doc.points()));
        r.levels.reserve(static_cast<std::size_t>(doc.points()));
        for (int k = 0; k < doc.points(); ++k)
            r.add(doc.x(0, k), doc.y(0, k));
        r.exclusions = doc.exclusions;
        r.tasks = doc.tasks;
        r.offsets = doc.offsets;
        r.weighting = doc.weighting;
        // A graph's nominal interval is used only when it has one above zero.
        if (doc.nominalIntervalS > 0)
            r.intervalS = doc.nominalIntervalS;
        r.annotations = report::annotationsOf(doc);
    } else {
        throw Failure{kExitUsage,
                      QStringLiteral("%1: give a .ghf, .txt, .csv or .rec file").arg(native(path))};
    }
    return r;
}

// Refuses a file whose weighting differs from the first file of the job, naming both files and
// both weightings; it returns quietly when they agree.
void requireOneWeighting(const QString& first, bool firstC, const QString& path, bool c) {
    if (firstC == c)
        return;
    const auto w = [](bool isC) { return isC ? QStringLiteral("C") : QStringLiteral("A"); };
    throw Failure{kExitFile, QStringLiteral("%1 is %2-weighted and %3 %4-weighted: the samples of "
                                            "one job need one weighting")
                                 .arg(native(path), w(c), native(first), w(firstC))};
}

}  // namespace cli
