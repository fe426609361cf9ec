#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>

#include <QToolButton>
#include <cmath>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <qcustomplot.h>
#include "../logger/ImageBuilder.h"

#include "Modal.h"
#include "chart/PESGraph.h"
#include "chart/Tslider2.h"
#include "chart/Ucustomize.h"
#include "core/Clock.h"
#include "core/Dialogs.h"
#include "core/LocaleText.h"
#include "graph/Annotations.h"
#include "graph/GraphStatistics.h"
#include "graph/Recording.h"
#include "graphui/Ugraph.h"
#include "graphui/UreportDialog.h"
#include "logger/MemoryImageParser.h"

namespace {

using tdt::kSecond;
constexpr double kT0 = 46366.4375;  // 2026-12-10 10:30:00

class Host : public GraphHost {
public:
    Clock& clock() override { return clock_; }
    bool saveGraph(TfrmGraph* g) override {
        ++saves;
        // A graph file keeps the marks; a text file does not.
        if (saved && asGraphFile)
            g->marksKept();
        return saved;
    }
    void graphClosed(TfrmGraph* g) override { closed.push_back(g); }
    void setRealTimeGraphTicked(bool t) override { ticked = t; }
    RecordingState& recording() override { return recording_; }
    VirtualClock clock_{kT0};
    RecordingState recording_;
    int saves = 0;
    bool saved = true;               // what the save answers: false when nothing was written
    bool asGraphFile = true;         // saved as a graph file, or as text
    std::vector<TfrmGraph*> closed;  // the windows that closed, in order
    bool ticked = false;
};

class GraphWindow : public ::testing::Test {
protected:
    void SetUp() override {
        auto d = std::make_unique<ScriptedDialogs>();
        dialogs = d.get();
        Dialogs::install(std::move(d));
        graph = std::make_unique<TfrmGraph>(host);
        graph->show();
    }
    void TearDown() override { graph.reset(); }
    // n points one second apart from kT0 with the given levels, in the window g.
    static void fill(TfrmGraph& g, const std::vector<float>& levels) {
        PESGraph& c = *g.chart();
        PrepareGraph(c, 1, 130, 30, kT0 + static_cast<double>(levels.size()) * kSecond, kT0,
                     static_cast<int>(levels.size()));
        for (int i = 0; i < static_cast<int>(levels.size()); ++i) {
            c.doc().setX(0, i, kT0 + i * kSecond);
            c.doc().setY(0, i, levels[static_cast<std::size_t>(i)]);
        }
        g.redraw();
        c.replotNow();
        g.UpdateGraphStatistics();
    }
    void fill(const std::vector<float>& levels) { fill(*graph, levels); }
    QString text(const char* name) const { return graph->field(QLatin1String(name))->text(); }
    // A click on the chart at the pixel of a value, as the tool's pointer shows it.
    void clickAt(double x, double y, QPoint hotSpotOffset) {
        const QPoint p = graph->chart()->valueToPixel(x, y) - hotSpotOffset;
        QTest::mouseClick(graph->chart()->canvas(), Qt::LeftButton, {}, p);
    }

    Host host;
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<TfrmGraph> graph;
};

}  // namespace

TEST(Slider, ClampsMovesWithItsBoundsAndReportsChanges) {
    Tslider2 s;
    int changes1 = 0, changes2 = 0;
    s.OnValueChange1 = [&] { ++changes1; };
    s.OnValueChange2 = [&] { ++changes2; };
    EXPECT_EQ(s.Value1(), 0);
    EXPECT_EQ(s.Value2(), 100);
    s.setValue1(-5);
    EXPECT_EQ(s.Value1(), 0);
    EXPECT_EQ(changes1, 0);  // unchanged: no event
    s.setValue1(150);
    EXPECT_EQ(s.Value1(), 100);
    EXPECT_EQ(changes1, 1);
    s.setMaximum(9);
    EXPECT_EQ(s.Value1(), 9);
    EXPECT_EQ(s.Value2(), 9);
    EXPECT_EQ(changes1, 2);
    EXPECT_EQ(changes2, 1);
    s.setMinimum(3);
    s.setValue1(4);
    s.setMinimum(5);
    EXPECT_EQ(s.Value1(), 5);
    // Thumb position: (Width - ThumbHeight) * (v - Minimum) / (Maximum - Minimum).
    s.resize(210, 23);
    s.ThumbHeight = 10;
    s.setMinimum(0);
    s.setMaximum(7);
    s.setValue1(3);
    EXPECT_EQ(s.thumbPosition(0), 200 * 3 / 7);
    // Millions of points: the product of room and value is past int.
    for (int points : {2'800'000, 10'000'000, 2'147'483'647}) {
        SCOPED_TRACE(points);
        s.setMaximum(points - 1);
        s.setValue1(points - 1);
        EXPECT_EQ(s.thumbPosition(0), 200);
        s.setValue1((points - 1) / 2);
        EXPECT_NEAR(s.thumbPosition(0), 100, 1);
    }
}

TEST(Slider, DragMovesOneThumbPastTheOther) {
    Tslider2 s;
    s.resize(210, 23);
    s.ThumbHeight = 10;
    s.setMinimum(0);
    s.setMaximum(1000);
    s.setValue1(100);
    s.setValue2(300);
    s.show();
    const int x1 = s.thumbPosition(0) + 5;  // 20 + 5
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(x1, 10));
    QTest::mouseMove(&s, QPoint(x1 + 47, 10));
    // 100 + 47 * 1000 / 200 = 335: thumb 1 is now right of thumb 2.
    EXPECT_EQ(s.Value1(), 335);
    QTest::mouseMove(&s, QPoint(x1 - 1, 10));
    EXPECT_EQ(s.Value1(), 95);  // -1 * 1000 / 200 = -5, truncated towards zero
    QTest::mouseMove(&s, QPoint(x1 - 3, 10));
    EXPECT_EQ(s.Value1(), 85);
    QTest::mouseMove(&s, QPoint(-500, 10));
    EXPECT_EQ(s.Value1(), 0);
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(-500, 10));
    QTest::mouseMove(&s, QPoint(150, 10));
    EXPECT_EQ(s.Value1(), 0);  // released: nothing follows the mouse
    EXPECT_EQ(s.Value2(), 300);
}

TEST_F(GraphWindow, LayoutAndInitialLook) {
    EXPECT_EQ(graph->caption(), QStringLiteral("Graph"));
    EXPECT_EQ(text("txtDataNo"), QStringLiteral("0"));
    EXPECT_EQ(text("txtAvgAll"), QStringLiteral("***.* dB "));
    EXPECT_FALSE(graph->findChild<QWidget*>(QStringLiteral("pnlDataSets"))->isVisible());
    EXPECT_FALSE(graph->toolButton(QStringLiteral("tbntClr"))->isVisible());
    EXPECT_FALSE(graph->toolButton(QStringLiteral("UndoZoom"))->isEnabled());
    EXPECT_TRUE(graph->toolButton(QStringLiteral("Button1"))->isEnabled());
    EXPECT_EQ(graph->toolButton(QStringLiteral("Button1"))->text(), QStringLiteral("Graph Option"));
    EXPECT_EQ(graph->toolButton(QStringLiteral("ToolButton5"))->toolTip(),
              QStringLiteral("Draw A Cross On Graph"));
    EXPECT_EQ(graph->tool(), GraphTool::Normal);
    auto* grid = graph->dataSetGrid();
    EXPECT_EQ(grid->columnCount(), 6);
    EXPECT_EQ(grid->horizontalHeaderItem(5)->text(), QStringLiteral("Weighting"));
    graph->setCaption(TfrmGraph::dataLoggerCaption());
    EXPECT_TRUE(graph->findChild<QWidget*>(QStringLiteral("pnlDataSets"))->isVisible());
}

