/*
 * Drives the setup, recall, erase and calibration commands through the main window, as clicks
 * would, against an emulated meter on a virtual clock. SetupUi starts the main window with its
 * live link connected. The tests check the dialogs shown, the 8-byte frames the host wrote and the
 * meter's state. expectLiveLinkBack checks that the link runs again after each command. Derived
 * fixtures add a port that can be unplugged, and service mode with its factory sequence.
 */
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "ImageBuilder.h"
#include "MainFixture.h"
#include "Modal.h"
#include "PluggableDevice.h"
#include "TestFiles.h"
#include "files/Udatacapture.h"
#include "link/SimDevice.h"
#include "link/TComPort.h"
#include "logger/Ucali.h"
#include "logger/Usetup.h"

namespace {

class SetupUi : public MainFixture {
protected:
    void SetUp() override {
        start(true);
        // 1.5 s of virtual time lets the link connect before each test starts.
        clock.advance(1500);
        ASSERT_TRUE(main->link().linkState().Connected);
    }
    // Opens the setup window through its menu handler on first use and returns the same window
    // after that.
    TfrmSetup* setup() {
        if (!main->frmSetup())
            main->Setup1Click();
        return main->frmSetup();
    }
    // Joins the command byte of every 8-byte frame the host sent, for example "cP…QX", so tests
    // can check which commands went out and in what order.
    QString written() const {
        QString s;
        for (const QByteArray& w : meter.hostWrites)
            if (w.size() == 8)
                s += QLatin1Char(w[1]);
        return s;
    }
    // Every command ends on the live link: handler, 'a', watchdog, frames decoded again.
    void expectLiveLinkBack() {
        EXPECT_TRUE(main->Comm1().Active());
        EXPECT_FALSE(main->Comm2().Active());
        EXPECT_TRUE(main->Comm1().OnRxChar() != nullptr);
        EXPECT_TRUE(main->link().mainTimer().isActive());
        const int before = main->link().linkState().FramesDecoded;
        // Three seconds of virtual time must bring more than five newly decoded frames.
        clock.advance(3000);
        EXPECT_TRUE(main->link().linkState().Connected);
        EXPECT_GT(main->link().linkState().FramesDecoded, before + 5);
    }
    TfrmDataCapture* capture() const { return main->dataCaptureWindow(); }
    // Sets the meter's level, then presses its Memory key so it stores one reading of that value.
    void store(int tenths) {
        meter.setLevelTenths(tenths);
        clock.advance(600);
        ASSERT_TRUE(main->link().sendKey(nx410::Command::Memory));
        clock.advance(300);
    }
};

}  // namespace

TEST_F(SetupUi, TheMeterClockAndItsMessages) {
    // Puts the computer's clock one hour back; the meter must still be set to what this clock
    // says.
    clock.shiftWallClock(-3'600'000);  // the computer's clock, whatever it says
    setup()->Button1Click();
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].startsWith(QLatin1String(
        "Meter time updated successfully \nToday is Day 10 of Month 12 of Year 2026")));
    // Within two seconds of the computer's clock after the command.
    EXPECT_LE(std::abs(meter.clockNow().secsTo(tdt::toDateTime(clock.now()))), 2);
    EXPECT_TRUE(written().contains(QLatin1String("c")));
    expectLiveLinkBack();

    // Late echoes: the meter still gets the time as its clock frame goes out.
    meter.faults.answerDelayMs = 2400;
    dialogs->shown.clear();
    setup()->Button1Click();
    meter.faults.answerDelayMs = 0;
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].startsWith(QLatin1String("Meter time updated successfully")));
    EXPECT_LE(std::abs(meter.clockNow().msecsTo(tdt::toDateTime(clock.now()))), 1000);
    expectLiveLinkBack();

    // Without echoes, the only message is the fail text, and the link must still come back.
    meter.faults.noEcho = true;
    dialogs->shown.clear();
    setup()->Button1Click();
    EXPECT_EQ(dialogs->shown, QStringList{QStringLiteral("Meter time updated fail")});
    meter.faults.noEcho = false;
    expectLiveLinkBack();
}

