#include "analysis/Iso9612.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace analysis {

namespace {
constexpr double kCriterionHours = 8;
// 10 / ln 10: a relative change of the duration in dB.
constexpr double kDbPerRelative = 4.34;

// ISO 9612:2009, Table C.4: c1·u1 in dB by the number of samples N (rows) and their
// standard deviation u1 (columns 0.5 to 6 dB in steps of 0.5 dB).
constexpr std::array<int, 15> kRows{3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 18, 20, 25, 30};
constexpr double kColumnStep = 0.5;
constexpr std::array<std::array<double, 12>, 15> kC1u1{{
    {0.6, 1.6, 3.1, 5.2, 8.0, 11.5, 15.7, 20.6, 26.1, 32.2, 39.0, 46.5},
    {0.4, 0.9, 1.6, 2.5, 3.6, 5.0, 6.7, 8.6, 10.9, 13.4, 16.1, 19.2},
    {0.3, 0.7, 1.2, 1.7, 2.4, 3.3, 4.4, 5.6, 6.9, 8.5, 10.2, 12.1},
    {0.3, 0.6, 0.9, 1.4, 1.9, 2.6, 3.3, 4.2, 5.2, 6.3, 7.6, 8.9},
    {0.2, 0.5, 0.8, 1.2, 1.6, 2.2, 2.8, 3.5, 4.3, 5.1, 6.1, 7.2},
    {0.2, 0.5, 0.7, 1.1, 1.4, 1.9, 2.4, 3.0, 3.6, 4.4, 5.2, 6.1},
    {0.2, 0.4, 0.7, 1.0, 1.3, 1.7, 2.1, 2.6, 3.2, 3.9, 4.6, 5.4},
    {0.2, 0.4, 0.6, 0.9, 1.2, 1.5, 1.9, 2.4, 2.9, 3.5, 4.1, 4.8},
    {0.2, 0.3, 0.5, 0.8, 1.0, 1.3, 1.7, 2.0, 2.5, 2.9, 3.5, 4.0},
    {0.1, 0.3, 0.5, 0.7, 0.9, 1.2, 1.5, 1.8, 2.2, 2.6, 3.0, 3.5},
    {0.1, 0.3, 0.5, 0.6, 0.8, 1.1, 1.3, 1.6, 2.0, 2.3, 2.7, 3.2},
    {0.1, 0.3, 0.4, 0.6, 0.8, 1.0, 1.2, 1.5, 1.8, 2.1, 2.5, 2.9},
    {0.1, 0.3, 0.4, 0.5, 0.7, 0.9, 1.1, 1.4, 1.7, 2.0, 2.3, 2.6},
    {0.1, 0.2, 0.3, 0.5, 0.6, 0.8, 1.0, 1.2, 1.4, 1.7, 2.0, 2.3},
    {0.1, 0.2, 0.3, 0.4, 0.6, 0.7, 0.9, 1.1, 1.3, 1.5, 1.7, 2.0},
}};

// One row of the table at u1 up to its last column: 0 at u1 = 0, straight lines between the
// columns.
double alongRow(const std::array<double, 12>& row, double u1) {
    const double x = u1 / kColumnStep;  // 1 is the first column
    if (x <= 1)
        return row[0] * x;
    const std::size_t last = row.size() - 1;
    const std::size_t k = std::min(static_cast<std::size_t>(x) - 1, last - 1);
    const double f = x - 1 - static_cast<double>(k);
    return row[k] + (row[k + 1] - row[k]) * f;
}

// A task's name as a list of them shows it: its own commas cannot split it.
std::string quoted(const std::string& name) {
    return "'" + name + "'";
}

double squared(double v) {
    return v * v;
}
}  // namespace

const char* strategyName(Strategy s) {
    switch (s) {
        case Strategy::Task:
            return "task";
        case Strategy::Job:
            return "job";
        case Strategy::Day:
            return "day";
        case Strategy::None:
            break;
    }
    return "";
}

