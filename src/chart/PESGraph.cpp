/*
 * Wraps a QCustomPlot that draws one line series from the GraphDocument, with a time-axis ticker,
 * an annotations layer above the line and a marks layer below it. PEactions is the command entry
 * point: the reset actions apply the look, pass the data through the decimation into the plot and
 * set the axis ranges, while zooming and undoing a zoom rebuild the series. Mouse signals from the
 * plot record positions and tell clicks from drags. A rubber-band selection either zooms or is
 * emitted as a chosen stretch. Printing records the plot into a QPicture and scales it onto the
 * page.
 */
#include "chart/PESGraph.h"

#include <qcustomplot.h>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPicture>
#include <QPrintDialog>
#include <QPrinter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/Ucustomize.h"
#include "core/Dialogs.h"
#include "core/LocaleText.h"
#include "files/GraphFile.h"
#include "graph/GraphSetup.h"

namespace {

QColor toQColor(ChartColor c) {
    return QColor(colorRed(c), colorGreen(c), colorBlue(c), colorAlpha(c));
}

// The colour as the viewing style shows it: itself, or its grey for monochrome printers.
QColor shown(ChartColor c, std::int32_t viewingStyle) {
    // Only kViewMonochrome changes the colour. qGray weights red, green and blue 11:16:5, so pure
    // red becomes grey 87. Alpha is kept.
    const QColor q = toQColor(c);
    if (viewingStyle != kViewMonochrome)
        return q;
    const int g = qGray(q.rgb());
    return QColor(g, g, g, q.alpha());
}

QFont fontOr(const QString& description, const QFont& fallback) {
    QFont f = fallback;
    // An empty description leaves the fallback font as it is.
    if (!description.isEmpty())
        f.fromString(description);
    return f;
}

Qt::PenStyle penStyle(LineType t) {
    switch (t) {
        case LineType::Dash:
            return Qt::DashLine;
        case LineType::Dot:
            return Qt::DotLine;
        case LineType::DashDot:
            return Qt::DashDotLine;
        case LineType::Solid:
            break;
    }
    // Solid, and any value not listed above, give a solid line.
    return Qt::SolidLine;
}

// Time axis over TDateTime values: ticks on whole wall-clock steps, labelled with the time as
// stored (no time zone involved) and the date below it. No more ticks than the axis has room
// for side by side: a narrow window gets fewer labels, never overlapping ones.
class TimeTicker : public QCPAxisTicker {
public:
    // The axis is kept so the ticker can measure its labels against the plot's width.
    explicit TimeTicker(QCPAxis* axis) : axis_(axis) {}

protected:
    // The range is in days and the result is in days. The first try uses whole-second labels. Only
    // when the fitting step is under a second is the count measured again with the wider tenths
    // labels. stepSeconds_ is then read by getTickLabel for the same range. Example: a range of
    // 0.001 day (86.4 s) with 5 labels fitting needs 17.28 s per step, which gives a 30 s step.
    double getTickStep(const QCPRange& range) override {
        // The labels' width decides how many fit; tenths widen them where steps are that short.
        const double step = stepFor(range, fitting(range, false));
        if (step >= 1)
            return (stepSeconds_ = step) / 86400.0;
        return (stepSeconds_ = stepFor(range, fitting(range, true))) / 86400.0;
    }
    int getSubTickCount(double step) override {
        // The step is converted back to seconds and rounded to a tenth, which absorbs the error of
        // the days conversion. The sub-ticks then split the step into round parts: 900 s with 2
        // sub-ticks gives three 5-minute parts, 30 s with 5 gives six 5-second parts, and other
        // steps get five parts.
        const double s = std::round(step * 86400.0 * 10) / 10;
        if (s == 15 || s == 900 || s == 10800)
            return 2;
        if (s == 30 || s == 1800 || s == 21600 || s == 43200 || s == 86400)
            return 5;
        return 4;
    }
    QString getTickLabel(double tick, const QLocale&, QChar, int) override {
        // The locale arguments are ignored; localetext formats the time and the date.
        return label(tick, stepSeconds_ < 1);
    }

private:
    static QString label(double tick, bool tenths) {
        // Ticks under a second apart would repeat the second: they show its tenths.
        return (tenths ? localetext::timeTextTenths(tick) : localetext::timeText(tick)) +
               QLatin1Char('\n') + localetext::dateText(tick);
    }

