#pragma once

#include <optional>

#include <QHash>
#include <QWidget>

#include <array>
#include <map>
#include <vector>

#include "core/TDateTime.h"
#include "graph/GraphStatistics.h"

class Clock;
class DataSetGrid;
struct DataSetCollection;
class PESGraph;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTableWidget;
class QToolBar;
class QToolButton;
class QAction;
class Tslider2;
class TfrmGraph;

// What a graph window asks of the main window.
class GraphHost {
public:
    virtual ~GraphHost() = default;
    virtual Clock& clock() = 0;
    // The main window's Save command on this window; false when nothing was saved.
    virtual bool saveGraph(TfrmGraph* graph) = 0;
    // The real-time graph is closing: the menu tick, Run and Stop.
    virtual void realTimeGraphClosed() = 0;
    virtual void setRealTimeGraphTicked(bool ticked) = 0;
};

// A graph window: toolbar, whole-graph statistics, the chart, the cursor slider and the cursor
// statistics; the DataLogger graph also lists its data sets on the left.
class TfrmGraph : public QWidget {
    Q_OBJECT
public:
    static QString realTimeCaption() { return QStringLiteral("Real-Time Graph"); }
    static QString dataLoggerCaption() { return QStringLiteral("DataLogger"); }
    // The chart never gets smaller than this; the statistics panels give way first.
    static constexpr int kChartMinWidth = 240;
    static constexpr int kChartMinHeight = 150;
    // The DataLogger's list of data sets: as wide as its columns while the window has room,
    // down to the set and its date.
    static constexpr int kDataSetListWidth = 375;
    static constexpr int kDataSetListMinWidth = 110;

    // The statistics fields, named by value so that a misspelt one cannot compile; each
    // control keeps its name (statName, "txtMax") as its objectName.
    enum class Stat {
        StartTime,
        DataNo,
        AvgAll,
        Max,
        MaxTime,
        Min,
        MinTime,
        Leq,
        L10,
        L50,
        L90,
        CursorA,
        CursorATime,
        CursorB,
        CursorBTime,
        MaxAB,
        MaxABTime,
        MinAB,
        MinABTime,
        AvgAB,
        LeqAB,
        L10AB,
        L50AB,
        L90AB,
    };
    static constexpr int kStatCount = static_cast<int>(Stat::L90AB) + 1;
    // The control's name of a field.
    static QString statName(Stat s);

    explicit TfrmGraph(GraphHost& host, QWidget* parent = nullptr);
    ~TfrmGraph() override;

    // The caption decides the kind of graph.
    void setCaption(const QString& caption);
    QString caption() const { return windowTitle(); }
    bool isRealTime() const { return caption() == realTimeCaption(); }
    bool isDataLogger() const { return caption() == dataLoggerCaption(); }

    PESGraph* chart() const { return PESGraph1; }
    // A recording recovered after a crash that has not been saved yet: closing asks first.
    bool unsavedRecovery = false;
    Tslider2* slider() const { return Slider1; }
    QLineEdit* field(Stat s) const { return fields_[static_cast<std::size_t>(s)]; }
    // By the control's name, as the tests find it; null for no such field.
    QLineEdit* field(const QString& name) const;
    QComboBox* rateList() const { return txtSamplingRate; }
    QToolButton* toolButton(const QString& name) const;
    // The least width at which every tool shows (the named ones as pictures) beside the least
    // data set list; the statistics panels scroll in a window that narrow.
    int leastReadableWidth() const;
    // The whole graph's figures can be seen in the window as it is laid out now (a tile too
    // short gives their panel's room to the chart).
    bool showsFigures() const;
    QLabel* mouseReadout() const { return Panel12; }
    QTableWidget* dataSetGrid() const;

    // Makes this the real-time graph's window: the Clear button, the rate list as a drop-down.
    void makeRealTime(float rate);
    // Selects the list entry for a rate; rates of 30.5 s and above leave it as it is.
    void selectRate(double rate);
    // The statistics fields as "Export Statistic" copies them.
    StatisticTexts statisticTexts() const;
    void setStatistic(Stat s, const QString& text);
    void clearStatistics();

