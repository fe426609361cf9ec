#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>

#include "../logger/ImageBuilder.h"
#include "MainFixture.h"
#include "Modal.h"
#include "TestFiles.h"
#include "chart/PESGraph.h"
#include "chart/Tslider2.h"
#include "files/Uprogress.h"
#include "graphui/Ugraph.h"
#include "link/TComPort.h"
#include "logger/CollectionFile.h"
#include "logger/MemoryImageParser.h"

namespace {

class LoggerUi : public MainFixture {
protected:
    void SetUp() override {
        start(true);
        clock.advance(1500);
        ASSERT_TRUE(main->link().linkState().Connected);
    }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    TfrmGraph* logger() const { return main->dataLoggerGraph(); }
    // The DataLogger window holds a download no file holds; false without the window.
    bool downloadUnsaved() const { return logger() && logger()->downloadUnsaved; }
    QTableWidget* grid() const { return logger()->dataSetGrid(); }
    QString field(const char* name) const { return logger()->field(QLatin1String(name))->text(); }
    // Where the program kept its last image in a file shared by every SonoDesk running.
    QString sharedTempFile() const {
        return main->settings().dataFolder + QStringLiteral("temp/DataSetsTemp.tmp");
    }
    int frames(char letter) const {
        int n = 0;
        for (const QByteArray& f : meter.receivedFrames)
            n += f.size() == 8 && f[1] == letter;
        return n;
    }
    // The meter records a data set of about `seconds` readings with its REC key.
    void record(int seconds) {
        ASSERT_TRUE(main->link().sendKey(nx410::Command::Record));
        clock.advance(seconds * 1000 - 500);
        ASSERT_TRUE(main->link().sendKey(nx410::Command::Record));
        clock.advance(1500);
    }
    // The live link is back: the handler set, the watchdog running, frames decoded again.
    void expectLiveLinkBack() {
        EXPECT_TRUE(main->Comm1().OnRxChar() != nullptr);
        EXPECT_TRUE(main->link().mainTimer().isActive());
        const int before = main->link().linkState().FramesDecoded;
        clock.advance(3000);
        EXPECT_TRUE(main->link().linkState().Connected);
        EXPECT_GT(main->link().linkState().FramesDecoded, before + 5);
    }
    void saveCollection(const QString& file) {
        main->mdiArea()->setActiveSubWindow(main->subWindowOf(logger()));
        dialogs->fileNames = {file};
        whenModal([](QWidget* w) { child<QPushButton>(w, "btnOpenSets")->click(); });
        main->Save1Click();
    }
    void openCollection(const QString& file) {
        dialogs->fileNames = {file};
        whenModal([](QWidget* w) { child<QPushButton>(w, "btnOpenSets")->click(); });
        main->Open1Click();
    }
    // Sets of these many readings with the last one cut off, as a flat battery leaves a
    // recording; the header announces `announced` sets.
    void damagedMeter(int announced, const std::vector<int>& sets = {40, 30, 20}) {
        ImageBuilder b;
        for (int n : sets)
            b.add(n);
        meter.memory().load(b.finish());
        ASSERT_TRUE(meter.memory().cutOffLastSet());
        meter.memory().setSetCount(announced);
    }
    // The offset just before the third set, where the repair ends the used memory.
    static constexpr int kThirdSetEnd = 1024 + 16 + 80 + 16 + 60 - 1;
    // The meter holds one set of ten readings, and Load Data shows it; the meter's image.
    QByteArray downloadTenReadings() {
        ImageBuilder b;
        b.add(10);
        meter.memory().load(b.finish());
        main->LoadData1Click();
        EXPECT_EQ(field("txtDataNo"), QStringLiteral("10"));
        return b.image;
    }
    // A collection file of the memory image: its used bytes, as long as the format says (what
    // lies past the last used address is what the transfer brought, or erased memory).
    static void expectCollectionOf(const QString& file, const QByteArray& image) {
        const QByteArray saved = readAll(file);
        const int last = logger::imageLastAddress(image);
        EXPECT_EQ(saved.size(), last + 257) << file.toStdString();
        EXPECT_EQ(saved.left(last + 1), image.left(last + 1)) << file.toStdString();
    }
    QString gridText(int row, int column) const {
        const QTableWidgetItem* item = grid()->item(row, column);
        return item ? item->text() : QString();
    }
};

const QString kDataError = QStringLiteral(
    "Data error ! It may be owing to connect meter with PC while meter was recording data. It is "
    "recommended that don't connect meter with PC while recording  Choose Retry to reload or OK "
    "to delete the error data set.");

}  // namespace

