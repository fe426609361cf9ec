#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "chart/PESGraph.h"
#include "cli/CliTable.h"
#include "graphui/Uanalysis.h"
#include "graphui/Ugraph.h"

#include "MainFixture.h"
#include "TestFiles.h"
#include "app/UhelpViewer.h"
#include "panel/PanelUpdate.h"
#include "panel/Upanel.h"

class MainWindow : public MainFixture {};

TEST_F(MainWindow, MenusAndToolbarAsDesigned) {
    start(false);
    struct Item {
        const char* name;
        const char* text;  // caption, or the hint of a toolbar button
        bool enabled, visible, checked;
    } items[] = {
        {"File1", "&File", true, true, false},
        {"Open1", "&Open", true, true, false},
        {"ImportReadings1", "&Import Readings...", true, true, false},
        {"Save1", "&Save", true, true, false},
        {"Print1", "&Print", true, true, false},  // the real-time graph is active
        {"PrinterSetup1", "&Printer Setup", true, true, false},
        {"Exit1", "E&xit", true, true, false},
        {"RealTime1", "Real Time", true, true, false},
        {"Run1", "Run", false, true, false},
        {"Stop1", "Stop", false, true, false},
        {"DataLogger1", "&Data Logger", true, true, false},
        {"LoadData1", "Load Data", true, true, false},
        {"EraseMemory1", "Erase Memory", true, true, false},
        {"Setup1", "Setup", true, true, false},
        {"Cali1", "Cali", false, false, false},
        {"RECALL1", "RECALL", true, true, false},
        {"View1", "&View", true, true, false},
        {"ControlPanel1", "&Control Panel", true, true, true},
        {"RealTimeGraph1", "Real Time &Graph", true, true, true},
        {"Window1", "&Window", true, true, false},
        {"Tile1", "&Tile", true, true, false},
        {"Cascade1", "&Cascade", true, true, false},
        {"Help1", "&Help", true, true, false},
        {"Contents1", "&Contents", true, true, false},
        {"About1", "&About", true, true, false},
        {"SpeedButton1", "Open File", true, true, false},
        {"SpeedButton2", "Save to file", true, true, false},
        {"btnPrint", "Print", true, true, false},
        {"btnDataLogger", "Data Logger", true, true, false},
        {"btnOutputToGraph", "Output Tabular to graph", false, true, false},
        {"btnRun", "Start Graphing Real Time Data", false, true, false},
        {"btnStop", "Stop Graphing Real Time Data", false, true, false},
        {"SpeedButton8", "Help", true, true, false},
    };
    for (const Item& it : items) {
        SCOPED_TRACE(it.name);
        const QString name = QLatin1String(it.name);
        if (QAction* a = main->action(name)) {
            EXPECT_EQ(a->text(), QLatin1String(it.text));
            EXPECT_EQ(a->isEnabled(), it.enabled);
            EXPECT_EQ(a->isVisible(), it.visible);
            EXPECT_EQ(a->isChecked(), it.checked);
        } else if (QToolButton* b = main->button(name)) {
            EXPECT_EQ(b->toolTip(), QLatin1String(it.text));
            EXPECT_EQ(b->isEnabled(), it.enabled);
            EXPECT_EQ(!b->isHidden(), it.visible);
        } else {
            ADD_FAILURE() << "missing";
        }
    }
    for (const char* hidden : {"Label1"}) {
        auto* w = main->findChild<QToolBar*>(QStringLiteral("Panel1"))
                      ->findChild<QWidget*>(QLatin1String(hidden));
        ASSERT_NE(w, nullptr) << hidden;
        EXPECT_TRUE(w->isHidden()) << hidden;
    }
    EXPECT_EQ(main->mdiArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(main->mdiArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(main->mdiArea()->frameShape(), QFrame::NoFrame);
}

TEST_F(MainWindow, StartsWithoutAnySerialPort) {
    start(false);
    EXPECT_EQ(main->windowTitle(), QStringLiteral("NX410"));
    EXPECT_EQ(main->statusText(1), QStringLiteral("Off Connection"));
    ASSERT_NE(main->panel(), nullptr);
    EXPECT_FALSE(main->panel()->element(QStringLiteral("lblNoConnection"))->isHidden());
    EXPECT_EQ(main->settings().dataFolder, dir.filePath(QStringLiteral("Documents/NX410/")));
    EXPECT_FLOAT_EQ(main->recording().rate, 0.2f);
    clock.advance(5000);
    EXPECT_FALSE(main->link().linkState().Connected);
}

TEST_F(MainWindow, StartsOnTheSimulatedMeter) {
    start(true);
    EXPECT_EQ(main->statusText(1), QStringLiteral("On Connection"));
    EXPECT_EQ(main->statusText(0), TfrmMain::simPortName());
    clock.advance(3000);
    EXPECT_TRUE(main->link().linkState().Connected);
    EXPECT_GT(main->link().linkState().FramesDecoded, 8);
    EXPECT_TRUE(main->panel()->element(QStringLiteral("lblNoConnection"))->isHidden());
}

TEST_F(MainWindow, CloseBoxWritesTheSettingsExitDoesNot) {
    start(false);
    main->recording().rate = 1.0f;
    main->Exit1Click();
    EXPECT_FALSE(stored().contains(QStringLiteral("RealTimeRate")));
    main->close();
    EXPECT_TRUE(stored().contains(QStringLiteral("RealTimeRate")));
    EXPECT_EQ(stored().value(QStringLiteral("LastConnectedModel")).toInt(), 410);
}

class MainWindowUnwritableSettings : public MainFixture {
    void SetUpOptions(MainOptions& o) override {
        QFile blocker(dir.filePath(QStringLiteral("blocked")));
        blocker.open(QIODevice::WriteOnly);
        o.openSettings = [ini = blocker.fileName() + QStringLiteral("/NX330.ini")] {
            return std::make_unique<QSettings>(ini, QSettings::IniFormat);
        };
    }
};

TEST_F(MainWindowUnwritableSettings, SettingsThatCannotBeKeptAreToldAtClose) {
    start(false);
    main->close();
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].startsWith(
        QLatin1String("The settings (sampling rate, port) could not be kept in ")));
}