TEST_F(GraphWindow, StatisticsOfThreePoints) {
    fill({60, 70, 80});
    EXPECT_EQ(text("txtDataNo"), QStringLiteral("3"));
    EXPECT_EQ(text("txtAvgAll"), QStringLiteral("70.0"));
    EXPECT_EQ(text("txtMax"), QStringLiteral("80.0"));
    EXPECT_TRUE(text("txtMaxTime").endsWith(QLatin1String("10:30:02 AM")));
    EXPECT_TRUE(text("txtStartTime").endsWith(QLatin1String("10:30:00 AM")));
    EXPECT_EQ(graph->rateList()->currentText(), QStringLiteral("1.0"));
    EXPECT_EQ(graph->slider()->Value1(), 1);
    EXPECT_EQ(graph->slider()->Value2(), 2);
    EXPECT_EQ(text("txtCursorA"), QStringLiteral("70.0"));
    EXPECT_EQ(text("txtCursorB"), QStringLiteral("80.0"));
    EXPECT_EQ(text("txtAvgAB"), QStringLiteral("75.0"));
    const GraphDocument& d = graph->chart()->doc();
    EXPECT_DOUBLE_EQ(d.vertLines[0].x, kT0 + kSecond);
    EXPECT_TRUE(d.vertLines[1].text.startsWith(QLatin1String("|t10:30:02")));
    // The slider lies under the plotting rectangle.
    const QRect r = graph->chart()->plottingRect();
    EXPECT_EQ(graph->slider()->width(), r.width());
    EXPECT_EQ(graph->slider()->mapTo(graph.get(), QPoint(0, 0)).x(),
              graph->chart()->mapTo(graph.get(), r.topLeft()).x());
}

// A range that ends on the last point (a recording stopped at its last sample): cursor B on it
// is drawn, at the axis end.
TEST_F(GraphWindow, ACursorOnTheLastPointIsDrawn) {
    fill({60, 70, 55.4f});
    GraphDocument& d = graph->chart()->doc();
    d.scaleControlX = ScaleControl::ManualMinAndMax;
    d.manualMinX = kT0;
    d.manualMaxX = kT0 + 2 * kSecond;
    graph->chart()->PEactions(PESGraph::sgReinitAndReset);
    graph->chart()->replotNow();
    ASSERT_EQ(graph->slider()->Value2(), 2);
    ASSERT_EQ(text("txtCursorB"), QStringLiteral("55.4"));
    const QImage picture = graph->chart()->plot()->toPixmap().toImage();
    const QRect r = graph->chart()->plot()->axisRect()->rect();
    const int px = qRound(graph->chart()->plot()->xAxis->coordToPixel(kT0 + 2 * kSecond));
    int red = 0;
    for (int x = px - 2; x <= px; ++x)
        for (int y = r.top() + r.height() / 2; y < r.bottom(); ++y)
            red += picture.pixelColor(x, y) == QColor(255, 80, 80);
    EXPECT_GT(red, r.height() / 3);
}

// Ticks under a second apart show tenths: no label repeats, whatever the zoom.
TEST_F(GraphWindow, TimeLabelsNeverRepeat) {
    fill({60, 70, 80, 75});
    GraphDocument& d = graph->chart()->doc();
    d.scaleControlX = ScaleControl::ManualMinAndMax;
    for (const double seconds : {0.8, 1.0, 2.0, 3.0, 6.0, 60.0}) {
        SCOPED_TRACE(seconds);
        d.manualMinX = kT0;
        d.manualMaxX = kT0 + seconds * kSecond;
        graph->chart()->PEactions(PESGraph::sgReinitAndReset);
        graph->chart()->replotNow();
        const QVector<QString> labels = graph->chart()->plot()->xAxis->tickVectorLabels();
        ASSERT_GE(labels.size(), 2);
        EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size())
            << QStringList(labels.begin(), labels.end()).join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(localetext::timeTextTenths(kT0 + 0.5 * kSecond), QStringLiteral("10:30:00.5 AM"));
    EXPECT_EQ(localetext::timeTextTenths(kT0 + 0.96 * kSecond), QStringLiteral("10:30:01.0 AM"));
}

// The colour picker starts from the graph's colour, and each button shows it as a swatch.
TEST_F(GraphWindow, TheColourPickerStartsFromTheCurrentColour) {
    fill({60, 70});
    graph->chart()->doc().look.backColor = PEargb(255, 0, 0, 64);
    TfrmCustomize dialog(*graph->chart());
    dialog.show();
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("btnBackColor"));
    ASSERT_NE(button, nullptr);
    const auto swatch = [button] {
        return button->icon()
            .pixmap(button->iconSize())
            .toImage()
            .pixelColor(button->iconSize().width() / 2, button->iconSize().height() / 2);
    };
    EXPECT_EQ(swatch(), QColor(0, 0, 64));
    QColor offered;
    whenModal([&offered](QWidget* w) {
        auto* picker = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(picker, nullptr);
        offered = picker->currentColor();
        picker->setCurrentColor(QColor(10, 20, 30));
        picker->accept();
    });
    button->click();
    EXPECT_EQ(offered, QColor(0, 0, 64));
    EXPECT_EQ(swatch(), QColor(10, 20, 30));
    EXPECT_EQ(graph->chart()->doc().look.backColor, PEargb(255, 10, 20, 30));
}

TEST_F(GraphWindow, OnePointGraphLeavesTheCursorsAlone) {
    fill({64.2f});
    EXPECT_EQ(text("txtDataNo"), QStringLiteral("1"));
    EXPECT_EQ(text("txtAvgAll"), QStringLiteral("64.2"));
    EXPECT_EQ(graph->rateList()->currentText(), QStringLiteral("0.0"));
    EXPECT_EQ(graph->slider()->Maximum(), 0);
    EXPECT_EQ(text("txtCursorA"), QString());
    graph->slider()->setValue1(5);
    EXPECT_EQ(text("txtCursorA"), QString());
}

TEST_F(GraphWindow, ExportStatisticCopiesElevenLinesThenTheAcousticOnes) {
    fill({60, 70, 80});
    graph->Button2Click();
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 20);  // 11 + 8 lines, each ended by a line feed
    EXPECT_EQ(lines[2], QStringLiteral("DataNo:3"));
    EXPECT_EQ(lines[3], QStringLiteral("Avg.:70.0"));
    EXPECT_TRUE(lines[4].startsWith(QLatin1String("Maximum:80.0@")));
    EXPECT_EQ(lines[10], QStringLiteral("Avg. Between A and B:75.0"));
    // 10 log10((10^6 + 10^7 + 10^8) / 3) = 75.7; between the cursors 70 and 80: 77.4.
    EXPECT_EQ(lines[11], QStringLiteral("Leq:75.7"));
    EXPECT_EQ(lines[13], QStringLiteral("L50:70.0"));
    EXPECT_EQ(lines[15], QStringLiteral("Leq Between A and B:77.4"));
    // 80 dB stands for a third of the time: L10 is 80, a level that occurred.
    EXPECT_EQ(text("txtL10"), QStringLiteral("80.0"));
    EXPECT_EQ(dialogs->shown.back(), QStringLiteral("The statistic has been copy to clipboard"));
}

