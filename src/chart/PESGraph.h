#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "chart/ChartDecimation.h"
#include "graph/GraphDocument.h"

class QCustomPlot;
class QPainter;
class QPrinter;

// The chart of a graph window: holds a GraphDocument and draws it (QCustomPlot does the
// drawing). Callers change the document, then ask for a redraw through PEactions.
class PESGraph : public QWidget {
    Q_OBJECT
public:
    enum Action {
        sgResetImage,       // take the document's changes into the picture
        sgInvalidateImage,  // repaint soon
        sgReinitAndReset,   // a whole new state: rebuild and repaint
        sgUndoZoom,         // back to the full view
        sgCustomize,        // the customisation dialog (OnCustomizeDlg when it closes)
        sgPrintDialog,      // the print dialog, then the graph printed on the chosen printer
    };

    explicit PESGraph(QWidget* parent = nullptr);
    ~PESGraph() override;

    GraphDocument& doc() { return doc_; }
    const GraphDocument& doc() const { return doc_; }

    void PEactions(Action a);
    // Pages of the customisation dialog; hidden when false.
    bool AllowFontPage = true;
    bool AllowPage1 = true;
    bool AllowPage2 = true;
    bool AllowSubsetsPage = true;
    // 1 when the last customisation was accepted; DialogChanged when it also changed the look.
    int DialogResult = 0;
    bool DialogChanged = false;
    // The printer sgPrintDialog offers (the main window's, kept by Printer Setup), and the
    // dialog that confirms it (the platform's unless a test replaces it).
    QPrinter* printer = nullptr;
    std::function<bool(QPrinter&)> choosePrinter;

    // Draws the graph as it is shown, as vectors (text stays text), into target on a printer or
    // a PDF.
    void render(QPainter& painter, const QRect& target);

    // The plotting rectangle in this widget's pixels, and conversions.
    QRect plottingRect() const;
    QPoint lastMouse() const { return lastMouse_; }
    // X (TDateTime) and Y (dB) at a pixel.
    QPointF pixelToValue(QPoint p) const;
    QPoint valueToPixel(double x, double y) const;
    bool zoomed() const { return zoomed_; }
    // The X and Y ranges in view.
    QPointF viewX() const;
    QPointF viewY() const;
    // Zooms the view to the rectangle between two pixels, as a rubber band would.
    void zoomTo(QRect pixels);

    // The mouse pointer over the plotting area.
    void setPointer(PointerKind kind);

    QCustomPlot* plot() const { return plot_; }
    // The widget that takes the mouse.
    QWidget* canvas() const;
    // Draws the document now, without waiting for the event loop.
    void replotNow();
    // The points the line is drawn through (a null level as NaN), in order.
    std::vector<QPointF> drawnPoints() const;

    // Events over a threshold, shaded behind the line, with the threshold drawn across (times
    // as TDateTime). The document's exclusions and tasks are shaded always.
    void setEventMarks(double threshold, std::vector<std::pair<double, double>> spans);
    void clearEventMarks();
    bool showsEventMarks() const { return eventMarks_; }
    double eventThreshold() const { return eventThreshold_; }
    const std::vector<std::pair<double, double>>& eventSpans() const { return eventSpans_; }
    // The limits of a recording's alarm rules, drawn across in red (none: no line).
    void setLimitLines(std::vector<double> levels);
    const std::vector<double>& limitLines() const { return limitLines_; }

signals:
    void OnClick();
    void OnMouseMove();
    void OnZoomIn();
    void OnDataHotSpot(int subset, int point);
    void OnCustomizeDlg();
    // A stretch of time dragged with the right button (from <= to, TDateTime), and where the
    // button was let go, for a menu.
    void OnStretchChosen(double from, double to, QPoint globalPos);
    // The picture was redrawn; the plotting rectangle may have moved.
    void replotted();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Layer;
    class MarksLayer;
    void applyLook();
    void syncData();
    void applyRanges();
    int hotSpotAt(QPoint p) const;
    ChartDecimation::View view() const;
    void rebuildSeries();

    GraphDocument doc_;
    QCustomPlot* plot_ = nullptr;
    Layer* layer_ = nullptr;
    MarksLayer* marksLayer_ = nullptr;
    bool eventMarks_ = false;
    double eventThreshold_ = 0;
    std::vector<std::pair<double, double>> eventSpans_;
    std::vector<double> limitLines_;
    QPoint lastMouse_{-1, -1};
    QPoint pressPos_;
    bool zoomed_ = false;
    ChartDecimation decimation_;
};

// Sets up a chart for a new or restarted graph (the template's look when one exists) and
// redraws it.
void InitGraph(PESGraph& chart, int subsets, float yMax, float yMin, double xMax, double xMin,
               int points);
// The same without template and look.
void PrepareGraph(PESGraph& chart, int subsets, float yMax, float yMin, double xMax, double xMin,
                  int points);
