#include "analysis/Events.h"

#include "analysis/Summary.h"

namespace analysis {

EventsResult events(const Timeline& t, const Selection& s, float threshold, Tick minDuration) {
    EventsResult r;
    Event e;
    LevelDistribution d;
    bool open = false;
    Tick reached = kNoTick;  // where the last part ended
    std::size_t last = 0;    // the reading of the last part, with its stamp and span
    Tick lastStamp = 0, lastSpan = 0;
    bool any = false;
    const Tick longest = t.nominal() + t.tolerance();
    const auto close = [&] {
        if (!open)
            return;
        open = false;
        // The run lasts the time its readings stand for: the span of their stamps, or, for
        // steady readings whose stamps jitter, their count of intervals.
        e.end = e.start + d.total();
        if (e.duration() >= minDuration) {
            e.laeq = d.laeq();
            e.sel = soundExposureLevel(e.laeq, d.total());
            r.events.push_back(e);
        }
        d.clear();
    };
    forEachStampedPiece(
        t, keptTimes(s), [&](std::size_t i, Tick stamp, Tick span, Tick begin, Tick end) {
            if (!t.hasLevel(i))
                return;
            // A part that does not follow the last one whole: an exclusion, a gap or a reading
            // without a level lies between. (Steady readings stand for their interval and may
            // overlap the next one's stamp or fall short of it: they follow all the same.)
            const bool follows = any && i == last + 1 &&
                                 !(t.steady() ? t.gapAfter(last) : stamp - lastStamp > longest) &&
                                 begin == stamp && reached == lastStamp + lastSpan;
            if (!follows)
                close();
            reached = end;
            last = i;
            lastStamp = stamp;
            lastSpan = span;
            any = true;
            const float v = t.level(i);
            r.measured += end - begin;
            if (!(v >= threshold)) {
                close();
                return;
            }
            r.above += end - begin;
            if (!open) {
                open = true;
                e = Event{};
                e.start = begin;
                e.lmax = v;
                e.lmaxTime = begin;
            } else if (v > e.lmax) {
                e.lmax = v;
                e.lmaxTime = begin;
            }
            e.end = end;
            d.add(v, end - begin);
        });
    close();
    return r;
}

}  // namespace analysis
