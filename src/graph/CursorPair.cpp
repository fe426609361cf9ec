#include "graph/CursorPair.h"

#include <algorithm>

#include "core/LocaleText.h"
#include "graph/CursorTime.h"
#include "graph/GraphStatistics.h"

namespace {
using tdt::kSecond;
}

CursorPair::Span CursorPair::reset(int count) {
    // A set without readings still gets a slider (0..0) rather than an inverted one.
    fullMax_ = std::max(count - 1, 0);
    followedView_ = QPointF(0, 0);
    beforeZoom_.reset();
    return {0, fullMax_, {count / 3, 2 * count / 3}};
}

std::optional<CursorPair::Span> CursorPair::follow(const GraphDocument& d,
                                                   std::optional<QPointF> zoomedView, Places now,
                                                   int lo, int hi) {
    const QPointF view = zoomedView.value_or(QPointF(0, 0));
    Span s{0, fullMax_, now};
    if (zoomedView) {
        if (view == followedView_)
            return std::nullopt;
        const int a = pointAt(d, view.x(), PointSide::AtOrAfter);
        const int b = pointAt(d, view.y() + 0.001 * kSecond, PointSide::Before);
        // Points out of time order have no stretch of places in view: the whole slider stays.
        if (a >= 0 && b >= a && b <= fullMax_) {
            s.lo = a;
            s.hi = b;
        }
    }
    followedView_ = view;
    if (s.lo == lo && s.hi == hi)
        return std::nullopt;
    Places& next = s.places;
    if (zoomedView) {
        if (!beforeZoom_)
            beforeZoom_ = now;
        // A cursor out of view goes to its own end of it: A to the first reading, B to the
        // last, so A..B never shrinks to one reading.
        if (next.a < s.lo || next.a > s.hi)
            next.a = s.lo;
        if (next.b < s.lo || next.b > s.hi)
            next.b = s.hi;
        zoomPlaced_ = next;
    } else if (beforeZoom_) {
        if (now.a == zoomPlaced_.a && now.b == zoomPlaced_.b)
            next = *beforeZoom_;
        beforeZoom_.reset();
    }
    return s;
}

int CursorPair::keyStep(const GraphDocument& d, int now, int direction, Step unit, int lo, int hi) {
    if (unit == Step::One || !d.inRange(0, now) || d.x(now) == 0)
        return now + direction;
    const double step = (unit == Step::Minute ? 60 : 3600) * kSecond;
    const double to = d.x(now) + direction * step;
    // Forward to the first reading at or after the time a step on; back to the last at or
    // before it (a millisecond on: Before takes only earlier ones).
    const int i = direction > 0 ? pointAt(d, to, PointSide::AtOrAfter)
                                : pointAt(d, to + 0.001 * kSecond, PointSide::Before);
    if (i < 0)
        return direction > 0 ? hi : lo;
    return i;
}

std::optional<CursorPair::Places> CursorPair::onStretch(const GraphDocument& d, double from,
                                                        double to) {
    const int a = pointAt(d, from, PointSide::AtOrAfter);
    const int b = pointAt(d, to, PointSide::Before);
    if (a < 0 || b < a || d.x(b) < from)
        return std::nullopt;
    return Places{a, b};
}

CursorPair::Typed CursorPair::typedTime(const GraphDocument& d, int k, const QString& text) const {
    const int now = k == 0 ? places_.a : places_.b;
    const double reference = d.inRange(0, now) ? d.x(now) : 0;
    const auto t = parseCursorTime(text, reference);
    const int i = t ? pointAt(d, *t, k == 0 ? PointSide::AtOrAfter : PointSide::Before) : -1;
    if (i >= 0)
        return {i, {}};
    return {-1, t ? QStringLiteral("There is no reading %1 %2.")
                        .arg(k == 0 ? QStringLiteral("at or after") : QStringLiteral("before"),
                             localetext::dateTimeText(*t))
                  : QStringLiteral("\"%1\" is no time: type a date and time as shown, or a time "
                                   "of the cursor's day (00:00 to 24:00).")
                        .arg(text)};
}

CursorPair::Shown CursorPair::shown(const GraphDocument& d, int i) {
    // A place without a time is no reading; a null level is a time without a level.
    const double x = d.x(i);
    const bool level = x != 0 && d.y(i) != d.nullY;
    Shown s;
    s.level = level ? localetext::fixed1(d.y(i)) : QString();
    s.time = x != 0 ? localetext::dateTimeText(x) : QString();
    if (x != 0)
        s.line = {x,
                  level ? cursorLabel(x, d.y(i)) : QStringLiteral("|t") + localetext::timeText(x)};
    return s;
}
