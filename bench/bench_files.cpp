// Benchmarks of the text files: a week and a half of one-second readings (1,000,000 lines) read
// into a list window's grid, turned into a graph, and a graph of as many points written as CSV.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

#include "BenchHost.h"
#include "chart/PESGraph.h"
#include "cli/CliCommands.h"
#include "core/Clock.h"
#include "files/DateTimeText.h"
#include "files/ListGridModel.h"
#include "files/TableToGraph.h"
#include "files/TextFiles.h"
#include "graph/GraphStatistics.h"
#include "graphui/Ugraph.h"

namespace {

constexpr int kLines = 1'000'000;
using tdt::kSecond;
constexpr double kT0 = 46366.0;

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// date, time and level lines, as an export of a long recording writes them.
QString millionLineFile() {
    static QString path;
    if (!path.isEmpty())
        return path;
    path = folder().filePath(QStringLiteral("million.txt"));
    GraphDocument d;
    d.setPoints(kLines);
    for (int i = 0; i < kLines; ++i) {
        d.setX(0, i, kT0 + i * kSecond);
        d.setY(0, i, 40.0f + static_cast<float>((i % 600) * 7919 % 600) / 10.0f);
    }
    exportGraphText(d, path, '\t', {1, kLines}, nullptr);
    return path;
}

void BM_ImportMillionLines(benchmark::State& s) {
    const QString path = millionLineFile();
    const double fileBytes = static_cast<double>(QFile(path).size());
    // Later rounds reuse memory freed by earlier ones: the first round's growth is the figure.
    double firstBeyond = -1;
    for (auto _ : s) {
        const long before = residentKiB();
        ListGridModel grid;
        const ImportResult r = importText(path, '\t', grid, [](int) { return true; });
        benchmark::DoNotOptimize(r);
        s.PauseTiming();
        if (firstBeyond < 0)
            firstBeyond = (residentKiB() - before) * 1024.0 - fileBytes;
        s.counters["rows"] = r.rows;
        s.counters["model_bytes_per_row"] = static_cast<double>(grid.overheadBytes()) / r.rows;
        s.counters["rss_beyond_file_per_row"] = firstBeyond / r.rows;
        s.ResumeTiming();
    }
}
BENCHMARK(BM_ImportMillionLines)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TableToGraphMillionRows(benchmark::State& s) {
    ListGridModel grid;
    importText(millionLineFile(), '\t', grid, nullptr);
    for (auto _ : s) {
        BenchHost host;
        TfrmGraph g(host);
        g.resize(1275, 709);
        g.show();
        DateTimeReader reader;
        const auto span = tableSpan(grid, reader, nullptr);
        InitGraph(*g.chart(), 1, 130, 30, span->end, span->start, span->rows);
        tableToGraph(grid, g.chart()->doc(), reader, [](int) { return true; });
        g.chart()->PEactions(PESGraph::sgReinitAndReset);
        g.chart()->replotNow();
        g.UpdateGraphStatistics();
        g.chart()->replotNow();
        s.counters["levels"] = graphStatistics(g.chart()->doc()).levels;
    }
}
BENCHMARK(BM_TableToGraphMillionRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportMillionPointsCsv(benchmark::State& s) {
    GraphDocument d;
    d.setPoints(kLines);
    for (int i = 0; i < kLines; ++i) {
        d.setX(0, i, kT0 + i * kSecond);
        d.setY(0, i, 40.0f + static_cast<float>(i % 600) / 10.0f);
    }
    const QString path = folder().filePath(QStringLiteral("export.csv"));
    for (auto _ : s)
        benchmark::DoNotOptimize(
            exportGraphText(d, path, ',', {1, kLines}, [](int) { return true; }));
    s.counters["bytes"] = static_cast<double>(QFile(path).size());
}
BENCHMARK(BM_ExportMillionPointsCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

// sonodesk-cli stats on a table of a million lines whose dates convert, against one of as many
// lines whose dates do not (a day-first table read under a month-first locale), and against the
// CLI's own CSV (a header, ISO times). A line that does not convert must cost no more than one
// that does.
QString statsTable(const char* name, const std::function<QByteArray(int)>& line) {
    const QString path = folder().filePath(QLatin1String(name));
    if (QFile::exists(path))
        return path;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray chunk;
    for (int i = 0; i < kLines; ++i) {
        chunk += line(i);
        if (chunk.size() > (1 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
    return path;
}

QByteArray clockText(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", i / 3600 % 24, i / 60 % 60, i % 60);
    return b;
}

void runStats(benchmark::State& s, const QString& path) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QByteArray out;
    const cli::Io io{[&](QByteArrayView b) { out.append(b); }, [](QByteArrayView) {}};
    for (auto _ : s) {
        out.clear();
        benchmark::DoNotOptimize(cli::run({QStringLiteral("stats"), path}, io));
    }
    s.counters["lines"] = kLines;
    s.SetLabel(out.split('\n').value(1).left(40).toStdString());
}

void BM_StatsGoodDates(benchmark::State& s) {
    runStats(s, statsTable("good.csv", [](int i) {
                 return "12/" + QByteArray::number(10 + i / 86400).rightJustified(2, '0') + "/26," +
                        clockText(i) + ",61.5\r\n";
             }));
}
BENCHMARK(BM_StatsGoodDates)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_StatsDatesThatDoNotConvert(benchmark::State& s) {
    runStats(s, statsTable("dayfirst.csv", [](int i) {
                 return QByteArray::number(20 + i / 86400) + ".12.26," + clockText(i) + ",61.5\r\n";
             }));
}
BENCHMARK(BM_StatsDatesThatDoNotConvert)->Unit(benchmark::kMillisecond)->Iterations(2);

// Every line's date a different text with letters in it: the locale's slow reading is tried a
// few times only.
void BM_StatsWordsForDates(benchmark::State& s) {
    runStats(s, statsTable("words.csv", [](int i) {
                 return "day" + QByteArray::number(i) + "," + clockText(i) + ",61.5\r\n";
             }));
}
BENCHMARK(BM_StatsWordsForDates)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_StatsIsoCsv(benchmark::State& s) {
    runStats(s, statsTable("iso.csv", [](int i) {
                 QByteArray l = i == 0 ? QByteArray("time,level\n") : QByteArray();
                 return l + "2026-12-" + QByteArray::number(10 + i / 86400) + "T" + clockText(i) +
                        ",61.5\n";
             }));
}
BENCHMARK(BM_StatsIsoCsv)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
