// The window's thread while an exclusion is dragged over a month of readings with the Analysis
// view open: the longest time the event loop answers nothing, as a user feels it.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

#include "BenchHost.h"
#include "chart/PESGraph.h"
#include "core/Settings.h"
#include "files/DateTimeText.h"
#include "graphui/Uanalysis.h"

namespace {

constexpr double kT0 = 46366.0;

void fill(GraphDocument& d, int n) {
    std::vector<double> x(static_cast<std::size_t>(n));
    std::vector<float> y(static_cast<std::size_t>(n));
    float level = 60;
    unsigned r = 1;
    for (int i = 0; i < n; ++i) {
        r = r * 1103515245u + 12345u;
        level = std::clamp(level + static_cast<float>(static_cast<int>(r >> 16) % 21 - 10) / 20.0f,
                           35.0f, 120.0f);
        x[static_cast<std::size_t>(i)] = kT0 + i * tdt::kSecond;
        y[static_cast<std::size_t>(i)] = std::round(level * 10) / 10;
    }
    d.setPoints(n);
    d.setXData(x.data(), n);
    d.setYData(y.data(), n);
}

// Each iteration drags an exclusion of an hour across 24 places, a frame (16 ms) apart, the
// view and the window following each place as the Exclude button's change does; a timer of
// 1 ms records the gaps between the turns of the event loop.
void BM_DragExclusionLongestStall(benchmark::State& s) {
    const int n = static_cast<int>(s.range(0));
    BenchHost host;
    TfrmGraph g(host);
    g.resize(1275, 709);
    g.show();
    PrepareGraph(*g.chart(), 1, 130, 30, kT0 + n * tdt::kSecond, kT0, n);
    fill(g.chart()->doc(), n);
    g.chart()->PEactions(PESGraph::sgReinitAndReset);
    g.chart()->replotNow();
    g.UpdateGraphStatistics();
    AppSettings settings;
    TfrmAnalysis view(host.clock(), settings);
    view.resize(600, 500);
    view.QWidget::show();
    view.setGraph(&g);
    double longest = 0;
    const analysis::Tick start = analysis::toTick(kT0) + 3'600'000;
    for (auto _ : s) {
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        double gap = 0;
        QTimer beat;
        beat.setInterval(1);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            gap = std::max(gap, (now - last) / 1e6);
            last = now;
        });
        int step = 0;
        QTimer drag;
        drag.setInterval(16);
        QObject::connect(&drag, &QTimer::timeout, [&] {
            if (step == 24) {
                loop.quit();
                return;
            }
            GraphDocument& d = g.chart()->doc();
            const analysis::Tick from = start + static_cast<analysis::Tick>(step++) * 600'000;
            d.exclusions = {{from, from + 3'600'000, "drag"}};
            g.refreshAcoustic();
            g.redraw();
            view.refresh();
        });
        last = clock.nsecsElapsed();
        beat.start();
        drag.start();
        loop.exec();
        longest = std::max(longest, gap);
    }
    s.counters["longest_gap_ms"] = longest;
}

BENCHMARK(BM_DragExclusionLongestStall)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
