#include "cli/CliReaders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cmath>

#include "cli/CliFailure.h"
#include "cli/CliOptions.h"
#include "cli/CliStreams.h"
#include "core/SaveFile.h"
#include "files/GraphFile.h"
#include "files/ListGridModel.h"
#include "files/TableToGraph.h"
#include "files/TextFiles.h"
#include "graph/GraphSetup.h"
#include "logger/CollectionFile.h"
#include "logger/MemoryImageParser.h"

namespace cli {

namespace {

std::optional<QByteArray> templateBlock() {
    const QString path = graphTemplatePath();
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QString error;
    return readGraphBlock(path, &error);
}

void requireRegularFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        throw Failure{kExitFile, QStringLiteral("%1: no such file").arg(native(path))};
    if (!info.isFile())
        throw Failure{kExitFile, QStringLiteral("%1 is not a regular file").arg(native(path))};
}

// A level of our own CSV, which has a decimal point under any locale.
std::optional<double> isoLevel(QByteArrayView text) {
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

}  // namespace

QString suffixOf(const QString& path) {
    return QFileInfo(path).suffix().toLower();
}

DataSetCollection readSets(const QString& path) {
    const logger::CollectionFile file = logger::readCollectionFile(path);
    if (!file.ok)
        throw Failure{kExitFile, logger::notACollectionText(native(path), file.error)};
    logger::ParseResult parsed = logger::parseMemoryImage(
        file.image, file.lastAddress, tdt::fromDateTime(QDateTime::currentDateTime()));
    if (parsed.code == logger::kBadSet)
        throw Failure{kExitFile, QStringLiteral("%1: damaged data set %2 at address %3")
                                     .arg(native(path))
                                     .arg(parsed.badSetIndex + 1)
                                     .arg(parsed.badSetEnd + 1)};
    if (parsed.code == logger::kNoSets)
        return {};
    if (parsed.code != logger::kOk)
        throw Failure{kExitFile, logger::notACollectionText(
                                     native(path), logger::parseRefusalText(parsed.code, 0, 0))};
    return std::move(parsed.sets);
}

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

void setToGraph(const DataSetCollection& s, int i, GraphDocument& doc) {
    const DataSetView set = s.set(i);
    const auto [start, end] = s.timeRange(i);
    prepareGraphDocument(doc, 1, 130, 30, end, start, set.count());
    applyDefaultLook(doc);
    doc.setXData(set.times.data(), set.count());
    doc.setYData(set.readings.data(), set.count());
}

void loadGraphFile(const QString& path, GraphDocument& doc) {
    QString error;
    GraphMarks marks;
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

char separatorFor(const QString& suffix) {
    return suffix == QLatin1String("csv") ? ',' : '\t';
}

void loadAnyAsGraph(const Args& a, const QString& path, GraphDocument& doc) {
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

void streamTable(const QString& path, char separator, DateTimeReader& reader, FileReadings& acc) {
    requireRegularFile(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Failure{kExitFile,
                      QStringLiteral("cannot open %1: %2").arg(native(path), f.errorString())};
    constexpr qint64 kChunk = 1 << 20;
    QByteArray carry;
    bool done = false;
    qint64 converted = 0;
    const auto line = [&](QByteArrayView l) {
        if (l.endsWith('\r'))
            l.chop(1);
        const qsizetype cut = bytesOfChars(l.data(), l.data() + l.size(), kMaxLineChars);
        const bool tooLong = cut >= 0;
        if (tooLong)
            l.truncate(cut);
        if (l.indexOf(separator) < 0) {
            done = true;
            return;
        }
        QByteArrayView fields[3];
        qsizetype start = 0;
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
        auto t = reader.parseIso(fields[0]);
        if (!t) {
            t = reader.parse(fields[0], fields[1]);
            levelField = 2;
        }
        if (t) {
            ++converted;
            // ISO times are our own CSV's: its levels have a decimal point under any locale.
            const auto level =
                levelField == 1 ? isoLevel(fields[1]) : reader.number(fields[levelField]);
            acc.add(*t, level ? static_cast<float>(*level) : analysis::kNullLevel);
        }
        done = tooLong;
    };
    while (!done) {
        stopPoint(QStringLiteral("nothing was printed"));
        QByteArray chunk = f.read(kChunk);
        if (chunk.isEmpty())
            break;
        QByteArrayView rest(chunk);
        if (!carry.isEmpty()) {
            const qsizetype nl = rest.indexOf('\n');
            carry.append(rest.first(nl < 0 ? rest.size() : nl));
            if (nl < 0) {
                if (carry.size() > 4 * kMaxLineChars + 4)  // surely cut: keep what decides
                    carry.truncate(4 * kMaxLineChars + 4);
                continue;
            }
            line(carry);
            carry.clear();
            rest = rest.sliced(nl + 1);
        }
        for (qsizetype nl; !done && (nl = rest.indexOf('\n')) >= 0; rest = rest.sliced(nl + 1))
            line(rest.first(nl));
        if (!done)
            carry =
                rest.first(std::min<qsizetype>(rest.size(), 4 * kMaxLineChars + 4)).toByteArray();
    }
    if (!done && !carry.isEmpty())
        line(carry);
    if (converted == 0)
        throw Failure{kExitFile,
                      QStringLiteral("%1: no line has a date and time in the formats tried: ISO "
                                     "8601 (2024-03-15T14:30:05, or 2024-03-15 and 14:30:05) and "
                                     "dates as %2 followed by a time; name the table's date "
                                     "format with --date-format (such as dd.MM.yyyy)")
                          .arg(native(path), reader.dateFormat())};
}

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

FileReadings readReadings(const Args& a, const QString& path) {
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
        r.cWeighted = !set.weightingA;
    } else if (ext == QLatin1String("ghf")) {
        GraphDocument doc;
        loadGraphFile(path, doc);
        r.times.reserve(static_cast<std::size_t>(doc.points()));
        r.levels.reserve(static_cast<std::size_t>(doc.points()));
        for (int k = 0; k < doc.points(); ++k)
            r.add(doc.x(0, k), doc.y(0, k));
        r.exclusions = doc.exclusions;
        r.tasks = doc.tasks;
        r.annotations = report::annotationsOf(doc);
    } else {
        throw Failure{kExitUsage,
                      QStringLiteral("%1: give a .ghf, .txt, .csv or .rec file").arg(native(path))};
    }
    return r;
}

}  // namespace cli