namespace {
// Every child window lies within the client area; one that cannot be made as small (the control
// panel's fixed picture) starts at its top or left edge.
void expectInside(TfrmMain& main) {
    const QRect area = main.mdiArea()->viewport()->rect();
    for (QMdiSubWindow* w : main.mdiArea()->subWindowList())
        EXPECT_TRUE(area.contains(w->geometry()) ||
                    (w->minimumHeight() > area.height() && w->y() == 0 &&
                     w->x() + w->width() <= area.width()))
            << w->windowTitle().toStdString() << " at " << w->x() << "," << w->y() << " "
            << w->width() << "x" << w->height() << " in " << area.width() << "x" << area.height();
}
}  // namespace

// On a 1366 x 768 laptop: new windows open within the client area, Tile and Cascade keep every
// window in it without making the main window larger, two graphs fit side by side, and the chart
// keeps its height in short windows.
TEST_F(MainWindow, WindowsFitALaptopScreen) {
    start(true);
    main->resize(1366, 700);
    QCoreApplication::processEvents();
    const QSize mainSize = main->size();
    expectInside(*main);
    main->dataLoggerWindow();
    main->Setup1Click();
    const QString table = dir.filePath(QStringLiteral("t.txt"));
    {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("12/10/26\t10:00:00\t60.0\r\n");
    }
    ASSERT_NE(main->openTextFile(table, '\t'), nullptr);
    QCoreApplication::processEvents();
    expectInside(*main);
    for (TfrmGraph* g : main->graphWindows())
        EXPECT_LE(main->subWindowOf(g)->minimumSizeHint().width(), 1366 / 2 - 8)
            << g->caption().toStdString();
    for (const auto& [name, arrange] :
         {std::pair{"Tile", &TfrmMain::Tile1Click}, {"Cascade", &TfrmMain::Cascade1Click}}) {
        SCOPED_TRACE(name);
        (main.get()->*arrange)();
        QCoreApplication::processEvents();
        EXPECT_EQ(main->size(), mainSize);
        expectInside(*main);
    }
    // A short window: the panels give way, the chart keeps a usable height.
    main->resize(1024, 420);
    QCoreApplication::processEvents();
    main->Cascade1Click();
    QCoreApplication::processEvents();
    EXPECT_EQ(main->size(), QSize(1024, 420));
    expectInside(*main);
    for (TfrmGraph* g : main->graphWindows()) {
        main->subWindowOf(g)->resize(500, 200);
        QCoreApplication::processEvents();
        EXPECT_GE(g->chart()->height(), TfrmGraph::kChartMinHeight) << g->caption().toStdString();
    }
}

