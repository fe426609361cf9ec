#include "graph/GraphStatistics.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "analysis/Summary.h"
#include "core/LocaleText.h"

GraphStatistics graphStatistics(const GraphDocument& doc) {
    GraphStatistics s;
    const int n = doc.points();
    s.count = n;
    int timed = 0;
    double first = 0, last = 0;
    for (int i = 0; i < n; ++i) {
        // A place never written (X 0) is no point at all.
        const double x = doc.x(i);
        if (x == 0)
            continue;
        // Rows need not come in time order: the span runs from the earliest to the latest.
        if (timed == 0 || x < first)
            first = x;
        if (timed == 0 || x > last)
            last = x;
        ++timed;
        s.written = i + 1;
    }
    if (timed == 0)
        return s;
    s.timed = timed;
    s.first = first;
    s.last = last;
    s.samplingRate = timed > 1 ? (s.last - s.first) * 86400.0 / (timed - 1) : 0.0;
    // The levels the analysis counts, and no others.
    const GraphDocument::LevelRange r = doc.levelRange(0, n - 1);
    s.levels = r.levels;
    if (s.levels == 0)
        return s;
    s.average = r.sum / s.levels;
    s.maxIndex = r.maxI;
    s.minIndex = r.minI;
    s.max = doc.y(r.maxI);
    s.min = doc.y(r.minI);
    return s;
}

analysis::Tick instantOf(const GraphDocument& doc, int i) {
    // The analysis counts in instants: a wall time less the offset from UTC in force at it.
    std::int32_t offset = 0;
    for (const analysis::OffsetChange& c : doc.offsets)
        if (c.from <= static_cast<std::size_t>(i))
            offset = c.seconds;
    return analysis::toTick(doc.x(i)) -
           static_cast<analysis::Tick>(offset) * analysis::kTicksPerSecond;
}

analysis::Selection selectionOf(const GraphDocument& doc, int lo, int hi) {
    analysis::Selection s;
    s.exclusions = doc.exclusions;
    if (lo > hi)
        std::swap(lo, hi);
    // The whole graph whatever order its points are in.
    if (lo <= 0 && hi >= doc.points() - 1)
        return s;
    if (doc.inRange(0, lo) && doc.x(lo) != 0)
        s.from = instantOf(doc, lo);
    if (doc.inRange(0, hi) && doc.x(hi) != 0)
        s.to = instantOf(doc, hi);
    if (s.from != analysis::kNoTick && s.to != analysis::kLastTick && s.from > s.to)
        std::swap(s.from, s.to);
    // The cursors take their readings whole: the selection runs to the end of the time the
    // last one stands for, as the cut falls where it is.
    if (s.to != analysis::kLastTick) {
        const analysis::Timeline& t = doc.timeline();
        const std::size_t i = t.lowerBound(s.to);
        if (i < t.size() && t.tick(i) == s.to)
            s.to += t.span(i) - 1;
    }
    return s;
}

analysis::LevelDistribution acousticOf(const GraphDocument& doc, int lo, int hi) {
    // Levels in tenths of a dB (all a meter gives) come from the document's block histograms.
    return analysis::levelsOf(doc.timeline(), selectionOf(doc, lo, hi), &doc.levelIndex());
}

RangeFigures rangeFigures(const GraphDocument& doc, int a, int b) {
    RangeFigures f;
    const int n = doc.points();
    if (n == 0)
        return f;
    const int lo = std::clamp(std::min(a, b), 0, n - 1);
    const int hi = std::clamp(std::max(a, b), 0, n - 1);
    f.acoustic = acousticOf(doc, lo, hi);
    double sum = 0;
    // Ties keep the first occurrence: readings come in time order.
    const auto take = [&](float y, double x) {
        if (f.levels == 0 || y > f.max) {
            f.max = y;
            f.maxX = x;
        }
        if (f.levels == 0 || y < f.min) {
            f.min = y;
            f.minX = x;
        }
        ++f.levels;
        sum += y;
    };
    const auto takeRange = [&](int from, int to) {
        const GraphDocument::LevelRange r = doc.levelRange(from, to);
        if (r.levels == 0)
            return;
        take(doc.y(r.maxI), doc.x(r.maxI));
        take(doc.y(r.minI), doc.x(r.minI));
        // Both ends were counted once each above; the rest of the range adds its sum.
        f.levels += r.levels - 2;
        sum += r.sum - doc.y(r.maxI) - doc.y(r.minI);
    };
    const analysis::Timeline& t = doc.timeline();
    // Points in time order are the engine's readings one for one; otherwise the engine's
    // order and its choice among readings of one time decide which count.
    if (doc.exclusions.empty() && t.inPlace()) {
        takeRange(lo, hi);
    } else {
        const analysis::Runs runs = analysis::runsOf(t, selectionOf(doc, lo, hi));
        if (t.inPlace()) {
            // Reading i is point i: the block summaries answer each kept run.
            for (const analysis::Range& k : runs.kept)
                if (k.second > k.first)
                    takeRange(static_cast<int>(k.first), static_cast<int>(k.second) - 1);
        } else {
            for (const analysis::Range& k : runs.kept)
                for (std::size_t i = k.first; i < k.second; ++i)
                    if (t.hasLevel(i))
                        take(t.level(i), t.time(i));
        }
    }
    if (f.levels > 0)
        f.average = sum / f.levels;
    return f;
}

