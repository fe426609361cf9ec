// A real-time recording's warnings and alarms: the monitor's rules on its samples, shown in the
// window's title and status bar with the limit across the chart; and its stamps following the
// system clock set forward.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>

#include <cmath>
#include <memory>

#include "MainFixture.h"
#include "Modal.h"
#include "TimeZone.h"
#include "chart/PESGraph.h"
#include "graph/GraphDocument.h"
#include "graph/RecordingAlarms.h"
#include "graphui/Uanalysis.h"
#include "graphui/Ugraph.h"

namespace {

class RecordingAlarmsUi : public MainFixture {
protected:
    void SetUp() override {
        zone_ = std::make_unique<ZoneForTest>("Europe/Berlin");
        start(true);
        clock.advance(1500);
        ASSERT_TRUE(main->link().linkState().Connected);
    }
    void TearDown() override {
        MainFixture::TearDown();
        zone_.reset();
    }
    void run(const QString& alarms, bool beep = false) {
        whenModal([alarms, beep](QWidget* w) {
            auto* n = child<QLineEdit>(w, "edtRealTimeNo");
            n->setText(QStringLiteral("20000"));
            emit n->textEdited(n->text());
            child<QComboBox>(w, "txtRate")->setCurrentText(QStringLiteral("0.25"));
            child<QLineEdit>(w, "edtAlarms")->setText(alarms);
            child<QCheckBox>(w, "chkBeep")->setChecked(beep);
            child<QPushButton>(w, "btnStart")->click();
        });
        main->btnRunClick();
    }
    void level(int tenths) {
        meter.advanceTo(clock.msecs());
        meter.setLevelTenths(tenths);
    }
    QLabel* alarmLabel() const { return main->statusBar()->findChild<QLabel*>("StatusAlarm"); }

private:
    std::unique_ptr<ZoneForTest> zone_;
};

}  // namespace

