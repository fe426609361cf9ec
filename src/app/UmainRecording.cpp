// The main window's real-time recording: the real-time graph window, Run and Stop, each sample
// of the live stream into the graph and its journal, and the gaps while the line is held. The
// recording's rules live in src/graph (Recording).
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QStatusBar>
#include <QToolButton>

#include <cmath>

#include "app/Umain.h"
#include "chart/PESGraph.h"
#include "core/Clock.h"
#include "core/Dialogs.h"
#include "core/LocaleText.h"
#include "core/Settings.h"
#include "files/RecordingJournal.h"
#include "graph/GraphDocument.h"
#include "graph/Recording.h"
#include "graphui/Uanalysis.h"
#include "graphui/UsetupRealTime.h"
#include "nx410/Protocol.h"

namespace {
using tdt::kSecond;
}

void TfrmMain::setRunStop(bool run, bool stop) {
    setCommandEnabled(Command::BtnRun, run);
    setCommandEnabled(Command::Run1, run);
    setCommandEnabled(Command::BtnStop, stop);
    setCommandEnabled(Command::Stop1, stop);
}

TfrmGraph* TfrmMain::CreateRealTimeGraph() {
    auto* g = new TfrmGraph(*this);
    g->setCaption(TfrmGraph::realTimeCaption());
    realTimeGraph_ = g;
    QMdiSubWindow* sub = addGraphWindow(g);
    setRealTimeGraphTicked(true);
    sub->move(sub->x(), 0);
    const TDateTime now = clock_.now();
    InitGraph(*g->chart(), 1, 130, 30, now + recording_.rate * 2000 * kSecond, now, 2000);
    g->chart()->doc().look.yAxisLabel = QStringLiteral("dB");
    g->chart()->doc().look.allowBar = false;
    g->chart()->PEactions(PESGraph::sgReinitAndReset);
    g->makeRealTime(recording_.rate);
    recording_.lastSampleMs = clock_.msecs();
    sub->show();
    fitInside(sub);
    return g;
}

void TfrmMain::RealTimeGraph1Click() {
    if (TfrmGraph* g = realTimeGraph_) {
        if (QMdiSubWindow* sub = subWindowOf(g)) {
            sub->showNormal();
            mdi_->setActiveSubWindow(sub);
        }
        return;
    }
    CreateRealTimeGraph();
}

void TfrmMain::btnRunClick() {
    if (!link_->linkState().Connected)
        return;
    TfrmGraph* g = realTimeGraph_;
    if (g) {
        QMdiSubWindow* sub = subWindowOf(g);
        if (sub)
            sub->showNormal();
        // A recording saved whole since its last sample is reset without a question.
        if (recording_.running || g->holdsUnsaved()) {
            if (sub)
                mdi_->setActiveSubWindow(sub);
            // Nothing saved (the file dialog cancelled): the recording is not reset.
            if (!g->askBeforeReset())
                return;
            // The window may have been closed while the question was open.
            g = realTimeGraph_;
            if (!g)
                g = CreateRealTimeGraph();
        }
    } else {
        g = CreateRealTimeGraph();
    }

    std::optional<int> n;
    double rate = 0;
    bool rateOk = false;
    QString entered;
    {
        TfrmSetupRealTime dialog(this);
        dialog.txtRate->setCurrentText(g->rateList()->currentText());
        dialog.showInitialPeriod(recording_.rate);
        dialog.setAlarmRules(alarmRules_);
        if (dialog.exec() != QDialog::Accepted)
            return;
        alarmRules_ = dialog.alarmRules();
        // Kept for the next session at once: a crash does not lose them.
        writeAlarmRules(*(options_.openSettings ? options_.openSettings() : settings::open()),
                        alarmRules_);
        rate = localetext::toDouble(dialog.txtRate->currentText(), &rateOk);
        if (!rateOk) {
            Dialogs::instance().error(localetext::notANumberText(dialog.txtRate->currentText()));
            return;
        }
        n = dialog.samples();
        entered = dialog.edtRealTimeNo->text();
    }
    if (!n) {
        Dialogs::instance().message(entered + QStringLiteral(" is not valid.\n"));
        return;
    }
    if (const QString why = graphSizeRefusal(*n); !why.isEmpty()) {
        Dialogs::instance().error(why);
        return;
    }
    // The window may have gone while the dialog was open.
    g = realTimeGraph_;
    if (!g)
        return;
    // The meter gives a reading every frame interval: the rate is what its frames can give,
    // and the window, the journal and the file say that one.
    if (const QString taken = rateTakenText(rate); !taken.isEmpty())
        Dialogs::instance().message(taken);
    rate = recordedRate(rate);
    recording_.rate = static_cast<float>(rate);
    g->selectRate(rate);
    g->clearStatistics();
    // The new samples are seen from the first, not through the last recording's zoom.
    g->unzoom();
    recordingAnchor_ = StampAnchor(clock_);
    const TDateTime start = recordingAnchor_.wallOf(clock_.msecs()).wall;
    startRecording(recording_, g->chart()->doc(), *n, start);
    // The dialog read the rules already.
    QString ignored;
    recordingAlarms_ =
        std::make_unique<RecordingAlarms>(RecordingAlarms::rulesOf(alarmRules_, &ignored)
                                              .value_or(std::vector<analysis::AlarmRule>{}));
    g->chart()->setLimitLines(recordingAlarms_->limits());
    alarmIdleTimer_->setEnabled(!recordingAlarms_->empty());
    showAlarms({});
    // Every sample goes to the journal as it is taken; the old recording's journal goes.
    QString journalError;
    if (auto journal = RecordingJournal::create({start, recording_.rate, *n}, &journalError))
        keepJournal(g, std::move(journal));
    else
        dropJournal(g);
    showUnprotected(!journalError.isEmpty());
    // The start is the first reading's time, as the saved file gives it: none before it comes.
    g->setStatistic(TfrmGraph::Stat::StartTime, QString());
    g->setStatistic(TfrmGraph::Stat::DataNo, QStringLiteral("0"));
    g->redraw();
    g->toolButton(QStringLiteral("tbntClr"))->setEnabled(false);
    setRunStop(false, true);
    // The user sees what is recorded: the window comes up over any other.
    if (QMdiSubWindow* sub = subWindowOf(g)) {
        mdi_->setActiveSubWindow(sub);
        sub->raise();
    }
    if (!journalError.isEmpty())
        Dialogs::instance().error(journalError +
                                  QStringLiteral("\nThe recording goes on without a journal: "
                                                 "save it before you close SonoDesk."));
}