int pointAt(const GraphDocument& doc, double x, PointSide side) {
    const analysis::Tick want = analysis::toTick(x);
    const analysis::Timeline& line = doc.timeline();
    if (line.inPlace()) {
        // Point i is reading i, stamps rising, the rest never written: a search, not a scan
        // of millions at every zoom.
        const std::size_t at = line.lowerBound(want);
        const int after = at < line.size() ? static_cast<int>(at) : -1;
        const int before = at > 0 ? static_cast<int>(at) - 1 : -1;
        switch (side) {
            case PointSide::AtOrAfter:
                return after;
            case PointSide::Before:
                return before;
            case PointSide::Nearest:
                if (before < 0 || after < 0)
                    return std::max(before, after);
                // A tie goes to the earlier point.
                return line.tick(at) - want < want - line.tick(at - 1) ? after : before;
        }
    }
    int best = -1;
    analysis::Tick bestTick = 0;
    for (int i = 0; i < doc.points(); ++i) {
        if (doc.x(i) == 0)
            continue;
        const analysis::Tick t = analysis::toTick(doc.x(i));
        bool better = false;
        switch (side) {
            case PointSide::Nearest:
                better = best < 0 || std::abs(t - want) < std::abs(bestTick - want);
                break;
            case PointSide::AtOrAfter:
                better = t >= want && (best < 0 || t < bestTick);
                break;
            case PointSide::Before:
                better = t < want && (best < 0 || t > bestTick);
                break;
        }
        if (better) {
            best = i;
            bestTick = t;
        }
    }
    return best;
}

QString exportStatisticText(const StatisticTexts& t) {
    const QChar at = QLatin1Char('@');
    const QString lines[] = {
        QStringLiteral("Start Time:") + t.startTime,
        QStringLiteral("Sampling Rate:") + t.samplingRate,
        QStringLiteral("DataNo:") + t.dataNo,
        QStringLiteral("Avg.:") + t.avgAll,
        QStringLiteral("Maximum:") + t.max + at + t.maxTime,
        QStringLiteral("Minimum:") + t.min + at + t.minTime,
        QStringLiteral("Cursor A:") + t.cursorA + at + t.cursorATime,
        QStringLiteral("Cursor B:") + t.cursorB + at + t.cursorBTime,
        QStringLiteral("Max.Between A and B:") + t.maxAB + at + t.maxABTime,
        QStringLiteral("Min.Between A and B:") + t.minAB + at + t.minABTime,
        QStringLiteral("Avg. Between A and B:") + t.avgAB,
        QStringLiteral("Leq:") + t.leq,
        QStringLiteral("L10:") + t.l10,
        QStringLiteral("L50:") + t.l50,
        QStringLiteral("L90:") + t.l90,
        QStringLiteral("Leq Between A and B:") + t.leqAB,
        QStringLiteral("L10 Between A and B:") + t.l10AB,
        QStringLiteral("L50 Between A and B:") + t.l50AB,
        QStringLiteral("L90 Between A and B:") + t.l90AB,
    };
    QString out;
    for (const QString& l : lines)
        out += l + QLatin1Char('\n');
    return out;
}

QString cursorLabel(double x, float y) {
    return QStringLiteral("|t") + localetext::timeText(x) + QLatin1Char('\n') +
           localetext::fixed1(y) + QStringLiteral("dB");
}

QString hotSpotLabel(double x, float y) {
    return localetext::timeText(x) + QLatin1Char('\r') + localetext::fixed1(y) +
           QStringLiteral(" dB");
}

QString mouseReadout(double x, double y) {
    return localetext::fixed1(y) + QStringLiteral("dB@") + localetext::timeText(x);
}
