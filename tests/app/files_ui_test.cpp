#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

#include "FullDisk.h"
#include "MainFixture.h"
#include "Modal.h"
#include "TestFiles.h"
#include "chart/PESGraph.h"
#include "chart/Tslider2.h"
#include "chart/Ucustomize.h"
#include "files/CaptureFile.h"
#include "files/GraphFile.h"
#include "files/ListGridModel.h"
#include "files/Ulist.h"
#include "files/UopenSave.h"
#include "files/Uprogress.h"
#include "files/Uscope.h"
#include "graphui/Ugraph.h"
#include "logger/CollectionFile.h"
#include "logger/ImageBuilder.h"
#include "logger/MemoryImageParser.h"

namespace {

const QByteArray kThreeRows =
    "12/10/26\t10:00:00\t60.0\r\n12/10/26\t10:00:01\t70.0\r\n"
    "12/10/26\t10:00:02\t80.0\r\n";

class FilesUi : public MainFixture {
protected:
    void SetUp() override { start(false); }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    int windowsOf(const char* className) const {
        int n = 0;
        for (QMdiSubWindow* w : main->mdiArea()->subWindowList())
            n += QLatin1String(w->widget()->metaObject()->className()) == QLatin1String(className);
        return n;
    }
    // Open, the single data file choice, and the given file.
    void open(const QString& file) {
        dialogs->fileNames = {file};
        whenModal([](QWidget* w) { child<QPushButton>(w, "btnOpenSingleSet")->click(); });
        main->Open1Click();
    }
    // Save with the range dialog answered "All".
    void save(const QString& file) {
        dialogs->fileNames = {file};
        whenModal([](QWidget* w) { child<QPushButton>(w, "BitBtn1")->click(); });
        main->Save1Click();
    }
    void activate(QWidget* child) { main->mdiArea()->setActiveSubWindow(main->subWindowOf(child)); }
    // The list window a table was opened in; null when none is open.
    QWidget* listWindow() const {
        QWidget* list = nullptr;
        for (QMdiSubWindow* w : main->mdiArea()->subWindowList())
            if (qobject_cast<TfrmList*>(w->widget()))
                list = w->widget();
        return list;
    }
    TfrmGraph* tableGraph(const QByteArray& text) {
        writeAll(path("table.txt"), text);
        open(path("table.txt"));
        main->btnOutputToGraphClick();
        return main->frmGraph();
    }
    // survey.csv, three rows of a table, and meter.REC, a collection of one set of 12 readings.
    void writeSurveyFiles() {
        QByteArray csv = kThreeRows;
        csv.replace('\t', ',');
        writeAll(path("survey.csv"), csv);
        ImageBuilder b;
        b.add(12);
        const QByteArray image = b.finish();
        ASSERT_TRUE(
            logger::writeImageFile(path("meter.REC"), image, logger::imageLastAddress(image)));
    }
    QString text(TfrmGraph* g, const char* name) const {
        return g->field(QLatin1String(name))->text();
    }
};

}  // namespace

TEST_F(FilesUi, OpenOffersItsChoicesAndTheFilters) {
    QString single, capture;
    bool captureShown = false, captureEnabled = false, setsEnabled = false;
    whenModal([&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Open File"));
        single = child<QPushButton>(w, "btnOpenSingleSet")->text();
        captureShown = child<QPushButton>(w, "btnOpenCapture")->isVisible();
        captureEnabled = child<QPushButton>(w, "btnOpenCapture")->isEnabled();
        setsEnabled = child<QPushButton>(w, "btnOpenSets")->isEnabled();
        child<QPushButton>(w, "btnOpenSingleSet")->click();
    });
    main->Open1Click();
    EXPECT_EQ(single, QStringLiteral("Open single data file(*.TXT,*.CSV,*.GHF)"));
    EXPECT_TRUE(captureShown);
    EXPECT_TRUE(captureEnabled);
    EXPECT_TRUE(setsEnabled);
    EXPECT_EQ(dialogs->lastFolder, main->settings().dataFolder);
    EXPECT_EQ(dialogs->lastFilter,
              QStringLiteral("Graph file(*.ghf,only for NX410)|*.GHF|TXT file(*.txt,data seperated "
                             "by tab)|*.TXT|EXCEL file format(*.CSV,seperated by comma)|*.CSV"));

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    whenModal([&](QWidget* w) {
        single = child<QPushButton>(w, "btnOpenSingleSet")->text();
        child<QPushButton>(w, "btnOpenSingleSet")->click();
    });
    main->Open1Click();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(single, QStringLiteral("Open single data flle(*.TXT,*.GHF)"));
    EXPECT_FALSE(dialogs->lastFilter.contains(QLatin1String("CSV")));
}

