#pragma once

#include <QWidget>

class PESGraph;
class QLabel;

// The chart with the pointer's readout (Panel12) in its corner: the time and level under the
// pointer while it is over the plotting rectangle. The panel keeps its name, pnlGraph.
class ChartView : public QWidget {
    Q_OBJECT
public:
    // The chart never gets smaller than this; the window's other panels give way first.
    static constexpr int kChartMinWidth = 240;
    static constexpr int kChartMinHeight = 150;

    explicit ChartView(QWidget* parent = nullptr);

    PESGraph* chart() const { return PESGraph1; }
    QLabel* readout() const { return Panel12; }
    // The readout back in the chart's corner, over it.
    void placeReadout();
    // The time and level under the pointer into the readout.
    void showPointer();
    // Zooms to the times from..to, the levels as they are shown.
    void zoomToTimes(double from, double to);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PESGraph* PESGraph1 = nullptr;
    QLabel* Panel12 = nullptr;
};