double instrumentU2(int instrumentClass) {
    return instrumentClass == 1 ? 0.7 : 1.5;
}

int samplesNeeded(Strategy s) {
    return s == Strategy::Job ? 5 : s == Strategy::None ? 0 : 3;
}

double jobMinimumHours(int groupSize) {
    if (groupSize <= 5)
        return 5;
    if (groupSize <= 15)
        return 5 + 0.5 * (groupSize - 5);
    if (groupSize <= 40)
        return 10 + 0.25 * (groupSize - 15);
    return 17;
}

double energyMean(std::span<const double> levels) {
    if (levels.empty())
        return kNone;
    double sum = 0;
    for (const double l : levels)
        sum += std::pow(10.0, l / 10.0);
    return 10.0 * std::log10(sum / static_cast<double>(levels.size()));
}

double standardDeviation(std::span<const double> levels) {
    if (levels.size() < 2)
        return 0;
    double mean = 0;
    for (const double l : levels)
        mean += l;
    mean /= static_cast<double>(levels.size());
    double sum = 0;
    for (const double l : levels)
        sum += squared(l - mean);
    return std::sqrt(sum / static_cast<double>(levels.size() - 1));
}

double c1u1Of(int n, double u1) {
    if (n < kRows.front() || !(u1 >= 0) || u1 > kTableU1Limit + 1e-9)
        return kNone;
    if (n >= kRows.back())
        return alongRow(kC1u1.back(), u1);
    std::size_t k = 0;
    while (kRows[k + 1] <= n)
        ++k;
    const double lo = alongRow(kC1u1[k], u1);
    if (kRows[k] == n)
        return lo;
    const double hi = alongRow(kC1u1[k + 1], u1);
    const double f = static_cast<double>(n - kRows[k]) / (kRows[k + 1] - kRows[k]);
    return lo + (hi - lo) * f;
}

Iso9612Result taskBased(const std::vector<TaskSamples>& tasks, double u2) {
    Iso9612Result r;
    r.strategy = Strategy::Task;
    r.u2 = u2;
    double energy = 0, hours = 0;
    bool measured = !tasks.empty();
    for (const TaskSamples& t : tasks) {
        TaskFigures f;
        f.name = t.name;
        f.samples = static_cast<int>(t.levels.size());
        f.hours = t.hours;
        f.laeq = energyMean(t.levels);
        if (isSet(f.laeq) && t.hours > 0) {
            f.lex8hPart = f.laeq + 10.0 * std::log10(t.hours / kCriterionHours);
            energy += std::pow(10.0, f.lex8hPart / 10.0);
        } else {
            measured = false;
        }
        if (!t.levels.empty()) {
            const auto [lo, hi] = std::minmax_element(t.levels.begin(), t.levels.end());
            f.spread = *hi - *lo;
        }
        f.u1a = standardDeviation(t.levels) / std::sqrt(std::max<double>(1, f.samples));
        if (isSet(t.minHours) && isSet(t.maxHours))
            f.u1b = 0.5 * (t.maxHours - t.minHours);
        f.fewSamples = f.samples < samplesNeeded(Strategy::Task);
        f.wideSpread = f.spread >= kTaskSpreadLimit;
        r.fewSamples = r.fewSamples || f.fewSamples;
        r.wideSpread = r.wideSpread || f.wideSpread;
        r.samples += f.samples;
        hours += t.hours;
        r.tasks.push_back(std::move(f));
    }
    r.teHours = hours;
    if (!measured || energy <= 0)
        return r;
    r.lex8h = 10.0 * std::log10(energy);
    double u2sum = 0;
    for (TaskFigures& f : r.tasks) {
        f.c1a = f.hours / kCriterionHours * std::pow(10.0, (f.laeq - r.lex8h) / 10.0);
        f.c1b = kDbPerRelative * f.c1a / f.hours;
        u2sum += squared(f.c1a) * (squared(f.u1a) + squared(u2) + squared(r.u3)) +
                 squared(f.c1b * f.u1b);
    }
    r.u = std::sqrt(u2sum);
    r.U = kCoverageFactor * r.u;
    return r;
}