// No CSV is written that would not read back as it was: a decimal comma in the levels, or a
// comma in a list's cells, refuses it with the reason; the old file stays.
TEST_F(FilesUi, ACsvThatWouldNotReadBackIsRefused) {
    TfrmGraph* g = tableGraph(kThreeRows);
    ASSERT_NE(g, nullptr);
    writeAll(path("levels.csv"), "precious");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    activate(g);
    dialogs->fileNames = {path("levels.csv")};
    dialogs->shown.clear();
    // Were the file written, its range would be asked: Cancel it rather than hang.
    const auto cancelRange = [] {
        whenModal([](QWidget* w) {
            if (w->windowTitle() == QLatin1String("Save File"))
                child<QPushButton>(w, "BitBtn2")->click();
        });
    };
    cancelRange();
    main->Save1Click();
    QCoreApplication::processEvents();  // the unused answer goes before the next dialog
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The file dialog, then the reason.
    ASSERT_EQ(dialogs->shown.size(), 2);
    EXPECT_TRUE(dialogs->shown[1].contains(QLatin1String("decimal comma")));
    EXPECT_EQ(readAll(path("levels.csv")), QByteArray("precious"));

    writeAll(path("comma.txt"), "12/10/26\t10:00:00\t63,4\r\n12/10/26\t10:00:01\t64,0\r\n");
    open(path("comma.txt"));
    ASSERT_EQ(windowsOf("TfrmList"), 2);
    dialogs->fileNames = {path("levels.csv")};
    dialogs->shown.clear();
    cancelRange();
    main->Save1Click();
    QCoreApplication::processEvents();  // the unused answer goes before the next dialog
    ASSERT_EQ(dialogs->shown.size(), 2);
    EXPECT_TRUE(dialogs->shown[1].contains(QLatin1String("hold a comma")));
    EXPECT_EQ(readAll(path("levels.csv")), QByteArray("precious"));
    // As tab-separated text the same rows are written.
    save(path("comma-again.txt"));
    EXPECT_EQ(
        readAll(path("comma-again.txt")),
        QByteArray("12/10/26\t10:00:00\t63,4\t\t\t\t\r\n12/10/26\t10:00:01\t64,0\t\t\t\t\r\n"));
}