namespace {
// The top strip of a framed child window, as tall as the style draws its title.
QRect titleBar(const QMdiSubWindow& w) {
    const int height = w.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &w);
    return {w.pos(), QSize(w.width(), height)};
}

// Every framed window's title bar lies within the client area, off the control panel (which comes
// to the front when clicked) and under no window stacked above it.
void expectEveryTitleBarShows(TfrmMain& main) {
    const QList<QMdiSubWindow*> stack =
        main.mdiArea()->subWindowList(QMdiArea::StackingOrder);  // bottom first
    const QMdiSubWindow* panel = main.subWindowOf(main.panel());
    ASSERT_NE(panel, nullptr);
    const QRect area = main.mdiArea()->viewport()->rect();
    for (qsizetype i = 0; i < stack.size(); ++i) {
        const QMdiSubWindow& w = *stack[i];
        if (&w == panel || !w.isVisible() || w.isMinimized())
            continue;
        const QRect bar = titleBar(w);
        SCOPED_TRACE(w.windowTitle().toStdString() + " at " + std::to_string(w.x()) + "," +
                     std::to_string(w.y()) + " " + std::to_string(w.width()) + "x" +
                     std::to_string(w.height()));
        EXPECT_TRUE(area.contains(bar));
        EXPECT_FALSE(bar.intersects(panel->geometry())) << "under the control panel";
        for (qsizetype j = i + 1; j < stack.size(); ++j) {
            if (stack[j] != panel && stack[j]->isVisible() && !stack[j]->isMinimized()) {
                EXPECT_FALSE(bar.intersects(stack[j]->geometry()))
                    << "under " << stack[j]->windowTitle().toStdString();
            }
        }
    }
}
}  // namespace

// On a laptop, with and without the Analysis dock, two graphs, the DataLogger and a table: Tile
// leaves the control panel's place free and makes no tile so narrow that a graph's tools fold
// away; Cascade shows every title bar, none under the panel.
TEST_F(MainWindow, TileAndCascadeKeepEveryTitleBarClearOfTheControlPanel) {
    start(true);
    main->resize(1366, 700);
    main->dataLoggerWindow();
    const QString table = dir.filePath(QStringLiteral("t.txt"));
    {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("12/10/26\t10:00:00\t60.0\r\n12/10/26\t10:00:01\t61.0\r\n");
    }
    ASSERT_NE(main->openTextFile(table, '\t'), nullptr);
    main->btnOutputToGraphClick();
    QCoreApplication::processEvents();
    ASSERT_EQ(main->graphWindows().size(), 3);
    for (const bool dock : {false, true}) {
        main->analysisDock()->setVisible(dock);
        for (const auto& [name, arrange] :
             {std::pair{"Tile", &TfrmMain::Tile1Click}, {"Cascade", &TfrmMain::Cascade1Click}}) {
            SCOPED_TRACE(std::string(name) + (dock ? " beside the Analysis dock" : ""));
            QCoreApplication::processEvents();
            (main.get()->*arrange)();
            QCoreApplication::processEvents();
            expectEveryTitleBarShows(*main);
            if (std::string_view(name) != "Tile")
                continue;
            // Tiles lie side by side, none over another (each at least its window's least
            // size); beside the dock too they share rows, not one column of short windows.
            const QMdiSubWindow* panel = main->subWindowOf(main->panel());
            QList<QMdiSubWindow*> tiled = main->mdiArea()->subWindowList();
            tiled.removeAll(panel);
            QSet<int> columns;
            for (const QMdiSubWindow* w : tiled) {
                columns << w->x();
                for (const QMdiSubWindow* other : tiled)
                    EXPECT_TRUE(w == other || !w->geometry().intersects(other->geometry()))
                        << w->windowTitle().toStdString() << " over "
                        << other->windowTitle().toStdString();
            }
            EXPECT_GT(columns.size(), 1);
            // A window as wide as the room beside the panel may still be too narrow for its
            // tools; a narrower one has been tiled into too many columns.
            const int room =
                main->mdiArea()->viewport()->width() - main->subWindowOf(main->panel())->width();
            for (TfrmGraph* g : main->graphWindows()) {
                const auto* tools = g->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
                ASSERT_NE(tools, nullptr);
                const auto* more = tools->findChild<QToolButton*>(
                    QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly);
                const int width = main->subWindowOf(g)->width();
                EXPECT_TRUE(more == nullptr || more->isHidden() || width >= room)
                    << g->caption().toStdString() << "'s tools fold at width " << width;
            }
        }
    }
}

