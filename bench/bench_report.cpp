// The measurement report of 1,000,000 one-second readings (twelve days: a chart for each, an
// events table) made in memory: the charts keep four points a column, so the time and the PDF's
// size follow the pages, not the readings.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "report/Report.h"

namespace {

void BM_ReportPdf(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<double> times(n);
    std::vector<float> levels(n);
    float level = 60;
    unsigned r = 1;
    for (std::size_t i = 0; i < n; ++i) {
        r = r * 1103515245u + 12345u;
        level = std::clamp(level + static_cast<float>(static_cast<int>(r >> 16) % 21 - 10) / 20.0f,
                           35.0f, 120.0f);
        times[i] = 46366.0 + static_cast<double>(i) / 86400.0;
        levels[i] = std::round(level * 10) / 10;
    }
    const analysis::Timeline t(analysis::Series{times, levels, analysis::kNullLevel, 0});
    report::Input in;
    in.timeline = &t;
    in.options.eventLevel = 85;
    in.options.eventMinS = 60;
    in.options.intervalMs = 3'600'000;
    qint64 bytes = 0;
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter pdf(&buffer);
            pdf.setResolution(600);
            benchmark::DoNotOptimize(report::paintReport(pdf, in));
        }
        bytes = buffer.size();
    }
    state.counters["pdf_bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_ReportPdf)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
