/*
 * Runs the sets, export, stats and convert commands: each turns its input into data sets, a
 * timeline or a graph, works on it with the analysis functions, and writes rows through RowWriter
 * or bytes through a target writer. A refusal is thrown as a Failure that carries an exit code and
 * a message, and most refusals come before any output is written. Convert first tries
 * convertOrderedTable, which streams a table into a table. When that returns false, convert loads
 * the whole input as a GraphDocument and writes it as a graph file or, through isoTable, as a text
 * table.
 */
#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "analysis/Summary.h"
#include "cli/CliCommands.h"
#include "cli/CliConvert.h"
#include "cli/CliFailure.h"
#include "cli/CliInflux.h"
#include "cli/CliOptions.h"
#include "cli/CliReaders.h"
#include "cli/CliStreams.h"
#include "core/SaveFile.h"
#include "core/TDateTime.h"
#include "files/DateTimeText.h"
#include "files/GraphFile.h"
#include "files/TextFiles.h"
#include "logger/CollectionFile.h"
#include "report/AnalysisTables.h"

// The file commands besides analyze and report: sets, export, stats and convert.
namespace cli {

int cmdSets(const Args& a, const Io& io) {
    requireCollectionKind(a.positional[0], QStringLiteral("sets"),
                          QStringLiteral("stats or analyze"));
    // readSets gives an empty collection rather than a failure when the file holds no set, so this
    // command turns that case into its own file failure.
    const DataSetCollection s = readSets(a.positional[0]);
    // A collection without a set is as much a file fault as an empty file.
    if (s.size() == 0)
        throw Failure{kExitFile,
                      logger::notACollectionText(native(a.positional[0]),
                                                 logger::parseRefusalText(logger::kNoSets, 0, 0))};
    // The header has fourteen names, and each row below must push exactly fourteen cells in the
    // same order: six at construction, then four for the extremes and their times, then four
    // figures.
    RowWriter w(io.out, a.has("json"),
                {"set", "start", "interval_s", "count", "weighting", "average", "lmax", "lmax_time",
                 "lmin", "lmin_time", "laeq", "l10", "l50", "l90"});
    for (int i = 0; i < s.size(); ++i) {
        const auto si = static_cast<std::size_t>(i);
        const DataSetView set = s.set(i);
        const int n = set.count();
        // Each set gets its own timeline, with kNullLevel marking readings without a level and the
        // set's interval in seconds as the nominal reading length.
        const analysis::Timeline t(analysis::Series{set.times, set.readings, analysis::kNullLevel,
                                                    static_cast<double>(set.intervalS)});
        // An empty selection summarizes the whole set.
        const analysis::Summary st = analysis::summarize(t, {});
        const bool any = st.count > 0;
        // The average comes from the collection's stored averages, not from the summary, and is
        // shown only when the set has at least one reading.
        std::vector<Cell> row{numberCell(i + 1),
                              timeCell(s.startTimes[si]),
                              numberCell(s.intervals[si]),
                              numberCell(n),
                              textCell(s.weightingA(i) ? QStringLiteral("A") : QStringLiteral("C")),
                              levelCell(s.averages[si], n > 0)};
        row.push_back(levelCell(st.lmax, any));
        // Each extreme's time goes through at before tickCell; a set without any level gets empty
        // time cells instead.
        const Stamps at = stampsOf(t);
        row.push_back(any ? tickCell(at(st.lmaxTime)) : noTimeCell());
        row.push_back(levelCell(st.lmin, any));
        row.push_back(any ? tickCell(at(st.lminTime)) : noTimeCell());
        for (const double v : {st.laeq, st.ln(10), st.ln(50), st.ln(90)})
            row.push_back(figureCell(v));
        w.row(row);
    }
    return kExitOk;
}

int cmdExport(const Args& a, const Io& io) {
    // Influx export goes its own way before any option here is checked; every other format first
    // has the influx-only options refused.
    if (a.value("format").toLower() == QLatin1String("influx"))
        return exportInflux(a, io);
    refuseInfluxOptions(a);
    const QString path = a.positional[0];
    requireCollectionKind(path, QStringLiteral("export"),
                          QStringLiteral("export --format influx (or convert)"));
    const DataSetCollection s = readSets(path);
    const int i = setIndex(a, s, path);
    // With no --format the output is CSV; txt and csv are the only other formats accepted here.
    const QString format = a.has("format") ? a.value("format").toLower() : QStringLiteral("csv");
    if (format != QLatin1String("csv") && format != QLatin1String("txt"))
        throw Failure{kExitUsage,
                      QStringLiteral("--format is csv, txt or influx, not '%1'").arg(format)};
    const DataSetView set = s.set(i);
    const int n = set.count();
    // C-weighted levels carry a weighting column, so a re-read file knows them; A, the
    // weighting every reader takes, is written as ever.
    const bool cWeighted = !set.weightingA;
    QByteArray file;
    // An output file is built whole in memory and handed over once, after every line exists.
    // Standard output, or no --out, receives the pieces as they are made.
    const bool toFile = a.has("out") && !isStdio(a.value("out"));
    if (toFile)
        checkTarget(a.value("out"), {path});
    const auto sink = [&](QByteArrayView b) {
        if (toFile)
            file.append(b);
        else
            io.out(b);
    };
    if (format == QLatin1String("txt")) {
        TextLineFormatter fmt;
        QByteArray lines;
        for (int k = 0; k < n; ++k) {
            const auto idx = static_cast<std::size_t>(k);
            // Each txt line ends in CRLF, and the buffer goes to the sink whenever it passes
            // 65,536 bytes (1 << 16), so a large set is never held whole unless it is going to a
            // file.
            fmt.appendPointLine(lines, set.times[idx], set.readings[idx], '\t');
            if (cWeighted)
                lines.append("\tC");
            lines.append("\r\n");
            if (lines.size() > (1 << 16)) {
                sink(lines);
                lines.clear();
            }
        }
        sink(lines);
    } else {
        // RowWriter writes CSV or JSON through the same sink, with the weighting column only for
        // C-weighted sets.
        RowWriter w(sink, a.has("json"),
                    cWeighted ? std::vector<QByteArray>{"time", "level", "weighting"}
                              : std::vector<QByteArray>{"time", "level"});
        for (int k = 0; k < n; ++k) {
            const auto idx = static_cast<std::size_t>(k);
            std::vector<Cell> row{timeCell(set.times[idx]), levelCell(set.readings[idx])};
            if (cWeighted)
                row.push_back(textCell(QStringLiteral("C")));
            w.row(row);
        }
    }
    if (toFile)
        streamTarget(a.value("out"), io, [&file](const Put& put) { put(file); });
    return kExitOk;
}

int cmdStats(const Args& a, const Io& io) {
    const QString given = a.positional[0];
    // The unique_ptr owns any temporary folder that inputPath makes for a copy of the input. The
    // folder lives until cmdStats returns.
    std::unique_ptr<QTemporaryDir> stdinCopy;
    const QString path =
        inputPath(given, a.has("format") ? a.value("format").toLower() : QString(), io, stdinCopy);
    analysis::Selection sel = selectionOption(a);
    const FileReadings r = readReadings(a, path);
    const QString nothing = QStringLiteral("nothing was printed");
    // stopPoint is called between the costly stages, always before any row is written, which is
    // why each call carries the same text.
    stopPoint(nothing);
    // The file's own exclusions replace the selection's list, and toInstants is handed that count.
    sel.exclusions = r.exclusions;
    const analysis::Timeline t = r.timeline();
    stopPoint(nothing);
    toInstants(sel, sel.exclusions.size(), t);
    const analysis::Summary s = analysis::summarize(t, sel);
    const analysis::Range window = analysis::runsOf(t, sel).window;
    stopPoint(nothing);
    RowWriter w(io.out, a.has("json"),
                {"count", "start", "end", "duration_s", "weighting", "average", "lmax", "lmax_time",
                 "lmin", "lmin_time", "laeq", "l10", "l50", "l90"});
    const bool any = s.count > 0;
    std::vector<Cell> row{numberCell(s.count)};
    const Stamps at = stampsOf(t);
    // A non-empty window gives the first and last ticks. The duration adds one nominal reading
    // length, so readings from 10:00:00 to 10:00:59 taken each second give 60 s, not 59.
    if (window.first < window.second) {
        const analysis::Tick first = t.tick(window.first), last = t.tick(window.second - 1);
        row.push_back(tickCell(at(first)));
        row.push_back(tickCell(at(last)));
        row.push_back(secondsCell(last - first + t.nominal()));
    } else {
        // With nothing in the window, the start and end are empty time cells and the duration is a
        // blank level cell.
        row.insert(row.end(), {noTimeCell(), noTimeCell(), levelCell(0, false)});
    }
    row.push_back(weightingCell(r));
    row.push_back(figureCell(s.average));
    row.push_back(levelCell(s.lmax, any));
    row.push_back(any ? tickCell(at(s.lmaxTime)) : noTimeCell());
    row.push_back(levelCell(s.lmin, any));
    row.push_back(any ? tickCell(at(s.lminTime)) : noTimeCell());
    for (const double v : {s.laeq, s.ln(10), s.ln(50), s.ln(90)})
        row.push_back(figureCell(v));
    w.row(row);
    // The row is flushed before tellNothingSelected and tellInput, so the table comes out ahead of
    // those notes.
    w.flush();
    tellNothingSelected(io, given, t, sel);
    tellInput(a, io, given, r, t);
    return kExitOk;
}

namespace {

// A graph's points as the command line writes a table, whatever the locale: a header, then
// the ISO 8601 time and the level with a point, milliseconds in every time or in none; a null
// reading has no level. Handed to put a piece at a time.
void isoTable(const GraphDocument& doc, char separator, int& lines, const Put& put) {
    bool ms = false;
    for (int k = 0; k < doc.points() && !ms; ++k)
        ms = tdt::timePart(doc.x(0, k)).msec() != 0;
    // C-weighted levels carry a weighting column, as export writes them.
    const bool cWeighted = doc.weighting == 'C';
    QByteArray text = QByteArray("time") + separator + "level";
    if (cWeighted)
        text += QByteArray(1, separator) + "weighting";
    text += '\n';
    lines = 0;
    // change walks doc.offsets, which are taken in order of their from place; offset holds the
    // offset in milliseconds that applies to point k.
    std::size_t change = 0;
    std::optional<qint64> offset;  // a live recording's times carry theirs
    for (int k = 0; k < doc.points(); ++k) {
        // Every change whose from place is at or before k is applied in turn. With {from 0: 3600
        // s} and {from 500: 7200 s}, points 0–499 get 3,600,000 ms and later points get 7,200,000
        // ms.
        while (change < doc.offsets.size() &&
               doc.offsets[change].from <= static_cast<std::size_t>(k))
            offset = qint64{doc.offsets[change++].seconds} * 1000;
        // Points before the first change take the first change's offset. If the first change
        // starts at point 10, points 0–9 use it too.
        if (!offset && !doc.offsets.empty())
            offset = qint64{doc.offsets.front().seconds} * 1000;
        const double t = doc.x(0, k);
        // A time of 0 writes no line and does not count toward lines.
        if (t == 0)
            continue;  // a place never written
        text += tdt::isoText(t, ms, offset).toLatin1();
        text += separator;
        const double level = doc.y(0, k);
        // A null or non-finite level leaves the field empty after the separator, so the line still
        // holds the same number of fields.
        if (level != analysis::kNullLevel && std::isfinite(level))
            appendTableLevel(text, level, '.');
        if (cWeighted)
            text += QByteArray(1, separator) + 'C';
        text += '\n';
        ++lines;
        if (text.size() >= (1 << 16)) {
            put(text);
            text.clear();
        }
    }
    // The last piece is always handed over, even when it is empty.
    put(text);
}

}  // namespace

int cmdConvert(const Args& a, const Io& io) {
    const QString in = a.positional[0], out = a.positional[1];
    const QString format = a.has("format") ? a.value("format").toLower() : QString();
    if (isStdio(in) && isStdio(out))
        throw Failure{kExitUsage, QStringLiteral("only one of IN and OUT can be -")};
    if (isStdio(out) && format.isEmpty())
        throw Failure{kExitUsage,
                      QStringLiteral("- writes standard output: give its kind with --format")};
    // --format is accepted only when IN or OUT is -, because a named file's kind comes from its
    // extension.
    if (!format.isEmpty() && !isStdio(in) && !isStdio(out))
        throw Failure{kExitUsage, QStringLiteral("--format names the kind of an IN or OUT given "
                                                 "as -; the files' own are their extensions")};
    const QString from = isStdio(in) ? format : suffixOf(in);
    const QString to = isStdio(out) ? format : suffixOf(out);
    if (to != QLatin1String("ghf") && to != QLatin1String("txt") && to != QLatin1String("csv"))
        throw Failure{
            kExitUsage,
            QStringLiteral("%1: the output is a .ghf, .txt or .csv file").arg(native(out))};
    // The kinds are compared after lower-casing, so a.CSV and b.csv count as the same kind.
    if (from == to)
        throw Failure{kExitUsage,
                      QStringLiteral("%1 and %2 are of the same kind: nothing to convert")
                          .arg(native(in), native(out))};
    if (a.has("set") && from != QLatin1String("rec"))
        throw Failure{kExitUsage, QStringLiteral("--set is for collection files")};
    // The target is checked against the input before the input is read or copied.
    checkTarget(out, {in});
    std::unique_ptr<QTemporaryDir> stdinCopy;
    // source is a path that can be read as a file even when IN is standard input.
    const QString source = inputPath(in, format, io, stdinCopy);
    // A table to a table streams: a table of any length converts in little memory.
    const auto isTable = [](const QString& kind) {
        return kind == QLatin1String("txt") || kind == QLatin1String("csv");
    };
    // When both --zone and --date-format are given, the message names --zone.
    if ((a.has("date-format") || a.has("zone")) && !isTable(from))
        throw Failure{kExitUsage, QStringLiteral("--%1 is for text tables")
                                      .arg(a.has("zone") ? QStringLiteral("zone")
                                                         : QStringLiteral("date-format"))};
    if (const QString o = givenTableOption(a); !o.isEmpty() && !isTable(from))
        throw Failure{kExitUsage, QStringLiteral("--%1 is for text tables").arg(o)};
    // A table in wall times of a named zone goes through the graph, which keeps the offsets, as
    // does one read by the columns or times the options name.
    if (isTable(from) && isTable(to) && !a.has("zone") && givenTableOption(a).isEmpty() &&
        convertOrderedTable(source, separatorFor(from), out, separatorFor(to), io, tableReader(a)))
        return kExitOk;
    GraphDocument doc;
    loadAnyAsGraph(a, source, doc, &io);
    stopPoint(QStringLiteral("nothing was written"));
    // A graph file is written through writeTarget, which hands writeGraphFile a path; a write
    // error is thrown from inside the callback.
    if (to == QLatin1String("ghf")) {
        writeTarget(out, io, [&](const QString& target) {
            QString error;
            if (!writeGraphFile(doc, target, &error))
                throw writeFailure(targetName(out), error);
        });
        return kExitOk;
    }
    int lines = 0;
    // isoTable sets lines itself, so the message below reports what was actually written.
    streamTarget(out, io, [&](const Put& put) { isoTable(doc, separatorFor(to), lines, put); });
    io.message(QStringLiteral("%1 lines written to %2").arg(lines).arg(targetName(out)));
    return kExitOk;
}

}  // namespace cli
