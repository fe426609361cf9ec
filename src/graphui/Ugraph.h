#pragma once

#include <QWidget>

#include <map>
#include <vector>

#include "chart/ChartView.h"
#include "core/TDateTime.h"
#include "graph/ClosePolicy.h"
#include "graph/CursorPair.h"
#include "graph/GraphStatistics.h"
#include "graphui/FiguresPanel.h"
#include "graphui/GraphToolbar.h"

class Clock;
class DataSetGrid;
struct DataSetCollection;
class GraphFit;
class PESGraph;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTableWidget;
class QToolButton;
struct RecordingState;
class Tslider2;
class TfrmGraph;

// What a graph window asks of the main window.
class GraphHost {
public:
    virtual ~GraphHost() = default;
    virtual Clock& clock() = 0;
    // The main window's Save command on this window; false when nothing was saved.
    virtual bool saveGraph(TfrmGraph* graph) = 0;
    // A graph window closed (its questions answered): the real-time graph's recording stops.
    virtual void graphClosed(TfrmGraph* graph) = 0;
    virtual void setRealTimeGraphTicked(bool ticked) = 0;
    // The real-time recording, which the real-time graph shows.
    virtual RecordingState& recording() = 0;
};

// A graph window: it joins the toolbar (GraphToolbar), the figures panels with the cursor slider
// (FiguresPanel), the chart (ChartView), the cursors (CursorPair) and the questions before
// unsaved data go (ClosePolicy); the DataLogger graph also lists its data sets on the left.
class TfrmGraph : public QWidget {
    Q_OBJECT
public:
    static QString realTimeCaption() { return QStringLiteral("Real-Time Graph"); }
    static QString dataLoggerCaption() { return QStringLiteral("DataLogger"); }
    // The chart never gets smaller than this; the statistics panels give way first.
    static constexpr int kChartMinWidth = ChartView::kChartMinWidth;
    static constexpr int kChartMinHeight = ChartView::kChartMinHeight;
    // The DataLogger's list of data sets: as wide as its columns while the window has room,
    // down to the set and its date.
    static constexpr int kDataSetListWidth = 375;
    static constexpr int kDataSetListMinWidth = 110;

    // The statistics fields, named by value; each control keeps its name as its objectName.
    using Stat = FiguresPanel::Stat;
    static constexpr int kStatCount = FiguresPanel::kStatCount;
    // The control's name of a field.
    static QString statName(Stat s) { return FiguresPanel::statName(s); }

    explicit TfrmGraph(GraphHost& host, QWidget* parent = nullptr);

    // The caption decides the kind of graph.
    void setCaption(const QString& caption);
    QString caption() const { return windowTitle(); }
    bool isRealTime() const { return caption() == realTimeCaption(); }
    bool isDataLogger() const { return caption() == dataLoggerCaption(); }

    PESGraph* chart() const { return PESGraph1; }
    // A recording recovered after a crash that has not been saved yet: closing asks first.
    bool unsavedRecovery = false;
    // The DataLogger's download (or its repair) that no file holds yet: closing asks first.
    bool downloadUnsaved = false;
    Tslider2* slider() const { return Slider1; }
    QLineEdit* field(Stat s) const { return figures_->field(s); }
    // By the control's name, as the tests find it; null for no such field.
    QLineEdit* field(const QString& name) const { return figures_->field(name); }
    QComboBox* rateList() const { return figures_->rateList(); }
    QToolButton* toolButton(const QString& name) const { return ToolBar1->button(name); }
    // What a click on the chart does in this window.
    GraphTool tool() const { return ToolBar1->tool(); }
    // The least width at which every tool shows (the named ones as pictures) beside the least
    // data set list; the statistics panels scroll in a window that narrow.
    int leastReadableWidth() const;
    // The whole graph's figures can be seen in the window as it is laid out now (a tile too
    // short gives their panel's room to the chart).
    bool showsFigures() const;
    QLabel* mouseReadout() const;
    QTableWidget* dataSetGrid() const;

    // Makes this the real-time graph's window: the Clear button, the rate list as a drop-down.
    void makeRealTime(float rate);
    // Selects the list entry for a rate; rates of 30.5 s and above leave it as it is.
    void selectRate(double rate);
    // The statistics fields as "Export Statistic" copies them.
    StatisticTexts statisticTexts() const;
    void setStatistic(Stat s, const QString& text);
    void clearStatistics();