    // The smallest step of whole seconds (or minutes, hours, days...) at least range/count.
    static double stepFor(const QCPRange& range, double count) {
        static const double steps[] = {0.1,    0.2,    0.5,     1,       2,       5,       10,
                                       15,     30,     60,      120,     300,     600,     900,
                                       1800,   3600,   7200,    10800,   21600,   43200,   86400,
                                       172800, 604800, 1209600, 2592000, 7776000, 31536000};
        // The count is at least 1, so a count of zero cannot divide by zero. A non-finite range
        // falls back to one day. Example: a 1-day range with 6 labels needs 14400 s, and the first
        // listed step at least that large is 21600 (6 h).
        const double seconds = range.size() * 86400.0 / std::max(1.0, count);
        if (!std::isfinite(seconds))
            return 86400.0;
        for (double s : steps)
            if (s >= seconds)
                return s;
        // Beyond a year a step: plain round numbers of days, rounded up so ticks stay few.
        const double days = seconds / 86400.0;
        // Example: 800 days gives a decade of 100. The steps 100, 200 and 500 are too small, so
        // the result is 1000 days.
        const double decade = std::pow(10.0, std::floor(std::log10(days)));
        for (double m : {1.0, 2.0, 5.0, 10.0})
            if (m * decade >= days)
                return m * decade * 86400.0;
        return days * 86400.0;
    }

    // How many label widths, with room between them, the axis is long: the steps between ticks
    // (at most the tick count).
    double fitting(const QCPRange& range, bool tenths) const {
        // Before the axis rectangle exists there is nothing to measure, so the configured tick
        // count is used.
        if (!axis_ || !axis_->axisRect())
            return mTickCount;
        // The axis rectangle is laid out after the ticks: its width comes from the plot's, less
        // the margins (the level labels), which a new width leaves as they were.
        const QCPAxisRect* r = axis_->axisRect();
        const int room =
            axis_->parentPlot()->viewport().width() - r->margins().left() - r->margins().right();
        const QFontMetrics fm(axis_->tickLabelFont());
        int widest = 0;
        // The ends of the range, and their days at the widest time (two-digit hours, late).
        const double late = (22 * 3600 + 58 * 60 + 58.8) / 86400.0;
        for (double t : {range.lower, range.upper, std::floor(range.lower) + late,
                         std::floor(range.upper) + late})
            widest = std::max(
                widest,
                fm.boundingRect(0, 0, 0, 0, Qt::TextDontClip | Qt::AlignHCenter, label(t, tenths))
                    .width());
        // Labels are separated by the width of one 'M'.
        const int spaced = widest + fm.horizontalAdvance(QLatin1Char('M'));
        // Example: 600 px of room and 120 px per label give 5 labels. The result is kept between 1
        // and the tick count (6 as set by the chart).
        return std::clamp(static_cast<double>(room) / std::max(1, spaced), 1.0,
                          std::max(1.0, static_cast<double>(mTickCount)));
    }

    QCPAxis* axis_;
    // Starts at whole seconds, so labels drawn before any step is computed show no tenths.
    double stepSeconds_ = 1;
};

QCursor crossCursor() {
    // The cross tool's pointer: a thin cross with an open centre, white with a black edge.
    QPixmap pm(31, 31);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // Black 3-pixel strokes are drawn first and white 1-pixel strokes over them, which gives the
    // edge. The gap from 11 to 19 on each axis leaves the centre open.
    for (int pass = 0; pass < 2; ++pass) {
        p.setPen(QPen(pass == 0 ? Qt::black : Qt::white, pass == 0 ? 3 : 1));
        p.drawLine(15, 2, 15, 11);
        p.drawLine(15, 19, 15, 28);
        p.drawLine(2, 15, 11, 15);
        p.drawLine(19, 15, 28, 15);
    }
    p.end();
    // The hot spot is the picture's corner; the click handler moves the point to the centre.
    return QCursor(pm, 0, 0);
}

}  // namespace