void TfrmMain::RecordRealTimeSample(FrameArrival arrival, float level) {
    TfrmGraph* g = realTimeGraph_;
    if (!g)
        return;
    const bool fastest = g->rateList()->currentIndex() == 0;
    // A system clock set forward since the start (a box whose time NTP sets after boot) is
    // followed, as the monitor does; one set back is not, so the graph's times stay in order.
    if (recording_.running && recordingAnchor_.isSet() &&
        clock_.utcMsecs() - recordingAnchor_.utcOf(clock_.msecs()) > StampAnchor::kStepMs) {
        const qint64 step = recordingAnchor_.follow(clock_);
        statusBar()->showMessage(
            QStringLiteral("The system clock moved by %1 s; the recording's times follow it.")
                .arg(localetext::fixed1(static_cast<double>(step) / 1000.0)),
            30000);
    }
    const WallTime stamp = recordingAnchor_.wallOf(arrival.steadyMs);
    const SampleResult r =
        recordSample(recording_, g->chart()->doc(), arrival.steadyMs, stamp, level, fastest);
    if (r.newMax) {
        g->setStatistic(TfrmGraph::Stat::Max, localetext::fixed1(level));
        g->setStatistic(TfrmGraph::Stat::MaxTime, localetext::dateTimeText(stamp.wall));
    }
    if (r.newMin) {
        g->setStatistic(TfrmGraph::Stat::Min, localetext::fixed1(level));
        g->setStatistic(TfrmGraph::Stat::MinTime, localetext::dateTimeText(stamp.wall));
    }
    if (r.taken) {
        journalSample(recording_.sampleCount - 1, stamp.wall, level, stamp.offsetS);
        showRecordedCount(g);
        if (recordingAlarms_)
            showAlarms(recordingAlarms_->add(stamp, level, recording_.rate));
    }
    if (r.redraw)
        g->redraw();
    if (r.full)
        btnStopClick();
}

void TfrmMain::showRecordedCount(TfrmGraph* g) {
    g->setStatistic(TfrmGraph::Stat::DataNo, QString::number(recording_.sampleCount));
    if (recording_.sampleCount > 0 && g->field(TfrmGraph::Stat::StartTime)->text().isEmpty())
        g->setStatistic(TfrmGraph::Stat::StartTime,
                        localetext::dateTimeText(g->chart()->doc().x(0, 0)));
}

bool TfrmMain::askToHoldRecording() {
    if (!recording_.running)
        return true;
    return Dialogs::instance().question(
               QStringLiteral("A real-time recording is running: it takes no samples while the "
                              "meter's memory is read, and its graph shows a gap there.\n"
                              "Do you want to go on?"),
               Dialogs::Buttons::YesNo) == Dialogs::Answer::Yes;
}

