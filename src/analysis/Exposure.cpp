#include "analysis/Exposure.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace analysis {

namespace {
constexpr double kCriterionHours = 8;

// A figure as it is reported, to 0.1 dB: what is held against an action value, so that a
// printed 85.0 reaches 85.
double reported(double level) {
    return std::round(level * 10.0) / 10.0;
}

double hours(Tick t) {
    return static_cast<double>(t) / kTicksPerHour;
}

std::string number(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::optional<double> parseNumber(std::string_view s) {
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The levels of a selection, each for the part of its time the selection keeps.
LevelDistribution levelsIn(const Timeline& t, const Selection& s) {
    LevelDistribution d;
    forEachKeptPart(t, s, [&](std::size_t i, Tick time) { d.add(t.level(i), time); });
    return d;
}

// The selection narrowed to [from, to).
Selection within(const Selection& s, Tick from, Tick to) {
    Selection n = s;
    n.from = std::max(s.from, from);
    n.to = std::min(s.to, to - 1);
    return n;
}

std::string quoted(const std::string& name) {
    return "'" + name + "'";
}
}  // namespace

Regime iso9612() {
    Regime r;
    r.kind = Regime::Kind::Iso9612;
    r.name = "iso9612";
    r.title = "ISO 9612 / EU";
    r.actions = {{80, "lower action value"}, {85, "upper action value"}, {87, "limit value"}};
    return r;
}

Regime oshaPel() {
    Regime r;
    r.name = "osha-pel";
    r.title = "OSHA PEL";
    r.lc = 90;
    r.lt = 90;
    r.q = 5;
    r.actions = {{90, "PEL"}};
    return r;
}

Regime oshaHc() {
    Regime r;
    r.name = "osha-hc";
    r.title = "OSHA HC";
    r.lc = 90;
    r.lt = 80;
    r.q = 5;
    r.actions = {{85, "action level"}};
    return r;
}

Regime niosh() {
    Regime r;
    r.name = "niosh";
    r.title = "NIOSH";
    r.lc = 85;
    r.lt = 80;
    r.q = 3;
    r.twaPerDecade = 10;
    r.actions = {{85, "REL"}};
    return r;
}

Regime customDose(double lc, double lt, double q) {
    Regime r;
    r.name = "custom:" + number(lc) + "," + number(lt) + "," + number(q);
    r.title = "Custom " + number(lc) + "/" + number(lt) + "/" + number(q);
    r.lc = lc;
    r.lt = lt;
    r.q = q;
    r.actions = {{lc, "criterion level"}};
    return r;
}

std::optional<Regime> regimeByName(std::string_view name, std::string* error) {
    if (name == "iso9612")
        return iso9612();
    if (name == "osha-pel")
        return oshaPel();
    if (name == "osha-hc")
        return oshaHc();
    if (name == "niosh")
        return niosh();
    if (name.starts_with("custom:")) {
        std::string_view rest = name.substr(7);
        double v[3];
        for (int k = 0; k < 3; ++k) {
            const std::size_t comma = k < 2 ? rest.find(',') : rest.size();
            const auto n =
                comma == std::string_view::npos ? std::nullopt : parseNumber(rest.substr(0, comma));
            if (!n)
                break;
            v[k] = *n;
            rest = comma < rest.size() ? rest.substr(comma + 1) : std::string_view();
            if (k == 2) {
                if (v[2] <= 0 || v[0] < 0 || v[1] < 0 || v[0] > 200 || v[1] > 200 || v[2] > 20) {
                    if (error)
                        *error =
                            "custom:LC,LT,Q needs levels from 0 to 200 dB and an exchange "
                            "rate above 0 and up to 20 dB";
                    return std::nullopt;
                }
                return customDose(v[0], v[1], v[2]);
            }
        }
        if (error)
            *error = "custom needs three numbers: custom:LC,LT,Q (custom:90,80,5)";
        return std::nullopt;
    }
    if (error)
        *error = "unknown regime '" + std::string(name) +
                 "' (iso9612, osha-pel, osha-hc, niosh or custom:LC,LT,Q)";
    return std::nullopt;
}

double doseOf(const LevelDistribution& d, const Regime& r) {
    double dose = 0;
    d.forEachDescending([&](double level, Tick time) {
        if (level >= r.lt)
            dose += hours(time) * std::exp2((level - r.lc) / r.q);
    });
    return 100.0 * dose / kCriterionHours;
}

double twaOf(double dose, const Regime& r) {
    if (!isSet(dose) || dose <= 0)
        return kNone;
    const double slope = r.twaPerDecade > 0 ? r.twaPerDecade : r.q / std::log10(2.0);
    return r.lc + slope * std::log10(dose / 100.0);
}

std::vector<WorkingDay> workingDays(const Timeline& t, const Selection& s, int dayStartMinute) {
    // The runs of kept readings with no rest between them.
    std::vector<std::pair<Tick, Tick>> runs;
    forEachKeptPiece(t, s, [&](std::size_t, Tick begin, Tick end) {
        if (!runs.empty() && begin - runs.back().second < kRestTicks)
            runs.back().second = std::max(runs.back().second, end);
        else
            runs.emplace_back(begin, end);
    });
    // A run longer than a day is cut at each start of the working day on the wall clock.
    const Tick start = static_cast<Tick>(dayStartMinute) * 60'000;
    std::vector<WorkingDay> days;
    const auto add = [&](Tick from, Tick to) { days.push_back({from, to, dayOf(t.wallOf(from))}); };
    for (auto [from, to] : runs) {
        if (to - from > kTicksPerDay)
            for (Tick cut = dayOf(t.wallOf(from) - start) + start + kTicksPerDay;;
                 cut += kTicksPerDay) {
                const Tick at = t.instantOf(cut);
                if (at >= to)
                    break;
                if (at > from) {
                    add(from, at);
                    from = at;
                }
            }
        add(from, to);
    }
    return days;
}

double coverageOf(Tick measured, double teHours) {
    return isSet(teHours) && teHours > 0 ? 100.0 * hours(measured) / teHours : kNone;
}

std::optional<TimeFlag> timeFlag(Tick measured, Tick shift, double teHours, bool teGiven,
                                 Tick workingDay) {
    // A reading's worth of slack: 1 % of the day.
    constexpr double kSlackShare = 0.01;
    const double m = hours(measured);
    using Kind = TimeFlag::Kind;
    if (teGiven && m < teHours * (1 - kSlackShare))
        return TimeFlag{Kind::ShortOfTe, m, teHours};
    if (teGiven && m > teHours * (1 + kSlackShare))
        return TimeFlag{Kind::BeyondTe, m, teHours};
    const double of = hours(std::max(shift, workingDay));
    if (!teGiven && m < of * (1 - kSlackShare))
        return TimeFlag{workingDay > shift ? Kind::ShortOfDay : Kind::ShortOfShift, m, of};
    // A short measurement spread over its own length would stand for a day: say so.
    if (!teGiven)
        return TimeFlag{Kind::TeMeasured, m, m};
    return std::nullopt;
}

Tick fullWorkingDay(const std::vector<WorkingDay>& days) {
    std::vector<Tick> shifts;
    for (const WorkingDay& w : days)
        shifts.push_back(w.to - w.from);
    Tick median = 0;
    if (!shifts.empty()) {
        std::sort(shifts.begin(), shifts.end());
        const std::size_t n = shifts.size();
        median = n % 2 ? shifts[n / 2] : (shifts[n / 2 - 1] + shifts[n / 2]) / 2;
    }
    return std::max(median, static_cast<Tick>(kCriterionHours * kTicksPerHour));
}

std::string workingDaysRule(int dayStartMinute) {
    char at[8];
    std::snprintf(at, sizeof at, "%02d:%02d", dayStartMinute / 60 % 24, dayStartMinute % 60);
    return "(readings " + std::to_string(kRestTicks / kTicksPerHour) +
           " h or more apart are different days, a continuous shift is one across midnight, a "
           "continuous recording over 24 h is cut at " +
           at + ")";
}

bool tasksOverlap(const Task& a, const Task& b) {
    return a.from < b.to && b.from < a.to;
}

const Task* overlappingTask(const std::vector<Task>& tasks, const Task& t) {
    for (const Task& other : tasks)
        if (&other != &t && tasksOverlap(t, other))
            return &other;
    return nullptr;
}

std::string checkExposure(const Timeline& t, const Selection& s, const ExposureSettings& settings) {
    const bool byTask = !settings.tasks.empty();
    if (settings.strategy == Strategy::Task && !byTask)
        return "the task-based strategy needs tasks";
    if (byTask && settings.strategy != Strategy::None && settings.strategy != Strategy::Task)
        return std::string("tasks make the exposure task-based, not ") +
               strategyName(settings.strategy) + "-based";
    if (byTask && settings.teHours > 0)
        return "with tasks Te is the sum of their hours: leave out Te";
    if (settings.strategy == Strategy::Job) {
        if (settings.samples.empty())
            return "the job-based strategy needs samples";
        if (!(settings.teHours > 0))
            return "the job-based strategy needs Te, the length of the working day";
    }
    if (!settings.samples.empty() && settings.strategy != Strategy::Job)
        return "samples go with the job-based strategy";
    for (std::size_t a = 0; a < settings.tasks.size(); ++a) {
        const Task& x = settings.tasks[a];
        if (x.to <= x.from)
            return "task " + quoted(x.name) + " ends before it begins";
        for (std::size_t b = 0; b < a; ++b) {
            const Task& y = settings.tasks[b];
            if (tasksOverlap(x, y))
                return "tasks " + quoted(y.name) + " and " + quoted(x.name) + " overlap";
            if (x.name == y.name &&
                (x.hours != y.hours || x.minHours != y.minHours || x.maxHours != y.maxHours))
                return "task " + quoted(x.name) + " is given with two durations";
        }
        if (levelsIn(t, within(s, x.from, x.to)).empty())
            return "task " + quoted(x.name) + " has no readings";
    }
    // Each name's hours count once: its stretches are samples of one task.
    double day = 0;
    for (std::size_t a = 0; a < settings.tasks.size(); ++a) {
        const auto& tasks = settings.tasks;
        if (std::none_of(tasks.begin(), tasks.begin() + static_cast<std::ptrdiff_t>(a),
                         [&](const Task& y) { return y.name == tasks[a].name; }))
            day += tasks[a].hours;
    }
    if (day > 24 + 1e-9)
        return "the tasks' hours add up to " + number(day) + " h, more than a day's 24";
    for (std::size_t a = 0; a < settings.samples.size(); ++a) {
        const Stretch& x = settings.samples[a];
        for (std::size_t b = 0; b < a; ++b)
            if (x.from < settings.samples[b].to && settings.samples[b].from < x.to)
                return "samples " + std::to_string(b + 1) + " and " + std::to_string(a + 1) +
                       " overlap";
        if (levelsIn(t, within(s, x.from, x.to)).empty())
            return "sample " + std::to_string(a + 1) + " has no readings";
    }
    return {};
}

namespace {

// The rows of the regimes over one measured stretch standing for teHours.
std::vector<ExposureRow> rowsOf(const std::vector<Regime>& regimes, const LevelDistribution& all,
                                double teHours, bool cWeighted) {
    std::vector<ExposureRow> rows;
    for (const Regime& regime : regimes) {
        ExposureRow row;
        row.regime = regime;
        if (!cWeighted && !all.empty() && teHours > 0) {
            if (regime.kind == Regime::Kind::Iso9612) {
                row.lex8h = all.laeq() + 10.0 * std::log10(teHours / kCriterionHours);
            } else {
                row.dose = doseOf(all, regime);
                row.projectedDose = row.dose * teHours / hours(all.total());
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// TWA, hours to 100 % and the action values of rows whose dose or LEX,8h is known.
void finishRows(std::vector<ExposureRow>& rows, double teHours) {
    for (ExposureRow& row : rows) {
        if (isSet(row.projectedDose)) {
            row.twa = twaOf(row.projectedDose, row.regime);
            if (row.projectedDose > 0 && teHours > 0)
                row.hoursTo100 = teHours * 100.0 / row.projectedDose;
        }
        const double figure = row.regime.kind == Regime::Kind::Iso9612 ? row.lex8h : row.twa;
        row.actions.clear();
        for (const ActionValue& a : row.regime.actions)
            row.actions.push_back({a, isSet(figure) && reported(figure) >= a.level});
    }
}

}  // namespace

void addLevels(LevelDistribution& to, const Timeline& t, const Selection& s) {
    forEachKeptPart(t, s, [&](std::size_t i, Tick time) { to.add(t.level(i), time); });
}

ExposureResult jobExposure(std::vector<SampleRow> samples, const LevelDistribution& pooled,
                           const std::vector<Regime>& regimes, const ExposureSettings& settings) {
    ExposureResult r;
    r.cWeighted = settings.cWeighted;
    r.measured = pooled.total();
    r.laeq = pooled.laeq();
    r.samples = std::move(samples);
    std::vector<double> levels;
    Tick sampled = 0;
    for (const SampleRow& sample : r.samples) {
        if (sample.measured > 0)
            levels.push_back(sample.laeq);
        sampled += sample.measured;
    }
    r.iso = sampleBased(Strategy::Job, levels, settings.teHours,
                        instrumentU2(settings.instrumentClass));
    r.teHours = settings.teHours;
    r.iso.groupSize = settings.groupSize;
    r.iso.sampledHours = hours(sampled);
    r.iso.minimumHours = jobMinimumHours(settings.groupSize);
    r.iso.shortSampling = r.iso.sampledHours < r.iso.minimumHours - 1e-9;
    r.iso.splitGroup = settings.groupSize > 40;
    // Fewer samples than the strategy asks for give no job figure.
    if (settings.cWeighted || r.iso.fewSamples)
        r.iso.lex8h = r.iso.u = r.iso.U = kNone;
    // The dose regimes take the samples' levels together for Te.
    r.rows = rowsOf(regimes, pooled, r.teHours, settings.cWeighted);
    r.severalWorkers = true;
    for (ExposureRow& row : r.rows) {
        if (row.regime.kind == Regime::Kind::Iso9612) {
            row.lex8h = r.iso.lex8h;
            row.u = r.iso.u;
            row.U = r.iso.U;
        }
        // The workers' doses added are no one's dose.
        row.dose = kNone;
    }
    finishRows(r.rows, r.teHours);
    return r;
}

ExposureResult exposure(const Timeline& t, const Selection& s, const std::vector<Regime>& regimes,
                        const ExposureSettings& settings) {
    ExposureResult r;
    r.cWeighted = settings.cWeighted;
    const LevelDistribution all = levelsIn(t, s);
    r.measured = all.total();
    r.laeq = all.laeq();
    const double u2 = instrumentU2(settings.instrumentClass);
    const bool byTask = !settings.tasks.empty();
    if (byTask) {
        // Each stretch's levels; stretches of one name are the samples of one task.
        std::vector<LevelDistribution> stretches;
        std::vector<TaskSamples> named;
        for (const Task& task : settings.tasks) {
            stretches.push_back(levelsIn(t, within(s, task.from, task.to)));
            r.tasks.push_back({task, stretches.back().total(), stretches.back().laeq()});
            auto it = std::find_if(named.begin(), named.end(),
                                   [&](const TaskSamples& n) { return n.name == task.name; });
            if (it == named.end()) {
                named.push_back({task.name, {}, task.hours});
                if (task.maxHours > task.minHours) {
                    named.back().minHours = task.minHours;
                    named.back().maxHours = task.maxHours;
                }
                it = std::prev(named.end());
            }
            if (!stretches.back().empty())
                it->levels.push_back(stretches.back().laeq());
        }
        r.iso = taskBased(named, u2);
        r.teHours = r.iso.teHours;
        const bool measured = isSet(r.iso.lex8h) && !settings.cWeighted;
        if (settings.cWeighted)
            r.iso.lex8h = r.iso.u = r.iso.U = kNone;
        for (const Regime& regime : regimes) {
            ExposureRow row;
            row.regime = regime;
            if (measured && regime.kind == Regime::Kind::Iso9612) {
                row.lex8h = r.iso.lex8h;
                row.u = r.iso.u;
                row.U = r.iso.U;
            } else if (measured) {
                // A dose regime: each task's dose over its measured time, for its hours.
                row.dose = row.projectedDose = 0;
                for (std::size_t k = 0; k < stretches.size(); ++k) {
                    const double d = doseOf(stretches[k], regime);
                    const double share = settings.tasks[k].hours / hours(stretches[k].total());
                    // Several stretches of one task share its hours by their measured time.
                    double taskTime = 0;
                    for (std::size_t j = 0; j < stretches.size(); ++j)
                        if (settings.tasks[j].name == settings.tasks[k].name)
                            taskTime += hours(stretches[j].total());
                    row.dose += d;
                    row.projectedDose += d * share * hours(stretches[k].total()) / taskTime;
                }
            }
            r.rows.push_back(std::move(row));
        }
        finishRows(r.rows, r.teHours);
        return r;
    }
    if (settings.strategy == Strategy::Job) {
        std::vector<SampleRow> samples;
        LevelDistribution pooled;
        for (const Stretch& sample : settings.samples) {
            const Selection part = within(s, sample.from, sample.to);
            const LevelDistribution d = levelsIn(t, part);
            samples.push_back({sample, d.total(), d.laeq()});
            addLevels(pooled, t, part);
        }
        ExposureResult job = jobExposure(std::move(samples), pooled, regimes, settings);
        job.measured = r.measured;
        job.laeq = r.laeq;
        // Samples of one time line are one recording: its dose is measured.
        job.severalWorkers = false;
        for (ExposureRow& row : job.rows)
            if (row.regime.kind == Regime::Kind::Dose && !settings.cWeighted && !pooled.empty())
                row.dose = doseOf(pooled, row.regime);
        return job;
    }
    // Exposure is a daily figure: each working day by its own readings.
    const std::vector<WorkingDay> found = workingDays(t, s, settings.dayStartMinute);
    r.workingDays = found.size();
    for (const WorkingDay& w : found)
        r.daysCrossMidnight = r.daysCrossMidnight || dayOf(t.wallOf(w.to - 1)) != w.date;
    const bool manyDays = found.size() > 1 || settings.strategy == Strategy::Day;
    const bool teGiven = settings.teHours > 0;
    if (!manyDays) {
        r.teHours = settings.teHours > 0 ? settings.teHours
                    : r.measured > 0     ? hours(r.measured)
                                         : kNone;
        if (!found.empty() && !settings.cWeighted)
            r.timeFlag =
                timeFlag(r.measured, found.front().to - found.front().from, r.teHours, teGiven);
        r.rows = rowsOf(regimes, all, r.teHours, settings.cWeighted);
        finishRows(r.rows, r.teHours);
        return r;
    }
    std::vector<double> dailyLex;
    double teSum = 0;
    // Full-day samples are whole days: without Te a short one is held against a whole one
    // (C-weighted readings give no figure a short day could weaken).
    const Tick wholeDay = settings.strategy == Strategy::Day && !teGiven && !settings.cWeighted
                              ? fullWorkingDay(found)
                              : 0;
    for (const WorkingDay& w : found) {
        DayExposure day;
        day.date = w.date;
        day.from = w.from;
        day.to = w.to;
        const LevelDistribution d = levelsIn(t, within(s, w.from, w.to));
        day.measured = d.total();
        day.laeq = d.laeq();
        day.teHours = settings.teHours > 0 ? settings.teHours : hours(day.measured);
        if (!settings.cWeighted)
            day.timeFlag = timeFlag(day.measured, w.to - w.from, day.teHours, teGiven, wholeDay);
        r.daysFlagged += day.timeFlag && day.timeFlag->kind != TimeFlag::Kind::TeMeasured ? 1 : 0;
        teSum += day.teHours;
        day.rows = rowsOf(regimes, d, day.teHours, settings.cWeighted);
        finishRows(day.rows, day.teHours);
        if (isSet(day.laeq))
            dailyLex.push_back(day.laeq + 10.0 * std::log10(day.teHours / kCriterionHours));
        r.days.push_back(std::move(day));
    }
    r.teHours = teSum / static_cast<double>(r.days.size());
    if (!teGiven && !settings.cWeighted)
        r.timeFlag = TimeFlag{TimeFlag::Kind::TeMeasured, r.teHours, r.teHours};
    // Over all days: the energy mean of the daily LEX,8h (each day for its own Te), the mean
    // daily dose.
    for (std::size_t k = 0; k < regimes.size(); ++k) {
        ExposureRow row;
        row.regime = regimes[k];
        if (!settings.cWeighted) {
            if (row.regime.kind == Regime::Kind::Iso9612) {
                row.lex8h = energyMean(dailyLex);
            } else {
                double dose = 0, projected = 0;
                for (const DayExposure& day : r.days) {
                    dose += day.rows[k].dose;
                    projected += day.rows[k].projectedDose;
                }
                row.dose = dose / static_cast<double>(r.days.size());
                row.projectedDose = projected / static_cast<double>(r.days.size());
            }
        }
        r.rows.push_back(std::move(row));
    }
    if (settings.strategy == Strategy::Day) {
        // Full-day: the days are the samples; each day's LEX,8h is its LAeq less a constant
        // when Te is given, so their spread is that of the LAeq.
        r.iso = sampleBased(Strategy::Day, dailyLex, kCriterionHours, u2);
        r.iso.teHours = r.teHours;
        if (!settings.cWeighted)
            for (ExposureRow& row : r.rows)
                if (row.regime.kind == Regime::Kind::Iso9612) {
                    row.u = r.iso.u;
                    row.U = r.iso.U;
                    // Fewer days than the strategy asks for give no full-day figure.
                    if (r.iso.fewSamples)
                        row.lex8h = kNone;
                }
        if (settings.cWeighted || r.iso.fewSamples)
            r.iso.lex8h = r.iso.u = r.iso.U = kNone;
    }
    finishRows(r.rows, r.teHours);
    return r;
}

}  // namespace analysis