TEST_F(LoggerUi, RecordDownloadBrowseSaveAndReopenWithoutTheMeter) {
    record(20);
    meter.memory().setIntervalSeconds(2);
    record(30);
    const int counts[2] = {meter.memory().bytes()[1024 + 13], 0};
    ASSERT_GT(counts[0], 15);

    main->LoadData1Click();
    ASSERT_NE(logger(), nullptr);
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(downloadUnsaved());
    ASSERT_EQ(grid()->rowCount(), 2);
    EXPECT_EQ(grid()->item(0, 0)->text(), QStringLiteral("1"));
    EXPECT_EQ(grid()->item(1, 3)->text(), QStringLiteral("00:02"));
    EXPECT_EQ(grid()->item(0, 5)->text(), QStringLiteral("A"));
    EXPECT_EQ(field("txtDataNo"), QString::number(counts[0]));
    EXPECT_EQ(logger()->rateList()->currentText(), QStringLiteral("1"));
    EXPECT_EQ(logger()->chart()->doc().points(), counts[0]);
    EXPECT_FALSE(field("txtAvgAll").isEmpty());
    EXPECT_FALSE(field("txtMaxTime").isEmpty());
    clock.advance(20);  // the last frames reach the meter
    // The transfer stopped the stream and read the size from three header bytes.
    EXPECT_EQ(frames('c'), 1);
    EXPECT_EQ(frames('r'), 3);
    EXPECT_EQ(frames('Q'), 1);
    expectLiveLinkBack();

    // The second set, by the grid.
    grid()->selectRow(1);
    EXPECT_EQ(field("txtDataNo"), grid()->item(1, 4)->text());
    EXPECT_EQ(logger()->rateList()->currentText(), QStringLiteral("2"));
    EXPECT_EQ(logger()->slider()->Maximum(), grid()->item(1, 4)->text().toInt() - 1);

    // Kept in a collection file, and back without the meter.
    saveCollection(path("site.rec"));
    EXPECT_FALSE(downloadUnsaved());
    const QByteArray saved = readAll(path("site.rec"));
    const int last = logger::imageLastAddress(saved);
    EXPECT_EQ(saved.size(), last + 257);
    EXPECT_EQ(saved.left(last + 1), meter.memory().bytes().left(last + 1));
    logger()->parentWidget()->close();
    QCoreApplication::processEvents();
    ASSERT_EQ(logger(), nullptr);
    meter.memory().erase();
    openCollection(path("site.rec"));
    ASSERT_NE(logger(), nullptr);
    ASSERT_EQ(grid()->rowCount(), 2);
    EXPECT_EQ(field("txtDataNo"), QString::number(counts[0]));
    EXPECT_FALSE(downloadUnsaved());  // opening is no new data
    saveCollection(path("again.rec"));
    EXPECT_EQ(readAll(path("again.rec")), saved);
}

TEST_F(LoggerUi, RefusedWithoutAConnectionOrWhileTheMeterRecords) {
    ASSERT_TRUE(main->link().sendKey(nx410::Command::Record));
    clock.advance(1000);
    ASSERT_TRUE(main->link().linkState().MeterRecording);
    main->LoadData1Click();
    EXPECT_EQ(
        dialogs->shown.value(0),
        QStringLiteral("The meter is recording data, please stop recording before loading data."));
    EXPECT_EQ(logger(), nullptr);
    EXPECT_EQ(frames('P'), 0);
    meter.setSilent(true);
    clock.advance(5000);
    dialogs->shown.clear();
    main->LoadData1Click();
    EXPECT_EQ(dialogs->shown.value(0), QStringLiteral("There is no connection with multimeter !"));
}

