/*
 * Builds the setup window's controls and runs each button's meter command. Most commands go
 * through runSession, which holds a Busy guard, a wait cursor and a SetupPort for the length of
 * one SetupSession. While busy_ is set, any other command and the window's close return at once.
 * readInformation fills the information labels and the shared MeterReadout, then runs the memory
 * test, writing each cell reply into Grid1 through logReply. Erase goes over the live link
 * instead, and Button5 runs the factory sequence with its own progress window.
 */
#include "logger/Usetup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/Clock.h"
#include "core/Dialogs.h"
#include "core/Guard.h"
#include "core/LocaleText.h"
#include "core/Settings.h"
#include "files/Uinfo.h"
#include "link/MeterLink.h"
#include "link/TComPort.h"
#include "logger/SetupCommands.h"
#include "nx410/Setup.h"

namespace {

// The hourglass for the length of a command.
class WaitCursor {
public:
    // The override cursor is set here and restored in the destructor, so every way out of a
    // command, an exception included, puts the cursor back. Copying is deleted so one setting is
    // never restored twice.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Puts the caption in column 0 and an empty value label in column 1 of the given row. It returns
// the value label so the reads can fill it later.
QLabel* infoLabel(QGridLayout* grid, int row, const char* caption, const char* name) {
    grid->addWidget(new QLabel(QString::fromUtf8(caption)), row, 0);
    auto* value = new QLabel;
    value->setObjectName(QLatin1String(name));
    value->setMinimumWidth(160);
    grid->addWidget(value, row, 1);
    return value;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

}  // namespace

// For the length of a command: no other command of the window starts (it would take the line
// from under this one) and the window stays, whatever the messages processed meanwhile bring.
class TfrmSetup::Busy {
public:
    // Disables all five buttons, Button5 included even where it is hidden, so no click can start a
    // second command while this one waits on the line.
    explicit Busy(TfrmSetup& w) : w_(w) {
        w_.busy_ = true;
        for (QPushButton* b : {w_.Button1, w_.Button2, w_.Button3, w_.Button4, w_.Button5})
            b->setEnabled(false);
    }
    // Runs however the command ends, so the buttons come back enabled and busy_ false even after
    // an exception. Each button is enabled again whatever state it was in before.
    ~Busy() {
        for (QPushButton* b : {w_.Button1, w_.Button2, w_.Button3, w_.Button4, w_.Button5})
            b->setEnabled(true);
        w_.busy_ = false;
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    TfrmSetup& w_;
};

TfrmSetup::TfrmSetup(MeterLink& link, TComPort& comm2, Clock& clock, const AppSettings& settings,
                     MeterReadout& readout, bool service, QWidget* parent)
    : QWidget(parent),
      link_(link),
      comm2_(comm2),
      clock_(clock),
      settings_(settings),
      readout_(readout) {
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(QStringLiteral("Data Logger Setup"));
    auto* layout = new QVBoxLayout(this);

    Button1 = button(this, "Button1", QStringLiteral("Adjust Meter Time To Computer Time"));
    layout->addWidget(Button1);

    GroupBox1 = new QGroupBox(QStringLiteral("Meter Recording Interval "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* interval = new QHBoxLayout(GroupBox1);
    // The two interval fields take zero to two digits, so an empty field is accepted while typing.
    // The interval check in the buttons decides whether the pair is valid.
    const auto twoDigits = [this](const char* name, const char* text) {
        auto* e = new QLineEdit(QLatin1String(text), GroupBox1);
        e->setObjectName(QLatin1String(name));
        e->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), e));
        e->setMaxLength(2);
        e->setFixedWidth(36);
        return e;
    };
    edtInt1 = twoDigits("edtInt1", "00");
    edtInt2 = twoDigits("edtInt2", "02");
    Label2 = new QLabel(QStringLiteral("mm:ss(00:01~59:59)"), GroupBox1);
    Label2->setObjectName(QStringLiteral("Label2"));
    interval->addWidget(edtInt1);
    interval->addWidget(new QLabel(QStringLiteral(":"), GroupBox1));
    interval->addWidget(edtInt2);
    interval->addWidget(Label2);
    interval->addStretch(1);
    layout->addWidget(GroupBox1);
    Button2 =
        button(this, "Button2", QStringLiteral("Adjust Meter Recording Interval To This Amount"));
    layout->addWidget(Button2);
    Button3 = button(this, "Button3", QStringLiteral("Erase Meter Memory"));
    layout->addWidget(Button3);