// Draws the graph annotations and the two cursor lines of the document.
class PESGraph::Layer : public QCPLayerable {
public:
    // The "annotations" layer must already exist in the plot when this object is constructed; the
    // PESGraph constructor adds it just before.
    Layer(QCustomPlot* plot, PESGraph* graph)
        : QCPLayerable(plot, QStringLiteral("annotations")), graph_(graph) {}

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override {
        applyAntialiasingHint(painter, true, QCP::aeItems);
    }
    // Everything on this layer is clipped to the axis rectangle.
    QRect clipRect() const override { return mParentPlot->axisRect()->rect(); }
    void draw(QCPPainter* painter) override {
        const GraphDocument& d = graph_->doc();
        const QRect r = clipRect();
        QFont base = mParentPlot->font();
        // Cursor lines are drawn first, so annotations paint over them.
        if (d.look.showVertLineAnnotations)
            drawCursorLines(painter, d, r, base);
        if (d.look.showGraphAnnotations) {
            QFont f = base;
            // The size is a percentage of the plot font, kept within 25–400. For example, 150 on a
            // 9-pt font gives 13.5 pt.
            f.setPointSizeF(base.pointSizeF() *
                            std::clamp(d.look.graphAnnotationTextSize, 25, 400) / 100.0);
            painter->setFont(f);
            for (const auto& [k, a] : d.annotations)
                drawAnnotation(painter, a, r);
        }
    }

private:
    void drawCursorLines(QCPPainter* painter, const GraphDocument& d, const QRect& r,
                         const QFont& base) {
        // Index 0 (cursor A) is blue and index 1 (cursor B) is red.
        static const QColor colors[2] = {QColor(64, 160, 255), QColor(255, 80, 80)};
        QFont f = base;
        f.setPointSizeF(base.pointSizeF() * std::clamp(d.look.lineAnnotationTextSize, 25, 400) /
                        100.0);
        painter->setFont(f);
        const QFontMetrics fm(f);
        for (int k = 0; k < 2; ++k) {
            const VerticalLine& v = d.vertLines[static_cast<std::size_t>(k)];
            // An x of 0 means the cursor is not set.
            if (v.x == 0)
                continue;
            const double px = mParentPlot->xAxis->coordToPixel(v.x);
            // The axis ends at left + width, one past right(), which the layer clips: a cursor on
            // the last point of a range that ends there is drawn on the last pixel inside.
            if (px < r.left() - 0.5 || px > r.left() + r.width() + 0.5)
                continue;
            // A line that lies just outside the edge, within the half-pixel tolerance, is drawn on
            // the nearest inside pixel.
            const double lx =
                std::clamp(px, static_cast<double>(r.left()), static_cast<double>(r.right()));
            painter->setPen(QPen(colors[k], 1));
            painter->drawLine(QPointF(lx, r.top()), QPointF(lx, r.bottom()));
            QString text = v.text;
            if (text.startsWith(QLatin1String("|t")))
                text = text.mid(2);
            if (text.isEmpty())
                continue;
            const QStringList lines = text.split(QLatin1Char('\n'));
            int w = 0;
            for (const QString& l : lines)
                w = std::max(w, fm.horizontalAdvance(l));
            const int h = fm.height() * static_cast<int>(lines.size());
            // The label hangs at the top of its line; cursor B's a line lower so both read.
            QRect box(static_cast<int>(px) + 3, r.top() + 3 + k * (h + 6), w + 6, h + 2);
            // A label that would overrun the right edge flips to the left of the line, ending 3 px
            // before it.
            if (box.right() > r.right())
                box.moveRight(static_cast<int>(px) - 3);
            // A translucent black box keeps the label readable over the series.
            painter->fillRect(box, QColor(0, 0, 0, 170));
            painter->drawText(box.adjusted(3, 1, -3, -1), Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
    void drawAnnotation(QCPPainter* painter, const GraphAnnotation& a, const QRect& r) {
        // Text annotations without text are skipped, and so are annotations whose x is 0.
        // Annotations whose point falls outside the plotting rectangle are not drawn at all.
        if (a.type == AnnotationType::Text && a.text.isEmpty())
            return;
        if (a.x == 0)
            return;
        const QPointF p(mParentPlot->xAxis->coordToPixel(a.x),
                        mParentPlot->yAxis->coordToPixel(a.y));
        if (!QRectF(r).contains(p))
            return;
        QString text = a.text;
        // Carriage returns are turned into line breaks, so stored text breaks into lines as
        // drawText expects.
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        painter->setPen(QPen(toQColor(a.color), 1.5));
        if (a.type == AnnotationType::Cross) {
            // A 12-pixel cross centred on the point, with its text starting 8 px right of it and 8
            // px above it.
            painter->drawLine(p + QPointF(-6, 0), p + QPointF(6, 0));
            painter->drawLine(p + QPointF(0, -6), p + QPointF(0, 6));
            if (!text.isEmpty())
                painter->drawText(QRectF(p + QPointF(8, -8), QSizeF(400, 200)),
                                  Qt::AlignLeft | Qt::AlignTop, text);
        } else {
            // Other annotation types draw only their text, with its top-left corner at the point.
            painter->drawText(QRectF(p, QSizeF(600, 200)), Qt::AlignLeft | Qt::AlignTop, text);
        }
    }

    PESGraph* graph_;
};

// Shades what the analysis marks behind the line: excluded stretches (hatched grey), tasks
// (blue, named), events over a threshold (orange) and the threshold itself.
class PESGraph::MarksLayer : public QCPLayerable {
public:
    MarksLayer(QCustomPlot* plot, PESGraph* graph)
        : QCPLayerable(plot, QStringLiteral("marks")), graph_(graph) {}

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override {
        applyAntialiasingHint(painter, false, QCP::aeItems);
    }
    QRect clipRect() const override { return mParentPlot->axisRect()->rect(); }
    // This layer sits below "main", so everything here lies under the series line. The drawing
    // order is limit lines, event spans and the threshold, tasks, then exclusions, and each later
    // item paints over the earlier ones.
    void draw(QCPPainter* painter) override {
        const GraphDocument& d = graph_->doc();
        const QRect r = clipRect();
        // Example: from equal to to gives a rect one pixel wide starting at that pixel.
        // Intersecting with the plotting rect empties spans that lie off screen.
        const auto span = [&](double from, double to) {
            const double a = mParentPlot->xAxis->coordToPixel(from);
            const double b = mParentPlot->xAxis->coordToPixel(to);
            // At least a pixel wide, so a short event still shows.
            return QRectF(QPointF(std::min(a, b), r.top()),
                          QPointF(std::max({a, b, std::min(a, b) + 1}), r.bottom()))
                .intersected(QRectF(r));
        };
        // A limit line is drawn only when its level is within the visible range.
        for (const double limit : graph_->limitLines_) {
            const double y = mParentPlot->yAxis->coordToPixel(limit);
            if (y >= r.top() && y <= r.bottom()) {
                painter->setPen(QPen(QColor(220, 0, 0), 1.5, Qt::DashDotLine));
                painter->drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
            }
        }
        if (graph_->eventMarks_) {
            for (const auto& [from, to] : graph_->eventSpans_)
                painter->fillRect(span(from, to), QColor(255, 140, 0, 70));
            const double y = mParentPlot->yAxis->coordToPixel(graph_->eventThreshold_);
            if (y >= r.top() && y <= r.bottom()) {
                painter->setPen(QPen(QColor(255, 140, 0), 1.5, Qt::DashLine));
                painter->drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
            }
        }
        const QFontMetrics fm(mParentPlot->font());
        painter->setFont(mParentPlot->font());
        // Task times are converted with analysis::toDays to the axis's units. Each name is elided
        // to the box width less 6 px of padding.
        for (const analysis::Task& t : d.tasks) {
            const QRectF box = span(analysis::toDays(t.from), analysis::toDays(t.to));
            if (box.isEmpty())
                continue;
            painter->fillRect(box, QColor(70, 130, 255, 45));
            painter->setPen(QColor(120, 170, 255));
            painter->drawText(box.adjusted(3, 0, -3, -3), Qt::AlignLeft | Qt::AlignBottom,
                              fm.elidedText(QString::fromStdString(t.name), Qt::ElideRight,
                                            static_cast<int>(box.width()) - 6));
        }
        for (const analysis::Stretch& e : d.exclusions) {
            const QRectF box = span(analysis::toDays(e.from), analysis::toDays(e.to));
            if (box.isEmpty())
                continue;
            // A grey wash with a diagonal hatch laid over it.
            painter->fillRect(box, QColor(150, 150, 150, 80));
            painter->fillRect(box, QBrush(QColor(200, 200, 200, 110), Qt::BDiagPattern));
        }
    }

private:
    PESGraph* graph_;
};

// Replaces any earlier spans. The queued replot lets several changes share one redraw.
void PESGraph::setEventMarks(double threshold, std::vector<std::pair<double, double>> spans) {
    eventMarks_ = true;
    eventThreshold_ = threshold;
    eventSpans_ = std::move(spans);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void PESGraph::setLimitLines(std::vector<double> levels) {
    // Replaces all limit levels; an empty vector removes them.
    limitLines_ = std::move(levels);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void PESGraph::clearEventMarks() {
    // Already clear: no redraw is requested.
    if (!eventMarks_)
        return;
    eventMarks_ = false;
    eventSpans_.clear();
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

// The order matters: each layer is added before the layerable that names it. The custom selection
// mode hands rubber bands to the handler below. applyLook and the reinit action run last, once
// every part exists.
PESGraph::PESGraph(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PESGraph1"));
    plot_ = new QCustomPlot(this);
    plot_->setObjectName(QStringLiteral("PESGraphPlot"));
    plot_->setGeometry(rect());
    // Tick labels are cached as pixmaps, so labels that repeat are not laid out again on each
    // replot.
    plot_->setPlottingHint(QCP::phCacheLabels, true);
    plot_->addGraph();
    plot_->graph(0)->setAdaptiveSampling(true);
    plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new TimeTicker(plot_->xAxis)));
    plot_->xAxis->ticker()->setTickCount(6);
    plot_->addLayer(QStringLiteral("annotations"), plot_->layer(QStringLiteral("main")),
                    QCustomPlot::limAbove);
    layer_ = new Layer(plot_, this);
    plot_->addLayer(QStringLiteral("marks"), plot_->layer(QStringLiteral("main")),
                    QCustomPlot::limBelow);
    marksLayer_ = new MarksLayer(plot_, this);
    // With srmCustom, QCustomPlot draws the band but does nothing with it; the accepted signal
    // below decides what happens.
    plot_->setSelectionRectMode(QCP::srmCustom);
    plot_->selectionRect()->setPen(QPen(Qt::white, 1, Qt::DashLine));
    plot_->selectionRect()->setBrush(QColor(255, 255, 255, 40));
    connect(plot_->selectionRect(), &QCPSelectionRect::accepted, this,
            [this](const QRect& r, QMouseEvent* e) {
                // The right button picks a stretch for the window's menu; the left one zooms.
                if (e && e->button() == Qt::RightButton) {
                    const QRect n = r.normalized();
                    // Bands narrower than 3 px are taken as accidental and ignored.
                    if (n.width() >= 3)
                        emit OnStretchChosen(pixelToValue(n.topLeft()).x(),
                                             pixelToValue(n.bottomRight()).x(),
                                             plot_->mapToGlobal(e->pos()));
                    return;
                }
                // The left button, or an accepted band with no event, zooms.
                zoomTo(r);
            });
    connect(plot_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) {
        // Kept in plot coordinates. The plot fills this widget from (0,0), so these are this
        // widget's coordinates too.
        lastMouse_ = e->pos();
        emit OnMouseMove();
    });
    connect(plot_, &QCustomPlot::mousePress, this,
            [this](QMouseEvent* e) { lastMouse_ = pressPos_ = e->pos(); });
    connect(plot_, &QCustomPlot::mouseRelease, this, [this](QMouseEvent* e) {
        lastMouse_ = e->pos();
        // A press at (10,10) and a release at (12,11) differ by 3, which still counts as a click.
        // A larger move counts as a drag.
        const bool click = (e->pos() - pressPos_).manhattanLength() <= 3;
        if (click && e->button() == Qt::LeftButton) {
            if (doc_.look.dataHotSpots) {
                // The nearest drawn point within reach is reported as subset 0 with its index.
                const int i = hotSpotAt(e->pos());
                if (i >= 0)
                    emit OnDataHotSpot(0, i);
            }
            emit OnClick();
        }
    });
    connect(plot_, &QCustomPlot::afterReplot, this, &PESGraph::replotted);
    applyLook();
    setPointer(doc_.look.pointer);
    PEactions(sgReinitAndReset);
}

PESGraph::~PESGraph() = default;

void PESGraph::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The plot is not in a layout, so it is resized by hand to fill the widget.
    plot_->setGeometry(rect());
}

// This rect is in the same coordinates as lastMouse, so ChartView can test the pointer against it
// directly.
QRect PESGraph::plottingRect() const {
    return plot_->axisRect()->rect();
}

QPointF PESGraph::pixelToValue(QPoint p) const {
    return {plot_->xAxis->pixelToCoord(p.x()), plot_->yAxis->pixelToCoord(p.y())};
}

// Rounded to the nearest pixel; pixelToValue does not round.
QPoint PESGraph::valueToPixel(double x, double y) const {
    return QPoint(static_cast<int>(std::lround(plot_->xAxis->coordToPixel(x))),
                  static_cast<int>(std::lround(plot_->yAxis->coordToPixel(y))));
}

// The visible range as a pair: x is the lower end and y is the upper end.
QPointF PESGraph::viewX() const {
    return {plot_->xAxis->range().lower, plot_->xAxis->range().upper};
}
QPointF PESGraph::viewY() const {
    return {plot_->yAxis->range().lower, plot_->yAxis->range().upper};
}

void PESGraph::setPointer(PointerKind kind) {
    // The cursor is set on the plot, which covers the whole widget.
    switch (kind) {
        case PointerKind::Arrow:
            plot_->setCursor(Qt::ArrowCursor);
            break;
        case PointerKind::Cross:
            plot_->setCursor(crossCursor());
            break;
        case PointerKind::Text:
            plot_->setCursor(Qt::IBeamCursor);
            break;
    }
}

void PESGraph::zoomTo(QRect pixels) {
    const QRect r = pixels.normalized();
    // The rect is ignored when zooming is off, or when it is under 3 px in both directions.
    if (doc_.look.zooming == ZoomStyle::None || (r.width() < 3 && r.height() < 3))
        return;
    plot_->xAxis->setRange(plot_->xAxis->pixelToCoord(r.left()),
                           plot_->xAxis->pixelToCoord(r.right()));
    // Pixels grow downward, so the bottom edge gives the lower level. A rect under 3 px high keeps
    // the level range, which zoomToTimes relies on.
    if (doc_.look.zooming == ZoomStyle::HorzPlusVert && r.height() >= 3)
        plot_->yAxis->setRange(plot_->yAxis->pixelToCoord(r.bottom()),
                               plot_->yAxis->pixelToCoord(r.top()));
    zoomed_ = true;
    // While zoomed, a decimated series is rebuilt for the narrower view.
    if (decimation_.decimated())
        rebuildSeries();  // point by point while zoomed
    plot_->replot(QCustomPlot::rpQueuedReplot);
    emit OnZoomIn();
}

void PESGraph::PEactions(Action a) {
    switch (a) {
        case sgResetImage:
            // The look is applied only when the document says its layout changed. This action
            // requests no replot, so callers follow it with sgInvalidateImage.
            if (doc_.layoutChanged())
                applyLook();
            syncData();
            applyRanges();
            break;
        case sgInvalidateImage:
            plot_->replot(QCustomPlot::rpQueuedReplot);
            break;
        case sgReinitAndReset:
            // Marks the layout as changed, so the look and the data are applied in full.
            doc_.markLayoutChanged();
            applyLook();
            syncData();
            applyRanges();
            plot_->replot(QCustomPlot::rpQueuedReplot);
            break;
        case sgUndoZoom:
            // zoomed_ is cleared before the series is rebuilt and before applyRanges, which does
            // nothing while zoomed.
            zoomed_ = false;
            rebuildSeries();
            applyRanges();
            plot_->replot(QCustomPlot::rpQueuedReplot);
            break;
        case sgCustomize: {
            // A copy of the look taken before the dialog, so a change can be detected afterwards.
            const GraphLook before = doc_.look;
            TfrmCustomize dialog(*this, window());
            const int result = dialog.exec();
            // 1 means accepted, kReport passes through unchanged, and anything else becomes 0.
            // DialogChanged is true only when the dialog was accepted and the look differs.
            DialogResult = result == QDialog::Accepted        ? 1
                           : result == TfrmCustomize::kReport ? TfrmCustomize::kReport
                                                              : 0;
            DialogChanged = DialogResult == 1 && !(doc_.look == before);
            emit OnCustomizeDlg();
            break;
        }
        case sgPrintDialog: {
            QPrinter fallback;
            // The member printer is used when one is set; otherwise a local default printer is
            // used.
            QPrinter& p = printer ? *printer : fallback;
            // A choosePrinter callback, when set, replaces the print dialog. A refusal or cancel
            // leaves the action without printing.
            if (choosePrinter ? !choosePrinter(p)
                              : QPrintDialog(&p, window()).exec() != QDialog::Accepted)
                break;
            QPainter painter(&p);
            // The painter's origin is the page's printable corner.
            const QRect page(QPoint(0, 0), p.pageLayout().paintRectPixels(p.resolution()).size());
            // A painter that failed to start on the printer draws nothing.
            if (painter.isActive())
                render(painter, page);
            break;
        }
    }
}

void PESGraph::render(QPainter& painter, const QRect& target) {
    // Laid out as on screen (the window's width, the target's proportions) into a picture, which
    // keeps text and lines as they are, then scaled onto the page: fonts keep their size
    // relative to the graph whatever the device's resolution.
    const int width = plot_->width() > 100 ? plot_->width() : 1000;
    const double scale = target.width() / static_cast<double>(width);
    const int height = std::max(100, static_cast<int>(target.height() / scale));
    QPicture picture;
    {
        QCPPainter recorder(&picture);
        // Each setMode call adds one flag: vector output, no cached pixmaps, and pens whose widths
        // scale with the picture.
        recorder.setMode(QCPPainter::pmVectorized);
        recorder.setMode(QCPPainter::pmNoCaching);
        recorder.setMode(QCPPainter::pmNonCosmetic);
        plot_->toPainter(&recorder, width, height);
    }
    // Drawing for the page laid the chart out for the page; the screen's layout comes back at
    // once, or clicks and the mouse readout would be read against the page's axes.
    plot_->replot(QCustomPlot::rpImmediateRefresh);
    // Playing a picture on a device of another resolution scales it by their ratio already.
    const double ratio =
        painter.device()->logicalDpiX() / static_cast<double>(picture.logicalDpiX());
    // save and restore keep the caller's painter transform unchanged.
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(scale / ratio, scale / ratio);
    painter.drawPicture(0, 0, picture);
    painter.restore();
}

void PESGraph::replotNow() {
    plot_->replot(QCustomPlot::rpImmediateRefresh);
}

void PESGraph::applyLook() {
    const GraphLook& l = doc_.look;
    // Every colour below passes through shown, so monochrome applies to the whole chart.
    const std::int32_t vs = l.viewingStyle;
    plot_->setBackground(shown(l.deskColor, vs));
    plot_->axisRect()->setBackground(shown(l.backColor, vs));
    const QColor fore = shown(l.foreColor, vs);
    const QColor text = shown(l.textColor, vs);
    const QColor yColor = shown(l.yAxisColor, vs);
    const QFont labelFont = fontOr(l.labelFont, font());
    const QFont axisFont = fontOr(l.axisFont, font());
    for (QCPAxis* ax : {plot_->xAxis, plot_->yAxis, plot_->xAxis2, plot_->yAxis2}) {
        // The left axis has its own colour and a 2-px base line. The bottom, top and right axes
        // use the foreground colour.
        const QColor c = ax == plot_->yAxis ? yColor : fore;
        ax->setBasePen(QPen(c, ax == plot_->yAxis ? 2 : 1));
        ax->setTickPen(QPen(c));
        ax->setSubTickPen(QPen(c));
        ax->setTickLabelColor(ax == plot_->yAxis ? yColor : text);
        ax->setLabelColor(ax == plot_->yAxis ? yColor : text);
        ax->setLabelFont(labelFont);
        ax->setTickLabelFont(axisFont);
        Qt::PenStyle gs = Qt::SolidLine;
        switch (l.gridStyle) {
            case GridStyle::Dot:
                gs = Qt::DotLine;
                break;
            case GridStyle::Dash:
                gs = Qt::DashLine;
                break;
            default:
                break;
        }
        QColor gridColor = fore;
        // The grid uses the foreground colour, half-transparent (90 for the thin style, 150
        // otherwise), 2 px wide for the thick style.
        gridColor.setAlpha(l.gridStyle == GridStyle::Thin ? 90 : 150);
        ax->grid()->setPen(QPen(gridColor, l.gridStyle == GridStyle::Thick ? 2 : 1, gs));
        ax->grid()->setZeroLinePen(Qt::NoPen);
    }
    // The frame: the top and right axes as plain lines.
    plot_->xAxis2->setVisible(true);
    plot_->yAxis2->setVisible(true);
    plot_->xAxis2->setTicks(false);
    plot_->yAxis2->setTicks(false);
    plot_->xAxis2->setTickLabels(false);
    plot_->yAxis2->setTickLabels(false);
    plot_->xAxis2->grid()->setVisible(false);
    plot_->yAxis2->grid()->setVisible(false);
    plot_->xAxis->setLabel(l.xAxisLabel);
    plot_->yAxis->setLabel(l.yAxisLabel);
    // A new ticker is installed each time the look is applied, so the time axis can be switched on
    // and off.
    if (l.dateTimeX)
        plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new TimeTicker(plot_->xAxis)));
    else
        plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    plot_->xAxis->ticker()->setTickCount(6);