TEST_F(LoggerUi, ADamagedSetOffersRetryThenTheRepair) {
    ImageBuilder b;
    b.add(40);
    b.add(30);
    meter.memory().load(b.finish());
    meter.memory().cutOffLastSet();
    dialogs->answers = {Dialogs::Answer::Retry, Dialogs::Answer::Ok, Dialogs::Answer::No};
    main->LoadData1Click();
    clock.advance(20);
    ASSERT_EQ(dialogs->shown.size(), 4);
    EXPECT_TRUE(dialogs->shown[0].startsWith(QLatin1String("Data error ! It may be owing")));
    EXPECT_TRUE(dialogs->shown[1].startsWith(QLatin1String("Data error !")));
    EXPECT_EQ(dialogs->shown[2], QStringLiteral("Save the readable data sets before the repair?"));
    EXPECT_EQ(dialogs->shown.last(),
              QStringLiteral("Please power off and power on meter before recording data or "
                             "loading again!"));
    EXPECT_EQ(frames('c'), 2);  // Retry drains the line and reads the size again
    EXPECT_EQ(frames('r'), 6);
    EXPECT_EQ(frames('w'), 5);
    EXPECT_EQ(meter.memory().setCount(), 1);
    EXPECT_EQ(meter.memory().lastAddress(), 1024 + 16 + 80 - 1);
    // The readable set stays shown, and unsaved: No saved nothing.
    ASSERT_EQ(grid()->rowCount(), 2);
    EXPECT_EQ(gridText(1, 0), QStringLiteral("2"));
    EXPECT_EQ(field("txtDataNo"), QStringLiteral("40"));
    EXPECT_TRUE(downloadUnsaved());
    expectLiveLinkBack();

    // The readable set is not saved: asked about first, then let go.
    dialogs->shown.clear();
    dialogs->answers = {Dialogs::Answer::No};
    main->LoadData1Click();
    EXPECT_EQ(dialogs->shown, QStringList{QStringLiteral("Save DataLogger Data ?")});
    EXPECT_EQ(grid()->rowCount(), 1);
    EXPECT_EQ(field("txtDataNo"), QStringLiteral("40"));
}

