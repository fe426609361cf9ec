// A live recording's time: stamps of the frames' arrival with the offset in force, through the
// summer-time changes, a busy program and the graph file.
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "MainFixture.h"
#include "Modal.h"
#include "TimeZone.h"
#include "analysis/Events.h"
#include "chart/PESGraph.h"
#include "files/GraphFile.h"
#include "files/RecordingJournal.h"
#include "graph/GraphDocument.h"
#include "graphui/Ugraph.h"

namespace {

using analysis::Tick;

// Milliseconds since 1970 of a UTC date and time.
qint64 utc(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toMSecsSinceEpoch();
}
// The analysis engine's tick of an instant.
Tick tickOfUtc(qint64 ms) {
    return ms + Tick{25569} * analysis::kTicksPerDay;
}

class LiveTime : public MainFixture {
protected:
    void SetUp() override {
        zone_ = std::make_unique<ZoneForTest>("Europe/Berlin");
        start(true);
        clock.advance(1500);
        ASSERT_TRUE(main->link().linkState().Connected);
        ASSERT_NE(graph(), nullptr);
    }
    void TearDown() override {
        MainFixture::TearDown();
        zone_.reset();
    }
    TfrmGraph* graph() const { return main->realTimeGraph(); }
    const GraphDocument& doc() const { return graph()->chart()->doc(); }
    // The computer's clock set to an instant, as a time sync does; the monotonic time unmoved.
    void setWallClock(qint64 utcMs) { clock.shiftWallClock(utcMs - clock.utcMsecs()); }
    void run(const QString& samples, const QString& rate) {
        whenModal([samples, rate](QWidget* w) {
            auto* n = child<QLineEdit>(w, "edtRealTimeNo");
            n->setText(samples);
            emit n->textEdited(samples);
            child<QComboBox>(w, "txtRate")->setCurrentText(rate);
            child<QPushButton>(w, "btnStart")->click();
        });
        main->btnRunClick();
    }
    // A busy program: for ms, each second it handles events for 200 ms, then hangs for 800 ms
    // while the meter's frames pile up in the port.
    void stalling(qint64 ms) {
        for (qint64 passed = 0; passed < ms; passed += 1000) {
            clock.advance(200);
            clock.delay(799);  // a delay takes a millisecond more
        }
    }
    // The meter's level from this moment on.
    void level(int tenths) {
        meter.advanceTo(clock.msecs());
        meter.setLevelTenths(tenths);
    }

private:
    std::unique_ptr<ZoneForTest> zone_;
};

}  // namespace

