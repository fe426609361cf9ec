#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "chart/ChartDecimation.h"
#include "graph/GraphDocument.h"

namespace {
constexpr double kT0 = 46000.0;  // 2025-12-09
// One reading's spacing, about 1.3 s: a power of two, so that times and their differences are
// exact and a view's edge can fall right on a reading.
constexpr double kStep = 1.0 / 65536.0;
constexpr int kLong = 5 * ChartDecimation::kRawLimit;

using Point = std::pair<double, double>;

// The chart's line as its container keeps it: in time order, a point added after those of the
// same time.
struct Line : ChartDecimation::Series {
    std::vector<Point> points;
    std::vector<Point> pending;
    void begin(int) override { pending.clear(); }
    void push(double x, double y) override { pending.emplace_back(x, y); }
    void end(bool sorted) override {
        points = std::move(pending);
        pending.clear();
        if (!sorted)
            std::stable_sort(points.begin(), points.end(),
                             [](const Point& a, const Point& b) { return a.first < b.first; });
    }
    void removeFrom(double x) override {
        std::erase_if(points, [x](const Point& p) { return p.first >= x; });
    }
    void add(double x, double y) override {
        const auto at = std::upper_bound(points.begin(), points.end(), x,
                                         [](double v, const Point& p) { return v < p.first; });
        points.insert(at, {x, y});
    }
};

int indexAt(double x) {
    return static_cast<int>(std::lround((x - kT0) / kStep));
}

// Levels that wander between 30 and 110 dB, with the null level at the given indices.
std::vector<float> levels(int n, const std::set<int>& nulls = {}, unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] =
            nulls.count(i) ? kNullLevel : 30.0f + static_cast<float>(rng() % 801) / 10.0f;
    return v;
}

// A document of `points` places whose first `written` hold one reading a second.
void fill(GraphDocument& d, const std::vector<float>& y, int written) {
    d.setPoints(static_cast<int>(y.size()));
    std::vector<double> x(y.size(), 0.0);
    for (int i = 0; i < written; ++i)
        x[static_cast<std::size_t>(i)] = kT0 + i * kStep;
    d.setXData(x.data(), static_cast<int>(x.size()));
    d.setYData(y.data(), static_cast<int>(y.size()));
}

// The first `atOnce` readings of y written together and drawn, then the rest written one by
// one, as a recording does, the chart taking them in every few readings.
void record(GraphDocument& d, const std::vector<float>& y, int atOnce, ChartDecimation& c,
            Line& line) {
    fill(d, y, atOnce);
    c.sync(d, {}, line);
    d.markDrawn();
    const int to = static_cast<int>(y.size());
    for (int i = atOnce; i < to; ++i) {
        d.setX(0, i, kT0 + i * kStep);
        d.setY(0, i, y[static_cast<std::size_t>(i)]);
        if (i % 7 == 0 || i == to - 1) {
            c.sync(d, {}, line);
            d.markDrawn();
        }
    }
}