    QCPGraph* g = plot_->graph(0);
    // Only the first subset's colour and line type are used. Yellow and a solid line are the
    // defaults when none is set.
    const QColor series =
        l.subsetColors.empty() ? QColor(Qt::yellow) : shown(l.subsetColors.front(), vs);
    const LineType lt = l.subsetLineTypes.empty() ? LineType::Solid : l.subsetLineTypes.front();
    g->setPen(QPen(series, 1, penStyle(lt)));

    // Titles above the plotting area, each in its own row while it has text.
    QCPLayoutGrid* layout = plot_->plotLayout();
    // Removes every title row. Going from the bottom keeps the indices of the remaining rows
    // valid, and simplify then collapses the emptied rows.
    for (int row = layout->rowCount() - 1; row >= 0; --row)
        if (qobject_cast<QCPTextElement*>(layout->element(row, 0)))
            layout->removeAt(layout->rowColToIndex(row, 0));
    layout->simplify();
    const QString titles[2] = {l.mainTitle, l.subTitle};
    int row = 0;
    // The row counter puts the subtitle in row 0 when the main title is blank.
    for (int t = 0; t < 2; ++t) {
        if (titles[t].trimmed().isEmpty())
            continue;
        QFont f = font();
        if (t == 0) {
            f.setBold(true);
            f.setPointSizeF(f.pointSizeF() * 1.3);
        }
        // A title font description, when set, replaces the bold, enlarged default entirely.
        f = fontOr(l.titleFont, f);
        layout->insertRow(row);
        auto* e = new QCPTextElement(plot_, titles[t], f);
        e->setTextColor(text);
        layout->addElement(row, 0, e);
        ++row;
    }
    // The pointer is the window's tool's; a new look does not take it away.
}

