#include "analysis/Exposure.h"

#include <charconv>
#include <cmath>

namespace analysis {

namespace {
constexpr double kCriterionHours = 8;
constexpr double kSlack = 1e-9;  // a figure computed as 84.9999999 reaches 85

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

LevelDistribution levelsIn(const Timeline& t, const Selection& s) {
    LevelDistribution d;
    forEachKept(t, runsOf(t, s), [&](std::size_t i, bool) {
        if (t.hasLevel(i))
            d.add(t.level(i), t.span(i));
    });
    return d;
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
    return r.lc + r.q / std::log10(2.0) * std::log10(dose / 100.0);
}

ExposureResult exposure(const Timeline& t, const Selection& s, const std::vector<Regime>& regimes,
                        const ExposureSettings& settings) {
    ExposureResult r;
    const LevelDistribution all = levelsIn(t, s);
    r.measured = all.total();
    r.laeq = all.laeq();
    // Each task's levels: its stretch within the selection.
    std::vector<LevelDistribution> tasks;
    double taskHours = 0;
    bool tasksMeasured = true;
    for (const Task& task : settings.tasks) {
        Selection ts = s;
        ts.from = std::max(s.from, task.from);
        ts.to = std::min(s.to, task.to - 1);  // a task's stretch ends before its end
        tasks.push_back(levelsIn(t, ts));
        r.tasks.push_back({task, tasks.back().total(), tasks.back().laeq()});
        taskHours += task.hours;
        tasksMeasured = tasksMeasured && !tasks.back().empty();
    }
    const bool byTask = !settings.tasks.empty();
    if (byTask)
        r.teHours = taskHours;
    else if (settings.teHours > 0)
        r.teHours = settings.teHours;
    else if (r.measured > 0)
        r.teHours = hours(r.measured);
    for (const Regime& regime : regimes) {
        ExposureRow row;
        row.regime = regime;
        if (regime.kind == Regime::Kind::Iso9612) {
            if (byTask && tasksMeasured) {
                double sum = 0;
                for (const TaskRow& task : r.tasks)
                    sum += task.task.hours / kCriterionHours * std::pow(10.0, task.laeq / 10.0);
                row.lex8h = sum > 0 ? 10.0 * std::log10(sum) : kNone;
            } else if (!byTask && isSet(r.laeq) && r.teHours > 0) {
                row.lex8h = r.laeq + 10.0 * std::log10(r.teHours / kCriterionHours);
            }
        } else if (byTask) {
            if (tasksMeasured) {
                row.dose = row.projectedDose = 0;
                for (std::size_t k = 0; k < tasks.size(); ++k) {
                    const double d = doseOf(tasks[k], regime);
                    row.dose += d;
                    row.projectedDose += d * settings.tasks[k].hours / hours(tasks[k].total());
                }
            }
        } else if (r.measured > 0) {
            row.dose = doseOf(all, regime);
            row.projectedDose = row.dose * r.teHours / hours(r.measured);
        }
        if (isSet(row.projectedDose)) {
            row.twa = twaOf(row.projectedDose, regime);
            if (row.projectedDose > 0)
                row.hoursTo100 = r.teHours * 100.0 / row.projectedDose;
        }
        const double figure = regime.kind == Regime::Kind::Iso9612 ? row.lex8h : row.twa;
        for (const ActionValue& a : regime.actions)
            row.actions.push_back({a, isSet(figure) && figure >= a.level - kSlack});
        r.rows.push_back(std::move(row));
    }
    return r;
}

}  // namespace analysis
