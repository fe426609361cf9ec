#pragma once

#include <QPointF>
#include <QString>

#include <optional>

#include "graph/GraphDocument.h"

// Cursors A and B of a graph window: the points under the slider's two thumbs, the stretch of
// points the slider spans (the whole graph, or the stretch zoomed to), where the cursors go when
// the view changes and back after Undo Zoom, and the points a key step, a typed time or a stretch
// chosen on the chart lands on. What the window shows of them comes from here too.
class CursorPair {
public:
    struct Places {
        int a = -1, b = -1;
    };
    // The slider's span and where its thumbs go.
    struct Span {
        int lo = 0, hi = 0;
        Places places;
    };
    enum class Step { One, Minute, Hour };

    int a() const { return places_.a; }
    int b() const { return places_.b; }
    void setPlaces(int a, int b) { places_ = {a, b}; }
    // The last point the slider reaches over the whole graph.
    int fullMax() const { return fullMax_; }

    // New contents of count places: the span 0..count-1 (0..0 for none), the thumbs at a third and
    // two thirds, no zoom to come back from.
    Span reset(int count);
    // The view changed: the span of the points in it (zoomed: the view's x range) and where the
    // thumbs, now at `now` over lo..hi, go (the slider keeps them inside). Nothing when the span
    // stays.
    std::optional<Span> follow(const GraphDocument& d, std::optional<QPointF> zoomedView,
                               Places now, int lo, int hi);
    // New contents shown whole: the places before a zoom were in the old ones.
    void forgetZoom() { beforeZoom_.reset(); }

    // Where a key step of a thumb now at point `now` lands: a reading on, or the reading a minute
    // or an hour on; the ends lo and hi past the last one.
    static int keyStep(const GraphDocument& d, int now, int direction, Step unit, int lo, int hi);
    // The readings of the stretch from..to: the first at or after from and the last before to;
    // nothing when it holds none.
    static std::optional<Places> onStretch(const GraphDocument& d, double from, double to);
    // A time typed for cursor k (0: A, 1: B): A goes to the first reading at or after it, B to the
    // last one before it. The point, or the message that says why there is none.
    struct Typed {
        int point = -1;
        QString refusal;
    };
    Typed typedTime(const GraphDocument& d, int k, const QString& text) const;

    // What the window shows of cursor k's point i: its level and time texts and its line.
    struct Shown {
        QString level, time;
        VerticalLine line;
    };
    static Shown shown(const GraphDocument& d, int i);

private:
    Places places_{0, 0};
    int fullMax_ = 0;
    QPointF followedView_{0, 0};
    // The cursors as they were before a zoom, and where the zoom put them: Undo Zoom gives the
    // old places back unless they were moved since.
    std::optional<Places> beforeZoom_;
    Places zoomPlaced_;
};
