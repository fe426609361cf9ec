#include "analysis/DayEveningNight.h"

#include <cmath>

namespace analysis {

namespace {
constexpr int kDayMinutes = 24 * 60;

int wrap(int minutes) {
    return ((minutes % kDayMinutes) + kDayMinutes) % kDayMinutes;
}

double energyOf(float level) {
    const int b = levelBin(level);
    return b >= 0 ? binEnergy(b) : std::pow(10.0, level / 10.0);
}

// Energy and measured time of one period.
struct Sum {
    double energy = 0;
    Tick time = 0;
    double level() const {
        return time > 0 ? 10.0 * std::log10(energy / static_cast<double>(time)) : kNone;
    }
};

std::array<Tick, 3> nominalLengths(const DenPeriods& p) {
    std::array<Tick, 3> l{};
    for (std::size_t k = 0; k < 3; ++k)
        l[k] = static_cast<Tick>(p.minutes(static_cast<int>(k))) * 60000;
    return l;
}

void finish(const DenPeriods& p, const std::array<Sum, 3>& sums, DenRow& row) {
    for (std::size_t k = 0; k < 3; ++k) {
        row.level[k] = sums[k].level();
        row.measured[k] = sums[k].time;
    }
    row.lden = lden(p, row.level, row.length);
}
}  // namespace

int DenPeriods::minutes(int period) const {
    const auto k = static_cast<std::size_t>(period);
    return wrap(startMinute[(k + 1) % 3] - startMinute[k]);
}

std::string DenPeriods::check() const {
    for (const int m : startMinute)
        if (m < 0 || m >= kDayMinutes)
            return "a period starts outside the day";
    if (minutes(0) + minutes(1) + minutes(2) != kDayMinutes || minutes(0) == 0 || minutes(2) == 0)
        return "the day, evening and night must follow one another round the clock (the evening "
               "may be empty)";
    return {};
}

double lden(const DenPeriods& p, const std::array<double, 3>& level) {
    return lden(p, level, nominalLengths(p));
}

double lden(const DenPeriods& p, const std::array<double, 3>& level,
            const std::array<Tick, 3>& length) {
    double sum = 0, total = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const double hours = static_cast<double>(length[k]) / kTicksPerHour;
        if (hours <= 0)
            continue;
        const double l = level[k];
        if (!isSet(l))
            return kNone;
        sum += hours * std::pow(10.0, (l + p.penalty[k]) / 10.0);
        total += hours;
    }
    return total > 0 ? 10.0 * std::log10(sum / total) : kNone;
}

DenResult dayEveningNight(const Timeline& t, const Selection& s, const DenPeriods& p) {
    DenResult r;
    if (!p.check().empty())
        return r;
    std::array<Sum, 3> day{}, all{};
    std::array<Tick, 3> length = nominalLengths(p);
    Tick date = kNoTick;
    bool any = false;
    // The period the last part fell in: [begin, end) of the wall clock.
    int period = 0;
    Tick begin = 0, end = 0;
    const auto closeDay = [&] {
        if (!any)
            return;
        DenRow row;
        row.date = date;
        row.length = length;
        row.possible = length;
        finish(p, day, row);
        for (std::size_t k = 0; k < 3; ++k)
            r.whole.possible[k] += length[k];
        r.days.push_back(row);
        day = {};
        length = nominalLengths(p);
        any = false;
    };
    const auto enter = [&](std::size_t i, Tick wall) {
        const Tick midnight = dayOf(wall);
        const int minute = static_cast<int>((wall - midnight) / 60000);
        for (period = 0; period < 3; ++period) {
            const int into = wrap(minute - p.startMinute[static_cast<std::size_t>(period)]);
            if (into < p.minutes(period))
                break;
        }
        const Tick periodStart =
            midnight + static_cast<Tick>(minute) * 60000 -
            static_cast<Tick>(wrap(minute - p.startMinute[static_cast<std::size_t>(period)])) *
                60000;
        begin = periodStart;
        end = periodStart + static_cast<Tick>(p.minutes(period)) * 60000;
        const Tick startDate = dayOf(periodStart);
        if (startDate != date) {
            closeDay();
            date = startDate;
        }
        // The period's true length: its wall-clock length and the change of the offset from
        // its start to its end.
        const Tick off = t.offset(i);
        length[static_cast<std::size_t>(period)] =
            (end - begin) + t.offsetAt(begin - off) - t.offsetAt(end - off);
    };
    forEachKeptPiece(t, s, [&](std::size_t i, Tick from, Tick to) {
        // Periods follow the wall clock; the hour repeated in autumn stays in its period. A
        // period's edge cuts a reading's time.
        const Tick off = t.offset(i);
        while (from < to) {
            const Tick wall = from + off;
            if (wall < begin || wall >= end)
                enter(i, wall);
            const Tick stop = std::min(to, end - off);
            const Tick w = stop - from;
            const double e = static_cast<double>(w) * energyOf(t.level(i));
            Sum& d = day[static_cast<std::size_t>(period)];
            d.energy += e;
            d.time += w;
            Sum& a = all[static_cast<std::size_t>(period)];
            a.energy += e;
            a.time += w;
            any = true;
            from = stop;
        }
    });
    closeDay();
    r.whole.length = nominalLengths(p);
    finish(p, all, r.whole);
    return r;
}

double DenRow::coverage(int period) const {
    const auto k = static_cast<std::size_t>(period);
    return possible[k] > 0 ? static_cast<double>(measured[k]) / static_cast<double>(possible[k])
                           : 1.0;
}

double DenRow::coverage() const {
    Tick m = 0, l = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        m += measured[k];
        l += possible[k];
    }
    return l > 0 ? static_cast<double>(m) / static_cast<double>(l) : 0;
}

}  // namespace analysis