// Every block of blockSize readings shows its highest and lowest level, each drawn as a real
// reading, and a block with null readings breaks the line once.
void expectEnvelopes(const GraphDocument& d, const std::vector<Point>& drawn, int blockSize) {
    ASSERT_TRUE(std::is_sorted(drawn.begin(), drawn.end(),
                               [](const Point& a, const Point& b) { return a.first < b.first; }));
    const int blocks = (d.points() + blockSize - 1) / blockSize;
    std::vector<std::vector<double>> shown(static_cast<std::size_t>(blocks));
    std::vector<int> gaps(static_cast<std::size_t>(blocks));
    for (const auto& [x, y] : drawn) {
        const int i = indexAt(x);
        ASSERT_GE(i, 0);
        ASSERT_LT(i, d.points());
        const auto k = static_cast<std::size_t>(i / blockSize);
        if (std::isnan(y)) {
            ++gaps[k];
            continue;
        }
        ASSERT_EQ(y, d.y(0, i)) << "not the reading at " << i;
        shown[k].push_back(y);
    }
    for (int k = 0; k < blocks; ++k) {
        SCOPED_TRACE(k);
        float hi = -1, lo = 1e9f;
        bool nulls = false;
        for (int i = k * blockSize; i < std::min(d.points(), (k + 1) * blockSize); ++i) {
            const float y = d.y(0, i);
            if (y == d.nullY) {
                nulls = true;
                continue;
            }
            hi = std::max(hi, y);
            lo = std::min(lo, y);
        }
        const auto& s = shown[static_cast<std::size_t>(k)];
        EXPECT_EQ(gaps[static_cast<std::size_t>(k)], nulls ? 1 : 0);
        EXPECT_LE(s.size(), 2u);
        if (hi < 0) {
            EXPECT_TRUE(s.empty());
            continue;
        }
        EXPECT_NE(std::find(s.begin(), s.end(), hi), s.end());
        EXPECT_NE(std::find(s.begin(), s.end(), lo), s.end());
    }
}

std::vector<Point> everyPoint(const GraphDocument& d, int from, int to) {
    std::vector<Point> v;
    for (int i = from; i <= to; ++i)
        v.emplace_back(d.x(0, i), d.y(0, i) == d.nullY ? std::nan("") : d.y(0, i));
    return v;
}

// NaN compares unequal to itself: lines are compared with NaN as a marker.
std::vector<Point> comparable(std::vector<Point> v) {
    for (auto& p : v)
        if (std::isnan(p.second))
            p.second = -1;
    return v;
}
}  // namespace