TEST_F(FilesUi, GraphFileRoundTrip) {
    TfrmGraph* g = tableGraph(kThreeRows);
    ASSERT_NE(g, nullptr);
    g->chart()->doc().annotations[5] = {g->chart()->doc().x(1), 90, AnnotationType::Cross, {}, 0};
    g->chart()->doc().look.mainTitle = QStringLiteral("Boiler house");
    activate(g);
    dialogs->fileNames = {path("saved.GHF")};
    main->Save1Click();
    EXPECT_EQ(dialogs->lastDefaultExt, QStringLiteral("GHF"));
    const QByteArray bytes = readAll(path("saved.GHF"));
    ASSERT_GT(bytes.size(), 4);

    open(path("saved.GHF"));
    TfrmGraph* back = main->frmGraph();
    ASSERT_NE(back, g);
    EXPECT_TRUE(back->caption().endsWith(QLatin1String("saved.GHF")));
    EXPECT_TRUE(back->chart()->doc() == g->chart()->doc());
    for (const char* f :
         {"txtDataNo", "txtStartTime", "txtAvgAll", "txtMax", "txtMaxTime", "txtMin", "txtMinTime"})
        EXPECT_EQ(text(back, f), text(g, f)) << f;
    EXPECT_EQ(back->chart()->doc().annotation(5).type, AnnotationType::Cross);

    // A graph's exclusions and tasks go into its file and come back with it.
    g->chart()->doc().exclusions = {{analysis::toTick(g->chart()->doc().x(0)),
                                     analysis::toTick(g->chart()->doc().x(1)), "talking"}};
    g->chart()->doc().tasks = {{"grinding", 1, 2, 2}};
    QString error;
    ASSERT_TRUE(writeGraphFile(g->chart()->doc(), path("marked.ghf"), &error));
    open(path("marked.ghf"));
    EXPECT_EQ(main->frmGraph()->chart()->doc().exclusions, g->chart()->doc().exclusions);
    EXPECT_EQ(main->frmGraph()->chart()->doc().tasks, g->chart()->doc().tasks);

    // Extra bytes behind the block are ignored; short, forged and random files are refused.
    writeAll(path("extra.ghf"), bytes + "tail");
    open(path("extra.ghf"));
    EXPECT_NE(main->frmGraph(), back);
    const int graphs = windowsOf("TfrmGraph");
    QByteArray random(300, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 73 + 11) % 256);
    random[0] = 20;
    random[1] = random[2] = random[3] = 0;
    for (const QByteArray& bad : {QByteArray("\x01\x00", 2),
                                  QByteArray("\xff\xff\xff\x0f"
                                             "abc",
                                             7),
                                  random, QByteArray()}) {
        writeAll(path("bad.ghf"), bad);
        dialogs->shown.clear();
        open(path("bad.ghf"));
        // Named, as the file may have come from another program's hand-over.
        EXPECT_TRUE(dialogs->shown.contains(QDir::toNativeSeparators(path("bad.ghf")) +
                                            QStringLiteral(": Stream read error")))
            << dialogs->shown.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(windowsOf("TfrmGraph"), graphs);
    }
    // Handed to the running program, an empty file is named too.
    writeAll(path("empty.ghf"), QByteArray());
    dialogs->shown.clear();
    main->openHandedFiles({path("empty.ghf")});
    clock.advance(200);
    EXPECT_EQ(dialogs->shown,
              QStringList{QDir::toNativeSeparators(path("empty.ghf")) + ": Stream read error"});
    open(path("missing.ghf"));
    EXPECT_TRUE(dialogs->shown.back().startsWith(QStringLiteral("Cannot open file \"")));
}

TEST_F(FilesUi, SaveDispatchesOnTheActiveWindow) {
    TfrmGraph* g = tableGraph(kThreeRows);
    activate(g);
    dialogs->fileNames = {path("notes.dat")};
    main->Save1Click();
    EXPECT_FALSE(QFile::exists(path("notes.dat")));

    save(path("points.txt"));
    EXPECT_EQ(readAll(path("points.txt")), kThreeRows);

    // The control panel and an empty window list save nothing.
    main->ControlPanel1Click();
    dialogs->shown.clear();
    main->Save1Click();
    EXPECT_TRUE(dialogs->shown.isEmpty());

    // The DataLogger graph asks which kind of file first.
    g->setCaption(TfrmGraph::dataLoggerCaption());
    activate(g);
    QString caption, single;
    bool captureShown = true;
    whenModal([&](QWidget* w) {
        caption = w->windowTitle();
        single = child<QPushButton>(w, "btnOpenSingleSet")->text();
        captureShown = child<QPushButton>(w, "btnOpenCapture")->isVisible();
        child<QPushButton>(w, "Button1")->click();
    });
    main->Save1Click();
    EXPECT_EQ(caption, QStringLiteral("Save File"));
    EXPECT_EQ(single, QStringLiteral("Save single selected  data set to a  file"));
    EXPECT_FALSE(captureShown);
}

