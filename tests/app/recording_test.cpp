/*
 * Drives the main window's real-time recording through its Run, Stop, Clear and close paths
 * against a simulated meter and a fake clock. Each test checks the graph document, the cursors,
 * the statistics fields, the button states and the messages shown. The Recording fixture opens a
 * connected main window; run() answers the setup dialog through whenModal and then presses Run,
 * and clock.advanceUntil steps simulated time until a condition holds. Dialog answers and file
 * names are queued on dialogs before the action that asks for them, and dialogs->shown collects
 * the messages so tests can read the last one. Later tests cover the on-disk RecordingJournal that
 * holds unsaved samples, and the Recovery fixture leaves an abandoned journal behind so the next
 * start offers it back.
 */
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QtEndian>

#include <sys/resource.h>
#include <cmath>
#include <csignal>
#include <functional>
#include <memory>

#include "../logger/ImageBuilder.h"
#include "MainFixture.h"
#include "Modal.h"
#include "TestFiles.h"
#include "chart/PESGraph.h"
#include "chart/Tslider2.h"
#include "core/LocaleText.h"
#include "core/Settings.h"
#include "files/RecordingJournal.h"
#include "graph/GraphStatistics.h"
#include "graph/Recording.h"
#include "graphui/Ugraph.h"

namespace {

using tdt::kSecond;

// Each test begins with a connected main window whose real-time graph window exists; the helpers
// read that graph's document and fields and the main window's buttons.
class Recording : public MainFixture {
protected:
    void SetUp() override {
        start(true);
        // 1.5 s of simulated time lets the link reach Connected before any test presses Run; both
        // asserts end the test early if setup fails.
        clock.advance(1500);
        ASSERT_TRUE(main->link().linkState().Connected);
        ASSERT_NE(graph(), nullptr);
    }
    // Tests may close the real-time graph, after which this returns null; tests that need the
    // window afterwards assert on it first.
    TfrmGraph* graph() const { return main->realTimeGraph(); }
    // Reads a named field of the real-time graph; the result of field() is used unchecked, so the
    // name must exist.
    QString text(const char* name) const { return graph()->field(QLatin1String(name))->text(); }
    const GraphDocument& doc() const { return graph()->chart()->doc(); }
    bool enabled(const char* name) const { return main->button(QLatin1String(name))->isEnabled(); }

    // Run with the setup dialog filled in; what the dialog showed is kept.
    void run(const QString& samples, const QString& rate) {
        // The handler runs once the setup dialog opens modally inside btnRunClick, so it has to be
        // queued before that call.
        whenModal([this, samples, rate](QWidget* w) {
            // Read before any edit, so openingPeriod and openingRate hold what the dialog proposed
            // on its own.
            openingPeriod = child<QLineEdit>(w, "edtPeriod")->text();
            openingRate = child<QComboBox>(w, "txtRate")->currentText();
            auto* n = child<QLineEdit>(w, "edtRealTimeNo");
            n->setText(samples);
            // setText does not emit textEdited, which Qt sends only for user edits, so it is
            // emitted by hand to let the dialog react as it would to typing.
            emit n->textEdited(samples);
            child<QComboBox>(w, "txtRate")->setCurrentText(rate);
            // Read after both edits, so it holds the period the dialog shows for the new count and
            // rate.
            editedPeriod = child<QLineEdit>(w, "edtPeriod")->text();
            // A refused entry leaves the dialog open after this click, which
            // TheDialogRefusesRatesOutsideTheRange relies on.
            child<QPushButton>(w, "btnStart")->click();
        });
        main->btnRunClick();
    }
    // Steps the fake clock 50 ms at a time until at least samples are counted; false if limitMs of
    // simulated time passes first.
    bool recordUntil(int samples, qint64 limitMs) {
        return clock.advanceUntil([&] { return main->recording().sampleCount >= samples; }, limitMs,
                                  50);
    }

    // Captured by run() from the most recent setup dialog it answered.
    QString openingPeriod, openingRate, editedPeriod;
};

}  // namespace