TEST(ChartDecimation, LongSeriesKeepEveryBlocksHighestAndLowestAndItsGaps) {
    // Nulls: single ones, a run across blocks, one at the very end.
    std::set<int> nulls = {3, 100, kLong - 1};
    for (int i = 20'000; i < 20'100; ++i)
        nulls.insert(i);
    const std::vector<float> y = levels(kLong, nulls);
    const struct {
        const char* name;
        int atOnce;  // written before the chart first draws; the rest recorded
    } cases[] = {{"drawn at once", kLong},
                 {"recorded after half", kLong / 2},
                 {"recorded past the limit of point by point", ChartDecimation::kRawLimit / 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GraphDocument d;
        ChartDecimation chart;
        Line line;
        record(d, y, c.atOnce, chart, line);
        ASSERT_TRUE(chart.decimated());
        EXPECT_LT(line.points.size(), static_cast<std::size_t>(kLong / 3));
        expectEnvelopes(d, line.points, chart.blockSize());
    }
}

TEST(ChartDecimation, RecordingDrawsWhatBuildingAfreshDraws) {
    // Sizes where the block size stays: the appended picture must be the fresh one.
    const struct { int atOnce, total; } cases[] = {{100, 5000}, {20'000, 30'000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        const std::vector<float> y = levels(c.total, {150, 151, c.total - 2});
        GraphDocument d;
        ChartDecimation grown;
        Line line;
        record(d, y, c.atOnce, grown, line);

        ChartDecimation fresh;
        Line once;
        fresh.rebuild(d, {}, once);
        ASSERT_EQ(grown.blockSize(), fresh.blockSize());
        EXPECT_EQ(comparable(line.points), comparable(once.points));
    }
}

TEST(ChartDecimation, ShortSeriesAreDrawnPointByPointWithTheirGaps) {
    GraphDocument d;
    fill(d, levels(500, {0, 10, 11, 499}), 500);
    ChartDecimation chart;
    Line line;
    chart.sync(d, {}, line);
    EXPECT_FALSE(chart.decimated());
    EXPECT_EQ(comparable(line.points), comparable(everyPoint(d, 0, 499)));
}

TEST(ChartDecimation, ZoomedTakesTheViewsStretchAndOneNeighbourBeyondEachEnd) {
    GraphDocument d;
    fill(d, levels(kLong, {25'010}), kLong);
    const auto at = [](double i) { return kT0 + i * kStep; };
    const struct {
        const char* name;
        double from, to;  // in readings from the first
    } views[] = {
        {"between readings", 25'000.5, 25'020.5},
        {"edges on readings", 25'000, 25'020},
        {"narrower than a reading's spacing", 30'000.375, 30'000.5},
        {"at the start", -5, 10},
        {"at the end", kLong - 10, kLong + 5},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        ChartDecimation chart;
        Line line;
        chart.rebuild(d, {}, line);  // the whole graph first, as the chart is before a zoom
        ASSERT_TRUE(chart.decimated());
        const ChartDecimation::View view{true, at(v.from), at(v.to)};
        chart.rebuild(d, view, line);
        EXPECT_FALSE(chart.decimated());
        // The view and as much again on either side, then one reading beyond each end.
        const double size = view.to - view.from;
        const double lo = view.from - size, hi = view.to + size;
        int first = 0;
        while (first < kLong && d.x(0, first) < lo)
            ++first;
        int past = first;
        while (past < kLong && d.x(0, past) <= hi)
            ++past;
        EXPECT_EQ(comparable(line.points),
                  comparable(everyPoint(d, std::max(0, first - 1), std::min(kLong - 1, past))));
    }
}

TEST(ChartDecimation, ThePictureIsKeptWhileTheRevisionStays) {
    // Two documents at the same revision with other levels: the second is shown from the
    // first's picture, which proves the picture was not built again.
    GraphDocument a, b;
    fill(a, levels(kLong, {}, 1), kLong);
    fill(b, levels(kLong, {}, 2), kLong);
    ASSERT_EQ(a.revision(), b.revision());
    ChartDecimation chart;
    Line line;
    chart.rebuild(a, {}, line);
    const std::vector<Point> pictureOfA = line.points;
    Line of;
    ChartDecimation().rebuild(b, {}, of);
    ASSERT_NE(of.points, pictureOfA);

    // A replot of a new layout and an Undo Zoom take the kept picture.
    b.markLayoutChanged();
    chart.sync(b, {}, line);
    EXPECT_EQ(line.points, pictureOfA);
    chart.rebuild(b, {true, kT0 + 100 * kStep, kT0 + 200 * kStep}, line);
    chart.rebuild(b, {}, line);
    EXPECT_EQ(line.points, pictureOfA);

    // A change moves the revision: the picture is built again and shows it, zoomed or not.
    a.setY(0, 30'000, 125.0f);
    const ChartDecimation::View zoom{true, kT0 + 29'990 * kStep, kT0 + 30'010 * kStep};
    chart.rebuild(a, zoom, line);
    EXPECT_NE(std::find(line.points.begin(), line.points.end(), Point(a.x(0, 30'000), 125.0)),
              line.points.end());
    chart.rebuild(a, {}, line);
    EXPECT_TRUE(chart.decimated());
    EXPECT_NE(std::find(line.points.begin(), line.points.end(), Point(a.x(0, 30'000), 125.0)),
              line.points.end());
    expectEnvelopes(a, line.points, chart.blockSize());

    // Readings written since the picture was taken (the graph grew) show in a zoomed view.
    GraphDocument c;
    fill(c, levels(kLong), kLong / 2);
    ChartDecimation grown;
    grown.rebuild(c, {}, line);
    for (int i = kLong / 2; i < kLong / 2 + 100; ++i) {
        c.setX(0, i, kT0 + i * kStep);
        c.setY(0, i, 125.0f);
    }
    grown.rebuild(c, {true, kT0 + (kLong / 2 + 10) * kStep, kT0 + (kLong / 2 + 20) * kStep}, line);
    EXPECT_NE(
        std::find(line.points.begin(), line.points.end(), Point(c.x(0, kLong / 2 + 15), 125.0)),
        line.points.end());
}