TEST_F(FilesUi, TextRoundTripThroughAListWindow) {
    TfrmGraph* g = tableGraph(kThreeRows);
    activate(g);
    save(path("points.csv"));
    open(path("points.csv"));
    auto* list = qobject_cast<TfrmList*>(main->activeChild());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(main->button(QStringLiteral("btnOutputToGraph"))->isEnabled());
    EXPECT_EQ(list->grid().RowCount(), 4);
    EXPECT_EQ(list->grid().Cells(0, 0), QStringLiteral("No"));
    EXPECT_EQ(list->grid().Cells(3, 0), QStringLiteral("Value"));
    EXPECT_EQ(list->grid().Cells(3, 3), QStringLiteral("80.0"));
    // The list saved again: date, time, level and four separators.
    save(path("again.txt"));
    EXPECT_TRUE(readAll(path("again.txt")).startsWith("12/10/26\t10:00:00\t60.0\t\t\t\t\r\n"));

    main->btnOutputToGraphClick();
    TfrmGraph* back = main->frmGraph();
    ASSERT_NE(back, g);
    // Named apart from its list, also in the Window menu.
    EXPECT_EQ(back->caption(), QStringLiteral("Graph of ") + list->windowTitle());
    QStringList entries;
    emit main->findChild<QMenu*>(QStringLiteral("Window1"))->aboutToShow();
    for (QAction* a : main->findChild<QMenu*>(QStringLiteral("Window1"))->actions())
        if (!a->isSeparator() && a->text().contains(QLatin1String("points.csv")))
            entries << a->text().section(QLatin1Char(' '), 1);
    EXPECT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.removeDuplicates(), 0) << entries.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(main->button(QStringLiteral("btnOutputToGraph"))->isEnabled());
    EXPECT_TRUE(back->chart()->doc().saveState().size() > 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back->chart()->doc().x(i), g->chart()->doc().x(i));
        EXPECT_EQ(back->chart()->doc().y(i), g->chart()->doc().y(i));
    }
}

TEST_F(FilesUi, TableToGraphOfThreeRows) {
    TfrmGraph* g = tableGraph(kThreeRows);
    ASSERT_NE(g, nullptr);
    const GraphDocument& d = g->chart()->doc();
    EXPECT_EQ(d.points(), 3);
    EXPECT_EQ(d.manualMinX, d.x(0));
    EXPECT_EQ(d.manualMaxX, d.x(2));
    EXPECT_EQ(text(g, "txtAvgAll"), QStringLiteral("70.0"));
    EXPECT_EQ(text(g, "txtMax"), QStringLiteral("80.0"));
    EXPECT_EQ(text(g, "txtMaxTime"), QStringLiteral("12/10/26 10:00:02 AM"));
    EXPECT_EQ(text(g, "txtMin"), QStringLiteral("60.0"));
    EXPECT_EQ(text(g, "txtMinTime"), QStringLiteral("12/10/26 10:00:00 AM"));
    EXPECT_EQ(g->rateList()->currentText(), QStringLiteral("1.0"));
}

// Under the C locale (LANG=C.UTF-8) a table of the US locale's dates goes to a graph as under
// that locale.
TEST_F(FilesUi, TableToGraphUnderTheCLocale) {
    QLocale::setDefault(QLocale::c());
    TfrmGraph* g = tableGraph("12/10/26\t10:00:00\t60.0\n12/10/26\t10:00:02\t80.0\n");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_NE(g, nullptr) << dialogs->shown.join(QLatin1Char('|')).toStdString();
    const GraphDocument& d = g->chart()->doc();
    ASSERT_EQ(d.points(), 2);
    EXPECT_DOUBLE_EQ(d.x(0), tdt::fromDateTime(QDate(2026, 12, 10), QTime(10, 0)));
    EXPECT_DOUBLE_EQ(d.x(1), tdt::fromDateTime(QDate(2026, 12, 10), QTime(10, 0, 2)));
}