// The question names what the repair removes from the meter and what can be saved first; the
// window shows the readable sets and marks the damaged ones; nothing of the meter changes yet.
TEST_F(LoggerUi, TheRepairQuestionSaysWhatGoesAndWhatCanBeSavedFirst) {
    struct Case {
        std::vector<int> sets;
        int announced;
        const char* says;
        const char* damagedRow;
    } cases[] = {
        {{40, 30, 20},
         5,
         "Sets 3 to 5 will be removed from the meter. Sets 1 to 2 can be saved first.",
         "3-5"},
        {{40, 30, 20},
         3,
         "Set 3 will be removed from the meter. Sets 1 to 2 can be saved first.",
         "3"},
        {{40, 30}, 2, "Set 2 will be removed from the meter. Set 1 can be saved first.", "2"},
        {{40}, 3, "Sets 1 to 3 will be removed from the meter. No set can be saved first.", "1-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        damagedMeter(c.announced, c.sets);
        const QByteArray before = meter.memory().bytes();
        meter.receivedFrames.clear();
        dialogs->shown.clear();
        // The readable sets of the case before are let go first.
        const bool asked = downloadUnsaved();
        dialogs->answers = {Dialogs::Answer::Cancel};
        if (asked)
            dialogs->answers.push_front(Dialogs::Answer::No);
        main->LoadData1Click();
        clock.advance(20);
        ASSERT_EQ(dialogs->shown.size(), asked ? 2 : 1);
        EXPECT_EQ(dialogs->shown.last(),
                  kDataError + QStringLiteral("\n\n") + QLatin1String(c.says));
        EXPECT_EQ(frames('w'), 0);
        EXPECT_EQ(meter.memory().bytes(), before);
        const int readable = static_cast<int>(c.sets.size()) - 1;
        ASSERT_EQ(grid()->rowCount(), readable + 1);
        for (int row = 0; row < readable; ++row)
            EXPECT_EQ(gridText(row, 4), QString::number(c.sets[static_cast<std::size_t>(row)]));
        EXPECT_EQ(gridText(readable, 0), QLatin1String(c.damagedRow));
        EXPECT_EQ(gridText(readable, 1), QStringLiteral("damaged: not read"));
        EXPECT_FALSE(grid()->item(readable, 0)->flags() & Qt::ItemIsSelectable);
        EXPECT_EQ(field("txtDataNo"), readable ? QStringLiteral("40") : QStringLiteral("0"));
        EXPECT_EQ(downloadUnsaved(), readable > 0);
    }
    expectLiveLinkBack();
}

// OK offers to save the readable sets first: the file holds them as a collection of their own,
// exactly what the meter holds once repaired, and opens again.
TEST_F(LoggerUi, OkSavesTheReadableSetsFirstThenRepairs) {
    damagedMeter(5);
    dialogs->answers = {Dialogs::Answer::Ok, Dialogs::Answer::Yes};
    dialogs->fileNames = {path("kept.rec")};
    main->LoadData1Click();
    clock.advance(20);
    ASSERT_EQ(dialogs->shown.size(), 4);
    EXPECT_EQ(dialogs->shown[1], QStringLiteral("Save the readable data sets before the repair?"));
    EXPECT_EQ(dialogs->shown[2], QStringLiteral("Save"));  // the file dialog, for a .rec
    EXPECT_EQ(dialogs->lastDefaultExt, QStringLiteral("REC"));
    EXPECT_FALSE(downloadUnsaved());
    EXPECT_EQ(frames('w'), 5);
    EXPECT_EQ(meter.memory().setCount(), 2);
    EXPECT_EQ(meter.memory().lastAddress(), kThirdSetEnd);
    const QByteArray saved = readAll(path("kept.rec"));
    ASSERT_EQ(saved.size(), kThirdSetEnd + 257);
    EXPECT_EQ(saved.left(kThirdSetEnd + 1), meter.memory().bytes().left(kThirdSetEnd + 1));
    EXPECT_EQ(saved.mid(kThirdSetEnd + 1), QByteArray(256, '\xFF'));
    expectLiveLinkBack();

    logger()->parentWidget()->close();
    QCoreApplication::processEvents();
    ASSERT_EQ(logger(), nullptr);
    dialogs->shown.clear();
    openCollection(path("kept.rec"));
    ASSERT_NE(logger(), nullptr);
    EXPECT_EQ(dialogs->shown.size(), 1);  // the file dialog's caption only
    ASSERT_EQ(grid()->rowCount(), 2);
    EXPECT_EQ(gridText(1, 4), QStringLiteral("30"));
}

// Cancel at every step, a save that fails, or a file dialog cancelled: the meter as it was, the
// readable sets still shown and unsaved.
TEST_F(LoggerUi, NoRepairUnlessTheReadableSetsAreSavedOrLetGo) {
    damagedMeter(5);
    struct Case {
        const char* name;
        std::deque<Dialogs::Answer> answers;
        std::deque<QString> files;
    } cases[] = {
        {"Cancel to the repair question", {Dialogs::Answer::Cancel}, {}},
        {"Cancel to the save question", {Dialogs::Answer::Ok, Dialogs::Answer::Cancel}, {}},
        {"the file dialog cancelled", {Dialogs::Answer::Ok, Dialogs::Answer::Yes}, {}},
        {"a failed write",
         {Dialogs::Answer::Ok, Dialogs::Answer::Yes},
         {path("missing-folder/kept.rec")}},
    };
    const QByteArray before = meter.memory().bytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        meter.receivedFrames.clear();
        dialogs->shown.clear();
        dialogs->answers = c.answers;
        dialogs->fileNames = c.files;
        main->LoadData1Click();
        clock.advance(20);
        EXPECT_EQ(frames('w'), 0);
        EXPECT_EQ(meter.memory().bytes(), before);
        EXPECT_FALSE(dialogs->shown.contains(
            QStringLiteral("Please power off and power on meter before recording data or "
                           "loading again!")));
        ASSERT_NE(logger(), nullptr);
        EXPECT_EQ(grid()->rowCount(), 3);
        EXPECT_TRUE(downloadUnsaved());
        EXPECT_FALSE(QFile::exists(path("missing-folder/kept.rec")));
    }
    expectLiveLinkBack();
}

