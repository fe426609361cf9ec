/*
 * Measures what a running recording's journal adds to each sample: the same loop of recordSample
 * calls runs with no journal (argument 0) and with one (argument 1) created for the same start
 * time, rate and capacity. A taken sample is appended to the journal under its index,
 * rec.sampleCount - 1, with its time and level. When the recording nears its capacity it is
 * started again with timing paused, so neither variant ever runs out of room. A journal that
 * cannot be created or refuses an append ends the run with an error instead of a figure.
 */
#include <benchmark/benchmark.h>

#include "files/RecordingJournal.h"
#include "graph/GraphDocument.h"
#include "graph/Recording.h"

namespace {

constexpr double kT0 = 46366.0;
constexpr double kSecond = 1.0 / 86400.0;

// One sample taken by a running recording, without (0) and with (1) its journal: the cost the
// journal adds to each sample.
void BM_RecordSampleJournal(benchmark::State& s) {
    const bool journalled = s.range(0) != 0;
    RecordingState rec;
    rec.rate = 0.25f;
    GraphDocument doc;
    constexpr int kCapacity = 20'000'000;
    startRecording(rec, doc, kCapacity, kT0);
    std::unique_ptr<RecordingJournal> journal;
    if (journalled) {
        journal = RecordingJournal::create({kT0, rec.rate, kCapacity});
        if (!journal) {
            s.SkipWithError("no journal");
            return;
        }
    }
    double t = kT0;
    float level = 60;
    qint64 ms = 0;
    for (auto _ : s) {
        // Restarts one sample short of the capacity so recordSample always has room; the pause
        // keeps the restart out of the timing.
        if (rec.sampleCount >= kCapacity - 1) {
            s.PauseTiming();
            startRecording(rec, doc, kCapacity, kT0);
            s.ResumeTiming();
        }
        t += 0.25 * kSecond;
        ms += 251;
        level = level > 90 ? 50 : level + 0.3f;
        const SampleResult r = recordSample(rec, doc, ms, WallTime{t, 3600}, level, false);
        // Only a sample actually taken is journalled, under the index recordSample has just
        // filled.
        if (journal && r.taken && !journal->append(rec.sampleCount - 1, t, level)) {
            s.SkipWithError("the journal failed");
            break;
        }
    }
}
BENCHMARK(BM_RecordSampleJournal)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