// At 1366 x 768 with the Analysis dock open, four tiled graphs either each show a chart of its
// least height with the figures, or the user is told that the dock takes their room.
TEST_F(MainWindow, FourTiledGraphsBesideTheDockShowTheirChartsOrSaySo) {
    start(true);
    main->resize(1366, 768);
    main->analysisDock()->show();
    const QString table = dir.filePath(QStringLiteral("t.txt"));
    {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("12/10/26\t10:00:00\t60.0\r\n12/10/26\t10:00:01\t61.0\r\n");
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(main->openTextFile(table, '\t'), nullptr);
        main->btnOutputToGraphClick();
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(main->graphWindows().size(), 4);
    dialogs->shown.clear();
    main->Tile1Click();
    QCoreApplication::processEvents();
    // Each graph shows its figures, or the user is told why and what gives them room.
    int hidden = 0;
    for (TfrmGraph* g : main->graphWindows()) {
        const QWidget* leq = g->field(TfrmGraph::Stat::Leq);
        hidden += !(leq->isVisible() && !leq->visibleRegion().isEmpty());
    }
    ASSERT_GT(hidden, 0) << "the case no longer shows the fault";
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].startsWith(QStringLiteral("%1 of the ").arg(hidden)))
        << dialogs->shown[0].toStdString();
    EXPECT_TRUE(dialogs->shown[0].contains(QLatin1String("View > Analysis")));
    // Without the dock there is room again: nothing to tell.
    main->analysisDock()->hide();
    QCoreApplication::processEvents();
    // The table windows and two of the graphs go: two graphs beside the control panel.
    const QMdiSubWindow* panel = main->subWindowOf(main->panel());
    for (QMdiSubWindow* w : main->mdiArea()->subWindowList())
        if (w != panel && !qobject_cast<TfrmGraph*>(w->widget()))
            w->close();
    for (int i = 0; i < 2; ++i)
        main->subWindowOf(main->graphWindows()[0])->close();
    dialogs->shown.clear();
    main->Tile1Click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->shown.join('|').toStdString();
    for (TfrmGraph* g : main->graphWindows())
        EXPECT_TRUE(g->showsFigures()) << g->caption().toStdString();
}

// Closing the active graph hands the focus to the graph used before it, not to the control panel,
// and the Analysis view follows it.
TEST_F(MainWindow, ClosingAGraphActivatesTheGraphBefore) {
    start(true);
    TfrmGraph* realTime = main->realTimeGraph();
    ASSERT_NE(realTime, nullptr);
    main->analysisDock()->show();
    TfrmGraph* logger = main->dataLoggerWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(main->analysisView()->graph(), logger);
    main->subWindowOf(logger)->close();
    QCoreApplication::processEvents();
    QMdiSubWindow* sub = main->subWindowOf(realTime);
    EXPECT_EQ(main->mdiArea()->activeSubWindow(), sub);
    EXPECT_EQ(main->mdiArea()->subWindowList(QMdiArea::StackingOrder).last(), sub);  // on top
    EXPECT_EQ(main->analysisView()->graph(), realTime);
}