TEST_F(LoggerUi, ReadErrorsOfferRetryAndCancelAndKeepTheCollection) {
    const QByteArray image = downloadTenReadings();

    meter.faults.readAnswerBytes = 0;
    meter.receivedFrames.clear();
    // The unsaved download is let go first; the failed loads keep it all the same.
    dialogs->answers = {Dialogs::Answer::No, Dialogs::Answer::Retry, Dialogs::Answer::Cancel};
    main->LoadData1Click();
    clock.advance(20);
    EXPECT_EQ(dialogs->shown,
              QStringList({QStringLiteral("Save DataLogger Data ?"),
                           QStringLiteral("There was error when reading data from meter"),
                           QStringLiteral("There was error when reading data from meter")}));
    EXPECT_EQ(frames('c'), 2);
    EXPECT_EQ(field("txtDataNo"), QStringLiteral("10"));
    expectLiveLinkBack();
    // What Save writes is still what is shown.
    saveCollection(path("ten.rec"));
    expectCollectionOf(path("ten.rec"), image);
}

TEST_F(LoggerUi, CancelStopsATransferAndKeepsThePreviousCollection) {
    ImageBuilder b;
    b.add(10);
    meter.memory().load(b.finish());
    main->LoadData1Click();
    ASSERT_EQ(grid()->rowCount(), 1);

    ImageBuilder big;
    big.add(20000);
    big.add(20000);
    meter.memory().load(big.finish());
    QString caption;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* scope = qobject_cast<TfrmProgress*>(QApplication::activeModalWidget());
        if (!scope || scope->Progress1->value() < 640)
            return;
        caption = scope->windowTitle();
        scope->BitBtn2->click();
        poll.stop();
    });
    poll.start(0);
    dialogs->answers = {Dialogs::Answer::No};
    main->LoadData1Click();
    clock.advance(20);
    EXPECT_EQ(caption, QStringLiteral("Data Retriving Progress"));
    EXPECT_EQ(dialogs->shown, QStringList{QStringLiteral("Save DataLogger Data ?")});
    EXPECT_EQ(frames('Q'), 2);
    EXPECT_FALSE(meter.transferring());
    EXPECT_EQ(grid()->rowCount(), 1);
    EXPECT_EQ(field("txtDataNo"), QStringLiteral("10"));
    expectLiveLinkBack();
}

TEST_F(LoggerUi, SetsOfNoneAndOneReading) {
    ImageBuilder b;
    b.add(0);
    b.add(1);
    meter.memory().load(b.finish());
    main->LoadData1Click();
    ASSERT_EQ(grid()->rowCount(), 2);
    EXPECT_EQ(field("txtDataNo"), QStringLiteral("0"));
    EXPECT_TRUE(field("txtAvgAll").isEmpty());
    EXPECT_EQ(logger()->slider()->Maximum(), 0);
    grid()->selectRow(1);
    EXPECT_EQ(field("txtDataNo"), QStringLiteral("1"));
    EXPECT_EQ(field("txtMax"), QStringLiteral("60.0"));
    EXPECT_EQ(logger()->slider()->Maximum(), 0);
}

TEST_F(LoggerUi, OpenTellsWhyAFileIsNoCollection) {
    ImageBuilder b;
    b.add(12);
    // As the meter's memory is saved: 256 bytes beyond the last used address.
    const QByteArray good = b.finish() + QByteArray(256, '\xFF');
    writeAll(path("good.rec"), good);
    openCollection(path("good.rec"));
    ASSERT_EQ(field("txtDataNo"), QStringLiteral("12"));
    ImageBuilder d;
    d.add(5);
    ImageBuilder::Set broken;
    broken.tenths = {600};
    broken.goodStart = false;
    d.add(broken);
    struct Case {
        const char* file;
        QByteArray bytes;
        const char* why;
    } cases[] = {
        {"short.rec", QByteArray(13, '\0'), "it is shorter than 14 bytes"},
        {"cut.rec", good.left(good.size() - 256), "it is shorter than its last used address"},
        {"empty.rec", ImageBuilder().finish() + QByteArray(256, '\0'), "it holds no data sets"},
        {"damaged.rec", d.finish() + QByteArray(256, '\0'),
         "data set 2 at address 1050 is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeAll(path(c.file), c.bytes);
        dialogs->shown.clear();
        openCollection(path(c.file));
        const QString shown = dialogs->shown.value(1);  // after the file dialog's caption
        EXPECT_TRUE(shown.contains(QLatin1String(" is not a data set collection: ")))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(QLatin1String(c.why))) << shown.toStdString();
        EXPECT_EQ(field("txtDataNo"), QStringLiteral("12"));
    }
    saveCollection(path("still.rec"));
    EXPECT_EQ(readAll(path("still.rec")), good);
    // A longer file opens; saved again it keeps only what the image uses.
    writeAll(path("long.rec"), good + QByteArray(5000, '\x7F'));
    openCollection(path("long.rec"));
    saveCollection(path("short.rec"));
    EXPECT_EQ(readAll(path("short.rec")), good);
}