TEST_F(GraphWindow, TogglesHideThePanelsAndTheCursorLines) {
    fill({60, 70, 80});
    auto* upper = graph->findChild<QWidget*>(QStringLiteral("pnlGraphStatistic"));
    auto* lower = graph->findChild<QWidget*>(QStringLiteral("pnlStatistic"));
    const int chartTop = graph->chart()->mapTo(graph.get(), QPoint(0, 0)).y();
    graph->toolButton(QStringLiteral("ToolButton1"))->click();
    QApplication::processEvents();
    EXPECT_FALSE(upper->isVisible());
    EXPECT_LT(graph->chart()->mapTo(graph.get(), QPoint(0, 0)).y(), chartTop);
    graph->toolButton(QStringLiteral("ToolButton2"))->click();
    EXPECT_FALSE(lower->isVisible());
    EXPECT_FALSE(graph->chart()->doc().look.showVertLineAnnotations);
    graph->toolButton(QStringLiteral("ToolButton2"))->click();
    EXPECT_TRUE(lower->isVisible());
}

TEST_F(GraphWindow, ZoomAndUndo) {
    fill({60, 70, 80, 75, 65});
    const QPointF full = graph->chart()->viewX();
    const QRect r = graph->chart()->plottingRect();
    QTest::mousePress(graph->chart()->canvas(), Qt::LeftButton, {}, r.center() - QPoint(40, 30));
    QTest::mouseMove(graph->chart()->canvas(), r.center() + QPoint(40, 30));
    QTest::mouseRelease(graph->chart()->canvas(), Qt::LeftButton, {}, r.center() + QPoint(40, 30));
    EXPECT_TRUE(graph->toolButton(QStringLiteral("UndoZoom"))->isEnabled());
    EXPECT_GT(graph->chart()->viewX().x(), full.x());
    EXPECT_LT(graph->chart()->viewY().y(), 130);
    graph->toolButton(QStringLiteral("UndoZoom"))->click();
    EXPECT_FALSE(graph->toolButton(QStringLiteral("UndoZoom"))->isEnabled());
    EXPECT_EQ(graph->chart()->viewX(), full);
    EXPECT_EQ(graph->chart()->viewY(), QPointF(30, 130));
}

