#pragma once

#include <QString>

#include "analysis/LevelDistribution.h"
#include "graph/GraphDocument.h"

// Statistics of subset 0 of a graph. Only points that exist count: a place never written (X 0,
// as left by a stopped recording or a cancelled conversion) takes no part at all, and only the
// levels the analysis counts (analysis::isLevel: not null, within the meter's levels) take part
// in the maximum, minimum or average.
struct GraphStatistics {
    int count = 0;            // places in the graph
    int timed = 0;            // of which have a time
    int written = 0;          // places up to the last with a time (the rest was never written)
    int levels = 0;           // of which also have a level
    double first = 0;         // the earliest X of the points with a time
    double last = 0;          // the latest
    double samplingRate = 0;  // mean spacing of the points with a time, in seconds
    double average = 0;       // arithmetic mean of the dB values
    float max = 0;
    int maxIndex = -1;  // first point with the highest level; -1 without levels
    float min = 0;
    int minIndex = -1;  // first point with the lowest level
};

GraphStatistics graphStatistics(const GraphDocument& doc);

// The levels with their times (LAeq, LN) of the readings of subset 0 stamped from point lo's
// time to point hi's (both included; a point never written leaves that end open), the graph's
// exclusions left out.
analysis::LevelDistribution acousticOf(const GraphDocument& doc, int lo, int hi);
// The level figures of the header and of the cursor panel between points lo and hi (both
// included, in either order): one definition for both, the graph's exclusions left out of
// every figure.
struct RangeFigures {
    int levels = 0;      // readings with a level that count
    double average = 0;  // arithmetic mean of the dB values
    float max = 0;
    double maxX = 0;  // X of the first highest
    float min = 0;
    double minX = 0;                       // X of the first lowest
    analysis::LevelDistribution acoustic;  // Leq and LN
};
RangeFigures rangeFigures(const GraphDocument& doc, int lo, int hi);
// The point of subset 0 stamped nearest to x, the first at or after it, or the last before it
// (times to the millisecond); -1 when there is none. Points need not be in time order.
enum class PointSide { Nearest, AtOrAfter, Before };
int pointAt(const GraphDocument& doc, double x, PointSide side);
// Point i's time as the analysis counts it: its wall time less the offset from UTC in force
// there (the wall time itself for a clock without a zone).
analysis::Tick instantOf(const GraphDocument& doc, int i);
// What the analysis looks at between two points so (the whole graph: 0 and points() - 1).
analysis::Selection selectionOf(const GraphDocument& doc, int lo, int hi);

// The fields "Export Statistic" copies, in their order.
struct StatisticTexts {
    QString startTime, samplingRate, dataNo, avgAll, max, maxTime, min, minTime;
    QString cursorA, cursorATime, cursorB, cursorBTime;
    QString maxAB, maxABTime, minAB, minABTime, avgAB;
    QString leq, l10, l50, l90, leqAB, l10AB, l50AB, l90AB;
};

// The eleven lines of the statistics, then the acoustic ones (Leq, L10, L50, L90, and the same
// between A and B), each ended by a line feed.
QString exportStatisticText(const StatisticTexts& t);

// The text of a cursor line: "|t", the time of day, a line break and the level.
QString cursorLabel(double x, float y);
// The text of the data-point marker.
QString hotSpotLabel(double x, float y);
// The mouse readout, e.g. 65.3dB@10:15:30.
QString mouseReadout(double x, double y);