// Save writes the collection the window shows, from the image it was parsed from: no file that
// another SonoDesk (or an earlier download) writes stands in for it.
TEST_F(LoggerUi, SaveWritesWhatTheWindowShows) {
    const QByteArray image = downloadTenReadings();
    EXPECT_FALSE(QFile::exists(sharedTempFile()));
    // A second program rewrites the file every SonoDesk once shared.
    ImageBuilder other;
    other.add(99);
    ASSERT_TRUE(QDir().mkpath(main->settings().dataFolder + QStringLiteral("temp")));
    writeAll(sharedTempFile(), other.finish() + QByteArray(256, '\xFF'));
    saveCollection(path("mine.rec"));
    expectCollectionOf(path("mine.rec"), image);
    EXPECT_FALSE(downloadUnsaved());
}

// Once saved, a download's report names its collection file by name and SHA-256, and its
// command reads that file, as the report of a graph saved or opened does.
TEST_F(LoggerUi, TheReportOfASavedDownloadNamesItsFile) {
    downloadTenReadings();
    saveCollection(path("site 4.rec"));
    ASSERT_FALSE(downloadUnsaved());
    const QString pdf = path("report.pdf");
    dialogs->fileNames = {pdf};
    whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
    main->ExportReport1Click();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("^Source\\s+site 4\\.rec$"),
                                                 QRegularExpression::MultilineOption)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromLatin1(
        QCryptographicHash::hash(readAll(path("site 4.rec")), QCryptographicHash::Sha256)
            .toHex())));
    EXPECT_FALSE(text.contains(QLatin1String("not saved")));
    EXPECT_FALSE(text.contains(QLatin1String(" FILE ")));
}