TEST_F(FilesUi, TablesThatDoNotConvert) {
    writeAll(path("empty.txt"), "\t10:00:00\t60.0\n");
    open(path("empty.txt"));
    int graphs = windowsOf("TfrmGraph");
    main->btnOutputToGraphClick();
    EXPECT_EQ(dialogs->shown.back(), QStringLiteral("No data to graph !"));
    EXPECT_EQ(windowsOf("TfrmGraph"), graphs);

    // A row that does not convert is left out of the graph, and the user is told.
    tableGraph("12/10/26\t10:00:00\t60.0\nlater\t10:00:01\t70.0\n");
    EXPECT_EQ(dialogs->shown.back(), QStringLiteral("1 rows of the table went to the graph.\n"
                                                    "lines skipped: 1 (1 without a time, line 2)"));
    EXPECT_EQ(windowsOf("TfrmGraph"), ++graphs);
    // Times to the second that repeat (a text of a 0.25 s recording): the readings the figures
    // leave out are counted and told.
    tableGraph(
        "12/10/26\t10:00:00\t60.0\n12/10/26\t10:00:00\t70.0\n"
        "12/10/26\t10:00:00\t75.0\n12/10/26\t10:00:01\t65.0\n");
    EXPECT_EQ(dialogs->shown.back(),
              QStringLiteral("4 rows of the table went to the graph.\nreadings with the time of a "
                             "later one (skipped: the last of a time counts): 2, first at "
                             "reading 1"));
    EXPECT_EQ(windowsOf("TfrmGraph"), ++graphs);
    // A table that does not convert opens no graph window (no empty graph over 1899).
    tableGraph("date\ttime\tlevel\nnone\tnone\t--\n");
    EXPECT_EQ(dialogs->shown.back(), QStringLiteral("'none none' is not a valid date and time"));
    EXPECT_EQ(windowsOf("TfrmGraph"), graphs);
    tableGraph("date\ttime\tlevel\n");
    EXPECT_EQ(dialogs->shown.back(), QStringLiteral("No data to graph !"));
    EXPECT_EQ(windowsOf("TfrmGraph"), graphs);

    // A first line that is a header is skipped.
    dialogs->shown.clear();
    TfrmGraph* headed = tableGraph(
        "date\ttime\tlevel\n12/10/26\t10:00:00\t60.0\n"
        "12/10/26\t10:00:01\t80.0\n");
    EXPECT_EQ(dialogs->shown, QStringList{QStringLiteral("Open")});  // the file dialog only
    ASSERT_EQ(windowsOf("TfrmGraph"), graphs + 1);
    EXPECT_EQ(headed->chart()->doc().points(), 2);
    EXPECT_EQ(text(headed, "txtDataNo"), QStringLiteral("2"));
    EXPECT_EQ(text(headed, "txtAvgAll"), QStringLiteral("70.0"));
    EXPECT_EQ(text(headed, "txtMinTime"), QStringLiteral("12/10/26 10:00:00 AM"));

    // An unconverted row in between is left out of the statistics.
    TfrmGraph* h = tableGraph(
        "12/10/26\t10:00:00\t60.0\n12/10/26\t10:00:01\t--\n"
        "12/10/26\t10:00:02\t80.0\n");
    EXPECT_EQ(text(h, "txtDataNo"), QStringLiteral("3"));
    EXPECT_EQ(text(h, "txtMax"), QStringLiteral("80.0"));
    EXPECT_EQ(text(h, "txtAvgAll"), QStringLiteral("70.0"));
}

TEST_F(FilesUi, RangeDialog) {
    struct Case {
        const char *from, *to;
        bool ok;
        int first, last;
    } cases[] = {{"-5", "3", true, 3, 5}, {"0", "1000", true, 1, 100}, {"abc", "3", false, 0, 0}};
    for (const Case& c : cases) {
        whenModal([&](QWidget* w) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Save File"));
            EXPECT_EQ(child<QLineEdit>(w, "edtSelTo")->text(), QStringLiteral("100"));
            child<QRadioButton>(w, "radNo")->setChecked(true);
            child<QLineEdit>(w, "edtSelFrom")->setText(QLatin1String(c.from));
            child<QLineEdit>(w, "edtSelTo")->setText(QLatin1String(c.to));
            child<QPushButton>(w, "BitBtn1")->click();
        });
        dialogs->shown.clear();
        const auto r = TfrmScope::askRange(main.get(), 100);
        ASSERT_EQ(r.has_value(), c.ok) << c.from;
        if (r) {
            EXPECT_EQ(r->first, c.first);
            EXPECT_EQ(r->last, c.last);
        } else {
            EXPECT_EQ(dialogs->shown.value(0), QStringLiteral("invalid integer"));
        }
    }
    whenModal([](QWidget* w) { w->close(); });  // closing counts as Cancel
    EXPECT_FALSE(TfrmScope::askRange(main.get(), 100).has_value());
}

