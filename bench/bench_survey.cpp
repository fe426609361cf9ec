// Surveys at scale: opening one of many large measurements (the readings stay on disk until a
// measurement is opened), and what adding a measurement costs beside reading its file.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "cli/CliCommands.h"
#include "survey/Survey.h"
#include "survey/SurveyExposure.h"

namespace {

constexpr std::size_t kReadings = 1'000'000;

survey::Readings readingsOf(std::size_t n, double startDay) {
    survey::Readings r;
    r.intervalS = 1;
    r.times.reserve(n);
    r.levels.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        r.times.push_back(startDay + static_cast<double>(i) / 86400.0);
        r.levels.push_back(60.0f + static_cast<float>(i % 300) / 10.0f);
    }
    return r;
}

// A survey of `count` measurements of a million readings each, made once per run.
const QString& bigSurvey(int count) {
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("big.sdsurvey"));
        survey::Survey s = survey::Survey::create(path);
        const survey::Readings r = readingsOf(kReadings, 46000);
        for (int k = 0; k < count; ++k)
            s.addMeasurement(
                {0, QStringLiteral("m%1.csv").arg(k), QStringLiteral("table"), {}, 0, 0}, r);
    }
    return path;
}

// Opening it and listing what it holds: what the Survey window does first.
void BM_SurveyOpenAndList(benchmark::State& state) {
    const QString& path = bigSurvey(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const survey::Survey s = survey::Survey::open(path);
        benchmark::DoNotOptimize(s.contents().measurements.size());
    }
    state.counters["measurements"] = static_cast<double>(state.range(0));
    state.counters["file_MB"] = static_cast<double>(QFile(path).size()) / 1e6;
}
BENCHMARK(BM_SurveyOpenAndList)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5);

// One measurement's readings taken out again.
void BM_SurveyReadMeasurement(benchmark::State& state) {
    const survey::Survey s = survey::Survey::open(bigSurvey(100), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.readings(50).levels.size());
}
BENCHMARK(BM_SurveyReadMeasurement)->Unit(benchmark::kMillisecond)->Iterations(5);

// A CSV of a million readings: read by stats (the file's cost), and added to a survey.
const QString& csvFile() {
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("day.csv"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return path;
        QByteArray text("time,level\n");
        for (std::size_t i = 0; i < kReadings; ++i)
            text += QStringLiteral("2026-03-02T%1:%2:%3+01:00,%4\n")
                        .arg(i / 3600 % 24, 2, 10, QLatin1Char('0'))
                        .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                        .arg(i % 60, 2, 10, QLatin1Char('0'))
                        .arg(60.0 + static_cast<double>(i % 300) / 10.0, 0, 'f', 1)
                        .toUtf8();
        f.write(text);
    }
    return path;
}

int runQuiet(const QStringList& argv) {
    const cli::Io io{[](QByteArrayView) {}, [](QByteArrayView) {}};
    return cli::run(argv, io);
}

void BM_CsvStats(benchmark::State& state) {
    const QString& csv = csvFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(runQuiet({QStringLiteral("stats"), csv}));
}
BENCHMARK(BM_CsvStats)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SurveyAddCsv(benchmark::State& state) {
    const QString& csv = csvFile();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("add.sdsurvey"));
    runQuiet({QStringLiteral("survey"), QStringLiteral("create"), path});
    for (auto _ : state)
        benchmark::DoNotOptimize(
            runQuiet({QStringLiteral("survey"), QStringLiteral("add-measurement"), path, csv}));
}
BENCHMARK(BM_SurveyAddCsv)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
