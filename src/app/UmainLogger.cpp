// The main window's data logger commands: Load Data with its repair, and the data set
// collection files. The exchanges and the parsing live in src/logger.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/Umain.h"
#include "chart/PESGraph.h"
#include "core/Clock.h"
#include "core/Dialogs.h"
#include "core/Guard.h"
#include "files/CaptureFile.h"
#include "files/Udatacapture.h"
#include "files/Uinfo.h"
#include "files/Uprogress.h"
#include "link/TComPort.h"
#include "logger/CollectionFile.h"
#include "logger/LoggerTransfer.h"
#include "logger/MemoryImageParser.h"
#include "logger/StoredReadings.h"
#include "logger/Ucali.h"
#include "logger/Usetup.h"
#include "nx410/Protocol.h"

namespace {

// The notice and the progress dialog of a transfer, on the main window.
class TransferWindows final : public logger::TransferView {
public:
    // The owner is the parent of both dialogs; the clock only paces the repaints in progress().
    TransferWindows(QWidget* owner, Clock& clock) : owner_(owner), clock_(clock) {}

    // Any earlier notice is destroyed when the pointer is replaced; processEvents lets the notice
    // paint before the transfer starts.
    void showInfo() override {
        info_ = std::make_unique<TfrmInfo>(owner_);
        info_->show();
        QCoreApplication::processEvents();
    }
    void closeInfo() override { info_.reset(); }
    // Each call makes a new progress dialog and drops the old one; processEvents shows it before
    // the first block arrives.
    void startProgress(int total) override {
        scope_ = std::make_unique<TfrmProgress>(owner_);
        scope_->showTransfer(total);
        QCoreApplication::processEvents();
    }
    bool progress(int received) override {
        // Without startProgress there is no dialog: the count is ignored and the transfer is never
        // cancelled from here.
        if (!scope_)
            return true;
        // Repaint between blocks, at most every 50 ms: the transfer itself sets the pace.
        const qint64 now = clock_.msecs();
        // The count is passed on at every call, and only the event processing is limited. For
        // example, calls at 0, 20 and 55 ms: the first repaints (last_ is -1), 20 - 0 < 50 skips,
        // and 55 - 0 >= 50 repaints.
        scope_->setReceived(received);
        if (last_ < 0 || now - last_ >= 50) {
            last_ = now;
            QCoreApplication::processEvents();
        }
        // This is false only once the dialog's result is mrCancel, so a cancel is only seen after
        // processEvents has let the click through.
        return scope_->result != TfrmProgress::mrCancel;
    }
    // With no dialog open this only resets an empty pointer, so a second call does nothing.
    void endProgress() override {
        if (scope_)
            scope_->close();
        scope_.reset();
    }

private:
    QWidget* owner_;
    Clock& clock_;
    std::unique_ptr<TfrmInfo> info_;
    std::unique_ptr<TfrmProgress> scope_;
    // -1 means nothing has been repainted yet, so the first progress call always processes events.
    qint64 last_ = -1;
};

// The description and the pattern are separated by "|", and the model variant is put into the
// description.
QString collectionSaveFilter() {
    return QStringLiteral("Data Set Collection file(*.rec,only for %1)|*.REC").arg(modelVariant());
}

// "Set 3" or "Sets 3 to 7", numbered from 1.
QString setsText(int first, int last) {
    // setsText(3, 3) gives "Set 3" and setsText(3, 7) gives "Sets 3 to 7".
    return first == last ? QStringLiteral("Set %1").arg(first)
                         : QStringLiteral("Sets %1 to %2").arg(first).arg(last);
}

// The grid's name for the sets from the damaged one to the last announced: "3" or "3-7".
QString damagedSetsLabel(const LoggerData& d) {
    // badSetIndex counts from 0. The max keeps last at least first when fewer sets are announced.
    // For example, badSetIndex 2 and announcedSets 7 give "3-7"; announcedSets 1 gives "3".
    const int first = d.badSetIndex + 1, last = std::max(first, d.announcedSets);
    return first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last);
}

}  // namespace