TEST_F(SetupUi, TheIntervalIsCheckedBeforeTheLineIsTouched) {
    TfrmSetup* s = setup();
    // The meter takes 00:01 to 01:00: anything longer would read back as 2 s.
    for (const char* minutes : {"02", "01"}) {
        for (const char* seconds : {"00", "01", "30", "59"}) {
            if (QByteArray(minutes) == "01" && QByteArray(seconds) == "00")
                continue;
            SCOPED_TRACE(testing::Message() << minutes << ":" << seconds);
            s->edtInt1->setText(QLatin1String(minutes));
            s->edtInt2->setText(QLatin1String(seconds));
            meter.hostWrites.clear();
            dialogs->shown.clear();
            s->Button2Click();
            EXPECT_EQ(dialogs->shown, QStringList{QStringLiteral("Invalid Input")});
            // No frame went out, so the input is checked before the line is used.
            EXPECT_TRUE(written().isEmpty());
            EXPECT_TRUE(main->Comm1().Active());
        }
    }

    s->edtInt1->setText(QStringLiteral("00"));
    s->edtInt2->setText(QStringLiteral("05"));
    dialogs->shown.clear();
    s->Button2Click();
    EXPECT_EQ(dialogs->shown, QStringList{QStringLiteral("Recording Interval Setup Successfully")});
    EXPECT_EQ(meter.memory().intervalSeconds(), 5);
    EXPECT_EQ(meter.boots, 1);
    // The meter restarted before the line went back: the stream resumes at once, never by way
    // of "No Connection".
    const int before = main->link().linkState().FramesDecoded;
    bool dropped = false;
    // Twenty steps of 100 ms. Any step without a connection or with "No Connection" in the status
    // counts as a drop.
    for (int k = 0; k < 20; ++k) {
        clock.advance(100);
        dropped = dropped || !main->link().linkState().Connected ||
                  main->statusText(1) == QLatin1String("No Connection");
    }
    EXPECT_FALSE(dropped);
    // More than four frames in those two seconds shows the stream resumed at once.
    EXPECT_GT(main->link().linkState().FramesDecoded, before + 4);
    expectLiveLinkBack();
}

TEST_F(SetupUi, TheInformationAndAMemoryTestThatKeepsTheRecordings) {
    ImageBuilder b;
    while (b.image.size() < 0xFF10)
        b.add(2000);
    meter.memory().load(b.finish());
    const QByteArray recorded = meter.memory().bytes();
    // Date order 3 with "-" gives the yy-MM-dd form checked against the meter time below.
    settings.dateOrder = 3;
    settings.dateSeparator = QStringLiteral("-");
    TfrmSetup* s = setup();
    s->Button4Click();
    EXPECT_TRUE(dialogs->shown.isEmpty());
    EXPECT_EQ(s->lblVer->text(), QStringLiteral("1.23"));
    // Kept for the reports of this session.
    EXPECT_EQ(main->meterReadout().firmware, QStringLiteral("1.23"));
    ASSERT_TRUE(main->meterReadout().clockAheadS.has_value());
    EXPECT_NEAR(static_cast<double>(*main->meterReadout().clockAheadS),
                static_cast<double>(tdt::toDateTime(clock.now()).secsTo(meter.clockNow())), 2.0);
    // Compares up to the minutes; the last three characters are taken from the label itself, so
    // the seconds may differ.
    EXPECT_EQ(s->lblMeterTime->text(),
              meter.clockNow().toString(QStringLiteral("yy-MM-dd  HH:mm")) +
                  s->lblMeterTime->text().right(3));
    EXPECT_EQ(s->lblDataSets->text(), QString::number(b.sets));
    // The filled memory leaves none available.
    EXPECT_EQ(s->lblMemoryAvailable->text(), QStringLiteral("0"));
    EXPECT_EQ(s->lblInt->text(), QStringLiteral("00:00(mm:ss)"));  // as the loaded header holds
    EXPECT_EQ(s->lblMemTest->text(), QStringLiteral("OK"));
    // Row 2, column 9 shows the test value 0x96 in hex.
    EXPECT_EQ(s->Grid1->rowCount(), 10);  // "00", eight replies and the next empty row
    EXPECT_EQ(s->Grid1->item(2, 9)->text(), QStringLiteral("96"));
    EXPECT_EQ(meter.memory().bytes(), recorded);
    expectLiveLinkBack();

    // A missing answer ends the reading silently: what was read stays, the rest is empty.
    meter.faults.noTimeReply = true;
    s->lblMemTest->setText(QStringLiteral("OK"));
    s->Button4Click();
    EXPECT_TRUE(dialogs->shown.isEmpty());
    EXPECT_EQ(s->lblVer->text(), QStringLiteral("1.23"));
    EXPECT_TRUE(s->lblMeterTime->text().isEmpty());
    EXPECT_TRUE(s->lblDataSets->text().isEmpty());
    // The memory test was not reached, so its label keeps the text set just before.
    EXPECT_EQ(s->lblMemTest->text(), QStringLiteral("OK"));  // keeps its text
    meter.faults.noTimeReply = false;
    // A cell that does not hold its value turns the result into "False".
    meter.faults.badCell = 0x9F00;
    s->Button4Click();
    EXPECT_EQ(s->lblMemTest->text(), QStringLiteral("False"));
    meter.faults.badCell = -1;
    // The version follows the locale like every other number on screen.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    s->Button4Click();
    // The US locale is restored right after the click so later checks and tests see it; the label
    // keeps its German form.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(s->lblVer->text(), QStringLiteral("1,23"));
    expectLiveLinkBack();
}