Iso9612Result sampleBased(Strategy s, std::span<const double> levels, double teHours, double u2) {
    Iso9612Result r;
    r.strategy = s;
    r.u2 = u2;
    r.samples = static_cast<int>(levels.size());
    r.teHours = teHours;
    r.fewSamples = r.samples < samplesNeeded(s);
    if (s == Strategy::Day && r.samples >= samplesNeeded(s)) {
        const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
        r.daySpread = *hi - *lo;
        // Three days suffice only when they agree within 3 dB; two more are asked for then.
        r.wideDays = r.daySpread >= kDaySpreadLimit && r.samples < samplesNeeded(s) + 2;
    }
    r.laeq = energyMean(levels);
    if (!isSet(r.laeq) || !(teHours > 0))
        return r;
    r.lex8h = r.laeq + 10.0 * std::log10(teHours / kCriterionHours);
    // One sample has no spread: none rather than a 0 that reads as measured.
    if (r.samples >= 2)
        r.u1 = standardDeviation(levels);
    r.c1u1 = c1u1Of(r.samples, r.u1);
    r.beyondTable = r.samples >= kRows.front() && r.u1 > kTableU1Limit + 1e-9;
    if (!isSet(r.c1u1))
        return r;
    r.revisePlan = r.c1u1 > kC1u1Limit;
    r.u = std::sqrt(squared(r.c1u1) + squared(u2) + squared(r.u3));
    r.U = kCoverageFactor * r.u;
    return r;
}

std::vector<std::string> flagTexts(const Iso9612Result& r) {
    std::vector<std::string> out;
    if (r.fewSamples) {
        if (r.strategy == Strategy::Task) {
            std::string names;
            for (const TaskFigures& t : r.tasks)
                if (t.fewSamples)
                    names += (names.empty() ? "" : ", ") + quoted(t.name);
            out.push_back("fewer than 3 samples of a task (" + names + ")");
        } else {
            out.push_back("fewer than " + std::to_string(samplesNeeded(r.strategy)) +
                          (r.strategy == Strategy::Day ? " days" : " samples") +
                          ": the strategy gives no LEX,8h (ISO 9612 clause " +
                          (r.strategy == Strategy::Day ? "11" : "10") + ")");
        }
    }
    if (r.wideSpread) {
        std::string names;
        for (const TaskFigures& t : r.tasks)
            if (t.wideSpread)
                names += (names.empty() ? "" : ", ") + quoted(t.name);
        out.push_back("samples of a task span 3 dB or more: take more samples or split the task (" +
                      names + ")");
    }
    if (r.revisePlan)
        out.push_back("c1u1 over 3.5 dB: revise the measurement plan");
    const auto h = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f h", v);
        return std::string(buf);
    };
    if (r.shortSampling)
        out.push_back("samples measured for " + h(r.sampledHours) + " in all, under the " +
                      h(r.minimumHours) + " a group of " +
                      (r.groupSize > 0 ? std::to_string(r.groupSize) : std::string("up to 5")) +
                      " asks (ISO 9612 clause 10)");
    if (r.splitGroup)
        out.push_back("a group of over 40 workers: split it (ISO 9612 clause 10)");
    if (r.wideDays) {
        char buf[96];
        std::snprintf(buf, sizeof buf,
                      "the days span %.1f dB, 3 dB or more: measure more days (ISO 9612 "
                      "clause 11)",
                      r.daySpread);
        out.push_back(buf);
    }
    if (r.beyondTable)
        out.push_back(
            "u1 over 6 dB, beyond the standard's table: no U; revise the measurement "
            "plan");
    return out;
}

}  // namespace analysis