// Two minutes around each change of the clocks: the stamps go on 0.25 s apart as instants,
// the wall time jumps by the hour where the offset changes, and the graph file, the graph window
// that opens it and the journal keep the same instants and offsets.
TEST_F(LiveTime, ARecordingThroughEachChangeOfTheClocksKeepsItsInstants) {
    const struct {
        const char* name;
        qint64 startUtc;  // a minute before the change
        qint64 changeUtc;
        qint32 before, after;
    } changes[] = {
        {"spring: 02:00 CET becomes 03:00 CEST", utc(2026, 3, 29, 0, 59), utc(2026, 3, 29, 1, 0),
         3600, 7200},
        {"autumn: 03:00 CEST becomes 02:00 CET", utc(2026, 10, 25, 0, 59), utc(2026, 10, 25, 1, 0),
         7200, 3600},
    };
    int c = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        setWallClock(change.startUtc);
        dialogs->answers = {Dialogs::Answer::No};  // the recording before is let go
        run(QStringLiteral(" 2000"), QStringLiteral("0.25"));
        ASSERT_TRUE(main->recording().running);
        clock.advance(120'000);
        main->btnStopClick();
        const GraphDocument& d = doc();
        ASSERT_GE(d.points(), 470);
        ASSERT_EQ(d.offsets.size(), 2u);
        EXPECT_EQ(d.offsets[0], (analysis::OffsetChange{0, change.before}));
        EXPECT_EQ(d.offsets[1].seconds, change.after);
        const std::size_t k = d.offsets[1].from;

        const analysis::Timeline& t = d.timeline();
        ASSERT_TRUE(t.zoned());
        ASSERT_EQ(t.size(), static_cast<std::size_t>(d.points()));
        EXPECT_EQ(t.anomalies().backward.count, 0u);
        EXPECT_EQ(t.anomalies().duplicate.count, 0u);
        EXPECT_EQ(t.nominal(), 250);
        EXPECT_NEAR(static_cast<double>(t.tick(0) - tickOfUtc(change.startUtc)), 0, 500);
        EXPECT_LT(t.tick(k - 1), tickOfUtc(change.changeUtc));
        EXPECT_GE(t.tick(k), tickOfUtc(change.changeUtc));
        for (std::size_t i = 1; i < t.size(); ++i) {
            ASSERT_NEAR(static_cast<double>(t.tick(i) - t.tick(i - 1)), 250, 10) << i;
            ASSERT_FALSE(t.gapAfter(i - 1)) << i;
            const Tick jump = i == k ? Tick{change.after - change.before} * 1000 : 0;
            ASSERT_EQ(t.wallTick(i) - t.wallTick(i - 1), t.tick(i) - t.tick(i - 1) + jump) << i;
        }

        // The graph file, and a window that opens it.
        const QString path = dir.filePath(QStringLiteral("change%1.sdg").arg(c++));
        QString error;
        ASSERT_TRUE(writeGraphFile(d, path, &error)) << error.toStdString();
        GraphMarks marks;
        const auto block = readGraphBlock(path, &error, &marks);
        ASSERT_TRUE(block);
        GraphDocument back;
        ASSERT_TRUE(back.loadState(*block));
        takeMarks(back, std::move(marks));
        EXPECT_EQ(back.nominalIntervalS, 0.25);
        TfrmGraph* opened = main->openGraphFile(path);
        ASSERT_NE(opened, nullptr);
        for (const GraphDocument* again : {&back, &opened->chart()->doc()}) {
            EXPECT_EQ(again->offsets, d.offsets);
            const analysis::Timeline& tb = again->timeline();
            ASSERT_EQ(tb.size(), t.size());
            for (std::size_t i = 0; i < t.size(); ++i)
                ASSERT_EQ(tb.tick(i), t.tick(i)) << i;
        }

        // The journal rebuilds the same offsets.
        const auto held = RecordingJournal::read(main->journalOf(graph())->path());
        ASSERT_TRUE(held);
        EXPECT_EQ(RecordingJournal::offsetsOf(held->samples), d.offsets);
    }
}

// A wall clock set back by a time sync during a recording does not bend it: the stamps follow
// the monotonic time from the start.
TEST_F(LiveTime, ATimeSyncDoesNotBendARecording) {
    run(QStringLiteral(" 2000"), QStringLiteral("0.25"));
    clock.advance(10'000);
    clock.shiftWallClock(-90'000);
    clock.advance(10'000);
    main->btnStopClick();
    const analysis::Timeline& t = doc().timeline();
    ASSERT_GE(t.size(), 75u);
    EXPECT_EQ(t.anomalies().backward.count, 0u);
    for (std::size_t i = 1; i < t.size(); ++i)
        ASSERT_NEAR(static_cast<double>(t.tick(i) - t.tick(i - 1)), 250, 10) << i;
}

// Frames 0.25 s apart reach a program that hangs for 0.8 s every second: each is stamped when
// its bytes came, the frames read together spread back at the frame interval, so an 8.5 s loud
// stretch is one event of 8.5 s.
TEST_F(LiveTime, FramesReadTogetherKeepTheirSpacingAndALoudStretchIsOneEvent) {
    level(500);
    run(QStringLiteral(" 2000"), QStringLiteral("0.25"));
    stalling(5000);
    level(900);
    stalling(8000);
    clock.advance(500);
    level(500);
    stalling(5000);
    main->btnStopClick();
    const analysis::Timeline& t = doc().timeline();
    ASSERT_GE(t.size(), 70u);
    EXPECT_EQ(t.anomalies().duplicate.count, 0u);
    for (std::size_t i = 1; i < t.size(); ++i) {
        ASSERT_GT(t.tick(i), t.tick(i - 1)) << i;
        ASSERT_FALSE(t.gapAfter(i - 1)) << i;
    }
    const analysis::EventsResult r = analysis::events(t, analysis::Selection{}, 80.0f, 0);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_NEAR(analysis::seconds(r.events[0].duration()), 8.5, 0.02);
}
