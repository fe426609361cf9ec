/*
 * Hosts the PESGraph chart, which fills the panel, and a small raised label floating over the
 * chart's top-left corner. showPointer reads the chart's last mouse position and turns it into a
 * time and level through the chart's pixel-to-value mapping. zoomToTimes feeds PESGraph::zoomTo a
 * rectangle only one pixel high, which keeps the level range.
 */
#include "chart/ChartView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "chart/PESGraph.h"
#include "graph/GraphStatistics.h"

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlGraph"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PESGraph1 = new PESGraph(this);
    // However short the window, the chart stays readable: the panels give way.
    PESGraph1->setMinimumSize(kChartMinWidth, kChartMinHeight);
    layout->addWidget(PESGraph1);
    // Not added to the layout, so it floats above the chart; only placeReadout positions it.
    Panel12 = new QLabel(this);
    Panel12->setObjectName(QStringLiteral("Panel12"));
    Panel12->setFixedSize(167, 21);
    Panel12->setAlignment(Qt::AlignCenter);
    Panel12->setFrameShape(QFrame::Panel);
    Panel12->setFrameShadow(QFrame::Raised);
    Panel12->setAutoFillBackground(true);
    Panel12->raise();
}

void ChartView::placeReadout() {
    Panel12->move(PESGraph1->pos());
    Panel12->raise();
}

void ChartView::showPointer() {
    const QPoint p = PESGraph1->lastMouse();
    // Outside the axis rectangle the readout keeps its last text.
    if (!PESGraph1->plottingRect().contains(p))
        return;
    const QPointF v = PESGraph1->pixelToValue(p);
    Panel12->setText(::mouseReadout(v.x(), v.y()));
}

void ChartView::zoomToTimes(double from, double to) {
    const QRect r = PESGraph1->plottingRect();
    // Level 0 only supplies a point to map; just the x pixel is used.
    const int left = PESGraph1->valueToPixel(from, 0).x();
    const int right = PESGraph1->valueToPixel(to, 0).x();
    // One pixel high: the levels stay as they are shown.
    PESGraph1->zoomTo(QRect(QPoint(left, r.center().y()), QPoint(right, r.center().y())));
}

void ChartView::resizeEvent(QResizeEvent* event) {
    // The layout resizes the chart first, so the label is moved onto the chart's new position.
    QWidget::resizeEvent(event);
    placeReadout();
}