TEST_F(MainWindow, ControlPanelComesBackAtTheTopLeftFullyRedrawn) {
    start(true);
    clock.advance(1000);
    QMdiSubWindow* sub = main->mdiArea()->subWindowList().value(0);
    ASSERT_NE(sub, nullptr);
    sub->move(300, 200);
    sub->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(main->panel(), nullptr);
    EXPECT_FALSE(main->action(QStringLiteral("ControlPanel1"))->isChecked());
    main->ControlPanel1Click();
    ASSERT_NE(main->panel(), nullptr);
    EXPECT_TRUE(main->panel()->displayMemory().forceRedraw);
    EXPECT_TRUE(main->action(QStringLiteral("ControlPanel1"))->isChecked());
    EXPECT_EQ(main->subWindowOf(main->panel())->pos(), QPoint(0, 0));
    meter.setLevelTenths(825);
    clock.advance(600);
    EXPECT_FALSE(main->panel()->displayMemory().forceRedraw);
    // The first frame draws everything, the battery included although its level never changed.
    std::array<std::uint8_t, 4> want{};
    ASSERT_TRUE(digitImages(825, want));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(main->panel()->digitImage(i), want[static_cast<std::size_t>(i)]) << i;
    EXPECT_FALSE(main->panel()->element(QStringLiteral("imgBatBar3"))->isHidden());
}

TEST_F(MainWindow, HelpFileLiesBesideTheProgram) {
    start(false);
    EXPECT_TRUE(main->helpFilePath().endsWith(QStringLiteral("/NX410Help.htm")));
    main->Contents1Click();  // missing here: nothing is reported
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

// Help > Contents shows the page in the program's own viewer, a computer without a browser
// too: the page with every picture it names, those of the Analysis view and the report's
// question among them.
TEST_F(MainWindow, TheHelpShowsInTheProgramsOwnViewerWithItsPictures) {
    start(false);
    const QString page = QStringLiteral(SONODESK_SOURCE_DIR "/resources/NX410Help.htm");
    THelpViewer viewer(main.get());
    ASSERT_TRUE(viewer.showPage(page));
    EXPECT_FALSE(viewer.showPage(QStringLiteral(SONODESK_SOURCE_DIR "/resources/none.htm")));
    ASSERT_TRUE(viewer.showPage(page));
    EXPECT_TRUE(viewer.browser()->toPlainText().contains(QLatin1String("sonodesk-cli")));
    const QString html = QString::fromUtf8(readAll(page));
    for (const char* picture : {"help/analysis-view.png", "help/report-dialog.png"})
        EXPECT_TRUE(html.contains(QLatin1String(picture))) << picture;
    const QRegularExpression img(QStringLiteral("<img src=\"([^\"]+)\""));
    int pictures = 0;
    for (auto m = img.globalMatch(html); m.hasNext(); ++pictures) {
        const QString src = m.next().captured(1);
        const QVariant r = viewer.browser()->loadResource(QTextDocument::ImageResource, QUrl(src));
        const QImage image = r.userType() == QMetaType::QImage ? r.value<QImage>()
                                                               : QImage::fromData(r.toByteArray());
        EXPECT_FALSE(image.isNull()) << src.toStdString();
    }
    EXPECT_GE(pictures, 12);
}

// The contents list leads to every part of the page; Back returns from a link followed, and
// Find finds a text from where the last one was found, round to the top.
TEST_F(MainWindow, TheHelpListsEveryPartAndHasBackAndFind) {
    start(false);
    const QString path = QStringLiteral(SONODESK_SOURCE_DIR "/resources/NX410Help.htm");
    const QString html = QString::fromUtf8(readAll(path));
    const QRegularExpression part(QStringLiteral("<h2 id=\"([^\"]+)\">([^<]+)</h2>"));
    int parts = 0;
    for (auto m = part.globalMatch(html); m.hasNext(); ++parts) {
        const auto p = m.next();
        EXPECT_TRUE(html.contains(
            QStringLiteral("<li><a href=\"#%1\">%2</a></li>").arg(p.captured(1), p.captured(2))))
            << p.captured(2).toStdString();
    }
    EXPECT_GE(parts, 18);

    THelpViewer viewer(main.get());
    ASSERT_TRUE(viewer.showPage(path));
    auto* back = viewer.findChild<QToolButton*>(QStringLiteral("btnBack"));
    auto* find = viewer.findChild<QLineEdit*>(QStringLiteral("edtFind"));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(find, nullptr);
    EXPECT_FALSE(back->isEnabled());
    const QUrl page = viewer.browser()->source();
    viewer.browser()->setSource(QUrl(page.toString() + QStringLiteral("#analysis")));
    EXPECT_TRUE(back->isEnabled());
    back->click();
    EXPECT_EQ(viewer.browser()->source(), page);
    EXPECT_FALSE(back->isEnabled());

    const struct {
        const char* text;
        bool found;
    } finds[] = {{"journal", true}, {"journal", true}, {"no such words", false}};
    int firstAt = -1;
    for (const auto& f : finds) {
        SCOPED_TRACE(f.text);
        find->setText(QLatin1String(f.text));
        EXPECT_EQ(viewer.findNext(), f.found);
        if (!f.found)
            continue;
        const QTextCursor c = viewer.browser()->textCursor();
        EXPECT_EQ(c.selectedText(), QLatin1String(f.text));
        // The next one is further on.
        EXPECT_GT(c.selectionStart(), firstAt);
        firstAt = c.selectionStart();
    }
}

// --help and --version need no display: usage over ssh or in a plain terminal.
TEST(MainProgram, HelpAndVersionWithoutADisplay) {
    for (const char* option : {"--help", "--version"}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(SONODESK_APP_PATH), {QLatin1String(option)});
        ASSERT_TRUE(p.waitForFinished(20000)) << option;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << option;
        EXPECT_EQ(p.exitCode(), 0) << option << p.readAllStandardError().toStdString();
        const QByteArray out = p.readAllStandardOutput();
        EXPECT_TRUE(out.startsWith(QByteArray(option) == "--help" ? "Usage: " : "SonoDesk "))
            << out.toStdString();
    }
}