namespace {
// The chart's line as the decimation writes it.
class LineSeries final : public ChartDecimation::Series {
public:
    explicit LineSeries(QCPGraph* graph) : graph_(graph) {}
    // begin and push only collect points. end hands them to the graph in one call, with sorted
    // telling QCustomPlot whether it must sort them, and then frees the buffer.
    void begin(int expected) override {
        points_.clear();
        points_.reserve(expected);
    }
    void push(double x, double y) override { points_.push_back(QCPGraphData(x, y)); }
    void end(bool sorted) override {
        graph_->data()->set(points_, sorted);
        points_ = {};
    }
    void removeFrom(double x) override {
        // Removes every point with a key from x onward, so the decimation can rewrite the tail.
        graph_->data()->remove(x, std::numeric_limits<double>::infinity());
    }
    void add(double x, double y) override { graph_->data()->add(QCPGraphData(x, y)); }

private:
    QCPGraph* graph_;
    QVector<QCPGraphData> points_;
};
}  // namespace

ChartDecimation::View PESGraph::view() const {
    const QCPRange r = plot_->xAxis->range();
    // The decimation works from whether the view is zoomed and from the visible time range.
    return {zoomed_, r.lower, r.upper};
}

void PESGraph::syncData() {
    LineSeries line(plot_->graph(0));
    // The document is marked as drawn after the sync. rebuildSeries leaves that mark as it is.
    decimation_.sync(doc_, view(), line);
    doc_.markDrawn();
}