TEST_F(SetupUi, EraseAsksFirstAndNeverWhileRecording) {
    ImageBuilder b;
    b.add(10);
    meter.memory().load(b.finish());
    // Each dialog question takes the next answer from this queue.
    dialogs->answers = {Dialogs::Answer::No};
    main->EraseMemory1Click();
    EXPECT_EQ(dialogs->shown, QStringList{QStringLiteral("Are you sure to erase memory ?")});
    EXPECT_EQ(meter.memory().setCount(), 1);
    // The setup window's button asks the same question; No keeps the sets, Yes erases them.
    dialogs->shown.clear();
    dialogs->answers = {Dialogs::Answer::No};
    setup()->Button3Click();
    clock.advance(100);
    EXPECT_EQ(dialogs->shown, QStringList{QStringLiteral("Are you sure to erase memory ?")});
    EXPECT_EQ(meter.memory().setCount(), 1);
    dialogs->shown.clear();
    dialogs->answers = {Dialogs::Answer::Yes};
    setup()->Button3Click();
    clock.advance(100);
    EXPECT_EQ(dialogs->shown, QStringList{QStringLiteral("Are you sure to erase memory ?")});
    // The Yes answer was used by the question.
    EXPECT_TRUE(dialogs->answers.empty());
    EXPECT_EQ(meter.memory().setCount(), 0);

    // Recording opens a new set, so the count stands at 1 again and must stay there.
    ASSERT_TRUE(main->link().sendKey(nx410::Command::Record));
    clock.advance(1000);
    dialogs->shown.clear();
    main->EraseMemory1Click();
    EXPECT_EQ(dialogs->shown, QStringList{QStringLiteral(
                                  "The meter is recording data, please stop recording before "
                                  "erasing data.")});
    EXPECT_EQ(meter.memory().setCount(), 1);
    // Nothing is asked, and nothing erased, from the setup window either.
    dialogs->shown.clear();
    dialogs->answers = {Dialogs::Answer::Yes};
    setup()->Button3Click();
    clock.advance(100);
    EXPECT_EQ(dialogs->shown, QStringList{QStringLiteral(
                                  "The meter is recording data, please stop recording before "
                                  "erasing data.")});
    EXPECT_EQ(meter.memory().setCount(), 1);
}