// The removed range runs from the damaged set to the last announced one, and the savable range is
// every parsed set. For example, badSetIndex 2, 2 readable sets and 7 announced give "Sets 3 to 7
// will be removed ... Sets 1 to 2 can be saved first."
QString TfrmMain::repairQuestionText() const {
    const LoggerData& d = logger_;
    const int first = d.badSetIndex + 1, last = std::max(first, d.announcedSets);
    const int readable = d.sets.size();
    return QStringLiteral(
               "Data error ! It may be owing to connect meter with PC while meter was recording "
               "data. It is recommended that don't connect meter with PC while recording  Choose "
               "Retry to reload or OK to delete the error data set.\n\n%1 will be removed from "
               "the meter. %2")
        .arg(setsText(first, last),
             readable > 0 ? setsText(1, readable) + QStringLiteral(" can be saved first.")
                          : QStringLiteral("No set can be saved first."));
}

QString TfrmMain::saveBeforeRepairText() {
    return QStringLiteral("Save the readable data sets before the repair?");
}

// This only touches the data logger window; when none is open, nothing is marked.
void TfrmMain::setDownloadUnsaved(bool unsaved) {
    if (TfrmGraph* g = dataLoggerGraph_)
        g->downloadUnsaved = unsaved;
}

// An open window is restored and returned as it is. Otherwise one is made, filled to the MDI
// area's width with a height of at least 200, given an empty chart and made active.
TfrmGraph* TfrmMain::dataLoggerWindow() {
    if (TfrmGraph* g = dataLoggerGraph_) {
        if (QMdiSubWindow* sub = subWindowOf(g))
            sub->showNormal();
        return g;
    }
    auto* g = new TfrmGraph(*this);
    g->setCaption(TfrmGraph::dataLoggerCaption());
    dataLoggerGraph_ = g;
    QMdiSubWindow* sub = addGraphWindow(g);
    sub->setGeometry(0, 0, mdi_->width(), std::max(200, mdi_->height() - 60));
    fitInside(sub);
    const TDateTime now = clock_.now();
    InitGraph(*g->chart(), 1, 130, 30, now + 500 * tdt::kSecond, now, 500);
    g->redraw();
    sub->show();
    mdi_->setActiveSubWindow(sub);
    return g;
}

// The checks run before anything is shown, so a refused load leaves the window and the live link
// untouched.
void TfrmMain::LoadData1Click() {
    if (!link_->linkState().Connected) {
        Dialogs::instance().message(QStringLiteral("There is no connection with multimeter !"));
        return;
    }
    if (link_->linkState().MeterRecording) {
        Dialogs::instance().message(QStringLiteral(
            "The meter is recording data, please stop recording before loading data."));
        return;
    }
    // A download not yet saved is asked about first, as when its window closes.
    if (TfrmGraph* shown = dataLoggerGraph_;
        shown && (shown->downloadUnsaved || shown->hasSetMarks()) && !shown->FormCloseQuery())
        return;
    // This only asks while a real-time recording runs; otherwise it goes straight on.
    if (!askToHoldRecording())
        return;
    // The window exists before the transfer, so the later call in LoadLoggerData just returns it.
    dataLoggerWindow();
    // The recording gets a gap for the time the line is held, after the link is back.
    ScopeExit gap([this, from = clock_.now()] { recordRealTimeGap(from); });
    // The live link is given back on every way out, the watchdog 100 ms after the handler.
    QuietLink quiet(*link_);
    clock_.delay(nx410::kSessionSettleMs);
    // The loop only goes round again when the user answers Retry; every other path returns.
    for (;;) {
        // If guardedCall catches a failure, r keeps kShortTransfer and the default branch offers
        // Retry or Cancel.
        int r = logger::kShortTransfer;
        // The port failed midway (a pulled cable): the same as a transfer that fell short.
        guardedCall([&] { r = LoadLoggerData(); });
        Dialogs::Answer answer = Dialogs::Answer::Cancel;
        switch (r) {
            case logger::kOk:
                setDownloadUnsaved(true);
                return;
            case logger::kCancelled:
                return;
            case logger::kTooManySets:
                Dialogs::instance().message(QStringLiteral("Memory error!"));
                return;
            case logger::kNoSets:
                Dialogs::instance().message(
                    QStringLiteral("There is not any recorded data in memory!"));
                return;
            case logger::kBadSet:
                // The readable sets are shown and, like any download, kept until saved.
                setDownloadUnsaved(!logger_.sets.empty());
                // Retry reloads, and OK leads to the repair. Cancel keeps the readable sets shown
                // without touching the meter.
                answer = Dialogs::instance().question(repairQuestionText(),
                                                      Dialogs::Buttons::RetryOkCancel);
                break;
            default:
                answer = Dialogs::instance().question(
                    QStringLiteral("There was error when reading data from meter"),
                    Dialogs::Buttons::RetryCancel);
                break;
        }
        if (answer == Dialogs::Answer::Retry)
            continue;
        // OK is only offered for a damaged set. The repair also needs saveBeforeRepair to agree,
        // so a cancelled save leaves the meter as it is.
        if (answer == Dialogs::Answer::Ok && r == logger::kBadSet && saveBeforeRepair()) {
            if (!guardedCall([this] { repairLogger(); }))
                Dialogs::instance().message(QStringLiteral("Fixing error failed !"));
        }
        return;
    }
}

