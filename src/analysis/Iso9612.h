#pragma once

#include <span>
#include <string>
#include <vector>

#include "analysis/LevelDistribution.h"

// The daily noise exposure of ISO 9612 with its uncertainty: the task-based, job-based and
// full-day strategies over the levels of their samples.
namespace analysis {

enum class Strategy { None, Task, Job, Day };
// "task", "job", "day"; "" for none.
const char* strategyName(Strategy s);

inline constexpr double kCoverageFactor = 1.65;  // one-sided 95 %
inline constexpr double kPositionU3 = 1.0;       // dB, the microphone's position
// The instrument's standard uncertainty u2: 0.7 dB for class 1, 1.5 dB for class 2.
double instrumentU2(int instrumentClass);
// The fewest samples each strategy asks for: three a task, five a job, three days.
int samplesNeeded(Strategy s);
// The least total measured time (hours) of the job-based samples for a group of groupSize
// workers (ISO 9612 clause 10): 5 h up to 5 workers, half an hour more for each of the 6th to
// 15th, a quarter for each of the 16th to 40th; 17 h beyond 40, where the group is better split.
double jobMinimumHours(int groupSize);
// The widest spread (dB) of the full-day samples that three days suffice for (clause 11).
inline constexpr double kDaySpreadLimit = 3.0;
// c1·u1 above this calls for a revised measurement plan.
inline constexpr double kC1u1Limit = 3.5;
// A task whose samples span this much or more wants more samples or splitting.
inline constexpr double kTaskSpreadLimit = 3.0;
// The widest spread u1 (dB) the table of c1·u1 gives.
inline constexpr double kTableU1Limit = 6.0;

// 10 lg of the mean of 10^(L/10); none for no levels.
double energyMean(std::span<const double> levels);
// The standard deviation of the levels about their arithmetic mean (N − 1); 0 for fewer than 2.
double standardDeviation(std::span<const double> levels);

// The contribution c1·u1 (dB) of sampling to the uncertainty of a job-based or full-day
// exposure by the number of samples n and their standard deviation u1, from the table of the
// standard, interpolated linearly between its rows and its columns (0 at u1 = 0). Beyond
// 30 samples the row of 30 holds. None for fewer than 3 samples and for u1 over 6 dB, which
// the table does not cover (it grows faster than any line drawn past it).
double c1u1Of(int n, double u1);

// One task of a nominal day: the levels of its samples, its daily duration Tm (hours) and,
// when known, the range the duration varies in.
struct TaskSamples {
    std::string name;
    std::vector<double> levels;
    double hours = 0;
    double minHours = kNone, maxHours = kNone;
};

struct TaskFigures {
    std::string name;
    int samples = 0;
    double laeq = kNone;       // LAeq,Tm: the energy mean of the samples
    double hours = 0;          // Tm
    double lex8hPart = kNone;  // LEX,8h,m = LAeq,Tm + 10 lg(Tm / 8 h)
    double spread = 0;         // highest less lowest sample level
    double u1a = 0, c1a = kNone, u1b = 0, c1b = kNone;
    bool fewSamples = false;  // fewer than three
    bool wideSpread = false;  // samples span 3 dB or more
};

struct Iso9612Result {
    Strategy strategy = Strategy::None;
    int samples = 0;      // job and day: N; task: the samples of all tasks
    double laeq = kNone;  // LAeq,Te (job and day)
    double teHours = kNone;
    double lex8h = kNone;
    double u = kNone;  // combined standard uncertainty
    double U = kNone;  // expanded: 1.65 u
    double c1u1 = kNone, u1 = kNone, u2 = kNone, u3 = kPositionU3;
    std::vector<TaskFigures> tasks;
    bool fewSamples = false;   // fewer than the strategy needs (task: any task)
    bool revisePlan = false;   // c1·u1 over 3.5 dB
    bool beyondTable = false;  // u1 over 6 dB: no c1·u1, no U
    // Job-based: the samples' total measured time, short of what the group asks for.
    int groupSize = 0;  // 0: not given, taken as up to 5
    double sampledHours = kNone, minimumHours = kNone;
    bool shortSampling = false;
    bool splitGroup = false;  // over 40 workers
    // Full-day: the daily LEX,8h span 3 dB or more and more days are needed.
    double daySpread = kNone;
    bool wideDays = false;
    bool wideSpread = false;  // a task's samples span 3 dB or more
    double upper() const { return isSet(lex8h) && isSet(U) ? lex8h + U : kNone; }
};

// Task-based: each task's level the energy mean of its samples, LEX,8h the energy sum of the
// tasks' parts; u² = Σ c1a²(u1a² + u2² + u3²) + (c1b·u1b)².
Iso9612Result taskBased(const std::vector<TaskSamples>& tasks, double u2);
// Job-based and full-day: LAeq,Te the energy mean of the samples, LEX,8h = LAeq,Te +
// 10 lg(Te / 8 h), u² = (c1u1)² + u2² + u3².
Iso9612Result sampleBased(Strategy s, std::span<const double> levels, double teHours, double u2);

// What the flags of a result ask of the measurement, one sentence each.
std::vector<std::string> flagTexts(const Iso9612Result& r);

}  // namespace analysis