TEST_F(SetupUi, RecallSaveAndReopenTheStoredReadings) {
    for (int tenths : {725, 1501, 1500})
        store(tenths);
    main->RECALL1Click();
    ASSERT_NE(capture(), nullptr);
    EXPECT_TRUE(dialogs->shown.isEmpty());
    EXPECT_EQ(capture()->cell(1, 1), QStringLiteral("72.5"));
    // The reading of 1501 tenths is shown as "----", while 1500 shows as 150.0.
    EXPECT_EQ(capture()->cell(1, 2), QStringLiteral("----"));
    EXPECT_EQ(capture()->cell(1, 3), QStringLiteral("150.0"));
    EXPECT_EQ(capture()->cell(4, 1), QStringLiteral("dBA"));
    EXPECT_EQ(capture()->cell(5, 1), QStringLiteral("FAST"));
    // The recall window numbers its rows with two digits; the reopened file numbers them plainly,
    // as seen below.
    EXPECT_EQ(capture()->cell(0, 1), QStringLiteral("01"));
    EXPECT_TRUE(capture()->cell(1, 4).isEmpty());
    clock.advance(20);
    // The header area in 16 blocks, then 'Q' and 'X'.
    EXPECT_TRUE(written().contains(QStringLiteral("cP") + QString(15, QLatin1Char('y')) +
                                   QStringLiteral("QX")))
        << written().toStdString();
    expectLiveLinkBack();

    // Saved as 99 lines, reopened in a window of its own.
    main->mdiArea()->setActiveSubWindow(main->subWindowOf(capture()));
    const QString file = dir.filePath(QStringLiteral("stored.CAP"));
    dialogs->fileNames = {file};
    main->Save1Click();
    // The saved file has 99 lines, as writeCaptureFile always writes.
    EXPECT_EQ(readAll(file).count('\n'), 99);
    dialogs->fileNames = {file};
    // Answers the modal that Open shows by choosing to open the file as a capture.
    whenModal([](QWidget* w) { child<QPushButton>(w, "btnOpenCapture")->click(); });
    main->Open1Click();
    auto* opened = qobject_cast<TfrmDataCapture*>(main->activeChild());
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, capture());
    EXPECT_EQ(opened->cell(1, 2), QStringLiteral("----"));
    EXPECT_EQ(opened->cell(0, 1), QStringLiteral("1"));
    EXPECT_EQ(opened->cell(0, 99), QStringLiteral("99"));
    EXPECT_EQ(opened->cell(0, 100), QStringLiteral("100"));
    EXPECT_TRUE(opened->cell(1, 13).isEmpty());

    // A second recall with fewer readings empties the rows beyond them.
    meter.memory().bytes()[20] = 1;
    main->RECALL1Click();
    EXPECT_EQ(capture()->cell(1, 1), QStringLiteral("72.5"));
    EXPECT_TRUE(capture()->cell(1, 2).isEmpty());
    EXPECT_TRUE(capture()->cell(5, 3).isEmpty());

    // Closing any capture window makes the next recall open a new one.
    main->subWindowOf(opened)->close();
    // Lets the close finish so that the main window forgets the capture window.
    QCoreApplication::processEvents();
    EXPECT_EQ(main->dataCaptureWindow(), nullptr);
}