// With no readable set there is nothing to save, and the repair goes ahead. Yes repairs only when
// the save succeeds, No repairs without saving, and Cancel or a closed question stops the repair.
bool TfrmMain::saveBeforeRepair() {
    if (logger_.sets.empty())
        return true;
    switch (Dialogs::instance().question(saveBeforeRepairText(), Dialogs::Buttons::YesNoCancel)) {
        case Dialogs::Answer::Yes:
            // Nothing saved (the file dialog cancelled, a failed write): the meter stays as it is.
            return SaveDataSetCollection();
        case Dialogs::Answer::No:
            return true;
        default:
            return false;
    }
}

// A failed download, or a parse refusal other than a damaged set, returns before logger_ changes,
// so the previous data stays shown.
int TfrmMain::LoadLoggerData() {
    TransferWindows windows(this, clock_);
    logger::LoggerSession session(*comm1_, clock_, link_->loggerFrame);
    logger::Download d = session.DownloadMemoryImage(windows);
    if (d.code != logger::kOk)
        return d.code;
    logger::ParseResult parsed = logger::parseMemoryImage(d.image, d.lastAddress, clock_.now());
    if (parsed.code != logger::kOk && parsed.code != logger::kBadSet)
        return parsed.code;
    // These are stored before showLoggerData, because damagedSetsLabel reads them from logger_.
    logger_.badSetIndex = parsed.badSetIndex;
    logger_.badSetEnd = parsed.badSetEnd;
    // The image's own count of sets, which may be larger than the number parsed; it bounds the
    // range named as removed.
    logger_.announcedSets = logger::imageSetCount(d.image);
    // A damaged set: the sets before it are shown and kept, the damaged one marked.
    showLoggerData(std::move(parsed.sets), logger::keptImage(d.image, d.lastAddress, parsed),
                   parsed.code == logger::kBadSet ? damagedSetsLabel(logger_) : QString(),
                   dataLoggerWindow());
    return parsed.code;
}

// The sets, the kept image and its last address replace logger_'s in one step, so a later save
// writes the image that matches what is shown.
void TfrmMain::showLoggerData(DataSetCollection sets, const logger::KeptImage& kept,
                              const QString& damaged, TfrmGraph* g) {
    logger_.sets = std::move(sets);
    logger_.image = kept.image;
    logger_.lastAddress = kept.lastAddress;
    // A download is no file; opening a collection names its file after this.
    g->setProperty("sourcePath", QString());
    // The window gets the address of logger_.sets, not a copy of them.
    g->setDataSets(&logger_.sets, damaged);
    if (!logger_.sets.empty()) {
        g->ShowDataSet(0);
        return;
    }
    // Nothing readable: the chart of the set shown before goes too.
    const TDateTime now = clock_.now();
    InitGraph(*g->chart(), 1, 130, 30, now + 500 * tdt::kSecond, now, 500);
    g->clearStatistics();
    g->setStatistic(TfrmGraph::Stat::StartTime, QString());
    g->setStatistic(TfrmGraph::Stat::DataNo, QStringLiteral("0"));
    g->resetSlider(0);
    g->redraw();
}

// A failed header write shows its message and the remaining writes still go out. The power-cycle
// notice is shown in every case.
void TfrmMain::repairLogger() {
    logger::LoggerSession session(*comm1_, clock_, link_->loggerFrame);
    for (const auto& [address, value] :
         logger::repairWrites(logger_.badSetIndex, logger_.badSetEnd))
        if (!session.writeHeaderByte(address, value))
            Dialogs::instance().message(QStringLiteral("Fixing error failed !"));
    Dialogs::instance().message(
        QStringLiteral("Please power off and power on meter before recording data or loading "
                       "again!"));
}