// The help page covers what the user meets: every menu command and toolbar button, the graph
// window's tools, every sonodesk-cli command; and each of its pictures is there.
TEST_F(MainWindow, TheHelpPageCoversEveryCommand) {
    start(false);
    const QString dir = QStringLiteral(SONODESK_SOURCE_DIR "/resources/");
    QFile file(dir + QStringLiteral("NX410Help.htm"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString page =
        QString::fromUtf8(file.readAll()).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    QStringList named;
    for (QAction* a : main->findChildren<QAction*>())
        if (!a->objectName().isEmpty() && !a->isSeparator() && a->isVisible() &&
            !a->text().isEmpty() && !a->text().startsWith(QLatin1Char('&') + QString::number(1)))
            named << QString(a->text()).remove(QLatin1Char('&'));
    for (QToolButton* b : main->findChildren<QToolButton*>())
        if (!b->toolTip().isEmpty())
            named << b->toolTip();
    TfrmGraph* g = main->realTimeGraph();
    ASSERT_NE(g, nullptr);
    for (QToolButton* b : g->findChildren<QToolButton*>())
        named << (b->toolTip().isEmpty() ? b->text() : b->toolTip());
    for (const cli::CommandEntry& c : cli::commands())
        named << QLatin1String(c.name);
    named.removeDuplicates();
    named.removeAll(QString());
    for (const QString& n : named)
        EXPECT_TRUE(page.contains(n)) << "the help page does not mention " << n.toStdString();
    const QRegularExpression img(QStringLiteral("<img src=\"([^\"]+)\""));
    int pictures = 0;
    for (auto m = img.globalMatch(page); m.hasNext(); ++pictures) {
        const QString src = m.next().captured(1);
        EXPECT_TRUE(QFileInfo::exists(dir + src)) << src.toStdString();
    }
    EXPECT_GE(pictures, 5);
}