// Opening a collection over a download not saved yet asks as closing its window does.
TEST_F(LoggerUi, OpenOverAnUnsavedDownloadAsksFirst) {
    const QByteArray image = downloadTenReadings();
    ASSERT_TRUE(downloadUnsaved());
    ImageBuilder f;
    f.add(25);
    ASSERT_TRUE(logger::writeImageFile(path("other.rec"), f.finish(), f.image.size() - 1));

    // Cancel keeps the download, by Open and by a file of the command line or a later launch.
    dialogs->answers = {Dialogs::Answer::Cancel};
    openCollection(path("other.rec"));
    EXPECT_TRUE(dialogs->shown.contains(QStringLiteral("Save DataLogger Data ?")));
    dialogs->answers = {Dialogs::Answer::Cancel};
    EXPECT_FALSE(main->openFile(path("other.rec")));
    EXPECT_EQ(field("txtDataNo"), QStringLiteral("10"));
    EXPECT_TRUE(downloadUnsaved());

    // Yes saves the download first (the kind of file, then its name), then opens.
    {
        ModalAnswers modals({clickOn("btnOpenSets"), clickOn("btnOpenSets")});
        dialogs->answers = {Dialogs::Answer::Yes};
        dialogs->fileNames = {path("other.rec"), path("download.rec")};
        main->Open1Click();
        EXPECT_EQ(modals.left(), 0u);
    }
    expectCollectionOf(path("download.rec"), image);
    EXPECT_EQ(field("txtDataNo"), QStringLiteral("25"));
    EXPECT_FALSE(downloadUnsaved());

    // No lets the download go: what is shown then is the file, and closing asks nothing.
    main->LoadData1Click();
    ASSERT_EQ(field("txtDataNo"), QStringLiteral("10"));
    dialogs->answers = {Dialogs::Answer::No};
    EXPECT_TRUE(main->openFile(path("other.rec")));
    EXPECT_EQ(field("txtDataNo"), QStringLiteral("25"));
    EXPECT_FALSE(downloadUnsaved());
    dialogs->shown.clear();
    logger()->parentWidget()->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(logger(), nullptr);
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

// "Save DataLogger Data ?" answered Yes and then nothing saved: the window (and the program)
// stay open with the download.
TEST_F(LoggerUi, TheCloseQuestionClosesNothingWhenNothingWasSaved) {
    const QByteArray image = downloadTenReadings();
    ASSERT_TRUE(downloadUnsaved());
    struct Case {
        const char* name;
        const char* choice;  // the button of the choice of what to save
        std::deque<QString> files;
    } cases[] = {
        {"Cancel in the choice", "Button1", {}},
        {"Cancel in the file dialog", "btnOpenSets", {}},
        {"a failed write", "btnOpenSets", {path("missing-folder/site.rec")}},
        {"a graph file not chosen", "btnOpenSingleSet", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalAnswers modals({clickOn(c.choice)});
        dialogs->answers = {Dialogs::Answer::Yes};
        dialogs->fileNames = c.files;
        main->subWindowOf(logger())->close();
        QCoreApplication::processEvents();
        EXPECT_EQ(modals.left(), 0u);
        ASSERT_NE(logger(), nullptr);
        EXPECT_TRUE(downloadUnsaved());
    }
    {
        ModalAnswers modals({clickOn("btnOpenSets")});
        dialogs->answers = {Dialogs::Answer::Yes};
        EXPECT_FALSE(main->close());
        EXPECT_TRUE(main->isVisible());
        ASSERT_NE(logger(), nullptr);
        EXPECT_TRUE(downloadUnsaved());
    }
    expectLiveLinkBack();
    // Saved, it closes.
    ModalAnswers modals({clickOn("btnOpenSets")});
    dialogs->answers = {Dialogs::Answer::Yes};
    dialogs->fileNames = {path("site.rec")};
    main->subWindowOf(logger())->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(logger(), nullptr);
    expectCollectionOf(path("site.rec"), image);
}

// A download exists nowhere else: Load Data again and File > Exit ask about it first, and one
// set saved from it is not the download saved.
TEST_F(LoggerUi, AnUnsavedDownloadIsAskedAboutBeforeItCanGo) {
    downloadTenReadings();
    ASSERT_TRUE(downloadUnsaved());
    ImageBuilder other;
    other.add(25);
    meter.memory().load(other.finish());

    dialogs->answers = {Dialogs::Answer::Cancel};
    main->LoadData1Click();
    EXPECT_TRUE(dialogs->shown.contains(QStringLiteral("Save DataLogger Data ?")));
    EXPECT_EQ(field("txtDataNo"), QStringLiteral("10"));
    EXPECT_TRUE(downloadUnsaved());

    dialogs->shown.clear();
    dialogs->answers = {Dialogs::Answer::Cancel};
    main->Exit1Click();
    EXPECT_TRUE(dialogs->shown.contains(QStringLiteral("Save DataLogger Data ?")));
    ASSERT_NE(logger(), nullptr);
    EXPECT_TRUE(downloadUnsaved());

    // One set saved as a graph file: the window and its download stay.
    {
        ModalAnswers modals({clickOn("btnOpenSingleSet")});
        dialogs->answers = {Dialogs::Answer::Yes};
        dialogs->fileNames = {path("one-set.ghf")};
        main->subWindowOf(logger())->close();
        QCoreApplication::processEvents();
        EXPECT_EQ(modals.left(), 0u);
    }
    EXPECT_TRUE(QFileInfo::exists(path("one-set.ghf")));
    ASSERT_NE(logger(), nullptr);
    EXPECT_TRUE(downloadUnsaved());

    // No lets it go, and the new download comes.
    dialogs->answers = {Dialogs::Answer::No};
    main->LoadData1Click();
    EXPECT_EQ(field("txtDataNo"), QStringLiteral("25"));
}