TEST_F(FilesUi, ARangeThatSelectsNothingLeavesTheChosenFileAsItWas) {
    TfrmGraph* g = tableGraph(kThreeRows);
    activate(g);
    writeAll(path("keep.txt"), "precious\r\n");
    for (const char* from : {"-2147483648", "500"}) {
        SCOPED_TRACE(from);
        dialogs->fileNames = {path("keep.txt")};
        whenModal([from](QWidget* w) {
            child<QLineEdit>(w, "edtSelFrom")->setText(QLatin1String(from));
            child<QLineEdit>(w, "edtSelTo")->setText(QLatin1String(from));
            child<QRadioButton>(w, "radNo")->setChecked(true);
            child<QPushButton>(w, "BitBtn1")->click();
        });
        main->Save1Click();
        EXPECT_EQ(readAll(path("keep.txt")), QByteArray("precious\r\n"));
    }
}

// A row that does not convert leaves a place without a time; the export skips it and goes on.
TEST_F(FilesUi, ATableWithABadRowExportsEveryPointOfItsGraph) {
    TfrmGraph* g = tableGraph(
        "12/10/26\t10:00:00\t60.0\r\nnot a date\t10:00:01\t61.0\r\n"
        "12/10/26\t10:00:02\t62.0\r\n12/10/26\t10:00:03\t63.0\r\n"
        "12/10/26\t10:00:04\t64.0\r\n");
    ASSERT_NE(g, nullptr);
    activate(g);
    save(path("four.txt"));
    const QList<QByteArray> lines = readAll(path("four.txt")).split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QByteArray("12/10/26\t10:00:00\t60.0\r"));
    EXPECT_EQ(lines[1], QByteArray("12/10/26\t10:00:02\t62.0\r"));
    EXPECT_EQ(lines[3], QByteArray("12/10/26\t10:00:04\t64.0\r"));
}

// A table of more rows than a graph holds here gives no graph, but the reason.
TEST_F(FilesUi, ATableLargerThanAGraphHoldsIsRefused) {
    struct Limit {
        Limit() { setMaxGraphPointsForTest(2); }
        ~Limit() { setMaxGraphPointsForTest(std::nullopt); }
    } limit;
    const int graphs = windowsOf("TfrmGraph");
    writeAll(path("three.txt"), kThreeRows);
    open(path("three.txt"));
    dialogs->shown.clear();
    main->btnOutputToGraphClick();
    EXPECT_EQ(windowsOf("TfrmGraph"), graphs);
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].contains(QLatin1String("A graph of 3 points cannot be made")))
        << dialogs->shown[0].toStdString();
}

TEST_F(FilesUi, ProgressDialogCancelStopsTheLoop) {
    TfrmProgress progress(main.get());
    progress.showProgress(QStringLiteral("Saving Progress"), QStringLiteral("saving....."), 10,
                          true);
    EXPECT_TRUE(progress.Progress1->isVisible());
    ProgressPacer pace(progress, clock, true);
    EXPECT_TRUE(pace(1));
    EXPECT_EQ(progress.Progress1->value(), 1);
    progress.BitBtn2->click();
    EXPECT_TRUE(progress.isVisible());  // the loop closes it when it stops
    EXPECT_FALSE(pace(2));
}

// sonodesk FILE...: each file in its own window, as File > Open opens its kind.
TEST_F(FilesUi, FilesOfTheCommandLineOpenEachInItsOwnWindow) {
    TfrmGraph* g = tableGraph(kThreeRows);
    ASSERT_NE(g, nullptr);
    QString error;
    ASSERT_TRUE(writeGraphFile(g->chart()->doc(), path("survey.ghf"), &error));
    writeSurveyFiles();
    ASSERT_TRUE(
        writeCaptureFile(path("stored.CAP"), {{"62.3", "12/10/26", "10:00:00", "dBA", "FAST"}}));
    struct Case {
        const char* file;
        const char* window;
    };
    for (const Case& c : {Case{"survey.ghf", "TfrmGraph"}, Case{"survey.csv", "TfrmList"},
                          Case{"meter.REC", "TfrmGraph"}, Case{"stored.CAP", "TfrmDataCapture"}}) {
        const int before = windowsOf(c.window);
        EXPECT_TRUE(main->openFile(path(c.file))) << c.file;
        EXPECT_EQ(windowsOf(c.window), before + 1) << c.file;
    }
    bool graphShown = false;
    for (TfrmGraph* w : main->graphWindows())
        graphShown = graphShown || w->caption().endsWith(QLatin1String("survey.ghf"));
    EXPECT_TRUE(graphShown);
    ASSERT_NE(main->dataLoggerGraph(), nullptr);
    EXPECT_EQ(main->loggerData().sets.size(), 1);
    dialogs->shown.clear();
    EXPECT_FALSE(main->openFile(path("noise.wav")));
    writeAll(path("noise.wav"), "RIFF");
    EXPECT_FALSE(main->openFile(path("noise.wav")));
    ASSERT_EQ(dialogs->shown.size(), 2);
    EXPECT_TRUE(dialogs->shown[0].startsWith(QLatin1String("Cannot open file \"")));
    EXPECT_TRUE(dialogs->shown[1].contains(QLatin1String("is none of the files SonoDesk opens")));
}