TEST_F(GraphWindow, MouseReadoutInsideThePlottingArea) {
    fill({60, 70, 80});
    const QPoint p = graph->chart()->valueToPixel(kT0 + kSecond, 65.3);
    QMouseEvent move(QEvent::MouseMove, p, graph->chart()->canvas()->mapToGlobal(p), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(graph->chart()->canvas(), &move);
    const QString expected = ::mouseReadout(kT0 + kSecond, graph->chart()->pixelToValue(p).y());
    EXPECT_TRUE(expected.endsWith(QLatin1String("dB@10:30:01 AM")));
    EXPECT_EQ(graph->mouseReadout()->text(), expected);
    QMouseEvent outside(QEvent::MouseMove, QPoint(1, 1), QPoint(1, 1), Qt::NoButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(graph->chart()->canvas(), &outside);
    EXPECT_EQ(graph->mouseReadout()->text(), expected);
}

TEST_F(GraphWindow, CrossesAndTextsAreListedAndErased) {
    fill({60, 70, 80, 75, 65});
    const QPoint crossOffset(15, 15), textOffset(1, 7);
    graph->toolButton(QStringLiteral("ToolButton5"))->click();
    EXPECT_EQ(graph->tool(), GraphTool::Cross);
    graph->chart()->PEactions(PESGraph::sgReinitAndReset);  // a new look keeps the tool's pointer
    EXPECT_EQ(graph->chart()->canvas()->cursor().shape(), Qt::BitmapCursor);
    clickAt(kT0 + kSecond, 90, crossOffset);
    clickAt(kT0 + 2 * kSecond, 95, crossOffset);
    graph->toolButton(QStringLiteral("ToolButton9"))->click();
    EXPECT_EQ(graph->tool(), GraphTool::Text);
    whenModal([](QWidget* w) {
        child<QLineEdit>(w, "Edit1")->setText(QStringLiteral("compressor"));
        child<QPushButton>(w, "btnOK")->click();
    });
    clickAt(kT0 + 3 * kSecond, 100, textOffset);
    // An empty text uses an index but is not listed; Cancel uses none.
    whenModal([](QWidget* w) { child<QPushButton>(w, "btnOK")->click(); });
    clickAt(kT0 + 3 * kSecond, 50, textOffset);
    whenModal([](QWidget* w) { child<QPushButton>(w, "btnCancel")->click(); });
    clickAt(kT0 + 3 * kSecond, 50, textOffset);
    EXPECT_EQ(graph->lastAnnotationIndex(), 8);
    const GraphDocument& d = graph->chart()->doc();
    EXPECT_NEAR(d.annotation(5).y, 90, 0.5);
    EXPECT_NEAR(d.annotation(5).x, kT0 + kSecond, 0.05 * kSecond);

    QStringList listed;
    whenModal([&](QWidget* w) {
        auto* grid = child<QTableWidget>(w, "StringGrid1");
        for (int r = 0; r < grid->rowCount(); ++r)
            listed << grid->item(r, 0)->text() + QLatin1Char(' ') + grid->item(r, 2)->text();
        grid->selectRow(1);
        child<QPushButton>(w, "btnDelete")->click();
    });
    graph->ToolButton13Click();
    EXPECT_EQ(listed, QStringList({"1 X", "2 X", "3 compressor"}));
    EXPECT_EQ(d.annotation(6).type, AnnotationType::Text);
    EXPECT_TRUE(d.annotation(6).text.isEmpty());

    listed.clear();
    whenModal([&](QWidget* w) {
        auto* grid = child<QTableWidget>(w, "StringGrid1");
        for (int r = 0; r < grid->rowCount(); ++r)
            listed << grid->item(r, 0)->text() + QLatin1Char(' ') + grid->item(r, 2)->text();
        child<QPushButton>(w, "btnCancel")->click();
    });
    graph->ToolButton13Click();
    EXPECT_EQ(listed, QStringList({"1 X", "2 compressor"}));
}

TEST_F(GraphWindow, ClicksOutsideOrWithTheNormalToolPlaceNothing) {
    fill({60, 70, 80});
    clickAt(kT0 + kSecond, 90, QPoint(15, 15));
    graph->toolButton(QStringLiteral("ToolButton5"))->click();
    QTest::mouseClick(graph->chart()->canvas(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(graph->lastAnnotationIndex(), 4);
    EXPECT_TRUE(graph->chart()->doc().annotations.empty());
}

TEST_F(GraphWindow, EmptyEraseDialog) {
    int rows = -1;
    bool deleteEnabled = true;
    whenModal([&](QWidget* w) {
        rows = child<QTableWidget>(w, "StringGrid1")->rowCount();
        deleteEnabled = child<QPushButton>(w, "btnDelete")->isEnabled();
        child<QPushButton>(w, "btnCancel")->click();
    });
    graph->ToolButton13Click();
    EXPECT_EQ(rows, 1);
    EXPECT_FALSE(deleteEnabled);
}

TEST_F(GraphWindow, DataPointMarkerFromAHotSpot) {
    fill({60, 70, 80});
    graph->chart()->doc().look.dataHotSpots = true;
    const QPoint p = graph->chart()->valueToPixel(kT0 + kSecond, 70);
    QTest::mouseClick(graph->chart()->canvas(), Qt::LeftButton, {}, p + QPoint(2, 1));
    const GraphAnnotation m = graph->chart()->doc().annotation(2);
    EXPECT_EQ(m.type, AnnotationType::Cross);
    EXPECT_DOUBLE_EQ(m.x, kT0 + kSecond);
    EXPECT_EQ(m.text, QStringLiteral("10:30:01 AM\r70.0 dB"));
}

TEST_F(GraphWindow, CloseQuestions) {
    RecordingState& rec = host.recording_;
    graph->setCaption(TfrmGraph::realTimeCaption());
    rec.unsaved = true;
    dialogs->answers = {Dialogs::Answer::Cancel};
    EXPECT_FALSE(graph->close());
    EXPECT_TRUE(rec.unsaved);
    EXPECT_TRUE(host.closed.empty());
    EXPECT_EQ(dialogs->shown.back(), QStringLiteral("Save Real-Time Graph ?"));
    dialogs->answers = {Dialogs::Answer::Yes};
    EXPECT_TRUE(graph->close());
    EXPECT_EQ(host.saves, 1);
    EXPECT_FALSE(rec.unsaved);
    EXPECT_EQ(host.closed, std::vector<TfrmGraph*>{graph.get()});

    auto logger = std::make_unique<TfrmGraph>(host);
    logger->setCaption(TfrmGraph::dataLoggerCaption());
    logger->downloadUnsaved = true;
    dialogs->answers = {Dialogs::Answer::Cancel};
    EXPECT_FALSE(logger->close());
    EXPECT_EQ(dialogs->shown.back(), QStringLiteral("Save DataLogger Data ?"));
    // Yes with nothing saved (a cancelled file dialog, a failed write) keeps it open.
    host.saved = false;
    dialogs->answers = {Dialogs::Answer::Yes};
    EXPECT_FALSE(logger->close());
    EXPECT_TRUE(logger->downloadUnsaved);
    EXPECT_EQ(host.closed.size(), 1u);
    EXPECT_EQ(host.saves, 2);
    dialogs->answers = {Dialogs::Answer::No};
    EXPECT_TRUE(logger->close());
    EXPECT_FALSE(logger->downloadUnsaved);
    EXPECT_EQ(host.closed.back(), logger.get());
    EXPECT_EQ(host.saves, 2);
}

TEST_F(GraphWindow, LongSeriesKeepTheirPeaksAndGrowByAppending) {
    PESGraph& c = *graph->chart();
    const int n = 60'000;
    PrepareGraph(c, 1, 130, 30, kT0 + n * kSecond, kT0, n);
    auto level = [](int i) { return i == 31'337 ? 120.0f : i == 40'001 ? 31.0f : 60.0f + i % 7; };
    // Half the series at once, the rest sample by sample as a recording writes it.
    for (int i = 0; i < n / 2; ++i) {
        c.doc().setX(0, i, kT0 + i * kSecond);
        c.doc().setY(0, i, level(i));
    }
    c.doc().setY(0, 100, kNullLevel);
    graph->redraw();
    for (int i = n / 2; i < n; ++i) {
        c.doc().setX(0, i, kT0 + i * kSecond);
        c.doc().setY(0, i, level(i));
        if (i % 3 == 0)
            graph->redraw();
    }
    graph->redraw();
    // Drawn from fewer points than the series, each one a real point, peaks and the gap kept.
    auto check = [&](const std::vector<QPointF>& drawn) {
        EXPECT_LT(drawn.size(), static_cast<std::size_t>(n / 3));
        double hi = 0, lo = 1000;
        int gaps = 0;
        for (const QPointF& p : drawn) {
            if (std::isnan(p.y())) {
                ++gaps;
                continue;
            }
            const int i = static_cast<int>(std::lround((p.x() - kT0) / kSecond));
            ASSERT_EQ(p.y(), i == 100 ? kNullLevel : level(i)) << i;
            hi = std::max(hi, p.y());
            lo = std::min(lo, p.y());
        }
        EXPECT_EQ(hi, 120.0);
        EXPECT_EQ(lo, 31.0);
        EXPECT_EQ(gaps, 1);
    };
    check(c.drawnPoints());
    c.PEactions(PESGraph::sgReinitAndReset);
    check(c.drawnPoints());
    // Zoomed in, every point is drawn.
    c.replotNow();
    const QRect r = c.plottingRect();
    c.zoomTo(QRect(r.left() + r.width() / 2, r.top(), 30, r.height()));
    const QPointF view = c.viewX();
    std::size_t inView = 0;
    for (const QPointF& p : c.drawnPoints())
        inView += p.x() >= view.x() && p.x() <= view.y();
    EXPECT_NEAR(static_cast<double>(inView), (view.y() - view.x()) / kSecond, 2.0);
    // Only the view's stretch and its neighbours are taken, not the whole series.
    EXPECT_LT(c.drawnPoints().size(), static_cast<std::size_t>(4 * inView + 4));
    // Undo Zoom gives the whole-graph picture back as it was.
    graph->UndoZoomClick();
    check(c.drawnPoints());
    // A point changed meanwhile is drawn, not an old picture.
    c.doc().setY(0, 50'000, 125.0f);
    c.PEactions(PESGraph::sgReinitAndReset);
    double hi = 0;
    for (const QPointF& p : c.drawnPoints())
        hi = std::max(hi, p.y());
    EXPECT_EQ(hi, 125.0);
}

TEST_F(GraphWindow, AbsurdTimesFromADamagedFileStillDraw) {
    fill({60, 70, 80});
    GraphDocument& d = graph->chart()->doc();
    d.setX(0, 1, 1e300);
    d.setY(0, 1, 90);
    d.manualMinX = -1e300;
    d.manualMaxX = 1e300;
    graph->chart()->PEactions(PESGraph::sgReinitAndReset);
    graph->chart()->replotNow();
    graph->UpdateGraphStatistics();
    EXPECT_EQ(text("txtDataNo"), QStringLiteral("3"));
    EXPECT_EQ(text("txtMax"), QStringLiteral("90.0"));
    EXPECT_EQ(text("txtMaxTime").trimmed(), QString());  // no date for such a time
}

namespace {
// Two data sets of four readings each, at 09:30:00 and at 11:00:00.
DataSetCollection twoSetsOfFour() {
    ImageBuilder b;
    ImageBuilder::Set first;
    first.tenths = {600, 700, 800, 650};
    b.add(first);
    ImageBuilder::Set second;
    second.tenths = {500, 550, 450, 520};
    second.date[3] = 0x11;
    second.date[4] = 0x00;
    b.add(second);
    const QByteArray image = b.finish();
    logger::ParseResult r =
        logger::parseMemoryImage(image, static_cast<int>(image.size()) - 1, kT0);
    EXPECT_EQ(r.code, logger::kOk);
    return std::move(r.sets);
}
}  // namespace

// Every path that fills the whole-graph figures fills Leq, L10, L50 and L90 too.
TEST_F(GraphWindow, ADataSetShowsItsAcousticFigures) {
    const DataSetCollection sets = twoSetsOfFour();
    graph->setCaption(TfrmGraph::dataLoggerCaption());
    graph->setDataSets(&sets);
    graph->ShowDataSet(0);
    // Readings 60, 70, 80, 65 a second apart, each standing for a second.
    const double leq = 10 * std::log10((1e6 + 1e7 + 1e8 + std::pow(10.0, 6.5)) / 4);
    EXPECT_EQ(text("txtLeq"), localetext::fixed1(leq));
    EXPECT_EQ(text("txtL10"), localetext::fixed1(80));
    EXPECT_EQ(text("txtL50"), localetext::fixed1(70));
    EXPECT_EQ(text("txtL90"), localetext::fixed1(60));
    graph->Button2Click();
    EXPECT_TRUE(QApplication::clipboard()->text().contains(
        QStringLiteral("\nLeq:") + localetext::fixed1(leq) + QLatin1Char('\n')));
}

// A set of the same count as the one before moves no thumb: the cursors still show the new set.
TEST_F(GraphWindow, AnotherSetOfTheSameCountShowsItsOwnCursors) {
    const DataSetCollection sets = twoSetsOfFour();
    graph->setCaption(TfrmGraph::dataLoggerCaption());
    graph->setDataSets(&sets);
    graph->ShowDataSet(0);
    EXPECT_EQ(text("txtCursorA"), QStringLiteral("70.0"));
    graph->ShowDataSet(1);
    const GraphDocument& d = graph->chart()->doc();
    EXPECT_EQ(text("txtCursorA"), QStringLiteral("55.0"));
    EXPECT_EQ(text("txtCursorB"), QStringLiteral("45.0"));
    EXPECT_EQ(text("txtCursorATime"), localetext::dateTimeText(d.x(1)));
    EXPECT_EQ(text("txtAvgAB"), QStringLiteral("50.0"));
    EXPECT_DOUBLE_EQ(d.vertLines[0].x, d.x(1));
    EXPECT_DOUBLE_EQ(d.vertLines[1].x, d.x(2));
    EXPECT_TRUE(d.vertLines[0].text.contains(QLatin1String("55.0dB")));
}

// A set shown while the last one was zoomed is seen whole.
TEST_F(GraphWindow, AnotherSetIsNotShownThroughTheOldZoom) {
    const DataSetCollection sets = twoSetsOfFour();
    graph->setCaption(TfrmGraph::dataLoggerCaption());
    graph->setDataSets(&sets);
    graph->ShowDataSet(0);
    graph->chart()->replotNow();
    const QRect r = graph->chart()->plottingRect();
    graph->chart()->zoomTo(QRect(r.left() + 10, r.top() + 10, r.width() / 4, r.height() / 4));
    ASSERT_TRUE(graph->chart()->zoomed());
    ASSERT_TRUE(graph->toolButton(QStringLiteral("UndoZoom"))->isEnabled());
    graph->ShowDataSet(1);
    graph->chart()->replotNow();
    EXPECT_FALSE(graph->chart()->zoomed());
    EXPECT_FALSE(graph->toolButton(QStringLiteral("UndoZoom"))->isEnabled());
    const auto [start, end] = sets.timeRange(1);
    EXPECT_DOUBLE_EQ(graph->chart()->viewX().x(), start);
    EXPECT_DOUBLE_EQ(graph->chart()->viewX().y(), end);
    EXPECT_EQ(graph->chart()->viewY(), QPointF(30, 130));
}

// Places never written (a recording saved part way) are no data: Data No. and the cursors count
// the points only; a cursor on a null level shows no level.
TEST_F(GraphWindow, PlacesNeverWrittenAreNoData) {
    PESGraph& c = *graph->chart();
    PrepareGraph(c, 1, 130, 30, kT0 + 2000 * kSecond, kT0, 2000);
    for (int i = 0; i < 50; ++i) {
        c.doc().setX(0, i, kT0 + i * kSecond);
        c.doc().setY(0, i, 60.0f + static_cast<float>(i % 5));
    }
    c.doc().setY(0, 16, kNullLevel);
    graph->UpdateGraphStatistics();
    EXPECT_EQ(text("txtDataNo"), QStringLiteral("50"));
    EXPECT_EQ(graph->slider()->Maximum(), 49);
    EXPECT_EQ(graph->slider()->Value1(), 16);
    EXPECT_EQ(graph->slider()->Value2(), 33);
    EXPECT_EQ(text("txtCursorA"), QString());  // a null reading: a time without a level
    EXPECT_EQ(text("txtCursorATime"), localetext::dateTimeText(kT0 + 16 * kSecond));
    EXPECT_FALSE(c.doc().vertLines[0].text.contains(QLatin1String("9999")));
    EXPECT_EQ(text("txtCursorB"), QStringLiteral("63.0"));
    EXPECT_EQ(text("txtCursorBTime"), localetext::dateTimeText(kT0 + 33 * kSecond));
}

// Drawing the chart on a page (a printout) lays it out for the page; the screen's layout must
// come back, or a click lands at another level than the one under the mouse.
TEST_F(GraphWindow, AReportLeavesTheScreenLayoutAsItWas) {
    fill({60, 70, 80});
    graph->chart()->replotNow();
    const QRect before = graph->chart()->plottingRect();
    // Where 60 dB at the second point is drawn on the screen now.
    const QPoint at = graph->chart()->valueToPixel(kT0 + kSecond, 60);
    {
        QImage page(2480, 3508, QImage::Format_RGB32);
        QPainter painter(&page);
        graph->chart()->render(painter, QRect(0, 200, page.width(), 1800));
    }
    EXPECT_EQ(graph->chart()->plottingRect(), before);
    const QPointF v = graph->chart()->pixelToValue(at);
    EXPECT_NEAR(v.y(), 60.0, 0.5);
    EXPECT_NEAR(v.x(), kT0 + kSecond, 0.05 * kSecond);
    // A cross clicked there is placed at 60 dB.
    graph->toolButton(QStringLiteral("ToolButton5"))->click();
    QTest::mouseClick(graph->chart()->canvas(), Qt::LeftButton, {}, at - QPoint(15, 15));
    ASSERT_FALSE(graph->chart()->doc().annotations.empty());
    EXPECT_NEAR(graph->chart()->doc().annotations.rbegin()->second.y, 60.0, 0.5);
}

// Each window keeps its own cursors and annotation count: moving the slider of another window
// or placing a mark there changes nothing of this one's figures or indexes.
TEST_F(GraphWindow, CursorsAndAnnotationIndexesBelongToTheWindow) {
    fill({60, 70, 80, 75, 65, 50});
    graph->slider()->setValue1(0);
    graph->slider()->setValue2(1);
    const QString leqAB = text("txtLeqAB");
    TfrmGraph other(host);
    other.show();
    PESGraph& c = *other.chart();
    PrepareGraph(c, 1, 130, 30, kT0 + 6 * kSecond, kT0, 6);
    for (int i = 0; i < 6; ++i) {
        c.doc().setX(0, i, kT0 + i * kSecond);
        c.doc().setY(0, i, 90);
    }
    other.UpdateGraphStatistics();
    other.slider()->setValue1(3);
    other.slider()->setValue2(5);
    graph->refreshAcoustic();
    EXPECT_EQ(text("txtLeqAB"), leqAB);
    EXPECT_EQ(graph->cursorIndexA(), 0);
    EXPECT_EQ(graph->cursorIndexB(), 1);

    graph->toolButton(QStringLiteral("ToolButton5"))->click();
    clickAt(kT0 + kSecond, 90, QPoint(15, 15));
    other.toolButton(QStringLiteral("ToolButton5"))->click();
    other.chart()->replotNow();
    const QPoint p = other.chart()->valueToPixel(kT0 + kSecond, 90) - QPoint(15, 15);
    QTest::mouseClick(other.chart()->canvas(), Qt::LeftButton, {}, p);
    EXPECT_EQ(graph->lastAnnotationIndex(), kFirstUserAnnotation);
    EXPECT_EQ(other.lastAnnotationIndex(), kFirstUserAnnotation);
    EXPECT_EQ(other.chart()->doc().annotation(kFirstUserAnnotation).type, AnnotationType::Cross);
}

// The tool a window's toolbar shows is the one its clicks use: a cross chosen in one window
// places nothing in another, and a window opened later leaves it chosen.
TEST_F(GraphWindow, EachWindowClicksWithTheToolItShows) {
    fill({60, 70, 80, 75, 65});
    graph->toolButton(QStringLiteral("ToolButton5"))->click();
    TfrmGraph other(host);
    other.show();
    fill(other, {70, 70, 70, 70, 70});
    PESGraph& c = *other.chart();
    ASSERT_TRUE(other.toolButton(QStringLiteral("ToolButton4"))->isChecked());
    const QPoint p = c.valueToPixel(kT0 + kSecond, 90) - QPoint(15, 15);
    QTest::mouseClick(c.canvas(), Qt::LeftButton, {}, p);
    EXPECT_TRUE(c.doc().annotations.empty());
    EXPECT_EQ(other.tool(), GraphTool::Normal);

    EXPECT_EQ(graph->tool(), GraphTool::Cross);
    clickAt(kT0 + kSecond, 90, QPoint(15, 15));
    EXPECT_EQ(graph->lastAnnotationIndex(), kFirstUserAnnotation);
    EXPECT_EQ(graph->chart()->doc().annotation(kFirstUserAnnotation).type, AnnotationType::Cross);
}

// Every figure of the header and of the cursor panel leaves the excluded readings out.
TEST_F(GraphWindow, EveryFigureLeavesTheExclusionsOut) {
    fill({60, 70, 95, 90, 65, 62});
    GraphDocument& d = graph->chart()->doc();
    // Readings 2 and 3 (95 and 90 dB) are taken out.
    d.exclusions.push_back(
        {analysis::toTick(kT0 + 2 * kSecond), analysis::toTick(kT0 + 4 * kSecond), "x"});
    graph->UpdateGraphStatistics();
    EXPECT_EQ(text("txtMax"), QStringLiteral("70.0"));
    EXPECT_TRUE(text("txtMaxTime").endsWith(QLatin1String("10:30:01 AM")));
    EXPECT_EQ(text("txtMin"), QStringLiteral("60.0"));
    EXPECT_EQ(text("txtAvgAll"), localetext::fixed1((60 + 70 + 65 + 62) / 4.0));
    // The cursors over readings 1..4: 70 and 65 count.
    graph->slider()->setValue1(1);
    graph->slider()->setValue2(4);
    EXPECT_EQ(text("txtMaxAB"), QStringLiteral("70.0"));
    EXPECT_EQ(text("txtMinAB"), QStringLiteral("65.0"));
    EXPECT_EQ(text("txtAvgAB"), QStringLiteral("67.5"));
    EXPECT_FALSE(text("txtLeqAB").isEmpty());
    // Cursors wholly inside the exclusion: no figure at all.
    graph->slider()->setValue1(2);
    graph->slider()->setValue2(3);
    for (const char* name : {"txtMaxAB", "txtMinAB", "txtAvgAB", "txtLeqAB", "txtL90AB"})
        EXPECT_TRUE(text(name).isEmpty()) << name;
}

// Zoomed, the slider spans the readings in view, so a pixel of it is a reading or a few; back
// to the whole graph, the whole slider.
TEST_F(GraphWindow, TheSliderFollowsTheZoom) {
    fill(std::vector<float>(600, 60.0f));
    ASSERT_EQ(graph->slider()->Maximum(), 599);
    graph->chart()->replotNow();
    const QRect r = graph->chart()->plottingRect();
    const int from = graph->chart()->valueToPixel(kT0 + 100.5 * kSecond, 60).x();
    const int to = graph->chart()->valueToPixel(kT0 + 160.5 * kSecond, 60).x();
    graph->chart()->zoomTo(QRect(QPoint(from, r.top() + 5), QPoint(to, r.bottom() - 5)));
    graph->chart()->replotNow();
    const QPointF view = graph->chart()->viewX();
    EXPECT_EQ(graph->slider()->Minimum(),
              pointAt(graph->chart()->doc(), view.x(), PointSide::AtOrAfter));
    EXPECT_GE(graph->slider()->Minimum(), 99);
    EXPECT_LE(graph->slider()->Minimum(), 102);
    EXPECT_GE(graph->slider()->Maximum(), 159);
    EXPECT_LE(graph->slider()->Maximum(), 161);
    // The cursors are in view, and their fields say so.
    for (int v : {graph->slider()->Value1(), graph->slider()->Value2()}) {
        EXPECT_GE(v, graph->slider()->Minimum());
        EXPECT_LE(v, graph->slider()->Maximum());
    }
    EXPECT_EQ(text("txtCursorATime"),
              localetext::dateTimeText(graph->chart()->doc().x(graph->slider()->Value1())));
    graph->toolButton(QStringLiteral("UndoZoom"))->click();
    EXPECT_EQ(graph->slider()->Minimum(), 0);
    EXPECT_EQ(graph->slider()->Maximum(), 599);
}

// Cursors the zoom leaves out go to the ends of the view, each to its own, and come back with
// Undo Zoom unless they were moved meanwhile.
TEST_F(GraphWindow, CursorsOutOfTheZoomGoToItsEndsAndComeBack) {
    fill(std::vector<float>(600, 60.0f));
    graph->chart()->replotNow();
    const QRect r = graph->chart()->plottingRect();
    const auto zoom = [&](double fromS, double toS) {
        const int from = graph->chart()->valueToPixel(kT0 + fromS * kSecond, 60).x();
        const int to = graph->chart()->valueToPixel(kT0 + toS * kSecond, 60).x();
        graph->chart()->zoomTo(QRect(QPoint(from, r.top() + 5), QPoint(to, r.bottom() - 5)));
        graph->chart()->replotNow();
    };
    Tslider2* s = graph->slider();
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved while zoomed" : "left as the zoom put them");
        graph->placeCursors(20, 40);  // both left of the view
        zoom(300.5, 360.5);
        EXPECT_EQ(s->Value1(), s->Minimum());
        EXPECT_EQ(s->Value2(), s->Maximum());
        EXPECT_GT(s->Value2(), s->Value1());
        if (moved)
            graph->placeCursors(s->Minimum() + 5, -1);
        const int a = s->Value1(), b = s->Value2();
        graph->toolButton(QStringLiteral("UndoZoom"))->click();
        EXPECT_EQ(s->Value1(), moved ? a : 20);
        EXPECT_EQ(s->Value2(), moved ? b : 40);
    }
}

// The keys move the chosen cursor by a reading, a minute or an hour of readings.
TEST_F(GraphWindow, KeysMoveTheCursorsByAReadingAMinuteOrAnHour) {
    fill(std::vector<float>(3 * 3600, 60.0f));  // three hours, a reading a second
    Tslider2* s = graph->slider();
    graph->placeCursors(4000, 8000);
    s->setFocus();
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int a, b;
    } steps[] = {
        {Qt::Key_Right, Qt::NoModifier, 4001, 8000},
        {Qt::Key_Right, Qt::ShiftModifier, 4061, 8000},
        {Qt::Key_Right, Qt::ControlModifier, 7661, 8000},
        {Qt::Key_B, Qt::NoModifier, 7661, 8000},
        {Qt::Key_Left, Qt::NoModifier, 7661, 7999},
        {Qt::Key_PageDown, Qt::NoModifier, 7661, 4399},
        {Qt::Key_Left, Qt::ShiftModifier, 7661, 4339},
        {Qt::Key_End, Qt::NoModifier, 7661, 10799},
        {Qt::Key_PageUp, Qt::NoModifier, 7661, 10799},  // no reading an hour on: the end
        {Qt::Key_A, Qt::NoModifier, 7661, 10799},
        {Qt::Key_Home, Qt::NoModifier, 0, 10799},
    };
    for (const auto& st : steps) {
        QTest::keyClick(s, static_cast<Qt::Key>(st.key), st.modifiers);
        EXPECT_EQ(s->Value1(), st.a) << st.key;
        EXPECT_EQ(s->Value2(), st.b) << st.key;
    }
    EXPECT_EQ(graph->cursorIndexB(), 10799);
    EXPECT_EQ(text("txtCursorBTime"), localetext::dateTimeText(kT0 + 10799 * kSecond));
}

// A time typed into a cursor's field places it: A on the first reading at or after it, B on
// the last before it; a text that is no time is told and the field shows the cursor again.
TEST_F(GraphWindow, TypedCursorTimesPlaceTheCursors) {
    fill(std::vector<float>(60, 60.0f));
    const auto type = [this](const char* name, const QString& typed) {
        QLineEdit* e = graph->field(QLatin1String(name));
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, typed);
        QTest::keyClick(e, Qt::Key_Return);
    };
    type("txtCursorATime", QStringLiteral("10:30:10"));
    EXPECT_EQ(graph->slider()->Value1(), 10);
    type("txtCursorBTime", QStringLiteral("10:30:20"));
    EXPECT_EQ(graph->slider()->Value2(), 19);
    EXPECT_EQ(text("txtCursorBTime"), localetext::dateTimeText(kT0 + 19 * kSecond));
    type("txtCursorATime", localetext::dateTimeText(kT0 + 5 * kSecond));
    EXPECT_EQ(graph->slider()->Value1(), 5);
    for (const char* typed : {"abc", "11:00"}) {
        dialogs->shown.clear();
        type("txtCursorATime", QLatin1String(typed));
        EXPECT_EQ(dialogs->shown.size(), 1) << typed;
        EXPECT_EQ(graph->slider()->Value1(), 5) << typed;
        EXPECT_EQ(text("txtCursorATime"), localetext::dateTimeText(kT0 + 5 * kSecond));
    }
}

// The DataLogger's exclusions and tasks are not kept with the collection: closing asks before
// they go, also when another set is shown.
TEST_F(GraphWindow, ClosingTheDataLoggerAsksBeforeItsMarksGo) {
    const DataSetCollection sets = twoSetsOfFour();
    graph->setCaption(TfrmGraph::dataLoggerCaption());
    graph->setDataSets(&sets);
    graph->ShowDataSet(0);
    EXPECT_TRUE(graph->FormCloseQuery());  // no marks: nothing to ask
    EXPECT_TRUE(dialogs->shown.isEmpty());
    GraphDocument& d = graph->chart()->doc();
    d.exclusions.push_back({analysis::toTick(d.x(1)), analysis::toTick(d.x(2)), "door"});
    graph->ShowDataSet(1);
    dialogs->answers = {Dialogs::Answer::Cancel};
    EXPECT_FALSE(graph->FormCloseQuery());
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].contains(QLatin1String("exclusions and tasks")));
    // It offers OK and Cancel, and names the save that keeps the marks.
    EXPECT_TRUE(dialogs->shown[0].contains(QLatin1String("graph file (*.ghf)")));
    dialogs->answers = {Dialogs::Answer::Ok};
    EXPECT_TRUE(graph->FormCloseQuery());
}