TEST_F(SetupUi, ASilentMeterEndsTheRecallWithXAndTheLinkBack) {
    meter.setSilent(true);
    meter.hostWrites.clear();
    const qint64 start = clock.msecs();
    main->RECALL1Click();
    // The transfer is ended ('Q') before the stream is let go ('X').
    EXPECT_TRUE(written().contains(QLatin1String("QX")) || written().contains(QLatin1String("PX")))
        << written().toStdString();
    EXPECT_TRUE(written().contains(QLatin1Char('X')));
    // The recall gives up on the silent meter within 15 s of virtual time.
    EXPECT_LT(clock.msecs() - start, 15'000);
    EXPECT_TRUE(capture()->cell(1, 1).isEmpty());
    meter.setSilent(false);
    expectLiveLinkBack();
}

TEST_F(SetupUi, CalibrationSendsTheJFrame) {
    QString bad;
    // In the dialog, one valid pair goes out first. Then a low value "x" and four out-of-range
    // highs are each refused with a message, before Button2 closes the dialog.
    whenModal([](QWidget* w) {
        auto* d = qobject_cast<TfrmCali*>(w);
        d->Edit1->setText(QStringLiteral("11"));
        d->Edit2->setText(QStringLiteral("3"));
        d->Button1Click();
        d->Edit2->setText(QStringLiteral("x"));
        d->Button1Click();
        // Only 1..11 goes out.
        for (const char* bad : {"300", "0", "-1", "12"}) {
            d->Edit2->setText(QStringLiteral("3"));
            d->Edit1->setText(QLatin1String(bad));
            d->Button1Click();
        }
        d->Button2->click();
    });
    meter.hostWrites.clear();
    main->Cali1Click();
    clock.advance(50);
    EXPECT_EQ(meter.calibrationLo, 3);
    EXPECT_EQ(meter.calibrationHi, 11);
    int jFrames = 0;
    for (const QByteArray& w : meter.hostWrites)
        jFrames += w == QByteArray::fromHex("024A030B00000003");
    // Only one J frame was sent, carrying lo 3 and hi 11.
    EXPECT_EQ(jFrames, 1);  // the text that is no number and the values out of range sent nothing
    int anyJ = 0;
    for (const QByteArray& w : meter.hostWrites)
        anyJ += w.size() == 8 && w[1] == 'J';
    EXPECT_EQ(anyJ, 1);
    // Five messages: one for the text "x" and one for each of the four out-of-range values.
    ASSERT_EQ(dialogs->shown.size(), 5);
    EXPECT_EQ(dialogs->shown.value(0), QStringLiteral("'x' is not a valid integer value"));
    EXPECT_EQ(dialogs->shown.value(1),
              QStringLiteral("300 is out of range: Hi and Lo take 1 to 11"));
    EXPECT_TRUE(dialogs->shown.value(3).startsWith(QLatin1String("-1 is out of range")));
    EXPECT_TRUE(main->link().mainTimer().isActive());
}

// The meter's port can be pulled out while the window runs.
class UnpluggableSetupUi : public SetupUi {
protected:
    void SetUpOptions(MainOptions& o) override {
        // While unplugged is set, opening the port throws as a missing device would; otherwise the
        // simulated device is wrapped so the flag can cut it off.
        o.openDevice = [this](const QString&) -> std::unique_ptr<ComDevice> {
            if (unplugged)
                throw EComError(2, QStringLiteral("No such file or directory"));
            return std::make_unique<PluggableDevice>(openSimDevice(meter, clock), unplugged);
        };
    }
    bool unplugged = false;
};

// An erase or a calibration that may not have reached the meter says so; one that did says
// nothing, as before.
TEST_F(UnpluggableSetupUi, AnEraseOrCalibrationThatMayNotHaveReachedTheMeterIsTold) {
    const auto erase = [this] {
        dialogs->answers = {Dialogs::Answer::Yes};
        main->EraseMemory1Click();
    };
    const auto eraseInSetup = [this] {
        dialogs->answers = {Dialogs::Answer::Yes};
        setup()->Button3Click();
    };
    const auto calibrate = [this] {
        whenModal([](QWidget* w) {
            auto* d = qobject_cast<TfrmCali*>(w);
            d->Button1Click();
            d->Button2->click();
        });
        main->Cali1Click();
    };
    const struct {
        const char* name;
        std::function<void()> fault;
        std::function<void()> act;
        // The message expected besides the erase question.
        QString told;  // empty: nothing but the question
    } cases[] = {
        {"erase", nullptr, erase, {}},
        {"erase, no echo", [this] { meter.faults.noEcho = true; }, erase, kEraseNotEchoedText},
        {"erase from the setup window, no echo", [this] { meter.faults.noEcho = true; },
         eraseInSetup, kEraseNotEchoedText},
        {"erase, the port gone", [this] { unplugged = true; }, erase, kEraseNotEchoedText},
        {"calibration", nullptr, calibrate, {}},
        {"calibration, the port gone", [this] { unplugged = true; }, calibrate,
         kCalibrationNotSentText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b;
        b.add(10);
        meter.memory().load(b.finish());
        dialogs->shown.clear();
        if (c.fault)
            c.fault();
        c.act();
        // The erase question is removed, so only the extra messages are compared.
        QStringList told = dialogs->shown;
        told.removeAll(QStringLiteral("Are you sure to erase memory ?"));
        EXPECT_EQ(told, c.told.isEmpty() ? QStringList() : QStringList{c.told});
        // Faults and the plug are reset before waiting, so the link can come back for the next
        // case.
        meter.faults = {};
        unplugged = false;
        // Back on the live link: the port open again and frames decoded anew.
        const int frames = main->link().linkState().FramesDecoded;
        // Waits up to 15 s, checking every 100 ms, for the port to be open, the link connected and
        // more than two new frames decoded.
        EXPECT_TRUE(clock.advanceUntil(
            [this, frames] {
                return main->Comm1().Active() && main->link().linkState().Connected &&
                       main->link().linkState().FramesDecoded > frames + 2;
            },
            15'000, 100));
    }
}

class ServiceUi : public SetupUi {
protected:
    void SetUp() override {
        // Set before the base SetUp, so the main window starts in service mode.
        service = true;
        SetupUi::SetUp();
    }
};

TEST_F(ServiceUi, TheFactorySequence) {
    EXPECT_TRUE(main->action(QStringLiteral("Cali1"))->isVisible());
    TfrmSetup* s = setup();
    EXPECT_FALSE(s->Button5->isHidden());
    ImageBuilder b;
    b.add(10);
    meter.memory().load(b.finish());

    // An interval the meter does not take is refused before anything is sent: nothing erased.
    s->edtInt1->setText(QStringLiteral("01"));
    s->edtInt2->setText(QStringLiteral("30"));
    meter.hostWrites.clear();
    s->Button5Click();
    EXPECT_EQ(dialogs->shown, QStringList{QStringLiteral("Invalid Input")});
    EXPECT_TRUE(written().isEmpty());
    EXPECT_EQ(meter.memory().setCount(), 1);
    // No restart and no erase happened, since the sequence stopped at the input check.
    EXPECT_EQ(meter.boots, 0);
    expectLiveLinkBack();

    dialogs->shown.clear();
    s->edtInt1->setText(QStringLiteral("00"));
    s->edtInt2->setText(QStringLiteral("02"));
    // The checks below show that the sequence erased the memory, set a 2 s interval, passed the
    // memory test and restarted the meter once, with no message shown.
    s->Button5Click();
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(meter.memory().setCount(), 0);
    EXPECT_EQ(meter.memory().intervalSeconds(), 2);
    EXPECT_EQ(s->lblDataSets->text(), QStringLiteral("0"));
    EXPECT_EQ(s->lblMemTest->text(), QStringLiteral("OK"));
    EXPECT_EQ(meter.boots, 1);
    expectLiveLinkBack();
}

// While the factory sequence runs, its notices let window messages through: no other command may
// start (it would close Comm2 under the sequence) and the window may not close (the sequence
// goes on using it).
TEST_F(ServiceUi, TheFactorySequenceKeepsItsWindowAndItsLine) {
    TfrmSetup* s = setup();
    QPointer<TfrmSetup> alive(s);
    QMdiSubWindow* sub = main->subWindowOf(s);
    ASSERT_NE(sub, nullptr);
    bool tried = false, buttonsOff = false, mainStays = false;
    // The zero-delay timer fires while the sequence lets events through. From inside the sequence
    // it records the button states, then tries two other commands and closes both the sub-window
    // and the main window.
    QTimer::singleShot(0, [&] {
        tried = true;
        buttonsOff = !s->Button1->isEnabled() && !s->Button2->isEnabled() &&
                     !s->Button3->isEnabled() && !s->Button4->isEnabled() &&
                     !s->Button5->isEnabled();
        s->Button4->click();
        s->Button2->click();
        sub->close();
        main->close();
        mainStays = main->isVisible();
    });
    s->edtInt1->setText(QStringLiteral("00"));
    s->edtInt2->setText(QStringLiteral("02"));
    s->Button5Click();
    // Runs pending deferred deletes, so a window that had been scheduled to go would be gone now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(tried);
    EXPECT_TRUE(buttonsOff);
    EXPECT_TRUE(mainStays);
    ASSERT_FALSE(alive.isNull());
    EXPECT_TRUE(sub->isVisible());
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(s->lblMemTest->text(), QStringLiteral("OK"));
    EXPECT_TRUE(s->Button4->isEnabled());
    // Once the sequence ends, the window is no longer busy and its buttons are enabled again.
    EXPECT_FALSE(s->busy());
    expectLiveLinkBack();
    // Done: the window closes as before.
    sub->close();
    // This time the close goes through, and the window is deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(SetupUi, WithoutServiceTheFactoryPartsStayHidden) {
    EXPECT_FALSE(main->action(QStringLiteral("Cali1"))->isVisible());
    EXPECT_TRUE(main->action(QStringLiteral("Setup1"))->isVisible());
    // Button5, which starts the factory sequence, stays hidden outside service mode.
    EXPECT_TRUE(setup()->Button5->isHidden());
}
