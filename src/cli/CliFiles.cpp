/*
 * Holds the shared work of the command line. It reads collection files into data sets, loads a
 * graph file, table or collection set as a GraphDocument, streams text tables into compact
 * FileReadings, and turns option text into analysis settings. On that base stand the sets, export,
 * stats, convert, analyze and report commands. Each parser throws a Failure with kExitUsage for
 * bad option text, and file problems throw kExitFile. readReadings picks the reader by the path's
 * lower-case suffix. analyze and report check all their options before the file is read, so a
 * typing error never costs a long read.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <charconv>
#include <cmath>
#include <limits>

#include "core/SaveFile.h"
#include "analysis/DayEveningNight.h"
#include "analysis/Distribution.h"
#include "analysis/Events.h"
#include "analysis/Exposure.h"
#include "analysis/Intervals.h"
#include "analysis/Summary.h"
#include "cli/CliCommands.h"
#include "cli/CliFailure.h"
#include "cli/CliStreams.h"
#include "files/DateTimeText.h"
#include "files/GraphFile.h"
#include "files/ListGridModel.h"
#include "files/TableToGraph.h"
#include "files/TextFiles.h"
#include "report/AnalysisSettings.h"
#include "graph/GraphDocument.h"
#include "graph/GraphSetup.h"
#include "logger/CollectionFile.h"
#include "logger/MemoryImageParser.h"
#include "report/Report.h"

namespace cli {

// The text is parsed as a long long so that values beyond int are caught before the cast. "0",
// "-3", "1.5" and "2147483648" are all refused; "1" up to INT_MAX pass.
int positiveOption(const QString& text, const char* option) {
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    if (!ok || n < 1 || n > std::numeric_limits<int>::max())
        throw Failure{kExitUsage, QStringLiteral("--%1 must be a whole number from 1, not '%2'")
                                      .arg(QLatin1String(option), text)};
    return static_cast<int>(n);
}

namespace {

// The level stored for a reading that has a time but no usable level; every timeline built here is
// told to treat it as no level.
constexpr float kNullLevel = 9999.0f;

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The suffix is lower-cased: "DATA.CSV" gives "csv", and a name without a dot gives an empty
// string, which no kind matches.
QString suffixOf(const QString& path) {
    return QFileInfo(path).suffix().toLower();
}

// A collection file's data sets; a file failure naming the first damaged set.
DataSetCollection readSets(const QString& path) {
    const logger::CollectionFile file = logger::readCollectionFile(path);
    if (!file.ok)
        throw Failure{kExitFile, logger::notACollectionText(native(path), file.error)};
    // The image is parsed with its last address and the current local time as a TDateTime.
    logger::ParseResult parsed = logger::parseMemoryImage(
        file.image, file.lastAddress, tdt::fromDateTime(QDateTime::currentDateTime()));
    // The damaged set and its address are reported counting from 1: a badSetIndex of 2 is told as
    // set 3.
    if (parsed.code == logger::kBadSet)
        throw Failure{kExitFile, QStringLiteral("%1: damaged data set %2 at address %3")
                                     .arg(native(path))
                                     .arg(parsed.badSetIndex + 1)
                                     .arg(parsed.badSetEnd + 1)};
    // A file without sets is not a failure here; each caller decides what an empty collection
    // means.
    if (parsed.code == logger::kNoSets)
        return {};
    if (parsed.code != logger::kOk)
        throw Failure{kExitFile, logger::notACollectionText(
                                     native(path), logger::parseRefusalText(parsed.code, 0, 0))};
    return std::move(parsed.sets);
}

// Turns the 1-based --set into an index. With three sets, --set 3 gives 2, while --set 4 and --set
// 0 are usage failures, and leaving out --set is one too.
int setIndex(const Args& a, const DataSetCollection& sets, const QString& path) {
    if (!a.has("set"))
        throw Failure{kExitUsage, QStringLiteral("a collection file needs --set N")};
    const int n = positiveOption(a.value("set"), "set");
    if (n > sets.size())
        throw Failure{kExitUsage, QStringLiteral("%1 has %2 data sets; there is no set %3")
                                      .arg(native(path))
                                      .arg(sets.size())
                                      .arg(n)};
    return n - 1;
}

// Writes a whole output file, or leaves the old one as it was.
void saveBytes(const QString& path, const QByteArray& bytes) {
    // saveWholeFile returns an error text only on failure.
    if (const auto failed = saveWholeFile(path, {bytes}))
        throw Failure{kExitFile, QStringLiteral("cannot write %1: %2").arg(native(path), *failed)};
}

// The readings of one set as a graph with one point per reading, as the data set grid shows it.
void setToGraph(const DataSetCollection& s, int i, GraphDocument& doc) {
    const DataSetView set = s.set(i);
    // timeRange gives start then end, but prepareGraphDocument takes them end first.
    const auto [start, end] = s.timeRange(i);
    prepareGraphDocument(doc, 1, 130, 30, end, start, set.count());
    applyDefaultLook(doc);
    // The x data are the set's times and the y data its levels, one point per reading, in the
    // set's order.
    doc.setXData(set.times.data(), set.count());
    doc.setYData(set.readings.data(), set.count());
}

// A missing template gives no block, so the default look is used. A read error's text is dropped,
// and whatever readGraphBlock returns is used as it is.
std::optional<QByteArray> templateBlock() {
    const QString path = graphTemplatePath();
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QString error;
    return readGraphBlock(path, &error);
}

void loadGraphFile(const QString& path, GraphDocument& doc) {
    QString error;
    GraphMarks marks;
    // The exclusions and tasks come from the same read as the block, through marks, and are moved
    // into the document only after loadState has succeeded.
    const auto block = readGraphBlock(path, &error, &marks);
    if (!block)
        throw Failure{kExitFile, QStringLiteral("%1: %2").arg(native(path), error)};
    if (!doc.loadState(*block, &error))
        throw Failure{kExitFile,
                      QStringLiteral("%1 is not a graph file: %2")
                          .arg(native(path), error.isEmpty() ? streamReadError() : error)};
    doc.exclusions = std::move(marks.exclusions);
    doc.tasks = std::move(marks.tasks);
}

void requireRegularFile(const QString& path) {
    const QFileInfo info(path);
    // A missing path and a path that exists but is not a regular file, such as a folder, get
    // different messages.
    if (!info.exists())
        throw Failure{kExitFile, QStringLiteral("%1: no such file").arg(native(path))};
    if (!info.isFile())
        throw Failure{kExitFile, QStringLiteral("%1 is not a regular file").arg(native(path))};
}

// The steps must run in this order: import into a grid, check that it has data, find the span of
// rows with times, check its size, then initialise the document for that many rows and fill it
// from the first row with data. Each failure names the path.
void loadTable(const QString& path, char separator, GraphDocument& doc) {
    requireRegularFile(path);
    ListGridModel grid;
    if (!importText(path, separator, grid, {}).opened)
        throw Failure{kExitFile, QStringLiteral("cannot open %1").arg(native(path))};
    if (!tableHasData(grid))
        throw Failure{kExitFile, QStringLiteral("%1: %2").arg(native(path), noDataToGraphText())};
    DateTimeReader reader;
    QString error;
    const auto span = tableSpan(grid, reader, &error);
    if (!span)
        throw Failure{kExitFile, QStringLiteral("%1: %2").arg(native(path), error)};
    if (const QString why = graphSizeRefusal(span->rows); !why.isEmpty())
        throw Failure{kExitFile, QStringLiteral("%1: %2").arg(native(path), why)};
    const auto look = templateBlock();
    initGraphDocument(doc, 1, 130, 30, span->end, span->start, span->rows, look ? &*look : nullptr);
    tableToGraph(grid, doc, reader, {}, span->firstRow);
    fitTimeRange(doc);
}

// Only "csv" gets a comma; "txt" and any other suffix get a tab.
char separatorFor(const QString& suffix) {
    return suffix == QLatin1String("csv") ? ',' : '\t';
}

// The input of convert as a graph.
void loadAnyAsGraph(const Args& a, const QString& path, GraphDocument& doc) {
    // The input's kind comes from its own suffix, so source must carry the right extension even
    // when it is a copy of standard input.
    const QString ext = suffixOf(path);
    if (ext == QLatin1String("ghf")) {
        loadGraphFile(path, doc);
    } else if (ext == QLatin1String("txt") || ext == QLatin1String("csv")) {
        loadTable(path, separatorFor(ext), doc);
    } else if (ext == QLatin1String("rec")) {
        const DataSetCollection sets = readSets(path);
        setToGraph(sets, setIndex(a, sets, path), doc);
    } else {
        throw Failure{kExitUsage,
                      QStringLiteral("%1: give a .ghf, .txt, .csv or .rec file").arg(native(path))};
    }
}

// The readings of a file as the analysis takes them: four bytes a level and eight a time, so a
// file of millions of lines stays small.
struct FileReadings {
    // times and levels always grow together through add, so index k pairs a time with its level.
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
        // Tables and graph files leave intervalS at 0; only a collection set gives the timeline a
        // nominal length.
        return analysis::Timeline(analysis::Series{times, levels, kNullLevel, intervalS});
    }
};

// The lines of a text table in chunks, as the list window reads them: at most 179 characters
// a line (a longer one is cut and ends the reading), ending at the first line without a
// separator. Fields are an ISO 8601 time and the level (as export writes them, under a header
// line), or date, time and level. A table of which no line converts is refused, naming the
// formats tried.
std::optional<double> isoLevel(QByteArrayView text) {
    // Spaces and tabs are trimmed from both ends, then from_chars must consume every remaining
    // byte, which makes the parse independent of the locale. " 60.5\t" gives 60.5. "60,5" stops at
    // the comma and is refused, "" is refused, and "inf" parses but fails isfinite.
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    while (end > p && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    double v = 0;
    const auto r = std::from_chars(p, end, v);
    if (p == end || r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
        return std::nullopt;
    return v;
}

void streamTable(const QString& path, char separator, DateTimeReader& reader, FileReadings& acc) {
    requireRegularFile(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Failure{kExitFile,
                      QStringLiteral("cannot open %1: %2").arg(native(path), f.errorString())};
    // The file is read 1 MiB at a time, so memory depends on the readings kept, not on the file's
    // size.
    constexpr qint64 kChunk = 1 << 20;
    QByteArray carry;
    bool done = false;
    qint64 converted = 0;
    const auto line = [&](QByteArrayView l) {
        // A CR before the LF is dropped, so tables with CRLF line ends read the same.
        if (l.endsWith('\r'))
            l.chop(1);
        // A cut of 0 or more means the line has more than kMaxLineChars characters; the line is
        // shortened to that many bytes and marked too long.
        const qsizetype cut = bytesOfChars(l.data(), l.data() + l.size(), kMaxLineChars);
        const bool tooLong = cut >= 0;
        if (tooLong)
            l.truncate(cut);
        // The first line without a separator ends the reading and is itself dropped.
        if (l.indexOf(separator) < 0) {
            done = true;
            return;
        }
        QByteArrayView fields[3];
        qsizetype start = 0;
        // The line is split into at most three fields, and missing ones are left empty.
        // "2024-03-15T14:30:05,60.0" gives time and level; "15.03.2024,14:30:05,60.0,x" gives
        // date, time and level, and ",x" is ignored.
        for (int k = 0; k < 3; ++k) {
            const qsizetype end = l.indexOf(separator, start);
            fields[k] = l.sliced(start, (end < 0 ? l.size() : end) - start);
            if (end < 0) {
                start = l.size();
                for (int j = k + 1; j < 3; ++j)
                    fields[j] = {};
                break;
            }
            start = end + 1;
        }
        int levelField = 1;
        // An ISO time in the first field puts the level in the second. Otherwise the first two
        // fields are read as date and time, and the level comes from the third, read as a number
        // by the reader.
        auto t = reader.parseIso(fields[0]);
        if (!t) {
            t = reader.parse(fields[0], fields[1]);
            levelField = 2;
        }
        // Only lines with a time count toward converted. A level that does not read is stored as
        // kNullLevel, so its time still takes its place.
        if (t) {
            ++converted;
            // ISO times are our own CSV's: its levels have a decimal point under any locale.
            const auto level =
                levelField == 1 ? isoLevel(fields[1]) : reader.number(fields[levelField]);
            acc.add(*t, level ? static_cast<float>(*level) : kNullLevel);
        }
        // A cut line still adds its reading, but it ends the file.
        done = tooLong;
    };
    while (!done) {
        stopPoint(QStringLiteral("nothing was printed"));
        QByteArray chunk = f.read(kChunk);
        // An empty read ends the loop.
        if (chunk.isEmpty())
            break;
        QByteArrayView rest(chunk);
        // carry holds the start of a line that the last chunk split, and it is completed from this
        // chunk up to its newline.
        if (!carry.isEmpty()) {
            const qsizetype nl = rest.indexOf('\n');
            carry.append(rest.first(nl < 0 ? rest.size() : nl));
            if (nl < 0) {
                // Without a newline, carry keeps growing only up to 4 * kMaxLineChars + 4 bytes,
                // room for kMaxLineChars characters of up to four bytes each. line cuts there
                // anyway, so the rest cannot change the result.
                if (carry.size() > 4 * kMaxLineChars + 4)  // surely cut: keep what decides
                    carry.truncate(4 * kMaxLineChars + 4);
                continue;
            }
            line(carry);
            carry.clear();
            rest = rest.sliced(nl + 1);
        }
        // Whole lines are taken from the chunk until one of them ends the reading.
        for (qsizetype nl; !done && (nl = rest.indexOf('\n')) >= 0; rest = rest.sliced(nl + 1))
            line(rest.first(nl));
        // The chunk's tail without a newline becomes carry, capped the same way.
        if (!done)
            carry =
                rest.first(std::min<qsizetype>(rest.size(), 4 * kMaxLineChars + 4)).toByteArray();
    }
    // A last line without a newline is read at the end of the file.
    if (!done && !carry.isEmpty())
        line(carry);
    // The refusal names the date format the reader tried, so the user can see why no line matched
    // and what to give --date-format.
    if (converted == 0)
        throw Failure{kExitFile,
                      QStringLiteral("%1: no line has a date and time in the formats tried: ISO "
                                     "8601 (2024-03-15T14:30:05, or 2024-03-15 and 14:30:05) and "
                                     "dates as %2 followed by a time; name the table's date "
                                     "format with --date-format (such as dd.MM.yyyy)")
                          .arg(native(path), reader.dateFormat())};
}

// The table's dates: the locale's short format, or the one --date-format names.
DateTimeReader tableReader(const Args& a) {
    // Without --date-format the reader's default is used. A given format must be made only of
    // numeric day, month and year parts before it is paired with the current locale.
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

std::optional<TDateTime> localTime(const QString& text) {
    // A first try reads "2024-03-15T14:30:05" or with milliseconds; a second try turns spaces into
    // T, so "2024-03-15 14:30:05" is accepted too.
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(QString(text).replace(QLatin1Char(' '), QLatin1Char('T')),
                                   Qt::ISODateWithMs);
    // A time with Z or an offset such as +01:00 gets a spec other than LocalTime from Qt and is
    // refused, so every option time is a local wall time.
    if (!dt.isValid() || dt.timeSpec() != Qt::LocalTime)
        return std::nullopt;
    return tdt::fromDateTime(dt);
}

// An absent option gives no time. A given one is trimmed, and if it fails to parse that is a usage
// failure quoting the trimmed text.
std::optional<TDateTime> timeOption(const Args& a, const char* name) {
    if (!a.has(name))
        return std::nullopt;
    const QString text = a.value(name).trimmed();
    const auto t = localTime(text);
    if (!t)
        throw Failure{kExitUsage, QStringLiteral("--%1 must be a local ISO time such as "
                                                 "2024-03-15T14:30:05, not '%2'")
                                      .arg(QLatin1String(name), text)};
    return t;
}

// The readings of a graph file, table or collection file's set, with what the file keeps
// beside them.
FileReadings readReadings(const Args& a, const QString& path) {
    // --set on anything but a collection file is refused before the file is read.
    FileReadings r;
    const QString ext = suffixOf(path);
    if (ext != QLatin1String("rec") && a.has("set"))
        throw Failure{kExitUsage, QStringLiteral("--set is for collection files")};
    if (ext == QLatin1String("txt") || ext == QLatin1String("csv")) {
        // About 24 bytes a line ("12/10/26,10:00:00,60.0" and its line end).
        const auto lines = static_cast<std::size_t>(QFileInfo(path).size() / 22 + 16);
        r.times.reserve(lines);
        r.levels.reserve(lines);
        DateTimeReader reader = tableReader(a);
        streamTable(path, separatorFor(ext), reader, r);
    } else if (a.has("date-format")) {
        throw Failure{kExitUsage, QStringLiteral("--date-format is for text tables")};
    } else if (ext == QLatin1String("rec")) {
        const DataSetCollection s = readSets(path);
        const int i = setIndex(a, s, path);
        const DataSetView set = s.set(i);
        r.times.assign(set.times.begin(), set.times.end());
        r.levels.assign(set.readings.begin(), set.readings.end());
        r.intervalS = set.intervalS;
        // A set that is not A-weighted is marked C-weighted.
        r.cWeighted = !set.weightingA;
    } else if (ext == QLatin1String("ghf")) {
        GraphDocument doc;
        loadGraphFile(path, doc);
        r.times.reserve(static_cast<std::size_t>(doc.points()));
        r.levels.reserve(static_cast<std::size_t>(doc.points()));
        for (int k = 0; k < doc.points(); ++k)
            r.add(doc.x(0, k), doc.y(0, k));
        // A graph file's exclusions, tasks and annotations travel with its readings; the other
        // kinds leave them empty.
        r.exclusions = doc.exclusions;
        r.tasks = doc.tasks;
        r.annotations = report::annotationsOf(doc);
    } else {
        throw Failure{kExitUsage,
                      QStringLiteral("%1: give a .ghf, .txt, .csv or .rec file").arg(native(path))};
    }
    return r;
}

// A missing time gives the none value, which the callers use for an open end.
analysis::Tick tickOf(std::optional<TDateTime> t, analysis::Tick none) {
    return t ? analysis::toTick(*t) : none;
}

}  // namespace

int cmdSets(const Args& a, const Io& io) {
    // An empty collection gives no rows.
    const DataSetCollection s = readSets(a.positional[0]);
    RowWriter w(io.out, a.has("json"),
                {"set", "start", "interval_s", "count", "weighting", "average", "max", "max_time",
                 "min", "min_time", "leq", "l10", "l50", "l90"});
    for (int i = 0; i < s.size(); ++i) {
        const auto si = static_cast<std::size_t>(i);
        const DataSetView set = s.set(i);
        const int n = set.count();
        const analysis::Timeline t(
            analysis::Series{set.times, set.readings, kNullLevel, static_cast<double>(set.intervalS)});
        const analysis::Summary st = analysis::summarize(t, {});
        const bool any = st.count > 0;
        std::vector<Cell> row{numberCell(i + 1),
                              timeCell(s.startTimes[si]),
                              numberCell(s.intervals[si]),
                              numberCell(n),
                              textCell(s.weightingA(i) ? QStringLiteral("A") : QStringLiteral("C")),
                              levelCell(s.averages[si], n > 0)};
        row.push_back(levelCell(st.lmax, any));
        // Without any level, the times of the extremes are empty text cells.
        row.push_back(any ? tickCell(st.lmaxTime) : textCell({}));
        row.push_back(levelCell(st.lmin, any));
        row.push_back(any ? tickCell(st.lminTime) : textCell({}));
        for (const double v : {st.laeq, st.ln(10), st.ln(50), st.ln(90)})
            row.push_back(figureCell(v));
        w.row(row);
    }
    return kExitOk;
}

int cmdExport(const Args& a, const Io& io) {
    const QString path = a.positional[0];
    const DataSetCollection s = readSets(path);
    const int i = setIndex(a, s, path);
    const QString format = a.has("format") ? a.value("format").toLower() : QStringLiteral("csv");
    if (format != QLatin1String("csv") && format != QLatin1String("txt"))
        throw Failure{kExitUsage, QStringLiteral("--format is csv or txt, not '%1'").arg(format)};
    const DataSetView set = s.set(i);
    const int n = set.count();
    QByteArray file;
    const bool toFile = a.has("out") && !isStdio(a.value("out"));
    // The target is checked before any line is made.
    if (toFile)
        checkTarget(a.value("out"));
    const auto sink = [&](QByteArrayView b) {
        if (toFile)
            file.append(b);
        else
            io.out(b);
    };
    if (format == QLatin1String("txt")) {
        TextLineFormatter fmt;
        QByteArray lines;
        // Each txt line ends in CRLF. The buffer is handed on each time it passes 65,536 bytes,
        // and the rest after the loop.
        for (int k = 0; k < n; ++k) {
            const auto idx = static_cast<std::size_t>(k);
            fmt.appendPointLine(lines, set.times[idx], set.readings[idx], '\t');
            lines.append("\r\n");
            if (lines.size() > (1 << 16)) {
                sink(lines);
                lines.clear();
            }
        }
        sink(lines);
    } else {
        // CSV or JSON rows go through the same sink, with time and level as the only columns.
        RowWriter w(sink, a.has("json"), {"time", "level"});
        for (int k = 0; k < n; ++k) {
            const auto idx = static_cast<std::size_t>(k);
            w.row({timeCell(set.times[idx]), levelCell(set.readings[idx])});
        }
    }
    if (toFile)
        writeTarget(a.value("out"), io, [&](const QString& target) { saveBytes(target, file); });
    return kExitOk;
}

int cmdStats(const Args& a, const Io& io) {
    const QString given = a.positional[0];
    // Qt fills in the XXXXXX of the folder name, and the folder is removed when stdinCopy goes out
    // of scope at the end of the command.
    QTemporaryDir stdinCopy(QDir::tempPath() + QStringLiteral("/sonodesk-cli-XXXXXX"));
    const QString path =
        inputPath(given, a.has("format") ? a.value("format").toLower() : QString(), io, stdinCopy);
    analysis::Selection sel;
    // A missing --from leaves the start open at kNoTick, and a missing --to leaves the end open at
    // kLastTick.
    sel.from = tickOf(timeOption(a, "from"), analysis::kNoTick);
    sel.to = tickOf(timeOption(a, "to"), analysis::kLastTick);
    const FileReadings r = readReadings(a, path);
    // Only the file's own exclusions are applied.
    sel.exclusions = r.exclusions;
    const analysis::Timeline t = r.timeline();
    const analysis::Summary s = analysis::summarize(t, sel);
    const analysis::Range window = analysis::runsOf(t, sel).window;
    RowWriter w(io.out, a.has("json"),
                {"count", "start", "end", "duration_s", "average", "max", "max_time", "min",
                 "min_time", "leq", "l10", "l50", "l90"});
    const bool any = s.count > 0;
    std::vector<Cell> row{numberCell(s.count)};
    // The duration adds one nominal reading length to the span from the first to the last tick in
    // the window; an empty window gives empty cells.
    if (window.first < window.second) {
        const analysis::Tick first = t.tick(window.first), last = t.tick(window.second - 1);
        row.push_back(tickCell(first));
        row.push_back(tickCell(last));
        row.push_back(secondsCell(last - first + t.nominal()));
    } else {
        row.insert(row.end(), {textCell({}), textCell({}), levelCell(0, false)});
    }
    row.push_back(figureCell(s.average));
    row.push_back(levelCell(s.lmax, any));
    row.push_back(any ? tickCell(s.lmaxTime) : textCell({}));
    row.push_back(levelCell(s.lmin, any));
    row.push_back(any ? tickCell(s.lminTime) : textCell({}));
    for (const double v : {s.laeq, s.ln(10), s.ln(50), s.ln(90)})
        row.push_back(figureCell(v));
    w.row(row);
    return kExitOk;
}

int cmdConvert(const Args& a, const Io& io) {
    const QString in = a.positional[0], out = a.positional[1];
    const QString format = a.has("format") ? a.value("format").toLower() : QString();
    if (isStdio(in) && isStdio(out))
        throw Failure{kExitUsage, QStringLiteral("only one of IN and OUT can be -")};
    if (isStdio(out) && format.isEmpty())
        throw Failure{kExitUsage,
                      QStringLiteral("- writes standard output: give its kind with --format")};
    if (!format.isEmpty() && !isStdio(in) && !isStdio(out))
        throw Failure{kExitUsage, QStringLiteral("--format names the kind of an IN or OUT given "
                                                 "as -; the files' own are their extensions")};
    const QString from = isStdio(in) ? format : suffixOf(in);
    const QString to = isStdio(out) ? format : suffixOf(out);
    if (to != QLatin1String("ghf") && to != QLatin1String("txt") && to != QLatin1String("csv"))
        throw Failure{
            kExitUsage,
            QStringLiteral("%1: the output is a .ghf, .txt or .csv file").arg(native(out))};
    if (from == to)
        throw Failure{kExitUsage,
                      QStringLiteral("%1 and %2 are of the same kind: nothing to convert")
                          .arg(native(in), native(out))};
    if (a.has("set") && from != QLatin1String("rec"))
        throw Failure{kExitUsage, QStringLiteral("--set is for collection files")};
    // A non-empty csvRefusalText refuses CSV output before the target or the input is touched.
    if (to == QLatin1String("csv")) {
        if (const QString why = csvRefusalText(); !why.isEmpty())
            throw Failure{kExitUsage, why};
    }
    checkTarget(out);
    QTemporaryDir stdinCopy(QDir::tempPath() + QStringLiteral("/sonodesk-cli-XXXXXX"));
    const QString source = inputPath(in, format, io, stdinCopy);
    GraphDocument doc;
    // Every input, the tables included, is loaded whole as a graph before anything is written.
    loadAnyAsGraph(a, source, doc);
    stopPoint(QStringLiteral("nothing was written"));
    int lines = 0;
    writeTarget(out, io, [&](const QString& target) {
        if (to == QLatin1String("ghf")) {
            QString error;
            if (!writeGraphFile(doc, target, &error))
                throw Failure{kExitFile,
                              QStringLiteral("cannot write %1: %2").arg(targetName(out), error)};
            return;
        }
        // Points 1 to doc.points() are exported; a negative count means the write failed.
        lines = exportGraphText(doc, target, separatorFor(to), LineRange{1, doc.points()}, {});
        if (lines < 0)
            throw Failure{kExitFile, QStringLiteral("cannot write %1").arg(targetName(out))};
    });
    // Only text output reports a line count.
    if (to != QLatin1String("ghf"))
        io.message(QStringLiteral("%1 lines written to %2").arg(lines).arg(targetName(out)));
    return kExitOk;
}

namespace {

Failure usage(const QString& text) {
    return Failure{kExitUsage, text};
}

// 15m, 1h, 300s or a number of seconds: from a second to a day.
analysis::Tick durationOption(const QString& text) {
    // parseIntervalText returns milliseconds and 0 for text it refuses, which is any length
    // outside 1 s to 24 h. The milliseconds are returned as the Tick, so "15m" gives 900,000.
    const qint64 ms = parseIntervalText(text);
    if (ms == 0)
        throw usage(QStringLiteral("--intervals takes a length from 1s to 24h such as 15m, 1h or "
                                   "300s, not '%1'")
                        .arg(text));
    return ms;
}

// A number of a command line in the C locale.
std::optional<double> numberOf(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// HH-HH or HH:MM-HH:MM: the start of a period in minutes of the day, and its end.
std::pair<int, int> periodOption(const Args& a, const char* name) {
    const QString text = a.value(name);
    // Exactly two ends are needed: "7-19-20" is refused.
    const QStringList ends = text.split(QLatin1Char('-'));
    const auto minute = [](const QString& s) -> int {
        const QStringList hm = s.trimmed().split(QLatin1Char(':'));
        bool okH = false, okM = true;
        const int h = hm.value(0).toInt(&okH);
        const int m = hm.size() > 1 ? hm[1].toInt(&okM) : 0;
        // Hours run from 0 to 24, and 24 is accepted only as 24:00. The modulo turns 24:00 into
        // minute 0, so "22-24" gives (1320, 0), while "07-19" gives (420, 1140) and "7:30-19"
        // gives (450, 1140).
        if (hm.size() > 2 || !okH || !okM || h < 0 || h > 24 || m < 0 || m > 59 ||
            (h == 24 && m != 0))
            return -1;
        return (h * 60 + m) % (24 * 60);
    };
    const int from = ends.size() == 2 ? minute(ends[0]) : -1;
    const int to = ends.size() == 2 ? minute(ends[1]) : -1;
    if (from < 0 || to < 0)
        throw usage(QStringLiteral("--%1 takes hours such as 07-19, not '%2'")
                        .arg(QLatin1String(name), text));
    return {from, to};
}

analysis::DenPeriods periodsOption(const Args& a) {
    analysis::DenPeriods p;
    const char* names[3] = {"day", "evening", "night"};
    std::array<std::pair<int, int>, 3> given;
    for (std::size_t k = 0; k < 3; ++k) {
        const int start = p.startMinute[k];
        const int next = p.startMinute[(k + 1) % 3];
        // A period not given runs from its default start to the default start of the next one.
        given[k] = a.has(names[k]) ? periodOption(a, names[k]) : std::pair{start, next};
    }
    for (std::size_t k = 0; k < 3; ++k) {
        // Each period must end where the next begins, in day, evening, night order round the
        // clock. So a single period given alone passes only if it keeps its default start and end,
        // and moving a boundary means giving both periods that meet there.
        if (given[k].second != given[(k + 1) % 3].first)
            throw usage(QStringLiteral("the %1 must end where the %2 begins: day, evening and "
                                       "night follow one another round the clock")
                            .arg(QLatin1String(names[k]), QLatin1String(names[(k + 1) % 3])));
        p.startMinute[k] = given[k].first;
    }
    // The assembled periods get one more check of their own, and any text it returns becomes the
    // usage message.
    if (!p.check().empty())
        throw usage(QString::fromStdString(p.check()));
    if (a.has("penalties")) {
        // Exactly three numbers, split on commas and read in the C locale, fill the day, evening
        // and night penalties in that order: "0,5,10" passes, "0,5" does not.
        const QStringList parts = a.value("penalties").split(QLatin1Char(','));
        for (std::size_t k = 0; k < 3; ++k) {
            const auto v = parts.size() == 3 ? numberOf(parts[static_cast<int>(k)]) : std::nullopt;
            if (!v)
                throw usage(QStringLiteral("--penalties takes three numbers D,E,N such as 0,5,10, "
                                           "not '%1'")
                                .arg(a.value("penalties")));
            p.penalty[k] = *v;
        }
    }
    return p;
}

// FROM..TO as local ISO times: [from, to).
std::pair<analysis::Tick, analysis::Tick> stretchOf(const QString& text, const char* option) {
    // Exactly one ".." must split the text, both ends must be local ISO times, and the end must be
    // after the start; equal ends are refused too.
    const QStringList ends = text.split(QStringLiteral(".."));
    const auto time = [&](int k) {
        const auto t = ends.size() == 2 ? localTime(ends[k].trimmed()) : std::nullopt;
        if (!t)
            throw usage(QStringLiteral("--%1 takes FROM..TO as local ISO times such as "
                                       "2024-03-15T12:00:00..2024-03-15T12:30:00, not '%2'")
                            .arg(QLatin1String(option), text));
        return analysis::toTick(*t);
    };
    const analysis::Tick from = time(0), to = time(1);
    if (to <= from)
        throw usage(
            QStringLiteral("--%1 %2 ends before it begins").arg(QLatin1String(option), text));
    return {from, to};
}

std::vector<analysis::Task> taskOptions(const Args& a) {
    std::vector<analysis::Task> tasks;
    for (const QString& text : a.all("task")) {
        // The times hold colons too: the name ends at the first, the hours begin after the last.
        const qsizetype first = text.indexOf(QLatin1Char(':'));
        const qsizetype last = text.lastIndexOf(QLatin1Char(':'));
        const auto hours = first > 0 && last > first ? numberOf(text.mid(last + 1)) : std::nullopt;
        // Hours must be above 0 and at most 24.
        if (!hours || *hours <= 0 || *hours > 24)
            throw usage(QStringLiteral("--task takes NAME:FROM..TO:HOURS with 0 < HOURS <= 24, "
                                       "not '%1'")
                            .arg(text));
        const auto [from, to] = stretchOf(text.mid(first + 1, last - first - 1), "task");
        tasks.push_back({text.left(first).toStdString(), from, to, *hours});
    }
    return tasks;
}

void writeSummary(const Io& io, bool json, const analysis::Timeline& t,
                  const analysis::Selection& sel) {
    const analysis::Summary s = analysis::summarize(t, sel);
    RowWriter w(io.out, json,
                {"count", "start", "end", "measured_s", "excluded_s", "laeq", "lmax", "lmax_time",
                 "lmin", "lmin_time", "sel", "l1", "l5", "l10", "l50", "l90", "l95", "l99"});
    const bool any = s.count > 0;
    // Every time cell is empty when nothing was selected, so no start or end is shown for an empty
    // summary.
    const auto when = [any](analysis::Tick v) { return any ? tickCell(v) : textCell({}); };
    std::vector<Cell> row{numberCell(s.count),     when(s.start),           when(s.end),
                          secondsCell(s.measured), secondsCell(s.excluded), figureCell(s.laeq),
                          levelCell(s.lmax, any),  when(s.lmaxTime),        levelCell(s.lmin, any),
                          when(s.lminTime),        figureCell(s.sel)};
    for (const int n : {1, 5, 10, 50, 90, 95, 99})
        row.push_back(figureCell(s.ln(n)));
    w.row(row);
}

void writeIntervals(const Io& io, bool json, const analysis::Timeline& t,
                    const analysis::Selection& sel, analysis::Tick length) {
    RowWriter w(io.out, json,
                {"start", "end", "laeq", "lmax", "lmin", "l10", "l50", "l90", "measured_s"});
    // Each interval of the given length is one row; its extremes are blank when it holds no level.
    for (const analysis::IntervalRow& r : analysis::intervals(t, sel, length)) {
        const bool any = r.count > 0;
        w.row({tickCell(r.start), tickCell(r.end), figureCell(r.laeq), levelCell(r.lmax, any),
               levelCell(r.lmin, any), figureCell(r.l10), figureCell(r.l50), figureCell(r.l90),
               secondsCell(r.measured)});
    }
}

void writePeriods(const Io& io, bool json, const analysis::Timeline& t,
                  const analysis::Selection& sel, const analysis::DenPeriods& p) {
    RowWriter w(io.out, json, {"date", "ld", "le", "ln", "lden", "day_s", "evening_s", "night_s"});
    const analysis::DenResult r = analysis::dayEveningNight(t, sel, p);
    const auto row = [&](const analysis::DenRow& d, const QString& date) {
        w.row({textCell(date), figureCell(d.level[0]), figureCell(d.level[1]),
               figureCell(d.level[2]), figureCell(d.lden), secondsCell(d.measured[0]),
               secondsCell(d.measured[1]), secondsCell(d.measured[2])});
    };
    // One row per day, dated in ISO form, then a row for the whole selection dated "all".
    for (const analysis::DenRow& d : r.days)
        row(d, tdt::datePart(analysis::toDays(d.date)).toString(Qt::ISODate));
    row(r.whole, QStringLiteral("all"));
}

// LEVEL[:MIN_SECONDS].
std::pair<double, double> eventsOption(const QString& text) {
    // "85" gives level 85 with no minimum, and "85:10" gives a 10-second minimum. "85:10:3", a
    // negative minimum or a level that does not read are refused.
    const QStringList parts = text.split(QLatin1Char(':'));
    const auto level = numberOf(parts.value(0));
    const auto minimum = parts.size() == 2 ? numberOf(parts[1]) : std::optional<double>(0.0);
    if (parts.size() > 2 || !level || !minimum || *minimum < 0)
        throw usage(QStringLiteral("--events takes LEVEL[:MIN_SECONDS] such as 85 or 85:10, not "
                                   "'%1'")
                        .arg(text));
    return {*level, *minimum};
}

std::vector<analysis::Regime> regimesOption(const QString& list) {
    std::vector<analysis::Regime> regimes;
    const QStringList parts = list.split(QLatin1Char(','));
    for (qsizetype k = 0; k < parts.size(); ++k) {
        QString name = parts[k].trimmed();
        // custom:LC,LT,Q takes its own commas.
        if (name.startsWith(QLatin1String("custom:")))
            for (int more = 0; more < 2 && k + 1 < parts.size(); ++more)
                name += QLatin1Char(',') + parts[++k].trimmed();
        std::string error;
        const auto r = analysis::regimeByName(name.toStdString(), &error);
        if (!r)
            throw usage(QString::fromStdString(error));
        regimes.push_back(*r);
    }
    return regimes;
}

double teOption(const Args& a) {
    if (!a.has("te"))
        return 0;
    const auto te = numberOf(a.value("te"));
    if (!te || *te <= 0 || *te > 24)
        throw usage(
            QStringLiteral("--te takes hours above 0 and up to 24, not '%1'").arg(a.value("te")));
    return *te;
}

void writeEvents(const Io& io, bool json, const analysis::Timeline& t,
                 const analysis::Selection& sel, const QString& option) {
    const auto [lv, mn] = eventsOption(option);
    const std::optional<double> level = lv, minimum = mn;
    const analysis::EventsResult r = analysis::events(
        t, sel, static_cast<float>(*level), std::llround(*minimum * analysis::kTicksPerSecond));
    {
        // The writer lives only in this block, so it is gone before the count message is told.
        RowWriter w(io.out, json,
                    {"start", "end", "duration_s", "lmax", "lmax_time", "laeq", "sel"});
        for (const analysis::Event& e : r.events)
            w.row({tickCell(e.start), tickCell(e.end), secondsCell(e.duration()), levelCell(e.lmax),
                   tickCell(e.lmaxTime), figureCell(e.laeq), figureCell(e.sel)});
    }
    io.message(QStringLiteral("%1 events; %2 s at or above %3 dB of %4 s measured")
                   .arg(r.events.size())
                   .arg(QString::fromLatin1(secondsCell(r.above).text),
                        QString::fromLatin1(levelCell(*level).text),
                        QString::fromLatin1(secondsCell(r.measured).text)));
}

Cell percentCell(double v, int decimals) {
    // An unset value gives an empty cell; a set one is written with the fixed number of decimals.
    return {analysis::isSet(v) ? QByteArray::number(v, 'f', decimals) : QByteArray(), true};
}

void writeExposure(const Args& a, const Io& io, const analysis::Timeline& t,
                   const analysis::Selection& sel, const FileReadings& file) {
    const std::vector<analysis::Regime> regimes = regimesOption(a.value("exposure"));
    analysis::ExposureSettings settings;
    settings.teHours = teOption(a);
    // Tasks given with --task replace the file's own tasks entirely.
    settings.tasks = a.has("task") ? taskOptions(a) : file.tasks;
    // C-weighted readings only draw a message; the exposure is still worked out and written.
    if (file.cWeighted)
        io.message(QStringLiteral("the readings are C-weighted: exposure needs A-weighted levels"));
    const analysis::ExposureResult r = analysis::exposure(t, sel, regimes, settings);
    RowWriter w(io.out, a.has("json"),
                {"regime", "dose", "projected_dose", "twa", "lex8h", "te_h", "hours_to_100",
                 "action_values", "reached"});
    for (const analysis::ExposureRow& row : r.rows) {
        QStringList values, reached;
        // Every action value is listed, and those reached are listed again in their own cell, each
        // list separated by spaces.
        for (const analysis::ActionResult& act : row.actions) {
            const QString v = QString::number(act.value.level);
            values << v;
            if (act.reached)
                reached << v;
        }
        w.row({textCell(QString::fromStdString(row.regime.name)), percentCell(row.dose, 1),
               percentCell(row.projectedDose, 1), figureCell(row.twa), figureCell(row.lex8h),
               percentCell(r.teHours, 2), percentCell(row.hoursTo100, 2),
               textCell(values.join(QLatin1Char(' '))), textCell(reached.join(QLatin1Char(' ')))});
    }
}

void writeDistribution(const Io& io, bool json, const analysis::Timeline& t,
                       const analysis::Selection& sel) {
    RowWriter w(io.out, json, {"level", "percent", "exceeded_percent"});
    for (const analysis::ClassRow& c : analysis::distribution(t, sel).classes)
        w.row({numberCell(c.level), percentCell(c.percent, 2), percentCell(c.exceededPercent, 2)});
}

}  // namespace

int cmdAnalyze(const Args& a, const Io& io) {
    const char* tables[] = {"summary", "intervals", "periods",
                            "events",  "exposure",  "distribution"};
    // At most one table option is allowed per call; naming none gives the summary.
    QStringList chosen;
    for (const char* t : tables)
        if (a.has(t))
            chosen << QStringLiteral("--") + QLatin1String(t);
    if (chosen.size() > 1)
        throw usage(
            QStringLiteral("one table per call: %1").arg(chosen.join(QStringLiteral(", "))));
    // Options that belong to one table are refused without that table, even though the table is
    // not yet chosen.
    const auto needs = [&](const char* option, const char* table) {
        if (a.has(option) && !a.has(table))
            throw usage(QStringLiteral("--%1 goes with --%2")
                            .arg(QLatin1String(option), QLatin1String(table)));
    };
    for (const char* o : {"day", "evening", "night", "penalties"})
        needs(o, "periods");
    needs("te", "exposure");
    needs("task", "exposure");
    analysis::Selection sel;
    sel.from = tickOf(timeOption(a, "from"), analysis::kNoTick);
    sel.to = tickOf(timeOption(a, "to"), analysis::kLastTick);
    // Each --exclude becomes an exclusion tagged "--exclude"; the file's own are appended after
    // these once the file is read.
    for (const QString& e : a.all("exclude")) {
        const auto [from, to] = stretchOf(e, "exclude");
        sel.exclusions.push_back({from, to, "--exclude"});
    }
    // Every option is checked before the file is read.
    const analysis::Tick length = a.has("intervals") ? durationOption(a.value("intervals")) : 0;
    const analysis::DenPeriods periods = periodsOption(a);
    // The tasks are parsed here only to refuse bad text early; writeExposure parses them again.
    if (a.has("task"))
        taskOptions(a);
    const FileReadings file = readReadings(a, a.positional[0]);
    sel.exclusions.insert(sel.exclusions.end(), file.exclusions.begin(), file.exclusions.end());
    const analysis::Timeline t = file.timeline();
    const bool json = a.has("json");
    // The table options are tried in this order, and the summary is what remains.
    if (a.has("intervals"))
        writeIntervals(io, json, t, sel, length);
    else if (a.has("periods"))
        writePeriods(io, json, t, sel, periods);
    else if (a.has("events"))
        writeEvents(io, json, t, sel, a.value("events"));
    else if (a.has("exposure"))
        writeExposure(a, io, t, sel, file);
    else if (a.has("distribution"))
        writeDistribution(io, json, t, sel);
    else
        writeSummary(io, json, t, sel);
    return kExitOk;
}

int cmdReport(const Args& a, const Io& io) {
    // The report must go to a named file; standard output is refused.
    if (!a.has("out") || isStdio(a.value("out")))
        throw usage(QStringLiteral("report needs --out REPORT.pdf"));
    for (const char* o : {"day", "evening", "night", "penalties"})
        if (a.has(o) && !a.has("periods"))
            throw usage(QStringLiteral("--%1 goes with --periods").arg(QLatin1String(o)));
    for (const char* o : {"te", "task"})
        if (a.has(o) && !a.has("exposure"))
            throw usage(QStringLiteral("--%1 goes with --exposure").arg(QLatin1String(o)));
    // Every option is checked before the file is read.
    report::Options o;
    if (const auto from = timeOption(a, "from"))
        o.from = analysis::toTick(*from);
    if (const auto to = timeOption(a, "to"))
        o.to = analysis::toTick(*to);
    for (const QString& e : a.all("exclude")) {
        const auto [from, to] = stretchOf(e, "exclude");
        o.excluded.push_back({from, to, "--exclude"});
    }
    if (a.has("intervals"))
        o.intervalMs = durationOption(a.value("intervals"));
    o.periods = a.has("periods");
    o.den = periodsOption(a);
    if (a.has("events")) {
        const auto [level, minimum] = eventsOption(a.value("events"));
        o.eventLevel = level;
        o.eventMinS = minimum;
    }
    if (a.has("exposure")) {
        o.regimes = regimesOption(a.value("exposure"));
        o.teHours = teOption(a);
        o.tasks = taskOptions(a);
    }
    o.distribution = a.has("distribution");
    // The report's folder is there before anything is written.
    const QString out = a.value("out");
    // The folder of the output path must already exist; the report's file itself is created later.
    if (!QFileInfo(QFileInfo(out).absolutePath()).isDir())
        throw Failure{kExitFile,
                      QStringLiteral("cannot write %1: no such folder").arg(native(out))};
    const QString tablesDir = a.value("tables");
    if (a.has("tables") && !QFileInfo(tablesDir).isDir())
        throw Failure{kExitFile, QStringLiteral("--tables %1 is no folder").arg(native(tablesDir))};
    // qobject_cast gives null when the application object is not a QGuiApplication, and then the
    // report is refused before the file is read.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw Failure{kExitFile, QStringLiteral("the report needs the program's fonts: run "
                                                "sonodesk-cli report as a command of its own")};

    const QString path = a.positional[0];
    const FileReadings file = readReadings(a, path);
    // The input is read a second time, as raw bytes, so that its SHA-256 can go into the report's
    // source details.
    QFile bytes(path);
    QCryptographicHash sha(QCryptographicHash::Sha256);
    if (!bytes.open(QIODevice::ReadOnly) || !sha.addData(&bytes))
        throw Failure{kExitFile,
                      QStringLiteral("cannot read %1: %2").arg(native(path), bytes.errorString())};
    const analysis::Timeline t = file.timeline();
    report::Input in;
    in.titles = {a.value("title"), a.value("notes"), a.value("site"), a.value("operator"),
                 QDateTime::currentDateTime()};
    in.source.fileName = QFileInfo(path).fileName();
    in.source.sha256 = QString::fromLatin1(sha.result().toHex());
    // Only a collection file adds its set number, weighting and meter. positiveOption reads --set
    // again here after readReadings has already accepted it.
    if (suffixOf(path) == QLatin1String("rec")) {
        in.source.set = positiveOption(a.value("set"), "set");
        in.source.weighting = file.cWeighted ? QStringLiteral("C") : QStringLiteral("A");
        in.source.meter = QStringLiteral("NX410 data logger");
    }
    in.source.intervalS = file.intervalS;
    in.options = std::move(o);
    in.timeline = &t;
    in.fileExclusions = file.exclusions;
    in.fileTasks = file.tasks;
    in.annotations = file.annotations;
    in.cWeighted = file.cWeighted;
    // A report of nothing would look like a measurement: refused before anything is written.
    if (analysis::summarize(t, report::selectionOf(in)).count == 0)
        throw Failure{kExitFile,
                      QStringLiteral("%1 holds no readings in the chosen time (--from, --to, "
                                     "--exclude): no report written")
                          .arg(native(path))};
    if (a.has("tables"))
        for (const report::NamedTable& table : report::reportTables(in, TableStyle::Csv)) {
            // Every table is saved as NAME.csv in the --tables folder, each written whole by
            // saveBytes.
            QByteArray bytes = csvBytes(table.table);
            // The summary as analyze writes it: one row of named figures.
            if (table.name == QLatin1String("summary")) {
                // The summary's bytes are replaced by writeSummary's output, written into the
                // buffer through an Io that keeps the original error stream.
                bytes.clear();
                writeSummary(Io{[&bytes](QByteArrayView b) { bytes.append(b); }, io.err}, false, t,
                             report::selectionOf(in));
            }
            saveBytes(QDir(tablesDir).filePath(table.name + QStringLiteral(".csv")), bytes);
        }
    QString error;
    if (!report::writeReportPdf(a.value("out"), in, &error))
        throw Failure{kExitFile,
                      QStringLiteral("cannot write %1: %2").arg(native(a.value("out")), error)};
    // The C-weighting message comes only after the report is written, and only when exposure was
    // asked for.
    if (file.cWeighted && !in.options.regimes.empty())
        io.message(QStringLiteral("the readings are C-weighted: exposure needs A-weighted levels"));
    return kExitOk;
}

}  // namespace cli