void PESGraph::rebuildSeries() {
    LineSeries line(plot_->graph(0));
    decimation_.rebuild(doc_, view(), line);
}

void PESGraph::applyRanges() {
    // While zoomed, the zoom's ranges are kept.
    if (zoomed_)
        return;
    auto apply = [](QCPAxis* ax, ScaleControl c, double lo, double hi, const QCPRange& data,
                    bool haveData) {
        if (c == ScaleControl::ManualMinAndMax) {
            // Manual limits with a top at or below the bottom are widened to one second on the
            // time axis (1/86400 day) or to 1 on the level axis.
            if (hi <= lo)
                hi = lo + (ax->orientation() == Qt::Horizontal ? 1.0 / 86400.0 : 1.0);
            ax->setRange(lo, hi);
        } else if (haveData) {
            QCPRange r = data;
            // A range of zero size is widened by half a second on each side. The level axis gets
            // the same widening. Under automatic scaling with no data, the axis keeps its range.
            if (r.size() <= 0)
                r = QCPRange(r.lower - 0.5 / 86400.0, r.upper + 0.5 / 86400.0);
            ax->setRange(r);
        }
    };
    bool haveKeys = false, haveValues = false;
    const QCPRange keys = plot_->graph(0)->getKeyRange(haveKeys);
    const QCPRange values = plot_->graph(0)->getValueRange(haveValues);
    apply(plot_->xAxis, doc_.scaleControlX, doc_.manualMinX, doc_.manualMaxX, keys, haveKeys);
    apply(plot_->yAxis, doc_.scaleControlY, doc_.manualMinY, doc_.manualMaxY, values, haveValues);
}