TEST_F(Recording, TwoThousandSamplesStopByThemselves) {
    // The dialog opens with 2000 samples at 0.2 s, so its period is 2000 × 0.2 = 400 s, shown as
    // 0:6:40 before the edit and zero-padded as 0:06:40 after it.
    run(QStringLiteral(" 2000"), QStringLiteral("0.2"));
    EXPECT_EQ(openingPeriod, QStringLiteral("0:6:40"));
    EXPECT_EQ(editedPeriod, QStringLiteral("0:06:40"));
    // While recording, Run and the graph's Clear button are disabled and only Stop is enabled.
    EXPECT_TRUE(main->recording().running);
    EXPECT_FALSE(enabled("btnRun"));
    EXPECT_TRUE(enabled("btnStop"));
    EXPECT_FALSE(graph()->toolButton(QStringLiteral("tbntClr"))->isEnabled());
    // The recording must end by itself: 600 s of simulated time in 250 ms steps covers 2000
    // samples at 0.2 s or a little slower.
    ASSERT_TRUE(clock.advanceUntil([this] { return !main->recording().running; }, 600'000, 250));
    EXPECT_EQ(text("txtDataNo"), QStringLiteral("2000"));
    EXPECT_EQ(doc().points(), 2000);
    // The slider spans indices 0..1999 and the thumbs sit at a third and two thirds, rounded:
    // 1999/3 ≈ 666.3 gives 666 and 2·1999/3 ≈ 1332.7 gives 1333.
    EXPECT_EQ(graph()->slider()->Minimum(), 0);
    EXPECT_EQ(graph()->slider()->Maximum(), 1999);
    EXPECT_EQ(graph()->slider()->Value1(), 666);
    EXPECT_EQ(graph()->slider()->Value2(), 1333);
    EXPECT_TRUE(enabled("btnRun"));
    EXPECT_FALSE(enabled("btnStop"));
    EXPECT_TRUE(graph()->toolButton(QStringLiteral("tbntClr"))->isEnabled());
    // A finished recording counts as unsaved until it is written to a file.
    EXPECT_TRUE(main->recording().unsaved);
    // Consecutive sample times are never closer than the asked rate; 1e-9 absorbs floating-point
    // error in units where kSecond is one second.
    for (int i = 1; i < 2000; ++i)
        ASSERT_GE(doc().x(i) - doc().x(i - 1), 0.2 * kSecond - 1e-9) << i;
    EXPECT_FALSE(text("txtAvgAll").isEmpty());
    EXPECT_FALSE(text("txtCursorA").isEmpty());
}

// Stop after ten samples must leave exactly ten points and set the graph's right edge to the stop
// time.
TEST_F(Recording, StopAfterTenSamplesKeepsExactlyThem) {
    run(QStringLiteral(" 2000"), QStringLiteral("0.2"));
    ASSERT_TRUE(recordUntil(10, 10'000));
    const TDateTime stopAt = clock.now();
    main->btnStopClick();
    EXPECT_EQ(doc().points(), 10);
    EXPECT_DOUBLE_EQ(doc().manualMaxX, stopAt);
    // The whole-recording average is the plain mean of the ten levels, formatted to one decimal as
    // the field shows it.
    double sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += doc().y(i);
    EXPECT_EQ(text("txtAvgAll"), localetext::fixed1(sum / 10));
    // The acoustic figures of the whole recording, as Export Statistic and the report show them.
    const analysis::LevelDistribution a = acousticOf(doc(), 0, 9);
    // The first check keeps the comparisons below from passing with both sides empty; Leq, L10,
    // L50 and L90 must match acousticOf over indices 0..9.
    EXPECT_FALSE(text("txtLeq").isEmpty());
    EXPECT_EQ(text("txtLeq"), localetext::fixed1(a.laeq()));
    EXPECT_EQ(text("txtL10"), localetext::fixed1(a.ln(10)));
    EXPECT_EQ(text("txtL50"), localetext::fixed1(a.ln(50)));
    EXPECT_EQ(text("txtL90"), localetext::fixed1(a.ln(90)));
    // With ten points the slider runs 0..9 and its thumbs land at 9/3 = 3 and 2·9/3 = 6.
    EXPECT_EQ(graph()->slider()->Maximum(), 9);
    EXPECT_EQ(graph()->slider()->Value1(), 3);
    EXPECT_EQ(graph()->slider()->Value2(), 6);
    // Two more simulated seconds would add about ten samples at 0.2 s if sampling had not stopped.
    clock.advance(2000);
    EXPECT_EQ(main->recording().sampleCount, 10);  // no more samples after Stop
}

TEST_F(Recording, RatesOutsideTheList) {
    // A rate missing from the graph's list is recorded as asked, 0.3 s here, while the list shows
    // its 0.5 entry.
    run(QStringLiteral(" 2000"), QStringLiteral("0.3"));
    EXPECT_EQ(graph()->rateList()->currentText(), QStringLiteral("0.5"));
    ASSERT_TRUE(recordUntil(6, 10'000));
    for (int i = 1; i < 6; ++i)
        EXPECT_GE(doc().x(i) - doc().x(i - 1), 0.3 * kSecond - 1e-9);
    main->btnStopClick();
    // The stopped recording is unsaved, so Run first asks to save it; No discards it and lets the
    // setup dialog open.
    dialogs->answers = {Dialogs::Answer::No};
    run(QStringLiteral(" 2000"), QStringLiteral("60"));
    EXPECT_EQ(openingRate, QStringLiteral("0.5"));  // the next Run proposes the list's entry
    EXPECT_EQ(graph()->rateList()->currentText(), QStringLiteral("0.5"));
    EXPECT_FLOAT_EQ(main->recording().rate, 60.0f);
    // 200 s at 60 s spacing is about 3.3 intervals, so 3 or 4 samples fit depending on when the
    // first one lands.
    clock.advance(200'000);
    EXPECT_GE(main->recording().sampleCount, 3);
    EXPECT_LE(main->recording().sampleCount, 4);
    for (int i = 1; i < main->recording().sampleCount; ++i)
        EXPECT_GE(doc().x(i) - doc().x(i - 1), 60 * kSecond - 1e-9);
}

// A rate outside what a recording and the settings take is refused in the dialog, which stays
// open for a better one; nothing starts and nothing is kept.
TEST_F(Recording, TheDialogRefusesRatesOutsideTheRange) {
    // Zero, a negative value and 0.05 fall below 0.1 s; 1e30 and 100000 exceed 86,400 s; each one
    // must be refused.
    for (const char* rate : {"-5", "0", "0.05", "1e30", "100000"}) {
        SCOPED_TRACE(rate);
        // Cleared each round so the check sees only this rate's message.
        dialogs->shown.clear();
        bool stayed = false;
        whenModal([&stayed, rate](QWidget* w) {
            child<QComboBox>(w, "txtRate")->setCurrentText(QLatin1String(rate));
            child<QPushButton>(w, "btnStart")->click();
            // Read straight after Start: a refused rate leaves the dialog visible, and Cancel then
            // closes it so btnRunClick returns.
            stayed = w->isVisible();
            child<QPushButton>(w, "btnCancel")->click();
        });
        main->btnRunClick();
        EXPECT_TRUE(stayed);
        EXPECT_EQ(
            dialogs->shown,
            QStringList{QStringLiteral("The sampling rate must be from 0.1 to 86,400 seconds.")});
        EXPECT_FALSE(main->recording().running);
        // After every refusal the stored rate stays at the 0.2 s the window started with.
        EXPECT_FLOAT_EQ(main->recording().rate, 0.2f);
    }
    // 86400 s, the upper bound itself, is accepted and starts a recording.
    run(QStringLiteral("   10"), QStringLiteral("86400"));
    EXPECT_TRUE(main->recording().running);
    EXPECT_FLOAT_EQ(main->recording().rate, 86400.0f);
    main->btnStopClick();
    // Closing the main window writes its settings, where the accepted rate appears in the form
    // settings::rateBytes produces.
    main->close();
    EXPECT_EQ(stored().value(QStringLiteral("RealTimeRate")).toByteArray(),
              settings::rateBytes(86400.0));
}

TEST_F(Recording, TheListCannotChangeWhileRecording) {
    run(QStringLiteral(" 2000"), QStringLiteral("0.5"));
    QComboBox* list = graph()->rateList();
    // While recording, picking index 3 is refused with a message and the list returns to 0.5;
    // after Stop the same pick sets the rate to 2.0.
    list->setCurrentIndex(3);
    // setCurrentIndex does not emit activated, the user-pick signal the graph reacts to, so it is
    // emitted by hand.
    emit list->activated(3);
    EXPECT_EQ(dialogs->shown.back(),
              QStringLiteral("Can not change Sampling Rate while Real-Time is running."));
    EXPECT_EQ(list->currentText(), QStringLiteral("0.5"));
    EXPECT_FLOAT_EQ(main->recording().rate, 0.5f);
    main->btnStopClick();
    list->setCurrentIndex(3);
    emit list->activated(3);
    EXPECT_FLOAT_EQ(main->recording().rate, 2.0f);
}

TEST_F(Recording, RunOverAFinishedRecordingAsksFirst) {
    run(QStringLiteral("   20"), QStringLiteral("0.2"));
    // 20 samples end well inside 20 s of simulated time.
    ASSERT_TRUE(clock.advanceUntil([this] { return !main->recording().running; }, 20'000, 50));
    // btnRunClick is called directly because Cancel ends Run before any setup dialog that run()
    // would answer.
    dialogs->answers = {Dialogs::Answer::Cancel};
    main->btnRunClick();  // Cancel: no dialog, the recording stays
    EXPECT_TRUE(dialogs->shown.back().startsWith(
        QLatin1String("There are datas in Real_Time graph ,it have to reset the graph.\n"
                      "Do you want to save the Real-Time graph ?")));
    EXPECT_EQ(doc().points(), 20);
    EXPECT_EQ(main->recording().sampleCount, 20);
    // No discards the old recording; the new one already holds 100 points in its document while no
    // sample has been counted and the maximum field is blank.
    dialogs->answers = {Dialogs::Answer::No};
    run(QStringLiteral("  100"), QStringLiteral("0.5"));
    EXPECT_EQ(doc().points(), 100);
    EXPECT_EQ(main->recording().sampleCount, 0);
    EXPECT_EQ(text("txtMax"), QString());
    // Yes saves the recording first, then starts the next; with the file dialog cancelled
    // nothing is saved and nothing is reset.
    ASSERT_TRUE(
        clock.advanceUntil([this] { return main->recording().sampleCount >= 5; }, 20'000, 50));
    main->btnStopClick();
    const int kept = main->recording().sampleCount;
    // No file name is queued, so the file dialog counts as cancelled and Run stops there with the
    // stopped samples untouched.
    dialogs->answers = {Dialogs::Answer::Yes};
    main->btnRunClick();
    EXPECT_EQ(main->recording().sampleCount, kept);
    EXPECT_EQ(doc().points(), kept);
    dialogs->answers = {Dialogs::Answer::Yes};
    // With a name queued, Yes writes run.ghf and the following 10-sample run replaces the graph.
    const QString saved = dir.filePath(QStringLiteral("run.ghf"));
    dialogs->fileNames = {saved};
    run(QStringLiteral("   10"), QStringLiteral("0.2"));
    EXPECT_TRUE(QFileInfo::exists(saved));
    EXPECT_EQ(doc().points(), 10);
}

TEST_F(Recording, ClosingWithYesSavesTheGraph) {
    // A second apart: a text file holds every sample.
    run(QStringLiteral("   10"), QStringLiteral("1.0"));
    // 10 samples one second apart finish within 30 s of simulated time.
    ASSERT_TRUE(clock.advanceUntil([this] { return !main->recording().running; }, 30'000, 50));
    // Yes, then the file dialog cancelled: nothing was saved, so nothing closes.
    dialogs->answers = {Dialogs::Answer::Yes};
    // Closing the subwindow asks the save question; processEvents lets the close be handled before
    // the window is checked.
    main->subWindowOf(graph())->close();
    QCoreApplication::processEvents();
    ASSERT_NE(main->realTimeGraph(), nullptr);
    EXPECT_TRUE(main->recording().unsaved);
    // The journal of unsaved samples is still attached to the graph.
    EXPECT_NE(main->journalOf(graph()), nullptr);
    dialogs->answers = {Dialogs::Answer::Yes};
    const QString saved = dir.filePath(QStringLiteral("closing.txt"));
    dialogs->fileNames = {saved};
    whenModal([](QWidget* w) { child<QPushButton>(w, "BitBtn1")->click(); });  // all points
    main->subWindowOf(graph())->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(main->realTimeGraph(), nullptr);
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A full text export writes one line per sample, 10 here.
    EXPECT_EQ(f.readAll().count('\n'), 10);
}

// Only a file of every sample counts as a save: a cancelled or partial text, or one that merges
// samples of one second, keeps the window, the recording and its journal.
TEST_F(Recording, APartOfTheRecordingIsNoSave) {
    // 30 samples one second apart, so a text file could hold each of them.
    run(QStringLiteral("   30"), QStringLiteral("1.0"));
    ASSERT_TRUE(clock.advanceUntil([this] { return !main->recording().running; }, 60'000, 50));
    ASSERT_EQ(main->recording().sampleCount, 30);
    // The journal path is kept to check that it survives every failed save and is deleted after
    // the full one.
    const QString journal = main->journalOf(graph())->path();
    const QString part = dir.filePath(QStringLiteral("part.txt"));
    // All, then Cancel in the progress dialog once the first line is written.
    const auto allThenCancel = [] {
        whenModal([](QWidget* range) {
            child<QPushButton>(range, "BitBtn1")->click();
            // The std::function lives in a shared_ptr it captures, so each zero-delay retry can
            // call it again after this handler has returned.
            const auto cancel = std::make_shared<std::function<void(int)>>();
            *cancel = [cancel](int tries) {
                // The progress dialog opens later in the event loop; until it is the active modal
                // the check requeues itself, at most 20 more times, then clicks BitBtn2 on it.
                QWidget* w = QApplication::activeModalWidget();
                if (w && w->windowTitle() == QLatin1String("Saving Progress"))
                    child<QPushButton>(w, "BitBtn2")->click();
                else if (tries > 0)
                    QTimer::singleShot(0, [cancel, tries] { (*cancel)(tries - 1); });
            };
            QTimer::singleShot(0, [cancel] { (*cancel)(20); });
        });
    };
    // Chooses samples 1 to 10 by number, so the text holds only 10 of the 30.
    const auto oneToTen = [] {
        whenModal([](QWidget* w) {
            child<QRadioButton>(w, "radNo")->setChecked(true);
            child<QLineEdit>(w, "edtSelFrom")->setText(QStringLiteral("1"));
            child<QLineEdit>(w, "edtSelTo")->setText(QStringLiteral("10"));
            child<QPushButton>(w, "BitBtn1")->click();
        });
    };
    // Each case pairs a way of answering the range dialog with the number of lines the text file
    // ends up with.
    struct Case {
        const char* name;
        std::function<void()> answerRange;
        int lines;
    };
    // Cancelling after the first line leaves 1 line; the 1..10 range leaves 10.
    const Case cases[] = {{"cancelled", allThenCancel, 1}, {"1..10", oneToTen, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->answers = {Dialogs::Answer::Yes};
        dialogs->fileNames = {part};
        c.answerRange();
        // Close asks to save; Yes and the queued name lead into the range dialog that the case
        // answers.
        main->subWindowOf(graph())->close();
        QCoreApplication::processEvents();
        ASSERT_NE(graph(), nullptr);
        EXPECT_EQ(readAll(part).count('\n'), c.lines);
        EXPECT_TRUE(main->recording().unsaved);
        EXPECT_TRUE(QFile::exists(journal));
        // The partial save is reported, and the window, the recording and its journal all stay.
        EXPECT_TRUE(dialogs->shown.back().contains(QLatin1String("holds only part")));
        // Run asks again; the part saved does not reset the recording.
        dialogs->answers = {Dialogs::Answer::Yes};
        dialogs->fileNames = {part};
        c.answerRange();
        // Run asks again and the same partial save does not count, so all 30 samples remain.
        main->btnRunClick();
        EXPECT_EQ(main->recording().sampleCount, 30);
        EXPECT_EQ(doc().points(), 30);
        EXPECT_TRUE(QFile::exists(journal));
    }
    // Every point: the window may close and the journal goes.
    dialogs->answers = {Dialogs::Answer::Yes};
    dialogs->fileNames = {dir.filePath(QStringLiteral("all.txt"))};
    whenModal([](QWidget* w) { child<QPushButton>(w, "BitBtn1")->click(); });
    main->subWindowOf(graph())->close();
    // Deferred deletions are flushed so the closed window is destroyed before graph() is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(graph(), nullptr);
    // All 30 lines are written, and the journal goes with the window.
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("all.txt"))).count('\n'), 30);
    EXPECT_FALSE(QFile::exists(journal));
}

// Whole seconds only: at 0.2 s a text holds every line but not every sample time.
TEST_F(Recording, ATextThatMergesSamplesOfASecondIsNoSave) {
    // Asked at 0.2 s, the recording runs at 0.25 s, the spacing the message below names.
    run(QStringLiteral("   20"), QStringLiteral("0.2"));
    ASSERT_TRUE(clock.advanceUntil([this] { return !main->recording().running; }, 20'000, 50));
    const QString journal = main->journalOf(graph())->path();
    dialogs->answers = {Dialogs::Answer::Yes};
    dialogs->fileNames = {dir.filePath(QStringLiteral("fast.txt"))};
    // All points: 20 lines are written, yet their whole-second times cannot tell the samples
    // apart, so the text is no save.
    whenModal([](QWidget* w) { child<QPushButton>(w, "BitBtn1")->click(); });
    main->subWindowOf(graph())->close();
    QCoreApplication::processEvents();
    ASSERT_NE(graph(), nullptr);
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("fast.txt"))).count('\n'), 20);
    EXPECT_TRUE(dialogs->shown.back().endsWith(QLatin1String(
        "fast.txt: times to the second: a 0.25 s recording will not read back whole; save a "
        "graph file or use CSV with milliseconds. The recording still counts as unsaved.")))
        << dialogs->shown.back().toStdString();
    EXPECT_TRUE(QFile::exists(journal));
    dialogs->answers = {Dialogs::Answer::Yes};
    // Saving as a graph file does count: the window closes and its journal is deleted.
    dialogs->fileNames = {dir.filePath(QStringLiteral("fast.ghf"))};
    main->subWindowOf(graph())->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(graph(), nullptr);
    EXPECT_FALSE(QFile::exists(journal));
}

// More samples than a graph holds here (its file would never open again, or it would not fit in
// memory): refused with the reason before anything changes.
TEST_F(Recording, MoreSamplesThanAGraphHoldsAreRefused) {
    // Lowers the graph-point limit to 50 and restores it when the scope ends, even if an assert
    // returns early.
    struct Limit {
        Limit() { setMaxGraphPointsForTest(50); }
        ~Limit() { setMaxGraphPointsForTest(std::nullopt); }
    } limit;
    run(QStringLiteral("  100"), QStringLiteral("0.2"));
    EXPECT_FALSE(main->recording().running);
    // The refused run leaves the document at its earlier 2000 points.
    EXPECT_EQ(doc().points(), 2000);
    EXPECT_TRUE(dialogs->shown.back().contains(QLatin1String("at most 50 points")))
        << dialogs->shown.back().toStdString();
    // Exactly 50 samples fit the limit and start.
    run(QStringLiteral("   50"), QStringLiteral("0.2"));
    EXPECT_TRUE(main->recording().running);
    EXPECT_EQ(doc().points(), 50);
}

// A second recording of the same length moves no thumb: its cursors are shown all the same.
TEST_F(Recording, ASecondRecordingOfTheSameLengthShowsItsOwnCursors) {
    // Two identical 30-sample runs: the second leaves the slider thumbs where the first put them,
    // yet its cursor fields must still be refreshed.
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        // From the second round on, the first recording is unsaved and No discards it before the
        // new setup dialog.
        dialogs->answers = {Dialogs::Answer::No};
        run(QStringLiteral("   30"), QStringLiteral("0.2"));
        ASSERT_TRUE(clock.advanceUntil([this] { return !main->recording().running; }, 30'000, 50));
        // Cursor A sits at index 10, 29/3 ≈ 9.7 rounded; cursor B at index 20, and the two
        // vertical lines mark the same two times.
        EXPECT_EQ(graph()->slider()->Value1(), 10);
        EXPECT_EQ(text("txtCursorA"), localetext::fixed1(doc().y(10)));
        EXPECT_EQ(text("txtCursorATime"), localetext::dateTimeText(doc().x(10)));
        EXPECT_EQ(text("txtCursorBTime"), localetext::dateTimeText(doc().x(20)));
        EXPECT_FALSE(text("txtAvgAB").isEmpty());
        EXPECT_DOUBLE_EQ(doc().vertLines[0].x, doc().x(10));
        EXPECT_DOUBLE_EQ(doc().vertLines[1].x, doc().x(20));
    }
}

// Run and Clear show the new samples from the first, not through an old zoom.
// Run brings the graph it records into up over the window that covered it, and its start is
// the first reading's time, as the saved file gives it, not the moment Start was pressed.
TEST_F(Recording, RunShowsItsGraphAndStartsAtTheFirstReading) {
    // Opens the control panel so another subwindow is active before Run.
    main->ControlPanel1Click();
    ASSERT_NE(main->mdiArea()->activeSubWindow(), main->subWindowOf(graph()));
    clock.advance(700);
    run(QStringLiteral("   20"), QStringLiteral("0.2"));
    EXPECT_EQ(main->mdiArea()->activeSubWindow(), main->subWindowOf(graph()));
    // Before any reading the start field is blank; it takes the first point's time once samples
    // arrive and keeps it after the end.
    EXPECT_EQ(text("txtStartTime"), QString());
    ASSERT_TRUE(recordUntil(3, 20'000));
    EXPECT_EQ(text("txtStartTime"), localetext::dateTimeText(doc().x(0)));
    ASSERT_TRUE(clock.advanceUntil([this] { return !main->recording().running; }, 20'000, 50));
    EXPECT_EQ(text("txtStartTime"), localetext::dateTimeText(doc().x(0)));
}

TEST_F(Recording, RunAndClearUndoTheZoom) {
    run(QStringLiteral("   20"), QStringLiteral("0.2"));
    ASSERT_TRUE(clock.advanceUntil([this] { return !main->recording().running; }, 20'000, 50));
    PESGraph* chart = graph()->chart();
    // Replots first so plottingRect is current, then zooms to a fifth of it set 5 px in from its
    // top-left corner; a zoom enables UndoZoom.
    const auto zoomIn = [&] {
        chart->replotNow();
        const QRect r = chart->plottingRect();
        chart->zoomTo(QRect(r.left() + 5, r.top() + 5, r.width() / 5, r.height() / 5));
        ASSERT_TRUE(chart->zoomed());
        ASSERT_TRUE(graph()->toolButton(QStringLiteral("UndoZoom"))->isEnabled());
    };
    zoomIn();
    dialogs->answers = {Dialogs::Answer::No};
    // A new run must drop the zoom and disable UndoZoom.
    run(QStringLiteral("   20"), QStringLiteral("0.2"));
    EXPECT_FALSE(chart->zoomed());
    EXPECT_FALSE(graph()->toolButton(QStringLiteral("UndoZoom"))->isEnabled());
    ASSERT_TRUE(clock.advanceUntil([this] { return !main->recording().running; }, 20'000, 50));
    chart->replotNow();
    // After the run the visible x range covers the first and the last of the 20 points.
    EXPECT_LE(chart->viewX().x(), doc().x(0));
    EXPECT_GE(chart->viewX().y(), doc().x(19));
    zoomIn();
    dialogs->answers = {Dialogs::Answer::No};
    // Clear asks about the unsaved recording; No clears it and must also drop the zoom.
    graph()->toolButton(QStringLiteral("tbntClr"))->click();
    EXPECT_FALSE(chart->zoomed());
    EXPECT_FALSE(graph()->toolButton(QStringLiteral("UndoZoom"))->isEnabled());
}

// Saved as a graph file, the recording is kept: closing asks no more.
TEST_F(Recording, ClosingAfterASaveAsksNothing) {
    run(QStringLiteral("   10"), QStringLiteral("0.2"));
    ASSERT_TRUE(clock.advanceUntil([this] { return !main->recording().running; }, 20'000, 50));
    dialogs->fileNames = {dir.filePath(QStringLiteral("kept.ghf"))};
    // SaveGraph to a .ghf is a full save, so the close below must not ask the save question.
    ASSERT_TRUE(main->SaveGraph(graph()));
    // Cleared so only messages shown by the close are checked.
    dialogs->shown.clear();
    main->subWindowOf(graph())->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(main->realTimeGraph(), nullptr);
    EXPECT_FALSE(dialogs->shown.contains(QStringLiteral("Save Real-Time Graph ?")))
        << dialogs->shown.join(QLatin1Char('|')).toStdString();
}

TEST_F(Recording, AnInvalidNumberChangesNothing) {
    // A blank sample count is refused with a message quoting the input; nothing starts and the
    // document keeps its 2000 points.
    run(QStringLiteral("     "), QStringLiteral("0.2"));
    EXPECT_EQ(dialogs->shown.back(), QStringLiteral("      is not valid.\n"));
    EXPECT_FALSE(main->recording().running);
    EXPECT_EQ(doc().points(), 2000);
}

TEST_F(Recording, ClosingTheGraphWhileRecordingStopsIt) {
    run(QStringLiteral(" 2000"), QStringLiteral("0.2"));
    ASSERT_TRUE(recordUntil(5, 10'000));
    dialogs->answers = {Dialogs::Answer::No};
    // No lets the recording go; closing stops it, zeroes the count, clears unsaved and unchecks
    // the real-time graph menu item.
    main->subWindowOf(graph())->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(main->realTimeGraph(), nullptr);
    EXPECT_FALSE(main->recording().running);
    EXPECT_EQ(main->recording().sampleCount, 0);
    EXPECT_FALSE(main->recording().unsaved);
    EXPECT_TRUE(enabled("btnRun"));
    EXPECT_FALSE(enabled("btnStop"));
    EXPECT_FALSE(main->action(QStringLiteral("RealTimeGraph1"))->isChecked());
    clock.advance(1000);  // frames go on without a graph
    // A new Run recreates the graph window and checks its menu item again.
    run(QStringLiteral("   10"), QStringLiteral("0.2"));
    ASSERT_NE(graph(), nullptr);
    EXPECT_TRUE(main->recording().running);
    EXPECT_TRUE(main->action(QStringLiteral("RealTimeGraph1"))->isChecked());
}

TEST_F(Recording, ALostConnectionPausesTheRecording) {
    run(QStringLiteral(" 2000"), QStringLiteral("0.2"));
    ASSERT_TRUE(recordUntil(4, 10'000));
    // The simulated meter stops answering; the recording keeps running but Stop and Run both grey
    // out until frames return.
    meter.setSilent(true);
    ASSERT_TRUE(clock.advanceUntil([this] { return !enabled("btnStop"); }, 20'000, 100));
    EXPECT_FALSE(enabled("btnRun"));
    EXPECT_TRUE(main->recording().running);
    // Three more samples after the meter answers again show that the recording resumed by itself.
    const int before = main->recording().sampleCount;
    meter.setSilent(false);
    ASSERT_TRUE(clock.advanceUntil([&] { return main->recording().sampleCount > before + 3; },
                                   30'000, 100));
    EXPECT_TRUE(enabled("btnStop"));
    EXPECT_FALSE(enabled("btnRun"));
}

// Load Data and RECALL hold the line: the recording is asked about first, and the time held is
// a gap of null readings, never a line drawn over it or levels counted for it.
TEST_F(Recording, ATransferDuringARecordingAsksFirstAndLeavesAGap) {
    // Fills the simulated meter's memory with an image from ImageBuilder so both transfer commands
    // have something to read.
    ImageBuilder b;
    b.add(1500);
    meter.memory().load(b.finish());
    // Each command is tried on a fresh recording; the No queued before each run answers the save
    // question raised by the previous round's recording.
    const struct {
        const char* name;
        std::function<void()> click;
    } commands[] = {
        {"Load Data", [this] { main->LoadData1Click(); }},
        {"RECALL", [this] { main->RECALL1Click(); }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        dialogs->answers = {Dialogs::Answer::No};
        run(QStringLiteral(" 2000"), QStringLiteral("0.2"));
        ASSERT_TRUE(recordUntil(10, 10'000));
        // No: nothing is read, the recording goes on whole.
        const int framesAsked = static_cast<int>(meter.receivedFrames.size());
        dialogs->answers = {Dialogs::Answer::No};
        dialogs->shown.clear();
        c.click();
        // Exactly one question appears, the warning about the running recording.
        ASSERT_EQ(dialogs->shown.size(), 1);
        EXPECT_TRUE(
            dialogs->shown[0].startsWith(QLatin1String("A real-time recording is running:")));
        // Every frame sent after No must carry one of the three letters at index 1, so nothing
        // else reached the meter.
        for (std::size_t k = static_cast<std::size_t>(framesAsked); k < meter.receivedFrames.size();
             ++k) {
            const QByteArray& f = meter.receivedFrames[k];
            EXPECT_TRUE(f.size() > 1 && QByteArray("aAX").contains(f[1])) << f.toHex().constData();
        }
        // Yes: the transfer runs, and the recording has a gap for it.
        dialogs->answers = {Dialogs::Answer::Yes};
        const int before = main->recording().sampleCount;
        const TDateTime from = clock.now();
        // With Yes the transfer runs inside click() and the simulated clock moves during it; more
        // than 0.8 s must pass.
        c.click();
        const TDateTime to = clock.now();
        ASSERT_GT(to - from, 0.8 * kSecond);
        // Ten more samples after the transfer show the recording resumed.
        ASSERT_TRUE(recordUntil(main->recording().sampleCount + 10, 10'000));
        main->btnStopClick();
        int nulls = 0, levels = 0;
        double sum = 0;
        std::vector<float> taken;
        for (int i = 0; i < doc().points(); ++i) {
            if (i > 0) {  // neighbours in time: a rate and a frame apart at most
                EXPECT_LT(doc().x(i) - doc().x(i - 1), 0.75 * kSecond) << i;
            }
            // A null reading must follow the last sample taken before the transfer and precede its
            // end; every other point is a measured level.
            if (doc().y(i) == doc().nullY) {
                ++nulls;
                EXPECT_GT(i, before - 1);
                EXPECT_GT(doc().x(i), doc().x(before - 1));
                EXPECT_LT(doc().x(i), to);
                continue;
            }
            ++levels;
            sum += doc().y(i);
            taken.push_back(doc().y(i));
        }
        // Asked 0.2 s, recorded every frame: 0.25 s.
        EXPECT_GE(nulls, static_cast<int>((to - from) / (recordedRate(0.2) * kSecond)) - 3);
        EXPECT_EQ(text("txtDataNo"), QString::number(doc().points()));
        // The average skips nulls: it is the mean of the measured levels only.
        EXPECT_EQ(text("txtAvgAll"), localetext::fixed1(sum / levels));
        // The hole is no measured time: the readings taken stand for at most their spacing
        // each, and the Leq is theirs alone.
        const analysis::LevelDistribution whole = acousticOf(doc(), 0, doc().points() - 1);
        // Counted time is bounded by a fixed amount per measured reading, so the null stretch adds
        // no time.
        EXPECT_LE(whole.total(), static_cast<analysis::Tick>(levels) * 300);
        // Energy mean of the measured levels, 10·log10 of the mean of 10^(L/10), which must match
        // the Leq within 0.5 dB.
        double energy = 0;
        for (float l : taken)
            energy += std::pow(10.0, l / 10.0);
        EXPECT_NEAR(whole.laeq(), 10 * std::log10(energy / static_cast<double>(taken.size())), 0.5);
        // The journal holds the gap as it is.
        const auto held = RecordingJournal::read(main->journalOf(graph())->path());
        ASSERT_TRUE(held);
        ASSERT_EQ(static_cast<int>(held->samples.size()), doc().points());
        for (int i = 0; i < doc().points(); ++i)
            EXPECT_EQ(held->samples[static_cast<std::size_t>(i)].level, doc().y(i));
    }
}

TEST_F(Recording, ClearEmptiesTheGraphAndRestartsTheAnnotations) {
    run(QStringLiteral("   10"), QStringLiteral("0.2"));
    ASSERT_TRUE(clock.advanceUntil([this] { return !main->recording().running; }, 20'000, 50));
    // Puts an annotation in slot 5 and makes it the last; Clear must empty slot 5 and set the last
    // index back to 4.
    graph()->chart()->doc().annotations[5] = {doc().x(2), 70, AnnotationType::Cross, {}, 0};
    graph()->setLastAnnotationIndex(5);
    dialogs->answers = {Dialogs::Answer::No};
    graph()->toolButton(QStringLiteral("tbntClr"))->click();
    EXPECT_EQ(main->recording().sampleCount, 0);
    EXPECT_EQ(graph()->lastAnnotationIndex(), 4);
    // After Clear the document holds 200 points, no sample is counted and the manual x range spans
    // 30 s.
    EXPECT_EQ(doc().points(), 200);
    EXPECT_EQ(doc().annotation(5).x, 0);
    EXPECT_EQ(text("txtDataNo"), QStringLiteral("0"));
    EXPECT_NEAR(doc().manualMaxX - doc().manualMinX, 30 * kSecond, 1e-9);
}

TEST_F(Recording, EverySampleIsJournalledUntilTheGraphIsSaved) {
    run(QStringLiteral("  100"), QStringLiteral("0.2"));
    ASSERT_TRUE(recordUntil(20, 20'000));
    // The journal exists as soon as samples arrive, and each record repeats the point's time and
    // level exactly.
    const RecordingJournal* j = main->journalOf(graph());
    ASSERT_NE(j, nullptr);
    const QString path = j->path();
    auto held = RecordingJournal::read(path);
    ASSERT_TRUE(held);
    ASSERT_EQ(static_cast<int>(held->samples.size()), main->recording().sampleCount);
    for (int i = 0; i < main->recording().sampleCount; ++i) {
        EXPECT_EQ(held->samples[static_cast<std::size_t>(i)].time, doc().x(i));
        EXPECT_EQ(held->samples[static_cast<std::size_t>(i)].level, doc().y(i));
    }
    // Stopped but not saved: the journal stays, a crash now would still lose nothing.
    main->btnStopClick();
    EXPECT_TRUE(QFile::exists(path));
    // A part of the graph as text is no save of it.
    dialogs->fileNames = {dir.filePath(QStringLiteral("part.txt"))};
    // A 1..10 text export covers only part of the graph, so the journal stays.
    whenModal([](QWidget* w) {
        child<QRadioButton>(w, "radNo")->setChecked(true);
        child<QLineEdit>(w, "edtSelFrom")->setText(QStringLiteral("1"));
        child<QLineEdit>(w, "edtSelTo")->setText(QStringLiteral("10"));
        child<QPushButton>(w, "BitBtn1")->click();
    });
    main->SaveGraph(graph());
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("part.txt"))).count('\n'), 10);
    EXPECT_TRUE(QFile::exists(path));
    // A graph file is a full save: the graph drops its journal and the file is deleted.
    dialogs->fileNames = {dir.filePath(QStringLiteral("kept.ghf"))};
    ASSERT_TRUE(main->SaveGraph(graph()));
    EXPECT_EQ(main->journalOf(graph()), nullptr);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Recording, ClosingOrAnsweringNoLetsTheJournalGo) {
    run(QStringLiteral("  100"), QStringLiteral("0.2"));
    ASSERT_TRUE(recordUntil(5, 20'000));
    const QString first = main->journalOf(graph())->path();
    // A new recording over an unsaved one (No: let it go) has a journal of its own.
    dialogs->answers = {Dialogs::Answer::No};
    // No discards the first recording and deletes its journal; the new run writes a journal of its
    // own.
    run(QStringLiteral("  100"), QStringLiteral("0.2"));
    EXPECT_FALSE(QFile::exists(first));
    ASSERT_TRUE(recordUntil(5, 20'000));
    const QString second = main->journalOf(graph())->path();
    EXPECT_TRUE(QFile::exists(second));
    // Clear empties the graph: its journal goes too once the user lets it go.
    ASSERT_TRUE(clock.advanceUntil([this] { return !main->recording().running; }, 60'000, 250));
    // Clear asks about the unsaved recording before emptying the graph.
    graph()->toolButton(QStringLiteral("tbntClr"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QFile::exists(second));  // Cancel: nothing goes
    EXPECT_NE(main->journalOf(graph()), nullptr);
    dialogs->answers = {Dialogs::Answer::No};
    // No clears the graph and deletes its journal, and the graph no longer has one.
    graph()->toolButton(QStringLiteral("tbntClr"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_EQ(main->journalOf(graph()), nullptr);
    run(QStringLiteral("  100"), QStringLiteral("0.2"));
    ASSERT_TRUE(recordUntil(5, 20'000));
    const QString third = main->journalOf(graph())->path();
    dialogs->answers = {Dialogs::Answer::No};
    // Closing with No deletes the third journal as well, so none is left behind in the journal
    // folder.
    main->subWindowOf(graph())->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(QFile::exists(third));
    EXPECT_TRUE(RecordingJournal::leftBehind().isEmpty());
}

namespace {
// Writes past this many bytes fail, as on a full disk; restored on leaving.
struct FileSizeLimit {
    // Lowers only the soft limit, keeping the hard limit from saved; SIGXFSZ is ignored so a write
    // past the limit fails with an error instead of ending the process.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = saved;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    // Puts back the limit read at construction.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
    rlimit saved{};
};
}  // namespace

// A journal that can no longer be written is told once, and the status bar keeps saying so;
// the recording itself goes on.
TEST_F(Recording, AFailedJournalWriteIsToldOnce) {
    run(QStringLiteral("  100"), QStringLiteral("0.2"));
    ASSERT_TRUE(recordUntil(5, 20'000));
    // The status label for journal trouble stays hidden while writes succeed.
    auto* note = main->findChild<QLabel*>(QStringLiteral("StatusJournal"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisibleTo(main.get()));
    const QString path = main->journalOf(graph())->path();
    {
        // The limit is the journal's current size plus one record, so at most one more record fits
        // and the writes after it fail.
        const FileSizeLimit full(static_cast<rlim_t>(QFileInfo(path).size()) +
                                 RecordingJournal::kRecordBytes);
        dialogs->shown.clear();
        // Recording on to 15 samples makes several writes fail; the scope ends before the checks
        // so the limit is lifted first.
        ASSERT_TRUE(recordUntil(15, 20'000));
        QCoreApplication::processEvents();
    }
    // Only one message despite several failures, naming the journal with native separators; the
    // label stays shown and recording goes on.
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].contains(QDir::toNativeSeparators(path)));
    EXPECT_TRUE(dialogs->shown[0].contains(QLatin1String("no longer be written")));
    EXPECT_TRUE(note->isVisibleTo(main.get()));
    EXPECT_FALSE(note->text().isEmpty());
    EXPECT_TRUE(main->recording().running);
    // What the journal took before the disk filled stays in it.
    const auto held = RecordingJournal::read(path);
    ASSERT_TRUE(held);
    EXPECT_GE(held->samples.size(), 5u);
    // Saving the graph as a file ends the need for the journal and hides the label again.
    main->btnStopClick();
    dialogs->fileNames = {dir.filePath(QStringLiteral("saved.ghf"))};
    ASSERT_TRUE(main->SaveGraph(graph()));
    EXPECT_FALSE(note->isVisibleTo(main.get()));
}

// File > Exit asks nothing: an unsaved recording is offered again at the next start.
TEST_F(Recording, ExitWithoutQuestionsKeepsTheJournalForTheNextStart) {
    run(QStringLiteral("  100"), QStringLiteral("0.2"));
    ASSERT_TRUE(recordUntil(5, 20'000));
    const QString path = main->journalOf(graph())->path();
    // Exit closes without questions; destroying the window must leave this journal as the only one
    // left behind, its samples still readable.
    main->Exit1Click();
    main.reset();
    EXPECT_EQ(RecordingJournal::leftBehind(), QStringList{path});
    const auto kept = RecordingJournal::read(path);
    ASSERT_TRUE(kept);
    EXPECT_GE(kept->samples.size(), 5u);
    // Removed here so no journal stays in the folder after this test.
    QFile::remove(path);
}

namespace {
// Before each test, empties the journal folder and leaves one abandoned journal of 40 samples for
// the next start to find; TearDown removes the folder after the base teardown.
class Recovery : public MainFixture {
protected:
    void SetUp() override {
        QDir(RecordingJournal::folder()).removeRecursively();
        // The header gives the start 46366.25, in the clock's time units, and a 0.5 s rate.
        auto j = RecordingJournal::create({46366.25, 0.5f, 2000});
        ASSERT_TRUE(j);
        // Sample i lies 0.5·i s after the start with level 50 + i, so the last of the 40 is 89 dB.
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(j->append(i, 46366.25 + i * 0.5 * kSecond, 50.0f + static_cast<float>(i)));
        path = j->path();
        j->abandon();  // as a crash leaves it
    }
    void TearDown() override {
        MainFixture::TearDown();
        QDir(RecordingJournal::folder()).removeRecursively();
    }
    // The startup question expected for that journal, with its start time formatted as the window
    // formats times.
    QString question() const {
        return QStringLiteral("A recording of %1 with 40 samples was not saved. Recover it?")
            .arg(localetext::dateTimeText(46366.25));
    }
    QString path;
};
}  // namespace

TEST_F(Recovery, YesOpensTheSamplesAsAGraphUntilSavedOrClosed) {
    // Answers queued in startAnswers serve the questions asked during start().
    startAnswers = {Dialogs::Answer::Yes};
    start(true);
    EXPECT_EQ(dialogs->shown.value(0), question());
    TfrmGraph* g = main->frmGraph();
    ASSERT_NE(g, nullptr);
    // Yes opens a graph window of the 40 journal samples: first time 46366.25, last level 50 + 39
    // = 89.
    EXPECT_TRUE(g->caption().startsWith(QLatin1String("Recovered recording of ")));
    const GraphDocument& d = g->chart()->doc();
    ASSERT_EQ(d.points(), 40);
    EXPECT_EQ(d.x(0), 46366.25);
    EXPECT_EQ(d.y(39), 89.0f);
    EXPECT_EQ(g->field(QStringLiteral("txtDataNo"))->text(), QStringLiteral("40"));
    EXPECT_TRUE(QFile::exists(path));  // until the window is saved or let go
    // Closing asks; Cancel keeps it, No lets it go with its journal.
    dialogs->answers = {Dialogs::Answer::Cancel};
    // Cancel on the close question keeps the window and its journal.
    main->subWindowOf(g)->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(QFile::exists(path));
    dialogs->answers = {Dialogs::Answer::No};
    main->subWindowOf(g)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // No lets the window close, and the journal is deleted with it.
    EXPECT_EQ(dialogs->shown.back(), QStringLiteral("Save the recovered recording ?"));
    EXPECT_FALSE(QFile::exists(path));
}

// A journal whose header does not read may still hold samples: it stays, and the user is
// told where.
TEST_F(Recovery, AJournalThatCannotBeReadIsKeptAndNamed) {
    // The journal as the fixture wrote it; it must be longer than its header.
    QByteArray bytes = readAll(path);
    ASSERT_GT(bytes.size(), RecordingJournal::kHeaderBytes);
    // 32-bit FNV-1a over n bytes, used to rewrite the hash held in the header's last four bytes.
    const auto fnv1a = [](const char* p, int n) {
        quint32 h = 2166136261u;
        for (int i = 0; i < n; ++i) {
            h ^= static_cast<unsigned char>(p[i]);
            h *= 16777619u;
        }
        return h;
    };
    QByteArray damaged = bytes;
    // One bit of the header flipped without updating that trailing hash.
    damaged[9] = static_cast<char>(damaged[9] ^ 0x40);
    QByteArray otherVersion = bytes;
    // The 32-bit field at offset 4 set to 2 and the hash recomputed, so the header is
    // self-consistent but holds another value there.
    qToLittleEndian<quint32>(2, otherVersion.data() + 4);
    qToLittleEndian<quint32>(fnv1a(otherVersion.constData(), RecordingJournal::kHeaderBytes - 4),
                             otherVersion.data() + RecordingJournal::kHeaderBytes - 4);
    for (const auto& [name, content] :
         {std::pair{"damaged header", damaged}, {"another version", otherVersion}}) {
        SCOPED_TRACE(name);
        // Each variant replaces the journal before a fresh start; the file must be left byte for
        // byte as written and the first message must name it.
        writeAll(path, content);
        start(true);
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(readAll(path), content);
        ASSERT_FALSE(dialogs->shown.isEmpty());
        EXPECT_TRUE(dialogs->shown[0].contains(QDir::toNativeSeparators(path)));
        EXPECT_TRUE(dialogs->shown[0].contains(QLatin1String("cannot be read")));
        for (TfrmGraph* g : main->graphWindows())
            EXPECT_FALSE(g->caption().startsWith(QLatin1String("Recovered")));
        // Destroying the window ends the round so the next start() reads the next variant.
        main.reset();
    }
}

TEST_F(Recovery, NoDeletesTheJournal) {
    // No at startup deletes the journal and opens no recovered window.
    startAnswers = {Dialogs::Answer::No};
    start(true);
    EXPECT_EQ(dialogs->shown.value(0), question());
    EXPECT_FALSE(QFile::exists(path));
    for (TfrmGraph* g : main->graphWindows())
        EXPECT_FALSE(g->caption().startsWith(QLatin1String("Recovered")));
}

TEST_F(Recovery, AReportOfARecoveredRecordingNamesItsJournal) {
    startAnswers = {Dialogs::Answer::Yes};
    start(true);
    TfrmGraph* g = main->frmGraph();
    ASSERT_NE(g, nullptr);
    // The recovered graph is made the active subwindow before the report export runs.
    main->mdiArea()->setActiveSubWindow(main->subWindowOf(g));
    const QString pdf = dir.filePath(QStringLiteral("recovered.pdf"));
    dialogs->fileNames = {pdf};
    // Accepts the report options dialog as it stands.
    whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
    main->ExportReport1Click();
    QProcess p;
    // pdftotext with -layout writes the PDF's text to standard output, which is read for the
    // checks below.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QLatin1String("recovered live recording"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QFileInfo(path).fileName()));
    // 40 samples from 50 to 89 dB.
    for (const char* line :
         {"^\\s*Readings\\s+40$", "^\\s*Lmax\\s+89\\.0\\s", "^\\s*Lmin\\s+50\\.0\\s"})
        EXPECT_TRUE(text.contains(
            QRegularExpression(QLatin1String(line), QRegularExpression::MultilineOption)))
            << line;
}

// A recording saved whole is reset by Run without a question; one with samples after the save
// is asked about.
TEST_F(Recording, RunOverASavedRecordingAsksNothing) {
    run(QStringLiteral("   20"), QStringLiteral("0.2"));
    ASSERT_TRUE(clock.advanceUntil([this] { return !main->recording().running; }, 20'000, 50));
    // Save1Click saves the active subwindow, so the real-time graph is activated first.
    main->mdiArea()->setActiveSubWindow(main->subWindowOf(graph()));
    dialogs->fileNames = {dir.filePath(QStringLiteral("run.ghf"))};
    main->Save1Click();
    ASSERT_FALSE(main->recording().unsaved);
    dialogs->shown.clear();
    // A recording saved whole is reset without any question.
    run(QStringLiteral("  100"), QStringLiteral("0.5"));
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(main->recording().running);
    ASSERT_TRUE(recordUntil(3, 20'000));
    main->btnStopClick();
    // Three new samples after the save make it unsaved again, so Run asks; Cancel keeps them.
    dialogs->answers = {Dialogs::Answer::Cancel};
    main->btnRunClick();
    ASSERT_FALSE(dialogs->shown.isEmpty());
    EXPECT_TRUE(dialogs->shown.back().startsWith(QLatin1String("There are datas")));
}