    GroupBox2 = new QGroupBox(QStringLiteral("Meter DataLogger Information"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* info = new QGridLayout(GroupBox2);
    lblVer = infoLabel(info, 0, "FirmWare Version:", "lblVer");
    lblMeterTime = infoLabel(info, 1, "Meter Time:", "lblMeterTime");
    lblInt = infoLabel(info, 2, "Recording Interval:", "lblInt");
    lblDataSets = infoLabel(info, 3, "Data Sets In Memory:", "lblDataSets");
    lblMemoryAvailable = infoLabel(info, 4, "Memory Available:", "lblMemoryAvailable");
    lblMemTest = infoLabel(info, 5, "Memory Test:", "lblMemTest");
    Button4 = button(GroupBox2, "Button4", QStringLiteral("Read  "));
    info->addWidget(Button4, 6, 0, 1, 2);
    layout->addWidget(GroupBox2);

    // One row of twelve columns. Column 0 holds the mark readInformation sets, columns 1 on hold
    // the bytes of each memory test reply, and the wider column 10 holds the reply's time.
    Grid1 = new QTableWidget(1, 12, this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->horizontalHeader()->setDefaultSectionSize(32);
    Grid1->horizontalHeader()->setVisible(false);
    Grid1->verticalHeader()->setVisible(false);
    Grid1->verticalHeader()->setDefaultSectionSize(16);
    Grid1->setColumnWidth(10, 80);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setMinimumHeight(120);
    layout->addWidget(Grid1, 1);

    Button5 = button(this, "Button5", QStringLiteral("全部執行"));
    Button5->setVisible(service);  // the factory sequence is for the service bench only
    layout->addWidget(Button5);

    connect(Button1, &QPushButton::clicked, this, &TfrmSetup::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmSetup::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfrmSetup::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TfrmSetup::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TfrmSetup::Button5Click);
}

void TfrmSetup::closeEvent(QCloseEvent* event) {
    // A running command may process events (the factory sequence does, to paint its progress), so
    // a close request can arrive mid-command. It is refused so the window and its members stay for
    // the command's remaining steps.
    if (busy_) {
        event->ignore();
        return;
    }
    emit closed();
    QWidget::closeEvent(event);
}

void TfrmSetup::Button1Click() {
    // Stays empty when the exchange never ran: the port did not open, a line failed, or a command
    // was already running. That gives the fail message; otherwise the success text shows the frame
    // built from the time setClock sent.
    std::optional<QDateTime> sent;
    runSession([&](logger::SetupSession& session) { sent = session.setClock(); });
    Dialogs::instance().message(sent ? logger::clockSuccessText(nx410::clockFrame(*sent))
                                     : QStringLiteral("Meter time updated fail"));
}

void TfrmSetup::Button2Click() {
    // Checked before any session, so bad input never takes the meter off the live link. The pair
    // intervalInput returns is passed on as it is.
    const auto interval = logger::intervalInput(edtInt1->text(), edtInt2->text());
    if (!interval) {
        Dialogs::instance().message(QStringLiteral("Invalid Input"));
        return;
    }
    bool ok = false;
    runSession([&](logger::SetupSession& session) {
        ok = session.setInterval(interval->first, interval->second);
    });
    Dialogs::instance().message(ok ? QStringLiteral("Recording Interval Setup Successfully")
                                   : QStringLiteral("Recording Interval Setup Fail"));
}

// Erasing does not use runSession, because the command goes over the live link. Busy still
// disables the buttons and holds off a close while the question and the erase run.
void TfrmSetup::Button3Click() {
    if (busy_)
        return;
    const Busy busy(*this);
    // Erasing loses every recorded set: the same question and check as the menu's command.
    eraseMeterMemory(link_);
}

void eraseMeterMemory(MeterLink& link) {
    // Refused before the question is asked, so a recording meter is never sent the Erase key.
    if (link.linkState().MeterRecording) {
        Dialogs::instance().message(QStringLiteral(
            "The meter is recording data, please stop recording before erasing data."));
        return;
    }
    if (Dialogs::instance().question(QStringLiteral("Are you sure to erase memory ?"),
                                     Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
        return;
    // The data sets are the user's only copy: an erase that may not have happened is said.
    bool echoed = false;
    // A failed line is an erase that may not have happened: said below, like a missing echo.
    guardedCall([&] { echoed = link.sendKey(nx410::Command::Erase); });
    // echoed starts false, so an exception inside guardedCall and a missing echo both end at the
    // same error.
    if (!echoed)
        Dialogs::instance().error(kEraseNotEchoedText);
}

void TfrmSetup::logReply(const QByteArray& reply, qint64 ms) {
    // Replies always go into the grid's last row, and each call then adds a row, so the next reply
    // lands below. For example, with two rows the reply fills row 1 and the grid grows to three
    // rows.
    const int row = Grid1->rowCount() - 1;
    // Each reply byte becomes two uppercase hex digits from column 1 on, so a byte 10 shows as
    // "0A". A reply shorter than kCellAnswerSize leaves the remaining cells as they were.
    for (int i = 0; i < nx410::kCellAnswerSize && i < reply.size(); ++i)
        Grid1->setItem(row, i + 1,
                       new QTableWidgetItem(
                           QStringLiteral("%1")
                               .arg(static_cast<std::uint8_t>(reply[i]), 2, 16, QLatin1Char('0'))
                               .toUpper()));
    Grid1->setItem(row, 10, new QTableWidgetItem(localetext::timeText(ms / tdt::kMsPerDay)));
    Grid1->setRowCount(row + 2);
    Grid1->scrollToBottom();
}

// The steps run in a fixed order and stop at the first missing reply, so the labels after it keep
// what they held. The version label is set before the time is read.
bool TfrmSetup::readInformation(logger::SetupSession& session) {
    const auto version = session.readVersion();
    if (!version)
        return false;
    lblVer->setText(logger::versionText(*version));
    const auto time = session.readMeterTime();
    if (!time)
        return false;
    // The readout gets the version in the C locale's form, for the reports, while the label shows
    // versionText's default form.
    readout_.firmware = logger::versionText(*version, QLocale::c());
    // Seconds from the computer's time to the meter's, positive when the meter's clock is ahead. A
    // meter time that gives no date-time leaves any earlier value in place.
    if (const auto meter = logger::meterDateTime(*time))
        readout_.clockAheadS = tdt::toDateTime(clock_.now()).secsTo(*meter);
    lblMeterTime->setText(
        logger::meterTimeText(*time, settings_.dateOrder, settings_.dateSeparator));
    const auto block = session.readFirstBlock();
    if (!block)
        return false;
    lblDataSets->setText(QString::number(logger::storedSetCount(*block)));
    lblInt->setText(logger::storedIntervalText(*block));
    lblMemoryAvailable->setText(QString::number(logger::memoryAvailable(*block)));
    // The grid starts again with row 0 and a blank row 1 marked "00", so the memory test's first
    // reply fills row 1.
    Grid1->setRowCount(2);
    for (int c = 0; c < Grid1->columnCount(); ++c)
        Grid1->setItem(1, c, new QTableWidgetItem());
    Grid1->setItem(1, 0, new QTableWidgetItem(QStringLiteral("00")));
    const auto tested =
        session.runMemoryTest([this](const QByteArray& reply, qint64 ms) { logReply(reply, ms); });
    lblMemTest->setText(tested.passed ? QStringLiteral("OK") : QStringLiteral("False"));
    // A non-negative address is reported with unrestoredCellText; a negative one means there is
    // nothing to report.
    if (tested.unrestoredAddress >= 0)
        Dialogs::instance().error(logger::unrestoredCellText(tested.unrestoredAddress));
    // A failed memory test still returns true; false is kept for a missing reply.
    return true;
}

void TfrmSetup::Button4Click() {
    // The labels are cleared first so a read that stops early shows no values from an earlier
    // read.
    for (QLabel* l : {lblMemoryAvailable, lblMeterTime, lblInt, lblDataSets})
        l->clear();
    runSession([this](logger::SetupSession& session) { readInformation(session); });
}

void TfrmSetup::runSession(const std::function<void(logger::SetupSession&)>& exchange) {
    // Checked before Busy is made, so a second call while a command runs leaves the first
    // command's guard in place.
    if (busy_)
        return;
    const Busy busy(*this);
    WaitCursor wait;
    // Declared last, so it is destroyed first: the port is given back before the cursor returns
    // and the buttons are enabled again.
    SetupPort port(link_, comm2_);
    // A line that fails ends the exchange (the labels it had not filled stay empty); the link
    // view shows a lost meter once the watchdog runs again.
    guardedCall([&] {
        if (!port.open())
            return;
        logger::SetupSession session(comm2_, clock_);
        session.preamble();
        exchange(session);
    });
}

void TfrmSetup::Button5Click() {
    using Stage = logger::SetupSession::FactoryStage;
    // Refused before anything is sent, as the interval button does.
    if (!logger::intervalInput(edtInt1->text(), edtInt2->text())) {
        Dialogs::instance().message(QStringLiteral("Invalid Input"));
        return;
    }
    if (busy_)
        return;
    const Busy busy(*this);
    bool ok = false;
    {
        // The progress window lives only to the end of this block. The port and the cursor,
        // declared after it, are destroyed before it.
        auto info = std::make_unique<TfrmInfo>(parentWidget());
        // processEvents repaints the progress label while the sequence blocks on the line. It can
        // also deliver clicks and close requests, which busy_ turns away.
        const auto show = [&info](const char* text) {
            info->Label1->setText(QString::fromUtf8(text));
            info->Label1->adjustSize();
            QCoreApplication::processEvents();
        };
        info->show();
        show("開始設定電表時間");
        WaitCursor wait;
        SetupPort port(link_, comm2_);
        // A line that fails leaves ok false, which is said below.
        guardedCall([&] {
            if (port.open()) {
                logger::SetupSession session(comm2_, clock_);
                session.preamble();
                // The sequence gets the interval texts as typed. It reports each stage through the
                // first callback and reads the information through the second, on the same
                // session.
                ok = session.runFactorySequence(
                    edtInt1->text(), edtInt2->text(),
                    [&](Stage s) {
                        switch (s) {
                            case Stage::Clock:
                                show("開始設定電表時間");
                                break;
                            case Stage::Interval:
                                show("設定記錄間隔");
                                break;
                            case Stage::Erase:
                                show("清除記憶體");
                                break;
                            case Stage::Test:
                                show("開始測試記憶體");
                                // As in Button4Click, the labels are cleared before the test's
                                // read, so a read that stops early leaves none of the old values.
                                for (QLabel* l :
                                     {lblMemoryAvailable, lblMeterTime, lblInt, lblDataSets})
                                    l->clear();
                                break;
                        }
                    },
                    [&] { return readInformation(session); });
            }
        });
        info->Label1->setText(QStringLiteral("Preparing to load ....."));
    }
    // Shown after the progress window is gone. ok stays false when the port did not open, a line
    // failed or the sequence returned false.
    if (!ok)
        Dialogs::instance().message(QStringLiteral("設定失敗"));
}