// A graph whose exclusions or tasks no file holds asks before they go, as the DataLogger does:
// Yes saves (the window stays when nothing was saved, or only a text without the marks), No
// lets them go, Cancel keeps the window; marks a graph file holds are asked about no more.
TEST_F(GraphWindow, ClosingAGraphAsksBeforeMarksNoFileHoldsGo) {
    using A = Dialogs::Answer;
    struct Case {
        const char* name;
        bool kept;       // the marks were saved in a graph file before
        A answer;        // to the question, when asked
        bool saved;      // the save wrote a file
        bool graphFile;  // as a graph file (else as text)
        bool asked;
        bool closes;
        int saves;
        bool told;  // that a text kept the readings only
    };
    const Case cases[] = {
        {"cancel", false, A::Cancel, true, true, true, false, 0, false},
        {"no", false, A::No, true, true, true, true, 0, false},
        {"yesGraphFile", false, A::Yes, true, true, true, true, 1, false},
        {"yesNothingSaved", false, A::Yes, false, true, true, false, 1, false},
        {"yesText", false, A::Yes, true, false, true, false, 1, true},
        {"keptInAFile", true, A::Cancel, true, true, false, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->shown.clear();
        host.saves = 0;
        host.saved = c.saved;
        host.asGraphFile = c.graphFile;
        TfrmGraph g(host);
        g.setCaption(QStringLiteral("/data/site.ghf"));
        g.show();
        GraphDocument& d = g.chart()->doc();
        PrepareGraph(*g.chart(), 1, 130, 30, kT0 + 4 * kSecond, kT0, 4);
        for (int i = 0; i < 4; ++i) {
            d.setX(0, i, kT0 + i * kSecond);
            d.setY(0, i, 60.0f);
        }
        d.tasks.push_back({"saw", analysis::toTick(d.x(0)), analysis::toTick(d.x(2)), 2.0});
        if (c.kept)
            g.marksKept();
        dialogs->answers = {c.answer};
        EXPECT_EQ(g.close(), c.closes);
        EXPECT_EQ(host.saves, c.saves);
        ASSERT_EQ(dialogs->shown.size(), static_cast<qsizetype>(c.asked) + c.told);
        if (c.asked) {
            EXPECT_TRUE(dialogs->shown[0].contains(QLatin1String("exclusions and tasks")));
            EXPECT_TRUE(dialogs->shown[0].contains(QLatin1String("graph file (*.ghf)")));
        }
        EXPECT_EQ(d.tasks.size(), 1u);
    }
}

// Clear on a recording no file holds asks as Run does; Clear of a saved one asks nothing.
TEST_F(GraphWindow, ClearAsksBeforeAnUnsavedRecordingGoes) {
    using A = Dialogs::Answer;
    struct Case {
        const char* name;
        bool unsaved;
        A answer;
        bool saved;  // the save wrote the graph
        bool asked;
        bool cleared;
    };
    const Case cases[] = {
        {"cancel", true, A::Cancel, true, true, false},
        {"yesNothingSaved", true, A::Yes, false, true, false},
        {"yesSaved", true, A::Yes, true, true, true},
        {"no", true, A::No, true, true, true},
        {"savedBefore", false, A::Cancel, true, false, true},
    };
    RecordingState& rec = host.recording_;
    graph->setCaption(TfrmGraph::realTimeCaption());
    graph->makeRealTime(0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill({60, 70, 80});
        rec.sampleCount = 3;
        rec.unsaved = c.unsaved;
        host.saved = c.saved;
        host.saves = 0;
        dialogs->shown.clear();
        dialogs->answers = {c.answer};
        int clears = 0;
        const auto counting =
            QObject::connect(graph.get(), &TfrmGraph::cleared, [&clears] { ++clears; });
        graph->toolButton(QStringLiteral("tbntClr"))->click();
        QObject::disconnect(counting);
        ASSERT_EQ(dialogs->shown.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_TRUE(dialogs->shown[0].startsWith(
                QLatin1String("There are datas in Real_Time graph ,it have to reset the graph.")));
        }
        EXPECT_EQ(clears, c.cleared ? 1 : 0);
        EXPECT_EQ(rec.sampleCount, c.cleared ? 0 : 3);
        EXPECT_EQ(text("txtDataNo"), c.cleared ? QStringLiteral("0") : QStringLiteral("3"));
    }
}

namespace {
// The window shown at a width, as the DataLogger's with its first set when given sets.
void showSized(TfrmGraph& g, const DataSetCollection* sets, int width) {
    if (sets) {
        g.setCaption(TfrmGraph::dataLoggerCaption());
        g.setDataSets(sets);
        g.ShowDataSet(0);
    }
    g.resize(width, 600);
    g.show();
    QApplication::processEvents();
}
}  // namespace

// Narrow windows (a laptop's screen beside the Analysis dock) show every field: the panels
// flow onto more rows instead of hiding fields behind a scroll bar.
TEST_F(GraphWindow, NarrowWindowsShowEveryField) {
    const DataSetCollection sets = twoSetsOfFour();
    const struct {
        bool dataLogger;
        int width;
    } cases[] = {{false, 640}, {false, 900}, {false, 1275}, {true, 900}, {true, 1100}};
    for (const auto& c : cases) {
        TfrmGraph g(host);
        showSized(g, c.dataLogger ? &sets : nullptr, c.width);
        for (int s = 0; s < TfrmGraph::kStatCount; ++s) {
            QLineEdit* f = g.field(static_cast<TfrmGraph::Stat>(s));
            QWidget* viewport = f->parentWidget();
            while (viewport && viewport->objectName() != QLatin1String("qt_scrollarea_viewport"))
                viewport = viewport->parentWidget();
            ASSERT_NE(viewport, nullptr);
            const QRect at(f->mapTo(viewport, QPoint(0, 0)), f->size());
            EXPECT_TRUE(viewport->rect().contains(at))
                << c.width << (c.dataLogger ? " DataLogger " : " ")
                << f->objectName().toStdString();
        }
        EXPECT_GE(g.chart()->height(), TfrmGraph::kChartMinHeight) << c.width;
    }
}

namespace {
// The time axis' labels where QCustomPlot draws them: each centred on its tick.
std::vector<QRect> timeLabelRects(const PESGraph& chart) {
    const QCPAxis* x = chart.plot()->xAxis;
    const QFontMetrics fm(x->tickLabelFont());
    const QVector<double> ticks = x->tickVector();
    const QVector<QString> labels = x->tickVectorLabels();
    std::vector<QRect> out;
    for (qsizetype i = 0; i < ticks.size() && i < labels.size(); ++i) {
        QRect r = fm.boundingRect(0, 0, 0, 0, Qt::TextDontClip | Qt::AlignHCenter, labels[i]);
        r.moveLeft(qRound(x->coordToPixel(ticks[i])) - r.width() / 2);
        out.push_back(r);
    }
    return out;
}
}  // namespace

// Narrow windows (a laptop's room beside the control panel and the Analysis dock, a tile of
// it): the DataLogger's set list gives way so that every tool shows, and the time axis labels
// no more ticks than fit, so no two dates overlap, whatever the span shown.
TEST_F(GraphWindow, NarrowWindowsKeepEveryToolAndTimeLabelsApart) {
    const DataSetCollection sets = twoSetsOfFour();
    const struct {
        bool dataLogger;
        int width;
    } cases[] = {{true, 560}, {true, 650}, {true, 1275}, {false, 330}, {false, 650}};
    for (const auto& c : cases) {
        SCOPED_TRACE((c.dataLogger ? "DataLogger " : "graph ") + std::to_string(c.width));
        TfrmGraph g(host);
        showSized(g, c.dataLogger ? &sets : nullptr, c.width);
        const auto* tools = g.findChild<QToolBar*>(QStringLiteral("ToolBar1"));
        ASSERT_NE(tools, nullptr);
        if (c.dataLogger) {
            const auto* more = tools->findChild<QToolButton*>(
                QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly);
            EXPECT_TRUE(more == nullptr || more->isHidden()) << "tools folded away";
            for (QAction* a : tools->actions()) {
                QWidget* b = tools->widgetForAction(a);
                if (!a->isVisible() || !b)
                    continue;
                EXPECT_TRUE(b->isVisible() && tools->rect().contains(b->geometry()))
                    << b->objectName().toStdString();
            }
            const int list = g.dataSetGrid()->parentWidget()->width();
            EXPECT_GE(list, TfrmGraph::kDataSetListMinWidth);
            if (c.width >= 1000) {
                EXPECT_EQ(list, TfrmGraph::kDataSetListWidth);  // room enough: all columns
            }
        }
        GraphDocument& d = g.chart()->doc();
        d.scaleControlX = ScaleControl::ManualMinAndMax;
        for (const double seconds : {3.0, 50.0, 3600.0, 26 * 3600.0, 9 * 86400.0, 4000 * 86400.0}) {
            SCOPED_TRACE(seconds);
            d.manualMinX = kT0;
            d.manualMaxX = kT0 + seconds * kSecond;
            g.chart()->PEactions(PESGraph::sgReinitAndReset);
            g.chart()->replotNow();
            const std::vector<QRect> labels = timeLabelRects(*g.chart());
            EXPECT_GE(labels.size(), 2u);
            for (std::size_t i = 1; i < labels.size(); ++i)
                EXPECT_LT(labels[i - 1].right(), labels[i].left())
                    << g.chart()
                           ->plot()
                           ->xAxis->tickVectorLabels()[static_cast<qsizetype>(i)]
                           .toStdString();
        }
    }
}

// The report dialog shows the calibration as remembered and gives back what was typed; a field
// left "not stated" stays so, never a date or level of its own.
TEST(ReportDialog, TheCalibrationComesBackAsTypedAndWhatWasNotStatedStaysSo) {
    AnalysisSettings settings;
    report::Sections sections;
    sections.exposure = true;
    report::Titles titles;
    titles.calibrator = QStringLiteral("CAL-2");
    titles.calibratorClass = 1;
    titles.meterVerified = QDate(2026, 3, 15);
    QString shown;
    whenModal([&](QWidget* w) {
        shown = child<QLineEdit>(w, "txtCalibrator")->text() + QLatin1Char(' ') +
                child<QDateEdit>(w, "dateMeterVerified")->date().toString(Qt::ISODate) +
                QLatin1Char(' ') + child<QDateEdit>(w, "dateCalibratorVerified")->text();
        child<QLineEdit>(w, "txtCalibratorSerial")->setText(QStringLiteral("C-77"));
        child<QDoubleSpinBox>(w, "spnCalibratorLevel")->setValue(94.0);
        child<QSpinBox>(w, "spnCalibratorClass")->setValue(2);
        child<QDateEdit>(w, "dateCalibratorVerified")->setDate(QDate(2025, 11, 2));
        child<QDateEdit>(w, "dateMeterVerified")
            ->setDate(child<QDateEdit>(w, "dateMeterVerified")->minimumDate());
        qobject_cast<QDialog*>(w)->accept();
    });
    ASSERT_TRUE(askReportContents(nullptr, settings, sections, titles));
    EXPECT_EQ(shown, QStringLiteral("CAL-2 2026-03-15 not stated"));
    EXPECT_EQ(titles.calibrator, QStringLiteral("CAL-2"));
    EXPECT_EQ(titles.calibratorSerial, QStringLiteral("C-77"));
    EXPECT_EQ(titles.calibratorClass, 2);
    EXPECT_EQ(titles.calibratorLevel, std::optional<double>(94.0));
    EXPECT_EQ(titles.calibratorVerified, QDate(2025, 11, 2));
    EXPECT_FALSE(titles.meterVerified.isValid());
    EXPECT_FALSE(titles.calibrationBefore.has_value());
}