// The result is true only when the file was written, which is what saveBeforeRepair relies on. The
// file is written from the kept image, not from the parsed sets.
bool TfrmMain::SaveDataSetCollection() {
    if (logger_.image.isEmpty()) {
        Dialogs::instance().message(QStringLiteral("There is no data set to save."));
        return false;
    }
    QString selected;
    const QString path =
        Dialogs::instance().saveFileName(QStringLiteral("Save"), fileFolder(),
                                         collectionSaveFilter(), &selected, QStringLiteral("REC"));
    if (path.isEmpty())
        return false;
    // What the window shows, from the image it was parsed from.
    QString error;
    if (!logger::writeImageFile(path, logger_.image, logger_.lastAddress, &error)) {
        Dialogs::instance().error(
            QStringLiteral("Cannot save %1: %2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    setDownloadUnsaved(false);
    // The report names the file the download now is, as after opening it.
    if (TfrmGraph* g = dataLoggerGraph_)
        g->setProperty("sourcePath", path);
    return true;
}

// The window is shown before the file dialog and passed on, so opening a file fills that same
// window.
void TfrmMain::OpenDataSetCollection() {
    TfrmGraph* g = dataLoggerWindow();
    const QString path = Dialogs::instance().openFileName(
        QStringLiteral("Open"), fileFolder(), QStringLiteral("Data Sets Collection (*.REC)|*.REC"));
    if (!path.isEmpty())
        openCollectionFile(path, g);
}

// Unlike a download, a damaged set is refused here too, because any code other than kOk fails. The
// file is checked before FormCloseQuery, so an unreadable file never asks about an unsaved
// download.
bool TfrmMain::openCollectionFile(const QString& path, TfrmGraph* g) {
    const logger::CollectionFile file = logger::readCollectionFile(path);
    if (!file.ok) {
        Dialogs::instance().error(logger::notACollectionText(path, file.error));
        return false;
    }
    logger::ParseResult parsed =
        logger::parseMemoryImage(file.image, file.lastAddress, clock_.now());
    if (parsed.code != logger::kOk) {
        Dialogs::instance().error(logger::notACollectionText(
            path, logger::parseRefusalText(parsed.code, parsed.badSetIndex, parsed.badSetEnd)));
        return false;
    }
    // An unsaved download is asked about as when its window closes: Cancel keeps it.
    if (TfrmGraph* shown = dataLoggerGraph_; shown && !shown->FormCloseQuery())
        return false;
    // Callers may pass no window; one is then made or reused here.
    if (!g)
        g = dataLoggerWindow();
    showLoggerData(std::move(parsed.sets), logger::keptImage(file.image, file.lastAddress, parsed),
                   QString(), g);
    // This comes after showLoggerData, which clears sourcePath.
    g->setProperty("sourcePath", path);
    // What is shown now is a file, nothing new.
    setDownloadUnsaved(false);
    return true;
}

void TfrmMain::EraseMemory1Click() {
    eraseMeterMemory(*link_);
}

// Only one setup window exists at a time; an open one is restored rather than duplicated.
void TfrmMain::Setup1Click() {
    if (frmSetup_) {
        if (QMdiSubWindow* sub = subWindowOf(frmSetup_))
            sub->showNormal();
        return;
    }
    auto* setup =
        new TfrmSetup(*link_, *comm2_, clock_, settings_, meterReadout_, options_.service);
    frmSetup_ = setup;
    QMdiSubWindow* sub = mdi_->addSubWindow(setup);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(windowIcon());
    sub->resize(sub->sizeHint().expandedTo(QSize(460, 560)));
    // The window is centred and clamped at 0. For example, an MDI area 1000 wide and a window 460
    // wide give x 270; an area 400 wide gives max(0, -30), which is 0.
    sub->move(std::max(0, (mdi_->width() - sub->width()) / 2),
              std::max(0, (mdi_->height() - sub->height()) / 2));
    sub->show();
    fitInside(sub);
}

// The code waits for a running timer handler, stops the timer, and then waits for any receive in
// progress. The dialog then has the port with neither running.
void TfrmMain::Cali1Click() {
    const LinkState& busy = link_->linkState();
    while (busy.TimerBusy)
        QCoreApplication::processEvents();
    link_->mainTimer().stop();
    while (busy.ReceiveBusy)
        QCoreApplication::processEvents();
    // The watchdog comes back however the dialog ends; the live frames go on meanwhile.
    ScopeExit restart([this] { link_->mainTimer().start(); });
    TfrmCali dialog(*comm1_, this);
    dialog.exec();
}

void TfrmMain::RECALL1Click() {
    // Asked before the capture window is emptied: No keeps everything as it was.
    if (link_->linkState().Connected && !link_->linkState().MeterRecording && !askToHoldRecording())
        return;
    TfrmDataCapture* window = dataCapture_;
    if (window) {
        if (QMdiSubWindow* sub = subWindowOf(window))
            sub->showNormal();
    } else {
        window = new TfrmDataCapture;
        dataCapture_ = window;
        addCaptureWindow(window);
    }
    window->clearReadings();
    clock_.delay(100);
    if (!link_->linkState().Connected) {
        Dialogs::instance().message(QStringLiteral("There is no connection with Quietex1 !"));
        return;
    }
    if (link_->linkState().MeterRecording) {
        Dialogs::instance().message(QStringLiteral(
            "The Quietex1 is recording data, please stop recording before loading data."));
        return;
    }
    QByteArray header;
    {
        ScopeExit gap([this, from = clock_.now()] { recordRealTimeGap(from); });
        QuietLink quiet(*link_);
        logger::LoggerSession session(*comm1_, clock_, link_->loggerFrame);
        // A plain TransferView shows no notice and no progress.
        logger::TransferView silent;
        // A line that fails leaves no header, as a silent meter does: the window stays empty.
        guardedCall([&] { header = session.RecallHeader(silent); });
    }
    const std::vector<logger::StoredReading> readings = logger::storedReadings(header);
    // The window is deleted on close, and the loop stops as soon as the QPointer goes null.
    QPointer<TfrmDataCapture> alive(window);
    for (std::size_t k = 0; k < readings.size() && alive; ++k)
        window->setReading(static_cast<int>(k) + 1, logger::storedReadingRow(readings[k]));
}

// The frame size (the sub-window's size minus its contents) is added, so the contents area gets
// exactly the capture window's size.
QMdiSubWindow* TfrmMain::addCaptureWindow(TfrmDataCapture* window) {
    QMdiSubWindow* sub = mdi_->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(windowIcon());
    sub->resize(window->size() + (sub->size() - sub->contentsRect().size()));
    // Whichever capture window closes, the next RECALL makes a new one.
    connect(window, &TfrmDataCapture::closed, this, [this] { dataCapture_ = nullptr; });
    sub->move(std::max(0, (mdi_->width() - sub->width()) / 2),
              std::max(0, (mdi_->height() - sub->height()) / 2));
    sub->show();
    fitInside(sub);
    mdi_->setActiveSubWindow(sub);
    return sub;
}

// A cancelled file dialog writes nothing. kCaptureRows rows are taken from the window, and a
// failed write shows the path and the reason.
void TfrmMain::SaveCaptureFile(TfrmDataCapture* window) {
    QString selected;
    const QString path = Dialogs::instance().saveFileName(QStringLiteral("Save"), fileFolder(),
                                                          QStringLiteral(" CAP file(*.CAP)|*.CAP"),
                                                          &selected, QStringLiteral("CAP"));
    if (path.isEmpty())
        return;
    QString error;
    if (!writeCaptureFile(path, window->readings(kCaptureRows), &error))
        Dialogs::instance().error(
            QStringLiteral("Cannot save %1: %2").arg(QDir::toNativeSeparators(path), error));
}

void TfrmMain::OpenCaptureFile() {
    const QString path = Dialogs::instance().openFileName(
        QStringLiteral("Open"), fileFolder(),
        QStringLiteral("Capture file(*.CAP,only for %1)|*.CAP").arg(modelVariant()));
    if (!path.isEmpty())
        openCaptureFile(path);
}

// A file that cannot be read returns nullptr and shows nothing here. Each opened file gets its own
// window, titled with its absolute path, with rows numbered from 1.
TfrmDataCapture* TfrmMain::openCaptureFile(const QString& path) {
    const auto rows = readCaptureFile(path);
    if (!rows)
        return nullptr;
    auto* window = new TfrmDataCapture;
    window->setWindowTitle(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    for (std::size_t r = 0; r < rows->size(); ++r)
        window->setReading(static_cast<int>(r) + 1, (*rows)[r], QString::number(r + 1));
    addCaptureWindow(window);
    return window;
}