void TfrmMain::recordRealTimeGap(TDateTime from) {
    TfrmGraph* g = realTimeGraph_;
    if (!recording_.running || !g)
        return;
    GraphDocument& d = g->chart()->doc();
    const int before = recording_.sampleCount;
    // The line was held from `from` on the wall clock: as much earlier on the monotonic one.
    const qint64 nowMs = clock_.msecs();
    const qint64 fromMs = nowMs - std::llround((clock_.now() - from) * tdt::kMsPerDay);
    const SampleResult r = recordGap(recording_, d, recordingAnchor_, fromMs, nowMs);
    for (int i = before; i < recording_.sampleCount; ++i) {
        std::optional<qint32> offset;
        for (const analysis::OffsetChange& c : d.offsets)
            if (c.from <= static_cast<std::size_t>(i))
                offset = c.seconds;
        journalSample(i, d.x(0, i), d.y(0, i), offset);
    }
    if (r.taken)
        showRecordedCount(g);
    if (r.redraw)
        g->redraw();
    if (r.full)
        btnStopClick();
}

void TfrmMain::showAlarms(const std::vector<RecordingAlarms::Entry>& changes) {
    const QString state = recordingAlarms_ ? recordingAlarms_->stateText() : QString();
    setWindowTitle(state.isEmpty()
                       ? QLatin1String(nx410::ModelName)
                       : QLatin1String(nx410::ModelName) + QStringLiteral(" - ") + state);
    if (!lblAlarm_) {
        lblAlarm_ = new QLabel(statusBar());
        lblAlarm_->setObjectName(QStringLiteral("StatusAlarm"));
        lblAlarm_->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
        statusBar()->addPermanentWidget(lblAlarm_);
    }
    lblAlarm_->setText(state);
    lblAlarm_->setVisible(!state.isEmpty());
    bool onset = false;
    for (const RecordingAlarms::Entry& e : changes)
        onset = onset || e.change.onset;
    if (onset && alarmRules_.beep)
        QApplication::beep();
    if (analysis_ && recordingAlarms_ && (!changes.empty() || recordingAlarms_->log().empty()))
        analysis_->setAlarmList(RecordingAlarms::columns(), recordingAlarms_->rows());
}

void TfrmMain::btnStopClick() {
    if (recording_.running && recordingAlarms_)
        showAlarms(recordingAlarms_->finish());
    alarmIdleTimer_->stop();
    recording_.running = false;
    setRunStop(link_->linkState().Connected, false);
    TfrmGraph* g = realTimeGraph_;
    if (!g)
        return;
    if (QMdiSubWindow* sub = subWindowOf(g))
        sub->showNormal();
    g->toolButton(QStringLiteral("tbntClr"))->setEnabled(true);
    const TDateTime end =
        recordingAnchor_.isSet() ? recordingAnchor_.wallOf(clock_.msecs()).wall : clock_.now();
    stopRecording(recording_, g->chart()->doc(), end);
    g->redraw();
    // Every figure as the header shows it elsewhere: one definition, exclusions left out.
    g->showWholeGraphFigures();
    g->resetSlider(recording_.sampleCount);
    g->redraw();
}

void TfrmMain::graphClosed(TfrmGraph* graph) {
    if (graph == dataLoggerGraph_)
        dataLoggerGraph_ = nullptr;
    if (graph != realTimeGraph_ || !graph->isRealTime())
        return;
    // The recording goes with its window, and the alarm it had on with it.
    if (recording_.running && recordingAlarms_)
        showAlarms(recordingAlarms_->finish());
    alarmIdleTimer_->stop();
    realTimeGraph_ = nullptr;
    recording_.running = false;
    recording_.sampleCount = 0;
    setRealTimeGraphTicked(false);
    setRunStop(link_->linkState().Connected, false);
}

void TfrmMain::setRealTimeGraphTicked(bool ticked) {
    if (QAction* a = action(QStringLiteral("RealTimeGraph1")))
        a->setChecked(ticked);
}

void TfrmMain::createAlarmIdleTimer() {
    alarmIdleTimer_ = clock_.createTimer();
    alarmIdleTimer_->setInterval(1000);
    alarmIdleTimer_->onTimeout = [this] {
        if (recording_.running && recordingAlarms_ && recordingAnchor_.isSet())
            showAlarms(recordingAlarms_->idle(recordingAnchor_.wallOf(clock_.msecs())));
    };
}
