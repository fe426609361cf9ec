// Soak: the simulated meter on a pseudo-terminal with noise and bad checksums for 30 minutes of
// its time, compressed 20 times, while the link receives, answers and records in real time.
// About 90 s, so only when asked for with SONODESK_BENCH_SOAK=1.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include "BenchHost.h"
#include "core/Clock.h"
#include "graph/GraphDocument.h"
#include "graph/Recording.h"
#include "link/LiveDecoder.h"
#include "link/MeterLink.h"
#include "link/SerialDevice.h"
#include "link/TComPort.h"

namespace {

// Decodes each live frame and, only while rec_.running, records its level with the clock's
// monotonic milliseconds and its wall time. It holds references only, so the clock, document and
// recording state must outlive it.
class RecordingView final : public LinkView {
public:
    RecordingView(Clock& clock, GraphDocument& doc, RecordingState& rec)
        : clock_(clock), doc_(doc), rec_(rec) {}
    void liveFrame(const LiveFrameBytes& frame, FrameArrival) override {
        const DecodedFrame d = decodeLiveFrame(frame);
        if (rec_.running)
            recordSample(rec_, doc_, clock_.msecs(), wallTimeOf(clock_.utcMsecs()), d.level, false);
    }
    void processEvents() override { QCoreApplication::processEvents(); }

private:
    Clock& clock_;
    GraphDocument& doc_;
    RecordingState& rec_;
};

void BM_SoakPtyThirtyMinutes(benchmark::State& state) {
    // Runs only when the variable is exactly 1. Otherwise the benchmark is marked skipped, and the
    // empty loop still consumes the state.
    if (qEnvironmentVariableIntValue("SONODESK_BENCH_SOAK") != 1) {
        state.SkipWithError("set SONODESK_BENCH_SOAK=1 to run (about 90 s)");
        for (auto _ : state) {
        }
        return;
    }
    // At 20 times speed, 1800 s of meter time takes 90 s. The loop below allows 1800 * 1000 / 20 +
    // 20000 = 110,000 ms before it stops waiting.
    constexpr int kSpeed = 20;
    for (auto _ : state) {
        QProcess sim;
        sim.start(QStringLiteral(SONODESK_SIM_PATH),
                  {QStringLiteral("--seconds"), QStringLiteral("1800"), QStringLiteral("--speed"),
                   QString::number(kSpeed), QStringLiteral("--noise"),
                   QStringLiteral("--bad-checksum"), QStringLiteral("7")});
        // The simulator's first output line is the name of its pseudo-terminal. If no line arrives
        // within 5 s, pty is empty.
        sim.waitForReadyRead(5000);
        const QString pty = QString::fromLocal8Bit(sim.readLine()).trimmed();
        RealClock clock;
        GraphDocument doc;
        RecordingState rec;
        RecordingView view(clock, doc, rec);
        TComPort port([](const QString& name) { return openSerialDevice(name); });
        port.OnError = abortOnComError;
        MeterLink link(clock, port, view);
        // The receive handler captures link by reference. It is cleared before Close at the end of
        // the iteration.
        port.setOnRxChar([&link](TComPort*) { link.Comm1RxChar(); });
        link.ports = {pty};
        // The search covers only the simulator's pseudo-terminal.
        link.applySearchOutcome(link.FindMeter());
        link.startLiveLink();
        link.mainTimer().start();
        rec.rate = 0.1f;
        startRecording(rec, doc, 100000, clock.now());
        const long rssStart = residentKiB();
        QElapsedTimer t;
        t.start();
        while (sim.state() == QProcess::Running && t.elapsed() < 1800 * 1000 / kSpeed + 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const long rssEnd = residentKiB();
        sim.waitForFinished(5000);
        const QString summary = QString::fromLocal8Bit(sim.readAllStandardError());
        // "sonodesk-meter-sim: N frames sent, M frames received"
        const QStringList words = summary.split(QLatin1Char(' '));
        // Following the summary format above, word 1 is N, the frames sent, and word 4 is M, the
        // frames received.
        const double sent = words.value(1).toDouble();
        state.counters["frames_sent"] = sent;
        state.counters["frames_decoded"] = link.linkState().FramesDecoded;
        state.counters["frames_answered_X"] = words.value(4).toDouble() - 2;  // less 'K' and 'a'
        state.counters["checksum_errors"] = link.linkState().ChecksumErrors;
        // Frames neither decoded nor rejected by checksum: 18,000 sent, 17,900 decoded and 80
        // checksum errors give 20 dropped.
        state.counters["dropped"] =
            sent - link.linkState().FramesDecoded - link.linkState().ChecksumErrors;
        state.counters["samples"] = rec.sampleCount;
        state.counters["rss_start_kb"] = static_cast<double>(rssStart);
        state.counters["rss_end_kb"] = static_cast<double>(rssEnd);
        state.counters["connected_at_end"] = link.linkState().Connected ? 1 : 0;
        port.setOnRxChar(nullptr);
        port.Close();
    }
}
BENCHMARK(BM_SoakPtyThirtyMinutes)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