    void redraw();
    void UpdateGraphStatistics();
    // The slider over 0..count-1 with its thumbs at a third and two thirds, and the cursors
    // shown for the graph as it now is.
    void resetSlider(int count);
    // Every figure of the whole graph's header (the exclusions left out).
    void showWholeGraphFigures();
    // Back to the whole graph: new contents are never shown through an old zoom.
    void unzoom();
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
    int cursorIndexA() const { return cursorA_; }
    int cursorIndexB() const { return cursorB_; }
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar(QWidget* host);
    QWidget* buildGraphStatistic();
    QWidget* buildCursorStatistic();
    QLineEdit* addField(Stat s, int width, const QString& text = QString());
    void setTool(int tool);
    // The captions of the two energy means: LAeq, LCeq for a set of known weighting, else Leq.
    void nameLeq(const char* name);
    // Leq, L10, L50, L90 into those four fields (the whole graph's or between the cursors).
    void showAcoustic(const analysis::LevelDistribution& a, const std::array<Stat, 4>& into);
    // The level figures into the fields levels (max, its time, min, its time, average) and
    // acoustic (Leq, L10, L50, L90).
    void showFigures(const RangeFigures& f, const std::array<Stat, 5>& levels,
                     const std::array<Stat, 4>& acoustic);
    // The cursor fields and lines at cursors A and B, then the statistics between.
    void showCursors();
    void FormClose();
    // What a save question's answer left: the window stays, its data were saved, or they go.
    enum class SaveAnswer { Stay, Saved, LetGo };
    SaveAnswer askToSave(const QString& text);
    // The cursor panel as high as its rows at the splitter's size, the chart keeping its least.
    void fitCursorPanel(QSize area);
    // The data set list as wide as the user made it, or narrower where the tools need the room;
    // the named buttons as pictures where even then the toolbar is too wide.
    void fitWidth(int width);
    bool toolsNamed() const;
    // The toolbar's width with the named buttons named or as pictures.
    int toolsWidth(bool named) const;
    // What the chart's side needs: the toolbar, and the statistics panels' widest groups.
    int rightWidth(bool named) const;

    GraphHost& host_;
    const DataSetCollection* dataSets_ = nullptr;
    // Each data set keeps its own exclusions and tasks for the session.
    struct SetMarks {
        std::vector<analysis::Stretch> exclusions;
        std::vector<analysis::Task> tasks;
    };
    std::map<int, SetMarks> setMarks_;
    // The marks as the file last read or written whole holds them.
    SetMarks keptMarks_;
    int shownSet_ = -1;
    // Where a key step of a thumb lands: a reading on, or the reading a minute or an hour on.
    int keyStep(int thumb, int direction, int unit) const;
    // Cursors on the readings of the stretch chosen on the chart; false when it holds none.
    bool cursorsOnStretch();

    QMenu* stretchMenu_ = nullptr;
    std::pair<double, double> stretch_{0, 0};
    int fullMax_ = 0;  // the slider's end over the whole graph
    QPointF followedView_{0, 0};
    bool following_ = false;
    // The cursors as they were before a zoom, and where the zoom put them: Undo Zoom gives the
    // old places back unless they were moved since.
    struct CursorPlaces {
        int a = -1, b = -1;
    };
    std::optional<CursorPlaces> beforeZoom_;
    CursorPlaces zoomPlaced_;
    int cursorA_ = 0;
    int cursorB_ = 0;
    int lastAnnotationIndex_ = 4;  // the first annotation placed takes index 5
    int listWidth_ = kDataSetListWidth;
    int namesWider_ = 0;  // what the named buttons' names take more than their pictures
    bool shown_ = false;
    bool updatingRate_ = false;

    DataSetGrid* pnlDataSets = nullptr;
    QSplitter* mainSplitter_ = nullptr;
    QSplitter* vSplit_ = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QWidget* pnlGraphStatistic = nullptr;
    QWidget* pnlSamplingRate = nullptr;
    QComboBox* txtSamplingRate = nullptr;
    QWidget* pnlGraph = nullptr;
    PESGraph* PESGraph1 = nullptr;
    QLabel* Panel12 = nullptr;
    QWidget* pnlStatistic = nullptr;
    // The two statistics panels, each in a scroll area of its own.
    QWidget* upperScroll_ = nullptr;
    QWidget* lowerScroll_ = nullptr;
    QWidget* sliderRow_ = nullptr;
    Tslider2* Slider1 = nullptr;
    QAction* tbntSep3 = nullptr;
    QAction* clearAction_ = nullptr;
    std::array<QLineEdit*, kStatCount> fields_{};
    std::array<QLabel*, 2> leqLabels_{};
    QHash<QString, QToolButton*> tools_;
};
