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
    forEachInWindow(runs, [&](std::size_t i, bool excluded) {
        const Tick tick = t.tick(i);
        if (!open || tick >= row.end) {
            close();
            const Tick day = dayOf(tick);
            row = IntervalRow{};
            row.start = day + (tick - day) / length * length;
            row.end = std::min(row.start + length, day + kTicksPerDay);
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
