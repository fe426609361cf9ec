#include "analysis/Events.h"

#include "analysis/Summary.h"

namespace analysis {

EventsResult events(const Timeline& t, const Selection& s, float threshold, Tick minDuration) {
    EventsResult r;
    const Runs runs = runsOf(t, s);
    Event e;
    LevelDistribution d;
    bool open = false;
    std::size_t last = 0;  // the run's last reading
    const auto close = [&] {
        if (!open)
            return;
        open = false;
        e.end = t.tick(last) + t.span(last);
        if (e.duration() >= minDuration) {
            e.laeq = d.laeq();
            e.sel = soundExposureLevel(e.laeq, d.total());
            r.events.push_back(e);
        }
        d.clear();
    };
    forEachKept(t, runs, [&](std::size_t i, bool joined) {
        if (open && !joined)
            close();
        if (!t.hasLevel(i)) {
            close();
            return;
        }
        const float v = t.level(i);
        const Tick w = t.span(i);
        r.measured += w;
        if (!(v >= threshold)) {
            close();
            return;
        }
        r.above += w;
        if (!open) {
            open = true;
            e = Event{};
            e.start = t.tick(i);
            e.lmax = v;
            e.lmaxTime = e.start;
        } else if (v > e.lmax) {
            e.lmax = v;
            e.lmaxTime = t.tick(i);
        }
        d.add(v, w);
        last = i;
    });
    close();
    return r;
}

}  // namespace analysis