int PESGraph::hotSpotAt(QPoint p) const {
    int best = -1;
    // Only points within 6.5 px count. The check is strict and uses squares to avoid a square
    // root. Ties keep the lower index, and the result is -1 when no point is close enough.
    double bestD = 6.5 * 6.5;
    for (int i = 0; i < doc_.points(); ++i) {
        // Points the document does not draw cannot be picked.
        if (!doc_.isDrawn(0, i))
            continue;
        const double dx = plot_->xAxis->coordToPixel(doc_.x(0, i)) - p.x();
        const double dy = plot_->yAxis->coordToPixel(doc_.y(0, i)) - p.y();
        const double d = dx * dx + dy * dy;
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

void InitGraph(PESGraph& chart, int subsets, float yMax, float yMin, double xMax, double xMin,
               int points) {
    std::optional<QByteArray> block;
    const QString path = graphTemplatePath();
    // The template is optional. A file that exists but cannot be read is reported, and setup goes
    // on without it.
    if (QFileInfo::exists(path)) {
        QString error;
        block = readGraphBlock(path, &error);
        if (!block)
            Dialogs::instance().error(error);
    }
    initGraphDocument(chart.doc(), subsets, yMax, yMin, xMax, xMin, points,
                      block ? &*block : nullptr);
    // Reset first, then request the redraw that sgResetImage does not request.
    chart.PEactions(PESGraph::sgResetImage);
    chart.PEactions(PESGraph::sgInvalidateImage);
}

void PrepareGraph(PESGraph& chart, int subsets, float yMax, float yMin, double xMax, double xMin,
                  int points) {
    // The same setup as InitGraph, without reading a template.
    prepareGraphDocument(chart.doc(), subsets, yMax, yMin, xMax, xMin, points);
    chart.PEactions(PESGraph::sgResetImage);
    chart.PEactions(PESGraph::sgInvalidateImage);
}

QWidget* PESGraph::canvas() const {
    // The plot child, which receives the mouse events.
    return plot_;
}

std::vector<QPointF> PESGraph::drawnPoints() const {
    std::vector<QPointF> out;
    // The points the graph holds after decimation, which can be fewer than the document's.
    const auto data = plot_->graph(0)->data();
    out.reserve(static_cast<std::size_t>(data->size()));
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        out.emplace_back(it->key, it->value);
    return out;
}
