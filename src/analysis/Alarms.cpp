#include "analysis/Alarms.h"

#include <algorithm>
#include <cmath>

namespace analysis {

namespace {
double energyOf(float level) {
    return std::pow(10.0, static_cast<double>(level) / 10.0);
}
double decibels(double energy, Tick measured) {
    return measured > 0 && energy > 0 ? 10.0 * std::log10(energy / static_cast<double>(measured))
                                      : kNone;
}
// A meter quiet this long after the last reading that held: the alarm ends with what it had.
constexpr Tick kQuietGrace = 3 * kTicksPerSecond;
}  // namespace

void AlarmWatch::Energy::add(const AlarmReading& r) {
    start = any ? std::min(start, r.instant) : r.instant;
    end = any ? std::max(end, r.instant + r.span) : r.instant + r.span;
    any = true;
    if (!isLevel(r.level))
        return;
    energy += static_cast<double>(r.span) * energyOf(r.level);
    measured += r.span;
    lmax = measured == r.span ? r.level : std::max(lmax, r.level);
}

void AlarmWatch::Energy::add(const Energy& e) {
    if (!e.any)
        return;
    start = any ? std::min(start, e.start) : e.start;
    end = any ? std::max(end, e.end) : e.end;
    if (e.measured > 0)
        lmax = measured > 0 ? std::max(lmax, e.lmax) : e.lmax;
    any = true;
    energy += e.energy;
    measured += e.measured;
}

double AlarmWatch::Energy::laeq() const {
    return decibels(energy, measured);
}

AlarmWatch::AlarmWatch(std::vector<AlarmRule> rules, Tick holdOff, DenPeriods periods)
    : rules_(std::move(rules)),
      states_(rules_.size()),
      holdOff_(std::max<Tick>(holdOff, 0)),
      periods_(periods) {}

bool AlarmWatch::any(AlarmSeverity s) const {
    for (std::size_t i = 0; i < rules_.size(); ++i)
        if (states_[i].on && rules_[i].severity == s)
            return true;
    return false;
}

long long AlarmWatch::periodKeyOf(const AlarmRule& rule, Tick wall, bool* inside) const {
    const Tick day = dayOf(wall);
    *inside = true;
    if (rule.kind == AlarmKind::IntervalLeq) {
        const Tick length = std::clamp<Tick>(rule.length, kTicksPerSecond, kTicksPerDay);
        return day + (wall - day) / length * length;
    }
    const int minute = static_cast<int>((wall - day) / (60 * kTicksPerSecond));
    for (int p = 0; p < 3; ++p) {
        const int from = periods_.startMinute[static_cast<std::size_t>(p)];
        const int to = periods_.startMinute[static_cast<std::size_t>((p + 1) % 3)];
        if (from == to)
            continue;
        const bool in = from < to ? minute >= from && minute < to : minute >= from || minute < to;
        if (!in)
            continue;
        // A night belongs to the day it starts on.
        const Tick periodDay = minute < from ? day - kTicksPerDay : day;
        *inside = p == rule.period;
        return periodDay + p;
    }
    *inside = false;
    return 0;
}

Tick AlarmWatch::periodLength(const AlarmRule& rule) const {
    if (rule.kind == AlarmKind::IntervalLeq)
        return std::clamp<Tick>(rule.length, kTicksPerSecond, kTicksPerDay);
    return Tick{periods_.minutes(rule.period)} * 60 * kTicksPerSecond;
}

bool AlarmWatch::holds(std::size_t i, const AlarmReading& r, double* value,
                       std::vector<AlarmChange>& out) {
    const AlarmRule& rule = rules_[i];
    State& s = states_[i];
    const bool level = isLevel(r.level);
    switch (rule.kind) {
        case AlarmKind::Held: {
            if (!level || r.level < rule.limit) {
                s.run = {};
                return false;
            }
            // A gap in the stream breaks the run.
            if (s.run.any && r.instant > s.run.end + std::max<Tick>(r.span, kTicksPerSecond))
                s.run = {};
            s.run.add(r);
            *value = r.level;
            // Loud again within the hold-off: the alarm goes on, its run need not be long again.
            return s.on || s.run.end - s.run.start >= rule.length;
        }
        case AlarmKind::RollingLeq: {
            s.window.push_back(r);
            if (level) {
                s.windowEnergy += static_cast<double>(r.span) * energyOf(r.level);
                s.windowMeasured += r.span;
            }
            const Tick now = r.instant + r.span;
            while (!s.window.empty() &&
                   s.window.front().instant + s.window.front().span <= now - rule.length) {
                const AlarmReading& old = s.window.front();
                if (isLevel(old.level)) {
                    s.windowEnergy -= static_cast<double>(old.span) * energyOf(old.level);
                    s.windowMeasured -= old.span;
                }
                s.window.pop_front();
            }
            // What the sums gathered in rounding goes with the readings.
            s.windowEnergy = s.windowMeasured > 0 ? std::max(0.0, s.windowEnergy) : 0.0;
            *value = decibels(s.windowEnergy, s.windowMeasured);
            // A window not yet filled since the start, or mostly without readings, tells nothing.
            return now - first_ >= rule.length && s.windowMeasured * 2 >= rule.length &&
                   isSet(*value) && *value >= rule.limit;
        }
        case AlarmKind::Count: {
            s.window.push_back(r);
            while (s.window.size() > static_cast<std::size_t>(std::max(rule.of, 1)))
                s.window.pop_front();
            const auto over = std::count_if(
                s.window.begin(), s.window.end(),
                [&](const AlarmReading& w) { return isLevel(w.level) && w.level >= rule.limit; });
            *value = static_cast<double>(over);
            return over >= rule.count;
        }
        case AlarmKind::IntervalLeq:
        case AlarmKind::PeriodLeq: {
            bool inside = false;
            const long long key = periodKeyOf(rule, r.wall, &inside);
            if (s.periodKnown && key != s.periodKey) {
                // The period is over: its LAeq over the time measured breaks the limit though the
                // rule could not be sure before (readings were missing).
                if (!s.on && isSet(s.run.laeq()) && s.run.laeq() >= rule.limit) {
                    const double laeq = s.run.laeq();
                    s.on = true;
                    s.made = s.run;
                    s.since = {};
                    s.lastHeld = s.run.end;
                    s.onset = s.run.end;
                    out.push_back({i, true, s.run.end, laeq});
                }
                s.run = {};
            }
            s.periodKey = key;
            s.periodKnown = true;
            if (!inside)
                return false;
            s.run.add(r);
            *value = s.run.laeq();
            // Sure as soon as the energy so far would keep the period's LAeq at or above the limit
            // were the rest of it silent.
            return s.run.energy >=
                   std::pow(10.0, rule.limit / 10.0) * static_cast<double>(periodLength(rule));
        }
    }
    return false;
}

AlarmWatch::Energy AlarmWatch::making(const State& s) const {
    if (s.window.empty())
        return s.run;
    Energy e;
    for (const AlarmReading& r : s.window)
        e.add(r);
    return e;
}

void AlarmWatch::begin(std::size_t i, Tick at, double value, std::vector<AlarmChange>& out) {
    State& s = states_[i];
    s.on = true;
    s.onset = at;
    s.made = making(s);
    s.since = {};
    s.lastHeld = s.made.end;
    out.push_back({i, true, at, value});
}

void AlarmWatch::end(std::size_t i, std::vector<AlarmChange>& out) {
    State& s = states_[i];
    AlarmChange c{i, false, s.lastHeld, kNone};
    c.start = s.made.start;
    c.end = s.made.end;
    c.lmax = s.made.lmax;
    c.laeq = s.made.laeq();
    c.sel = s.made.measured > 0 && s.made.energy > 0
                ? 10.0 * std::log10(s.made.energy / static_cast<double>(kTicksPerSecond))
                : kNone;
    c.value = c.laeq;
    out.push_back(c);
    s.on = false;
    s.made = {};
    s.since = {};
}

std::vector<AlarmChange> AlarmWatch::add(const AlarmReading& r) {
    std::vector<AlarmChange> out;
    // The clock set back: what is on ends with what it had, and the windows start again.
    if (last_ != kNoTick && r.instant < last_ - kTicksPerSecond) {
        out = finish();
        for (State& s : states_)
            s = {};
        first_ = kNoTick;
    }
    if (first_ == kNoTick)
        first_ = r.instant;
    last_ = r.instant;
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        State& s = states_[i];
        double value = kNone;
        const bool held = holds(i, r, &value, out);
        if (held && !s.on) {
            begin(i, r.instant, value, out);
        } else if (held) {
            s.made.add(s.since);
            s.since = {};
            s.made.add(r);
            s.lastHeld = std::max(s.lastHeld, r.instant + r.span);
        } else if (s.on) {
            s.since.add(r);
            if (r.instant + r.span > s.lastHeld + holdOff_)
                end(i, out);
        }
    }
    return out;
}

std::vector<AlarmChange> AlarmWatch::idle(Tick instant) {
    std::vector<AlarmChange> out;
    for (std::size_t i = 0; i < rules_.size(); ++i)
        if (states_[i].on && instant >= states_[i].lastHeld + holdOff_ + kQuietGrace)
            end(i, out);
    return out;
}

std::vector<AlarmChange> AlarmWatch::finish() {
    std::vector<AlarmChange> out;
    for (std::size_t i = 0; i < rules_.size(); ++i)
        if (states_[i].on)
            end(i, out);
    return out;
}

}  // namespace analysis