// The simulator's loud schedule (55 dB for 6 minutes, 85 dB for 2, 55 dB for 10) through an
// alarm on the 5-minute LAeq at 70 dB: one onset when 9.2 s of the loud stretch are in the
// window, one end when less than that is left; meanwhile the title and the status bar say so.
TEST_F(RecordingAlarmsUi, ARollingLaeqAlarmBeginsAndEndsOnceThroughTheLoudSchedule) {
    level(550);
    run(QStringLiteral("laeq:5:70"), true);
    ASSERT_TRUE(main->recording().running);
    ASSERT_NE(main->recordingAlarms(), nullptr);
    EXPECT_EQ(main->realTimeGraph()->chart()->limitLines(), std::vector<double>{70});
    clock.advance(6 * 60'000);
    const qint64 loud = clock.utcMsecs();
    level(850);
    clock.advance(60'000);
    EXPECT_TRUE(main->windowTitle().endsWith(QStringLiteral("ALARM laeq:5m:70")))
        << main->windowTitle().toStdString();
    ASSERT_NE(alarmLabel(), nullptr);
    EXPECT_TRUE(alarmLabel()->isVisibleTo(main.get()));
    clock.advance(60'000);
    const qint64 quiet = clock.utcMsecs();
    level(550);
    clock.advance(10 * 60'000);
    EXPECT_FALSE(main->windowTitle().contains(QStringLiteral("ALARM")));
    EXPECT_FALSE(alarmLabel()->isVisibleTo(main.get()));
    main->btnStopClick();

    const auto& log = main->recordingAlarms()->log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].change.onset);
    EXPECT_FALSE(log[1].change.onset);
    const double t =
        300 * (1 - std::pow(10.0, -1.5)) / (std::pow(10.0, 1.5) - std::pow(10.0, -1.5));
    const auto atMs = [](const analysis::AlarmChange& c) {
        return c.time - analysis::Tick{25569} * analysis::kTicksPerDay;
    };
    EXPECT_NEAR((atMs(log[0].change) - loud) / 1000.0, t, 1.0);
    EXPECT_NEAR((atMs(log[1].change) - quiet) / 1000.0, 300 - t, 1.0);
    EXPECT_FLOAT_EQ(log[1].change.lmax, 85.0f);
    // Listed under the events of the Analysis dock's Events tab.
    QTableWidget* list = main->analysisView()->alarmGrid();
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(0, 1)->text(), QStringLiteral("onset"));
    EXPECT_EQ(list->item(1, 1)->text(), QStringLiteral("end"));
    EXPECT_EQ(list->item(1, 3)->text(), QStringLiteral("laeq:5m:70"));
    EXPECT_EQ(list->item(1, 6)->text(), QStringLiteral("85.0"));
}

// A box whose time NTP sets forward after the start: the samples from there on carry the new
// time, and the status bar says so.
TEST_F(RecordingAlarmsUi, TheStampsFollowTheSystemClockSetForward) {
    run(QString());
    clock.advance(10'000);
    clock.shiftWallClock(3 * 86'400'000LL);
    clock.advance(10'000);
    const qint64 now = clock.utcMsecs();
    const QString said = main->statusBar()->currentMessage();
    main->btnStopClick();
    const GraphDocument& d = main->realTimeGraph()->chart()->doc();
    ASSERT_GE(d.points(), 75);
    const analysis::Timeline& t = d.timeline();
    const qint64 last = t.tick(t.size() - 1) - analysis::Tick{25569} * analysis::kTicksPerDay;
    EXPECT_NEAR(static_cast<double>(now - last), 250, 300);
    EXPECT_TRUE(said.contains(QStringLiteral("The system clock moved by 259")))
        << said.toStdString();
}

// A recording ended by its window's close takes its alarm with it: the title and the status bar
// say none is on.
TEST_F(RecordingAlarmsUi, ClosingTheRecordingsWindowEndsItsAlarm) {
    level(800);
    run(QStringLiteral("20"));
    clock.advance(5'000);
    ASSERT_TRUE(main->windowTitle().endsWith(QStringLiteral("ALARM 20")))
        << main->windowTitle().toStdString();
    dialogs->answers = {Dialogs::Answer::No};  // the recording is let go
    main->subWindowOf(main->realTimeGraph())->close();
    QCoreApplication::processEvents();
    ASSERT_EQ(main->realTimeGraph(), nullptr);
    EXPECT_FALSE(main->windowTitle().contains(QStringLiteral("ALARM")));
    EXPECT_FALSE(alarmLabel()->isVisibleTo(main.get()));
    ASSERT_EQ(main->recordingAlarms()->log().size(), 2u);
}

// A meter gone quiet ends the alarm it had on 3 s after its last reading, as the monitor does,
// while the recording waits for it.
TEST_F(RecordingAlarmsUi, AMeterGoneQuietEndsItsAlarmAfterThreeSeconds) {
    level(800);
    run(QStringLiteral("20"));
    clock.advance(5'000);
    ASSERT_TRUE(main->windowTitle().endsWith(QStringLiteral("ALARM 20")));
    meter.setSilent(true);
    const qint64 quiet = clock.utcMsecs();
    clock.advance(2'000);
    EXPECT_TRUE(main->windowTitle().endsWith(QStringLiteral("ALARM 20")));
    clock.advance(3'000);
    EXPECT_FALSE(main->windowTitle().contains(QStringLiteral("ALARM")))
        << main->windowTitle().toStdString();
    EXPECT_FALSE(alarmLabel()->isVisibleTo(main.get()));
    const auto& log = main->recordingAlarms()->log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_FALSE(log[1].change.onset);
    // The end is the last reading's, not the moment the silence was noticed.
    const qint64 endMs = log[1].change.time - analysis::Tick{25569} * analysis::kTicksPerDay;
    EXPECT_LE(endMs, quiet + 500);
}

// The rules and the beep set for a recording are there again in the next session; rules the
// store holds that do not read are left out.
TEST_F(RecordingAlarmsUi, TheRulesAndTheBeepAreKeptBetweenSessions) {
    run(QStringLiteral("laeq:5:70 85"), true);
    main->btnStopClick();
    main.reset();
    start(true);
    QString alarms;
    bool beep = false;
    whenModal([&](QWidget* w) {
        alarms = child<QLineEdit>(w, "edtAlarms")->text();
        beep = child<QCheckBox>(w, "chkBeep")->isChecked();
        child<QPushButton>(w, "btnCancel")->click();
    });
    main->btnRunClick();
    EXPECT_EQ(alarms, QStringLiteral("laeq:5:70 85"));
    EXPECT_TRUE(beep);

    main.reset();
    stored().setValue(QStringLiteral("RecordingAlarms"), QStringLiteral("laeq:99:70"));
    start(true);
    whenModal([&](QWidget* w) {
        alarms = child<QLineEdit>(w, "edtAlarms")->text();
        child<QPushButton>(w, "btnCancel")->click();
    });
    main->btnRunClick();
    EXPECT_EQ(alarms, QString());
}
