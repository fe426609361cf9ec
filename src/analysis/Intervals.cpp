#include "analysis/Intervals.h"

#include <algorithm>

namespace analysis {

std::vector<IntervalRow> intervals(const Timeline& t, const Selection& s, Tick length) {
    std::vector<IntervalRow> rows;
    if (length <= 0 || t.empty())
        return rows;
    length = std::min(length, kTicksPerDay);
    const Runs runs = runsOf(t, s);
    LevelDistribution d;
    IntervalRow row;
    bool open = false;
    const auto close = [&] {
        if (!open)
            return;
        row.measured = d.total();
        row.laeq = d.laeq();
        row.l10 = d.ln(10);
        row.l50 = d.ln(50);
        row.l90 = d.ln(90);
        rows.push_back(row);
        d.clear();
        open = false;
    };
    Tick offset = 0;
    forEachInWindow(runs, [&](std::size_t i, bool excluded) {
        const Tick tick = t.tick(i);
        // Intervals follow the wall clock: at a change of the offset (summer time) a new one
        // begins, so the hour repeated in autumn is two rows and the day has 25.
        if (!open || tick >= row.end || t.offset(i) != offset) {
            close();
            offset = t.offset(i);
            const Tick wall = tick + offset;
            const Tick day = dayOf(wall);
            row = IntervalRow{};
            const Tick start = day + (wall - day) / length * length;
            row.start = start - offset;
            row.end = std::min(start + length, day + kTicksPerDay) - offset;
            open = true;
        }
        if (excluded || !t.hasLevel(i))
            return;
        const float v = t.level(i);
        if (row.count == 0 || v > row.lmax) {
            row.lmax = v;
            row.lmaxTime = tick;
        }
        if (row.count == 0 || v < row.lmin) {
            row.lmin = v;
            row.lminTime = tick;
        }
        ++row.count;
        d.add(v, t.span(i));
    });
    close();
    return rows;
}

}  // namespace analysis
