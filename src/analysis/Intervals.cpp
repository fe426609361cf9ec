#include "analysis/Intervals.h"

#include <algorithm>

namespace analysis {

namespace {
// The clock intervals of a length. The one found last is kept: the next reading's time mostly
// falls in it too, and the divisions that find one cost more than the rest of a reading's part.
class Slots {
public:
    explicit Slots(Tick length) : length_(length) {}
    // The clock interval that holds the wall time of an instant of reading i: [first, second)
    // as instants.
    std::pair<Tick, Tick> of(const Timeline& t, std::size_t i, Tick at) {
        const Tick offset = t.offset(i);
        const Tick wall = at + offset;
        if (offset != offset_ || wall < start_ || wall >= end_) {
            const Tick day = dayOf(wall);
            start_ = day + (wall - day) / length_ * length_;
            end_ = std::min(start_ + length_, day + kTicksPerDay);
            offset_ = offset;
        }
        return {start_ - offset, end_ - offset};
    }

private:
    Tick length_;
    Tick offset_ = 0;
    Tick start_ = 0, end_ = 0;  // wall times; none yet
};

// A part of reading i's time split at the interval edges: g(slot, begin, end).
template <class G>
void splitBySlot(const Timeline& t, std::size_t i, Tick begin, Tick end, Slots& slots, G&& g) {
    while (begin < end) {
        const std::pair<Tick, Tick> slot = slots.of(t, i, begin);
        const Tick stop = std::min(end, std::max(slot.second, begin + 1));
        g(slot, begin, stop);
        begin = stop;
    }
}
}  // namespace

std::vector<IntervalRow> intervals(const Timeline& t, const Selection& s, Tick length) {
    std::vector<IntervalRow> rows;
    if (length <= 0 || t.empty())
        return rows;
    length = std::min(length, kTicksPerDay);
    // The rows: every interval that holds a part of a reading of from..to. Intervals follow
    // the wall clock: a clock interval that a change of the offset (summer time) falls inside
    // is one row from its start at the offset before to its end at the offset after (a day of
    // 23 or 25 hours), while an hour the change repeats is two rows.
    Slots slots(length);
    forEachPiece(t, windowTimes(s), [&](std::size_t i, Tick begin, Tick end) {
        splitBySlot(t, i, begin, end, slots, [&](std::pair<Tick, Tick> slot, Tick, Tick) {
            if (!rows.empty() && slot.first < rows.back().end && rows.back().start < slot.second) {
                rows.back().end = slot.second;
                return;
            }
            IntervalRow row;
            row.start = slot.first;
            row.end = slot.second;
            rows.push_back(row);
        });
    });
    // Their figures from the parts the selection keeps, an interval's edge cutting a reading.
    std::size_t k = 0;
    bool open = false;
    LevelDistribution d;
    std::size_t last = 0;
    const auto close = [&] {
        if (!open)
            return;
        IntervalRow& row = rows[k];
        row.measured = d.total();
        row.laeq = d.laeq();
        static constexpr double kNs[] = {10, 50, 90};
        double ls[3];
        d.lns(kNs, ls);
        row.l10 = ls[0];
        row.l50 = ls[1];
        row.l90 = ls[2];
        d.clear();
        open = false;
    };
    forEachKeptPiece(t, s, [&](std::size_t i, Tick begin, Tick end) {
        splitBySlot(t, i, begin, end, slots, [&](std::pair<Tick, Tick>, Tick b, Tick e) {
            // The row that holds the piece: rows are in time order and do not overlap.
            std::size_t at = k;
            while (at < rows.size() && rows[at].end <= b)
                ++at;
            if (at == rows.size())
                return;  // never: the window holds what is kept
            if (!open || at != k) {
                close();
                k = at;
                open = true;
            }
            IntervalRow& row = rows[k];
            const float v = t.level(i);
            if (row.count == 0 || v > row.lmax) {
                row.lmax = v;
                row.lmaxTime = b;
            }
            if (row.count == 0 || v < row.lmin) {
                row.lmin = v;
                row.lminTime = b;
            }
            if (row.count == 0 || last != i)
                ++row.count;
            last = i;
            d.add(v, e - b);
        });
    });
    close();
    return rows;
}

double IntervalRow::coverage() const {
    return end > start ? static_cast<double>(measured) / static_cast<double>(end - start) : 0;
}

}  // namespace analysis