    // The chart drawn again from its document.
    void redraw();
    // The whole graph's figures and the slider after new points.
    void UpdateGraphStatistics();
    // The slider over 0..count-1 with its thumbs at a third and two thirds, and the cursors
    // shown for the graph as it now is.
    void resetSlider(int count);
    // Every figure of the whole graph's header (the exclusions left out).
    void showWholeGraphFigures();
    // Back to the whole graph: new contents are never shown through an old zoom.
    void unzoom();
    // The figures between cursors A and B.
    void UpdateCursorStatistics();
    // Either thumb moved: the cursors and their statistics follow.
    void Slider1ValueChange1();
    // The first showing: the arrow tool, and the rate list in the locale's number format.
    void FormShow();
    // Lays the slider under the chart's plotting rectangle.
    void FormResize();
    // Keeps the pointer readout in the chart's corner.
    void pnlGraphResize();
    // The time and level under the pointer into the readout.
    void PESGraph1MouseMove();
    // Places a cross or a text annotation where clicked, by the tool chosen.
    void PESGraph1Click();
    // Marks the point clicked.
    void PESGraph1DataHotSpot(int subset, int point);
    // Undo Zoom becomes available.
    void PESGraph1ZoomIn();
    // "Undo Zoom": the whole graph again, the cursors back where they were.
    void UndoZoomClick();
    // "Graph Option": the customisation dialog; after OK the look may become the template.
    void Button1Click();
    // After the customisation dialog's OK with changes: offers to keep the look as the template.
    void PESGraph1CustomizeDlg();
    // "Export Statistic": the statistics as text to the clipboard.
    void Button2Click();
    // "Erase Annotation": lists the annotations and erases those selected.
    void ToolButton13Click();
    // Clear: empties the graph and makes this window the real-time graph again; what no file
    // holds yet is asked about first.
    void tbntClrClick();
    // Readings or marks that no file holds would go with a reset of the graph.
    bool holdsUnsaved() const;
    // Run's and Clear's question before the graph is reset: true to go on (saved, or let go).
    bool askBeforeReset();
    // The rate of the next recording; while one runs the list goes back and the user is told.
    void txtSamplingRateChange(int index);
    // The questions before the window closes: true when it may.
    bool FormCloseQuery();
    // Some data set holds exclusions or tasks.
    bool hasSetMarks() const;
    // The exclusions and tasks are now what a graph file holds (read or written whole).
    void marksKept();
    // A graph that is not the DataLogger holds exclusions or tasks that no file keeps.
    bool marksUnkept() const;
    // The exclusions and tasks no file keeps are asked about: true when the window may close.
    bool askAboutMarks();

    // The DataLogger graph: the data set grid filled from the collection (one row a set, the
    // first selected); the window keeps looking at that collection for Grid2Click. damaged
    // names the sets a damaged one made unreadable ("3" or "3-7"): a last row says so.
    void setDataSets(const DataSetCollection* sets, const QString& damaged = QString());
    // Draws set i with its statistics and slider.
    void ShowDataSet(int i);
    // A click in the data set grid: the selected row's set, when the row has one.
    void Grid2Click();
    // The DataLogger graph: the set shown (-1 none) and whether its levels are C-weighted.
    int shownSet() const { return shownSet_; }
    // The shown data set's levels, or a file's that said so, are C-weighted.
    bool shownSetCWeighted() const;
    // The Leq captions after the document's weighting: LAeq, LCeq, or Leq when not known.
    void nameLeqByWeighting();
    // Leq, L10, L50, L90 of the whole graph and between the cursors again (the exclusions
    // changed).
    void refreshAcoustic();
    // The window's own cursors (the points under thumbs A and B) and the index of the last
    // annotation it placed.
    int cursorIndexA() const { return cursors_.a(); }
    int cursorIndexB() const { return cursors_.b(); }
    int lastAnnotationIndex() const { return lastAnnotationIndex_; }
    // Thumbs A and B on points a and b (-1 leaves that thumb where it is); the cursors follow.
    void placeCursors(int a, int b);
    // A time typed into cursor k's time field (0: A, 1: B): A goes to the first reading at or
    // after it, B to the last one before it, so A..B holds the readings between two times.
    void typedCursorTime(int k);
    // The slider spans the points in view: the whole graph, or the stretch zoomed to.
    void followView();
    // A stretch dragged on the chart with the right button: the menu of what to do with it.
    QMenu* stretchMenu() const { return stretchMenu_; }
    void PESGraph1StretchChosen(double from, double to, QPoint globalPos);
    void setLastAnnotationIndex(int i) { lastAnnotationIndex_ = i; }

signals:
    void closed();
    // Clear emptied the graph: nothing of what it held is kept.
    void cleared();
    // The exclusions or tasks changed.
    void marksChanged();
    // The cursors were placed on a stretch dragged on the chart, to be excluded or made a task.
    void excludeRequested();
    void taskRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildToolbar();
    // The pointer of the tool chosen in the toolbar.
    void setTool(GraphTool tool);
    // The cursor fields and lines at cursors A and B, then the statistics between.
    void showCursors();
    void FormClose();
    // Where a key step of a thumb lands: a reading on, or the reading a minute or an hour on.
    int keyStep(int thumb, int direction, int unit) const;
    // Cursors on the readings of the stretch chosen on the chart; false when it holds none.
    bool cursorsOnStretch();

    GraphHost& host_;
    ClosePolicy closePolicy_;
    CursorPair cursors_;
    const DataSetCollection* dataSets_ = nullptr;
    // Each data set keeps its own exclusions and tasks for the session.
    struct SetMarks {
        std::vector<analysis::Stretch> exclusions;
        std::vector<analysis::Task> tasks;
    };
    std::map<int, SetMarks> setMarks_;
    int shownSet_ = -1;

    QMenu* stretchMenu_ = nullptr;
    std::pair<double, double> stretch_{0, 0};
    bool following_ = false;
    int lastAnnotationIndex_ = 4;  // the first annotation placed takes index 5
    bool shown_ = false;

    DataSetGrid* pnlDataSets = nullptr;  // the DataLogger's list of data sets
    GraphToolbar* ToolBar1 = nullptr;  // the window's toolbar
    FiguresPanel* figures_ = nullptr;
    GraphFit* fit_ = nullptr;
    ChartView* pnlGraph = nullptr;  // the chart and its pointer readout
    PESGraph* PESGraph1 = nullptr;  // the chart itself
    Tslider2* Slider1 = nullptr;    // the cursors' slider, in the cursor panel
};