// The files a later launch hands over open as the command line's do, once no dialog is open.
TEST_F(FilesUi, FilesHandedOverOpenOnceNoDialogIsOpen) {
    writeSurveyFiles();

    QDialog question(main.get());
    question.setWindowModality(Qt::ApplicationModal);
    question.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &question);
    main->openHandedFiles({path("survey.csv"), path("meter.REC")});
    clock.advance(2000);
    EXPECT_EQ(windowsOf("TfrmList"), 0);
    EXPECT_EQ(main->dataLoggerGraph(), nullptr);

    question.hide();
    clock.advance(200);
    EXPECT_EQ(windowsOf("TfrmList"), 1);
    ASSERT_NE(main->dataLoggerGraph(), nullptr);
    EXPECT_EQ(main->loggerData().sets.size(), 1);
    // Each once; a launch without files opens nothing and asks nothing.
    const int graphs = windowsOf("TfrmGraph");
    dialogs->shown.clear();
    main->openHandedFiles({});
    clock.advance(2000);
    EXPECT_EQ(windowsOf("TfrmList"), 1);
    EXPECT_EQ(windowsOf("TfrmGraph"), graphs);
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

namespace {
// Every visible button shows its caption whole.
void expectButtonsWhole(QWidget* w) {
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (b->isVisible()) {
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        }
    }
}
}  // namespace

// Controls are sized to their texts: the save and open choices, the list's dates, the data set
// grid's headings before anything is loaded, the customisation dialog's title.
TEST_F(FilesUi, ControlsShowTheirTextsWhole) {
    TfrmOpenSave choice(main.get());
    choice.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(choice.btnOpenSets->text(),
              QStringLiteral("Save all data sets to a data set collection file(*.rec)"));
    expectButtonsWhole(&choice);
    choice.setUpForOpen(false);
    QCoreApplication::processEvents();
    expectButtonsWhole(&choice);

    writeAll(path("dates.txt"), "12 Dec 2026\t10:00:00\t60.0\r\n");
    TfrmList* list = main->openTextFile(path("dates.txt"), '\t');
    ASSERT_NE(list, nullptr);
    QCoreApplication::processEvents();
    EXPECT_GE(list->Grid1->columnWidth(1),
              list->Grid1->fontMetrics().horizontalAdvance(QStringLiteral("12 Dec 2026")) + 6);

    TfrmGraph* logger = main->dataLoggerWindow();
    QHeaderView* heads = logger->dataSetGrid()->horizontalHeader();
    for (int c = 0; c < heads->count(); ++c)
        EXPECT_GE(heads->sectionSize(c), heads->sectionSizeHint(c)) << c;

    PESGraph& chart = *logger->chart();
    chart.AllowFontPage = chart.AllowPage1 = chart.AllowPage2 = chart.AllowSubsetsPage = false;
    TfrmCustomize customize(chart, main.get());
    customize.show();
    QCoreApplication::processEvents();
    QFont bold = customize.font();
    bold.setBold(true);
    EXPECT_GT(customize.width(),
              QFontMetrics(bold).horizontalAdvance(customize.windowTitle()) + 100);
    customize.btnCancel->click();
}

TEST_F(FilesUi, AGraphsTextThatCannotBeWrittenSaysWhy) {
    TfrmGraph* g = tableGraph(kThreeRows);
    for (const char* name : {"none/points.txt", "none/points.csv"}) {
        activate(g);
        dialogs->shown.clear();
        save(path(name));
        // The file's question, then why, in the words of the graph file's and the Analysis
        // view's saves.
        ASSERT_EQ(dialogs->shown.size(), 2)
            << name << dialogs->shown.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(dialogs->shown[1].startsWith(
            QStringLiteral("Cannot create file \"%1\". ").arg(path(name))))
            << dialogs->shown[1].toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("none")));
    }
}

