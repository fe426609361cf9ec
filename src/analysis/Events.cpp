#include "analysis/Events.h"

#include "analysis/Summary.h"

namespace analysis {

EventsResult events(const Timeline& t, const Selection& s, float threshold, Tick minDuration) {
    EventsResult r;
    Event e;
    LevelDistribution d;
    bool open = false;
    Tick reached = kNoTick;  // where the last part ended
    const auto close = [&] {
        if (!open)
            return;
        open = false;
        if (e.duration() >= minDuration) {
            e.laeq = d.laeq();
            e.sel = soundExposureLevel(e.laeq, d.total());
            r.events.push_back(e);
        }
        d.clear();
    };
    forEachKeptPiece(t, s, [&](std::size_t i, Tick begin, Tick end) {
        // A part that does not follow the last one's end: an exclusion, a gap or a reading
        // without a level lies between.
        if (begin != reached)
            close();
        reached = end;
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