// Every save of the windows that writes nothing says why: the list's text and a graph under a
// name of no kind it is saved as.
TEST_F(FilesUi, EveryFailedSaveSaysWhy) {
    TfrmGraph* g = tableGraph(kThreeRows);
    QWidget* list = listWindow();
    ASSERT_NE(list, nullptr);
    const struct {
        QWidget* window;
        const char* file;
        const char* says;
    } cases[] = {
        {list, "none/again.txt", "Cannot create file"},
        {list, "none/again.csv", "Cannot create file"},
        {g, "points.dat", ".ghf, .txt or .csv"},
    };
    for (const auto& c : cases) {
        activate(c.window);
        dialogs->shown.clear();
        save(path(c.file));
        ASSERT_FALSE(dialogs->shown.isEmpty()) << c.file;
        EXPECT_TRUE(dialogs->shown.last().contains(QLatin1String(c.says)))
            << c.file << ": " << dialogs->shown.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(QFileInfo::exists(path(c.file)));
    }
}

// Every save of the windows on a full disk says the system's reason, leaves no file and keeps the
// file it would replace: a small file's bytes wait in a buffer whose failure used to go unseen.
TEST_F(FilesUi, SavesOnAFullDiskSayWhyAndLeaveNoFile) {
    // An answer an earlier test left for a dialog that never came must not answer this one's.
    QCoreApplication::processEvents();
    TfrmGraph* g = tableGraph(kThreeRows);
    QWidget* list = listWindow();
    ASSERT_NE(list, nullptr);
    const QByteArray old = "the file as it was\r\n";
    FullDisk disk({{"old.ghf", old}, {"old.txt", old}});
    if (!disk.ready())
        GTEST_SKIP() << disk.why().toStdString();
    const struct {
        QWidget* window;
        const char* file;
    } cases[] = {
        {g, "points.ghf"}, {g, "old.ghf"},     {g, "points.txt"},
        {g, "points.csv"}, {list, "rows.txt"}, {list, "old.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        activate(c.window);
        dialogs->shown.clear();
        save(disk.path(QLatin1String(c.file)));
        ASSERT_FALSE(dialogs->shown.isEmpty());
        EXPECT_EQ(dialogs->shown.last(),
                  QStringLiteral("Stream write error. No space left on device"))
            << dialogs->shown.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(readAll(disk.path(QStringLiteral("old.ghf"))), old);
    EXPECT_EQ(readAll(disk.path(QStringLiteral("old.txt"))), old);
    QStringList left = disk.leftOver();
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("old.ghf"), QStringLiteral("old.txt")}));
}

// A graph file opened again shows the cursors where they were when it was saved.
TEST_F(FilesUi, AReopenedGraphShowsTheCursorsOfItsSave) {
    TfrmGraph* g =
        tableGraph(kThreeRows + "12/10/26\t10:00:03\t65.0\r\n12/10/26\t10:00:04\t62.0\r\n");
    ASSERT_NE(g, nullptr);
    g->slider()->setValue1(4);
    g->slider()->setValue2(0);
    activate(g);
    save(path("cursors.ghf"));
    TfrmGraph* back = main->openGraphFile(path("cursors.ghf"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->slider()->Value1(), 4);
    EXPECT_EQ(back->slider()->Value2(), 0);
    EXPECT_EQ(back->field(QStringLiteral("txtCursorA"))->text(), QStringLiteral("62.0"));
    EXPECT_EQ(back->field(QStringLiteral("txtCursorB"))->text(), QStringLiteral("60.0"));
}

TEST_F(FilesUi, OpenAndSaveHaveTheirKeys) {
    const struct {
        const char* action;
        QKeySequence keys;
    } cases[] = {{"Open1", QKeySequence::Open}, {"Save1", QKeySequence::Save}};
    for (const auto& c : cases) {
        auto* a = main->findChild<QAction*>(QLatin1String(c.action));
        ASSERT_NE(a, nullptr) << c.action;
        EXPECT_EQ(a->shortcut(), QKeySequence(c.keys)) << c.action;
    }
}
