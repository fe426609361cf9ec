#include "graphui/Ugraph.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>
#include <utility>

#include "chart/PESGraph.h"
#include "chart/Tslider2.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Dialogs.h"
#include "core/LocaleText.h"
#include "files/GraphFile.h"
#include "graph/Annotations.h"
#include "graph/CursorTime.h"
#include "graph/GraphSetup.h"
#include "graph/Recording.h"
#include "graphui/DataSetGrid.h"
#include "graphui/FlowLayout.h"
#include "graphui/UannoEdit.h"
#include "logger/DataSetCollection.h"

namespace {

using tdt::kSecond;
using Stat = TfrmGraph::Stat;

// The controls' names, in the order of Stat.
constexpr const char* kStatNames[] = {
    "txtStartTime",   "txtDataNo",  "txtAvgAll",      "txtMax",   "txtMaxTime",   "txtMin",
    "txtMinTime",     "txtLeq",     "txtL10",         "txtL50",   "txtL90",       "txtCursorA",
    "txtCursorATime", "txtCursorB", "txtCursorBTime", "txtMaxAB", "txtMaxABTime", "txtMinAB",
    "txtMinABTime",   "txtAvgAB",   "txtLeqAB",       "txtL10AB", "txtL50AB",     "txtL90AB",
};
static_assert(std::size(kStatNames) == TfrmGraph::kStatCount);

constexpr std::array<Stat, 4> kWholeAcoustic = {Stat::Leq, Stat::L10, Stat::L50, Stat::L90};
constexpr std::array<Stat, 4> kCursorAcoustic = {Stat::LeqAB, Stat::L10AB, Stat::L50AB,
                                                 Stat::L90AB};

// The toolbar's pictures, drawn here so they stay sharp at any scale.
QIcon toolIcon(const QString& kind) {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen ink(QColor(40, 40, 40), 1.6);
    p.setPen(ink);
    if (kind == QLatin1String("stat")) {
        p.setBrush(QColor(250, 250, 235));
        p.drawRect(3, 4, 18, 16);
        for (int y : {9, 13, 17})
            p.drawLine(6, y, 18, y);
        p.setPen(QPen(QColor(30, 90, 200), 2));
        p.drawLine(6, 6, 12, 6);
    } else if (kind == QLatin1String("cursors")) {
        p.fillRect(2, 3, 20, 18, Qt::black);
        p.setPen(QPen(QColor(64, 160, 255), 2));
        p.drawLine(8, 4, 8, 20);
        p.setPen(QPen(QColor(255, 80, 80), 2));
        p.drawLine(16, 4, 16, 20);
    } else if (kind == QLatin1String("arrow")) {
        QPainterPath a;
        a.moveTo(7, 3);
        a.lineTo(7, 19);
        a.lineTo(11, 15);
        a.lineTo(14, 21);
        a.lineTo(16, 20);
        a.lineTo(13, 14);
        a.lineTo(18, 14);
        a.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(a);
    } else if (kind == QLatin1String("cross")) {
        p.setPen(QPen(QColor(200, 30, 30), 2.2));
        p.drawLine(5, 12, 19, 12);
        p.drawLine(12, 5, 12, 19);
    } else if (kind == QLatin1String("text")) {
        QFont f(QStringLiteral("Serif"));
        f.setPixelSize(19);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("T"));
    } else if (kind == QLatin1String("erase")) {
        p.setBrush(QColor(240, 150, 170));
        QPolygonF r({QPointF(4, 15), QPointF(12, 7), QPointF(20, 13), QPointF(12, 21)});
        p.drawPolygon(r);
        p.drawLine(8, 11, 16, 17);
    } else if (kind == QLatin1String("clear")) {
        p.setBrush(Qt::white);
        p.drawRect(4, 3, 16, 18);
        p.setPen(QPen(QColor(200, 30, 30), 2.2));
        p.drawLine(7, 7, 17, 17);
        p.drawLine(17, 7, 7, 17);
    } else if (kind == QLatin1String("option")) {
        // Three sliders: the look's settings.
        for (int i = 0; i < 3; ++i) {
            const int y = 6 + 6 * i;
            p.drawLine(3, y, 21, y);
            p.setBrush(QColor(220, 235, 255));
            p.drawRect(QRectF(5 + 5 * ((i + 1) % 3), y - 2.5, 5, 5));
        }
    } else if (kind == QLatin1String("export")) {
        // A sheet of figures with an arrow out of it: to the clipboard.
        p.setBrush(QColor(250, 250, 235));
        p.drawRect(3, 3, 13, 18);
        for (int y : {8, 12, 16})
            p.drawLine(6, y, 13, y);
        p.setPen(QPen(QColor(30, 90, 200), 2));
        p.drawLine(12, 14, 21, 14);
        p.drawLine(18, 11, 21, 14);
        p.drawLine(18, 17, 21, 14);
    } else if (kind == QLatin1String("unzoom")) {
        p.setBrush(QColor(220, 235, 255));
        p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
        p.setPen(QPen(QColor(40, 40, 40), 3));
        p.drawLine(15, 15, 21, 21);
        p.setPen(QPen(QColor(40, 40, 40), 1.8));
        p.drawLine(7, 10, 13, 10);
    }
    p.end();
    return QIcon(pm);
}

// A statistics panel that gives way in a narrow or short window: it scrolls instead of holding the
// window wide, and leaves room below it for its scroll bar when that shows.
class PanelScroll final : public QScrollArea {
public:
    explicit PanelScroll(QWidget* panel) {
        setObjectName(panel->objectName() + QStringLiteral("Scroll"));
        setWidget(panel);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    }
    // The height the panel takes at this width (its fields flow onto more rows when narrow).
    QSize sizeHint() const override {
        QSize s = widget()->sizeHint().expandedTo(widget()->minimumSize());
        const int w = std::max(viewport()->width(), 1);
        if (widget()->hasHeightForWidth())
            s.setHeight(widget()->heightForWidth(w));
        if (widget()->minimumSizeHint().width() > w)
            s.rheight() += horizontalScrollBar()->sizeHint().height();
        return s;
    }
    QSize minimumSizeHint() const override { return {0, 0}; }
    // The least width that shows the panel's widest group of fields whole.
    int leastWidth() const {
        return widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        if (event->oldSize().width() != event->size().width())
            updateGeometry();
    }
};

}  // namespace

TfrmGraph::TfrmGraph(GraphHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName(QStringLiteral("frmGraph"));
    setWindowTitle(QStringLiteral("Graph"));
    resize(1275, 709);

    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    mainSplitter_ = new QSplitter(Qt::Horizontal, this);
    top->addWidget(mainSplitter_);

    // Data sets (the DataLogger graph only)
    pnlDataSets = new DataSetGrid(mainSplitter_);
    pnlDataSets->resize(kDataSetListWidth, pnlDataSets->height());
    pnlDataSets->setMinimumWidth(kDataSetListMinWidth);
    pnlDataSets->setVisible(false);
    mainSplitter_->addWidget(pnlDataSets);

    auto* right = new QWidget(mainSplitter_);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    buildToolbar(right);
    rightLayout->addWidget(ToolBar1);
    upperScroll_ = new PanelScroll(buildGraphStatistic());
    rightLayout->addWidget(upperScroll_);

    auto* vSplit = vSplit_ = new QSplitter(Qt::Vertical, right);
    pnlGraph = new QWidget(vSplit);
    pnlGraph->setObjectName(QStringLiteral("pnlGraph"));
    auto* graphLayout = new QVBoxLayout(pnlGraph);
    graphLayout->setContentsMargins(0, 0, 0, 0);
    PESGraph1 = new PESGraph(pnlGraph);
    // However short the window, the chart stays readable: the panels give way.
    PESGraph1->setMinimumSize(kChartMinWidth, kChartMinHeight);
    graphLayout->addWidget(PESGraph1);
    Panel12 = new QLabel(pnlGraph);
    Panel12->setObjectName(QStringLiteral("Panel12"));
    Panel12->setFixedSize(167, 21);
    Panel12->setAlignment(Qt::AlignCenter);
    Panel12->setFrameShape(QFrame::Panel);
    Panel12->setFrameShadow(QFrame::Raised);
    Panel12->setAutoFillBackground(true);
    Panel12->raise();
    pnlGraph->installEventFilter(this);
    vSplit->addWidget(pnlGraph);
    lowerScroll_ = new PanelScroll(buildCursorStatistic());
    vSplit->addWidget(lowerScroll_);
    vSplit->setStretchFactor(0, 1);
    vSplit->setStretchFactor(1, 0);
    vSplit->setCollapsible(0, false);
    vSplit->installEventFilter(this);
    rightLayout->addWidget(vSplit, 1);
    mainSplitter_->addWidget(right);
    mainSplitter_->setStretchFactor(1, 1);
    mainSplitter_->setCollapsible(1, false);
    mainSplitter_->installEventFilter(this);
    // The width the user gives the list is the one it keeps while there is room.
    connect(mainSplitter_, &QSplitter::splitterMoved, this,
            [this] { listWidth_ = mainSplitter_->sizes().value(0); });

    connect(pnlDataSets, &DataSetGrid::selectionChanged, this, &TfrmGraph::Grid2Click);

    Slider1->OnValueChange1 = [this] { Slider1ValueChange1(); };
    Slider1->OnValueChange2 = [this] { Slider1ValueChange1(); };
    connect(PESGraph1, &PESGraph::OnMouseMove, this, &TfrmGraph::PESGraph1MouseMove);
    connect(PESGraph1, &PESGraph::OnClick, this, &TfrmGraph::PESGraph1Click);
    connect(PESGraph1, &PESGraph::OnDataHotSpot, this, &TfrmGraph::PESGraph1DataHotSpot);
    connect(PESGraph1, &PESGraph::OnZoomIn, this, &TfrmGraph::PESGraph1ZoomIn);
    connect(PESGraph1, &PESGraph::OnCustomizeDlg, this, &TfrmGraph::PESGraph1CustomizeDlg);
    connect(PESGraph1, &PESGraph::replotted, this, &TfrmGraph::FormResize);
    connect(PESGraph1, &PESGraph::replotted, this, &TfrmGraph::followView);
    connect(PESGraph1, &PESGraph::OnStretchChosen, this, &TfrmGraph::PESGraph1StretchChosen);
    Slider1->OnKeyStep = [this](int thumb, int direction, Tslider2::StepUnit unit) {
        return keyStep(thumb, direction, unit);
    };
    for (int k = 0; k < 2; ++k) {
        QLineEdit* e = field(k == 0 ? Stat::CursorATime : Stat::CursorBTime);
        e->setReadOnly(false);
        e->setFocusPolicy(Qt::StrongFocus);
        e->setToolTip(k == 0 ? QStringLiteral("Type a time: cursor A goes to the first reading "
                                              "at or after it (10:30, 24:00 or a date and time)")
                             : QStringLiteral("Type a time: cursor B goes to the last reading "
                                              "before it (10:30, 24:00 or a date and time)"));
        connect(e, &QLineEdit::editingFinished, this, [this, k] { typedCursorTime(k); });
    }
    stretchMenu_ = new QMenu(this);
    stretchMenu_->setObjectName(QStringLiteral("mnuStretch"));
    auto addStretchAction = [this](const char* name, const char* text, auto then) {
        QAction* a = stretchMenu_->addAction(QLatin1String(text));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, then);
    };
    addStretchAction("actExclude", "Exclude", [this] {
        if (cursorsOnStretch())
            emit excludeRequested();
    });
    addStretchAction("actTask", "Task", [this] {
        if (cursorsOnStretch())
            emit taskRequested();
    });
    addStretchAction("actZoomTo", "Zoom to", [this] {
        const QRect r = PESGraph1->plottingRect();
        const int from = PESGraph1->valueToPixel(stretch_.first, 0).x();
        const int to = PESGraph1->valueToPixel(stretch_.second, 0).x();
        // One pixel high: the levels stay as they are shown.
        PESGraph1->zoomTo(QRect(QPoint(from, r.center().y()), QPoint(to, r.center().y())));
    });
}

void TfrmGraph::PESGraph1StretchChosen(double from, double to, QPoint globalPos) {
    stretch_ = {std::min(from, to), std::max(from, to)};
    stretchMenu_->popup(globalPos);
}

bool TfrmGraph::cursorsOnStretch() {
    const GraphDocument& d = PESGraph1->doc();
    const int a = pointAt(d, stretch_.first, PointSide::AtOrAfter);
    const int b = pointAt(d, stretch_.second, PointSide::Before);
    if (a < 0 || b < a || d.x(b) < stretch_.first) {
        Dialogs::instance().message(QStringLiteral("There is no reading in the stretch chosen."));
        return false;
    }
    placeCursors(a, b);
    return true;
}

int TfrmGraph::keyStep(int thumb, int direction, int unit) const {
    const int now = thumb == 0 ? Slider1->Value1() : Slider1->Value2();
    const GraphDocument& d = PESGraph1->doc();
    if (unit == Tslider2::stepOne || !d.inRange(0, now) || d.x(now) == 0)
        return now + direction;
    const double step = (unit == Tslider2::stepMinute ? 60 : 3600) * kSecond;
    const double to = d.x(now) + direction * step;
    // Forward to the first reading at or after the time a step on; back to the last at or
    // before it (a millisecond on: Before takes only earlier ones).
    const int i = direction > 0 ? pointAt(d, to, PointSide::AtOrAfter)
                                : pointAt(d, to + 0.001 * kSecond, PointSide::Before);
    if (i < 0)
        return direction > 0 ? Slider1->Maximum() : Slider1->Minimum();
    return i;
}

void TfrmGraph::typedCursorTime(int k) {
    QLineEdit* e = field(k == 0 ? Stat::CursorATime : Stat::CursorBTime);
    if (!e->isModified())
        return;
    e->setModified(false);
    const GraphDocument& d = PESGraph1->doc();
    const int now = k == 0 ? cursorA_ : cursorB_;
    const double reference = d.inRange(0, now) ? d.x(now) : 0;
    const QString typed = e->text();
    const auto t = parseCursorTime(typed, reference);
    const int i = t ? pointAt(d, *t, k == 0 ? PointSide::AtOrAfter : PointSide::Before) : -1;
    if (i < 0) {
        showCursors();  // the field shows the cursor's time again
        Dialogs::instance().message(
            t ? QStringLiteral("There is no reading %1 %2.")
                    .arg(k == 0 ? QStringLiteral("at or after") : QStringLiteral("before"),
                         localetext::dateTimeText(*t))
              : QStringLiteral("\"%1\" is no time: type a date and time as shown, or a time of "
                               "the cursor's day (00:00 to 24:00).")
                    .arg(typed));
        return;
    }
    // A reading outside the stretch zoomed to is shown whole.
    if (i < Slider1->Minimum() || i > Slider1->Maximum()) {
        unzoom();
        followView();
    }
    placeCursors(k == 0 ? i : -1, k == 1 ? i : -1);
}

void TfrmGraph::followView() {
    if (following_)
        return;
    const QPointF view = PESGraph1->zoomed() ? PESGraph1->viewX() : QPointF(0, 0);
    int lo = 0, hi = fullMax_;
    if (PESGraph1->zoomed()) {
        if (view == followedView_)
            return;
        const GraphDocument& d = PESGraph1->doc();
        const int a = pointAt(d, view.x(), PointSide::AtOrAfter);
        const int b = pointAt(d, view.y() + 0.001 * kSecond, PointSide::Before);
        // Points out of time order have no stretch of places in view: the whole slider stays.
        if (a >= 0 && b >= a && b <= fullMax_) {
            lo = a;
            hi = b;
        }
    }
    followedView_ = view;
    if (lo == Slider1->Minimum() && hi == Slider1->Maximum())
        return;
    const CursorPlaces now{Slider1->Value1(), Slider1->Value2()};
    CursorPlaces next = now;
    if (PESGraph1->zoomed()) {
        if (!beforeZoom_)
            beforeZoom_ = now;
        // A cursor out of view goes to its own end of it: A to the first reading, B to the
        // last, so A..B never shrinks to one reading.
        if (next.a < lo || next.a > hi)
            next.a = lo;
        if (next.b < lo || next.b > hi)
            next.b = hi;
        zoomPlaced_ = next;
    } else if (beforeZoom_) {
        if (now.a == zoomPlaced_.a && now.b == zoomPlaced_.b)
            next = *beforeZoom_;
        beforeZoom_.reset();
    }
    const bool keep = following_;
    following_ = true;
    Slider1->setMinimum(lo);
    Slider1->setMaximum(hi);
    following_ = keep;
    if (next.a != Slider1->Value1() || next.b != Slider1->Value2())
        placeCursors(std::clamp(next.a, lo, hi), std::clamp(next.b, lo, hi));
    Slider1->update();
}

TfrmGraph::~TfrmGraph() {
    AppState& st = appState();
    if (st.RealTimeGraphWindow == this)
        st.RealTimeGraphWindow = nullptr;
    if (st.DataLoggerWindow == this)
        st.DataLoggerWindow = nullptr;
}

void TfrmGraph::buildToolbar(QWidget* parent) {
    ToolBar1 = new QToolBar(parent);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(20, 20));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto add = [this](const char* name, const char* hint, const char* icon) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(QLatin1String(hint));
        b->setAutoRaise(true);
        if (icon)
            b->setIcon(toolIcon(QLatin1String(icon)));
        tools_.insert(QLatin1String(name), b);
        return ToolBar1->addWidget(b);
    };
    add("ToolButton1", "Toggle Graph Statistic", "stat");
    add("ToolButton2", "Toggle Line Cursor Statistic", "cursors");
    ToolBar1->addSeparator();
    add("ToolButton4", "Normal Cursor", "arrow");
    add("ToolButton5", "Draw A Cross On Graph", "cross");
    add("ToolButton9", "Text", "text");
    add("ToolButton13", "Erase Annotation", "erase");
    ToolBar1->addSeparator();
    tbntSep3 = ToolBar1->addSeparator();
    tbntSep3->setObjectName(QStringLiteral("tbntSep3"));
    clearAction_ = add("tbntClr", "Clear", "clear");
    add("UndoZoom", "Undo Zoom", "unzoom");
    add("Button1", "Graph Customization", "option");
    add("Button2", "Export Statistic", "export");

    for (const char* name : {"ToolButton1", "ToolButton2"}) {
        QToolButton* b = tools_.value(QLatin1String(name));
        b->setCheckable(true);
        b->setChecked(true);
    }
    connect(tools_.value(QStringLiteral("ToolButton1")), &QToolButton::toggled, this,
            [this](bool down) {
                upperScroll_->setVisible(down);
                pnlGraphResize();
            });
    connect(tools_.value(QStringLiteral("ToolButton2")), &QToolButton::toggled, this,
            [this](bool down) {
                lowerScroll_->setVisible(down);
                fitCursorPanel(vSplit_->size());
                PESGraph1->doc().look.showVertLineAnnotations = down;
                redraw();
            });
    const std::pair<const char*, int> tools[] = {
        {"ToolButton4", -99}, {"ToolButton5", 2}, {"ToolButton9", 0}};
    for (auto [name, tool] : tools) {
        QToolButton* b = tools_.value(QLatin1String(name));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        connect(b, &QToolButton::clicked, this, [this, tool = tool] { setTool(tool); });
    }
    tools_.value(QStringLiteral("ToolButton4"))->setChecked(true);
    connect(tools_.value(QStringLiteral("ToolButton13")), &QToolButton::clicked, this,
            &TfrmGraph::ToolButton13Click);
    connect(tools_.value(QStringLiteral("tbntClr")), &QToolButton::clicked, this,
            &TfrmGraph::tbntClrClick);
    QToolButton* undo = tools_.value(QStringLiteral("UndoZoom"));
    undo->setEnabled(false);
    connect(undo, &QToolButton::clicked, this, &TfrmGraph::UndoZoomClick);
    QToolButton* option = tools_.value(QStringLiteral("Button1"));
    option->setText(QStringLiteral("Graph Option"));
    option->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(option, &QToolButton::clicked, this, &TfrmGraph::Button1Click);
    QToolButton* exportButton = tools_.value(QStringLiteral("Button2"));
    exportButton->setText(QStringLiteral("Export Statistic"));
    exportButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(exportButton, &QToolButton::clicked, this, &TfrmGraph::Button2Click);
    // What the two named buttons take more as names than as pictures.
    for (QToolButton* b : {option, exportButton}) {
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        const int icon = b->sizeHint().width();
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        namesWider_ += std::max(0, b->sizeHint().width() - icon);
    }
    tbntSep3->setVisible(false);
    clearAction_->setVisible(false);
}

QLineEdit* TfrmGraph::addField(Stat s, int width, const QString& text) {
    auto* e = new QLineEdit(text);
    e->setObjectName(statName(s));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setFixedWidth(width);
    fields_[static_cast<std::size_t>(s)] = e;
    return e;
}

namespace {

// A caption and its fields kept together on one row of a flowing panel.
class FieldGroup {
public:
    FieldGroup(FlowLayout* flow, QWidget* panel) : box_(new QWidget(panel)) {
        row_ = new QHBoxLayout(box_);
        row_->setContentsMargins(0, 0, 0, 0);
        row_->setSpacing(4);
        flow->addWidget(box_);
    }
    QLabel* label(const QString& text, const QColor& colour = QColor()) {
        auto* l = new QLabel(text, box_);
        if (colour.isValid())
            l->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(colour.name()));
        row_->addWidget(l);
        return l;
    }
    void add(QWidget* w) { row_->addWidget(w); }

private:
    QWidget* box_;
    QHBoxLayout* row_;
};

}  // namespace

QWidget* TfrmGraph::buildGraphStatistic() {
    pnlGraphStatistic = new QFrame;
    pnlGraphStatistic->setObjectName(QStringLiteral("pnlGraphStatistic"));
    static_cast<QFrame*>(pnlGraphStatistic)->setFrameShape(QFrame::StyledPanel);
    auto* flow = new FlowLayout(pnlGraphStatistic);
    flow->setContentsMargins(8, 4, 8, 4);
    auto group = [&] { return FieldGroup(flow, pnlGraphStatistic); };
    {
        FieldGroup g = group();
        g.label(QStringLiteral("Start Time"));
        g.add(addField(Stat::StartTime, 150));
    }
    {
        FieldGroup g = group();
        g.label(QStringLiteral("Sampling Rate"));
        pnlSamplingRate = new QWidget(pnlGraphStatistic);
        pnlSamplingRate->setObjectName(QStringLiteral("pnlSamplingRate"));
        auto* rateLayout = new QHBoxLayout(pnlSamplingRate);
        rateLayout->setContentsMargins(0, 0, 0, 0);
        txtSamplingRate = new QComboBox(pnlSamplingRate);
        txtSamplingRate->setObjectName(QStringLiteral("txtSamplingRate"));
        txtSamplingRate->setEditable(true);
        txtSamplingRate->addItems(rateListTexts());
        txtSamplingRate->setFixedWidth(72);
        txtSamplingRate->setCurrentIndex(-1);
        rateLayout->addWidget(txtSamplingRate);
        rateLayout->addWidget(new QLabel(QStringLiteral("Sec"), pnlSamplingRate));
        pnlSamplingRate->setEnabled(false);
        g.add(pnlSamplingRate);
    }
    {
        FieldGroup g = group();
        g.label(QStringLiteral("Data No."));
        g.add(addField(Stat::DataNo, 70, QStringLiteral("0")));
    }
    {
        FieldGroup g = group();
        g.label(QStringLiteral("Avg"));
        g.add(addField(Stat::AvgAll, 80, QStringLiteral("***.* dB ")));
    }
    for (const auto& [caption, level, time] :
         {std::tuple{"Maximum", Stat::Max, Stat::MaxTime}, {"Minimum", Stat::Min, Stat::MinTime}}) {
        FieldGroup g = group();
        g.label(QLatin1String(caption));
        g.add(addField(level, 60));
        g.label(QStringLiteral("@"));
        g.add(addField(time, 150));
    }
    // The energy mean and the levels exceeded 10, 50 and 90 % of the time.
    {
        FieldGroup g = group();
        for (const auto& [name, caption] : {std::pair{Stat::Leq, "Leq"},
                                            {Stat::L10, "L10"},
                                            {Stat::L50, "L50"},
                                            {Stat::L90, "L90"}}) {
            QLabel* l = g.label(QLatin1String(caption));
            if (name == Stat::Leq)
                leqLabels_[0] = l;
            g.add(addField(name, 52));
        }
    }
    connect(txtSamplingRate, &QComboBox::activated, this, &TfrmGraph::txtSamplingRateChange);
    return pnlGraphStatistic;
}

QWidget* TfrmGraph::buildCursorStatistic() {
    pnlStatistic = new QFrame;
    pnlStatistic->setObjectName(QStringLiteral("pnlStatistic"));
    static_cast<QFrame*>(pnlStatistic)->setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(pnlStatistic);
    v->setContentsMargins(0, 4, 8, 4);
    sliderRow_ = new QWidget(pnlStatistic);
    sliderRow_->setFixedHeight(23);
    Slider1 = new Tslider2(sliderRow_);
    Slider1->setObjectName(QStringLiteral("Slider1"));
    Slider1->setGeometry(0, 0, 622, 23);
    Slider1->ThumbHeight = 10;
    Slider1->ThumbWidth = 4;
    Slider1->TrackColor = QColor(255, 255, 0);
    Slider1->ThumbColor = QColor(0, 255, 0);
    v->addWidget(sliderRow_);
    auto* flow = new FlowLayout(nullptr);
    flow->setContentsMargins(8, 0, 0, 0);
    auto group = [&] { return FieldGroup(flow, pnlStatistic); };
    const struct {
        const char* caption;
        QColor colour;
        Stat level, time;
    } pairs[] = {
        {"Cursor A", QColor(0, 0, 255), Stat::CursorA, Stat::CursorATime},
        {"Cursor B", QColor(255, 0, 0), Stat::CursorB, Stat::CursorBTime},
        {"Max.Between A and B", QColor(), Stat::MaxAB, Stat::MaxABTime},
        {"Min.Between A and B", QColor(), Stat::MinAB, Stat::MinABTime},
    };
    for (const auto& p : pairs) {
        FieldGroup g = group();
        g.label(QLatin1String(p.caption), p.colour);
        g.add(addField(p.level, 60));
        g.label(QStringLiteral("@"));
        g.add(addField(p.time, 150));
    }
    {
        FieldGroup g = group();
        g.label(QStringLiteral("Avg Between A and B"));
        g.add(addField(Stat::AvgAB, 60));
    }
    {
        FieldGroup g = group();
        for (const auto& [name, caption] : {std::pair{Stat::LeqAB, "Leq"},
                                            {Stat::L10AB, "L10"},
                                            {Stat::L50AB, "L50"},
                                            {Stat::L90AB, "L90"}}) {
            QLabel* l = g.label(QLatin1String(caption));
            if (name == Stat::LeqAB)
                leqLabels_[1] = l;
            g.add(addField(name, 52));
        }
    }
    v->addLayout(flow);
    return pnlStatistic;
}

QString TfrmGraph::statName(Stat s) {
    return QLatin1String(kStatNames[static_cast<std::size_t>(s)]);
}

QLineEdit* TfrmGraph::field(const QString& name) const {
    for (QLineEdit* e : fields_)
        if (e->objectName() == name)
            return e;
    return nullptr;
}

QTableWidget* TfrmGraph::dataSetGrid() const {
    return pnlDataSets->table();
}
QToolButton* TfrmGraph::toolButton(const QString& name) const {
    return tools_.value(name);
}

void TfrmGraph::setCaption(const QString& caption) {
    setWindowTitle(caption);
    pnlDataSets->setVisible(caption == dataLoggerCaption());
    fitWidth(mainSplitter_->width());
    if (parentWidget())
        parentWidget()->setWindowTitle(caption);
}

void TfrmGraph::nameLeq(const char* name) {
    for (QLabel* l : leqLabels_)
        l->setText(QLatin1String(name));
}

void TfrmGraph::nameLeqByWeighting() {
    const char w = PESGraph1->doc().weighting;
    nameLeq(w == 'C' ? "LCeq" : w == 'A' ? "LAeq" : "Leq");
}

void TfrmGraph::setStatistic(Stat s, const QString& text) {
    field(s)->setText(text);
}

void TfrmGraph::clearStatistics() {
    for (Stat s :
         {Stat::AvgAll,    Stat::Max,         Stat::Min,       Stat::MaxTime,     Stat::MinTime,
          Stat::CursorA,   Stat::CursorATime, Stat::CursorB,   Stat::CursorBTime, Stat::MaxAB,
          Stat::MaxABTime, Stat::MinAB,       Stat::MinABTime, Stat::AvgAB,       Stat::Leq,
          Stat::L10,       Stat::L50,         Stat::L90,       Stat::LeqAB,       Stat::L10AB,
          Stat::L50AB,     Stat::L90AB})
        setStatistic(s, QString());
}

void TfrmGraph::showAcoustic(const analysis::LevelDistribution& a,
                             const std::array<Stat, 4>& into) {
    const auto text = [](double v) {
        return analysis::isSet(v) ? localetext::fixed1(v) : QString();
    };
    setStatistic(into[0], text(a.laeq()));
    setStatistic(into[1], text(a.ln(10)));
    setStatistic(into[2], text(a.ln(50)));
    setStatistic(into[3], text(a.ln(90)));
}

StatisticTexts TfrmGraph::statisticTexts() const {
    auto f = [this](Stat s) { return field(s)->text(); };
    StatisticTexts t;
    t.startTime = f(Stat::StartTime);
    t.samplingRate = txtSamplingRate->currentText();
    t.dataNo = f(Stat::DataNo);
    t.avgAll = f(Stat::AvgAll);
    t.max = f(Stat::Max);
    t.maxTime = f(Stat::MaxTime);
    t.min = f(Stat::Min);
    t.minTime = f(Stat::MinTime);
    t.cursorA = f(Stat::CursorA);
    t.cursorATime = f(Stat::CursorATime);
    t.cursorB = f(Stat::CursorB);
    t.cursorBTime = f(Stat::CursorBTime);
    t.maxAB = f(Stat::MaxAB);
    t.maxABTime = f(Stat::MaxABTime);
    t.minAB = f(Stat::MinAB);
    t.minABTime = f(Stat::MinABTime);
    t.avgAB = f(Stat::AvgAB);
    t.leq = f(Stat::Leq);
    t.l10 = f(Stat::L10);
    t.l50 = f(Stat::L50);
    t.l90 = f(Stat::L90);
    t.leqAB = f(Stat::LeqAB);
    t.l10AB = f(Stat::L10AB);
    t.l50AB = f(Stat::L50AB);
    t.l90AB = f(Stat::L90AB);
    return t;
}

void TfrmGraph::makeRealTime(float rate) {
    setCaption(realTimeCaption());
    tbntSep3->setVisible(true);
    clearAction_->setVisible(true);
    txtSamplingRate->setEditable(false);
    pnlSamplingRate->setEnabled(true);
    selectRate(rate);
}

void TfrmGraph::selectRate(double rate) {
    const int entry = rateEntry(rate);
    if (entry < 0)
        return;
    updatingRate_ = true;
    txtSamplingRate->setCurrentIndex(entry);
    updatingRate_ = false;
}

void TfrmGraph::redraw() {
    PESGraph1->PEactions(PESGraph::sgResetImage);
    PESGraph1->PEactions(PESGraph::sgInvalidateImage);
}

void TfrmGraph::FormShow() {
    setTool(-99);
    tools_.value(QStringLiteral("ToolButton4"))->setChecked(true);
    // The rate list in the locale's number format, keeping the selection.
    updatingRate_ = true;
    const int selected = txtSamplingRate->currentIndex();
    const QString edit = txtSamplingRate->currentText();
    const QStringList texts = rateListTexts();
    for (int i = 0; i < texts.size() && i < txtSamplingRate->count(); ++i)
        txtSamplingRate->setItemText(i, texts[i]);
    txtSamplingRate->setCurrentIndex(selected);
    if (selected < 0 && txtSamplingRate->isEditable())
        txtSamplingRate->setEditText(edit);
    updatingRate_ = false;
}

void TfrmGraph::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
    FormResize();
}

void TfrmGraph::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

bool TfrmGraph::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pnlGraph && event->type() == QEvent::Resize)
        pnlGraphResize();
    if (watched == vSplit_ && event->type() == QEvent::Resize)
        fitCursorPanel(static_cast<QResizeEvent*>(event)->size());
    if (watched == mainSplitter_ && event->type() == QEvent::Resize)
        fitWidth(static_cast<QResizeEvent*>(event)->size().width());
    return QWidget::eventFilter(watched, event);
}

namespace {
// The list's width in a splitter of `total`: as wanted, less what the chart's side lacks, never
// under its least.
int dataSetListWidth(int total, int wanted, int least, int right) {
    return std::max(least, std::min(wanted, total - right));
}
}  // namespace

bool TfrmGraph::toolsNamed() const {
    return tools_.value(QStringLiteral("Button1"))->toolButtonStyle() == Qt::ToolButtonTextOnly;
}

int TfrmGraph::toolsWidth(bool named) const {
    ToolBar1->layout()->invalidate();
    const int now = ToolBar1->sizeHint().width();
    return now + (named == toolsNamed() ? 0 : named ? namesWider_ : -namesWider_);
}

int TfrmGraph::rightWidth(bool named) const {
    int width = toolsWidth(named);
    for (const QWidget* panel : {upperScroll_, lowerScroll_})
        if (!panel->isHidden())
            width = std::max(width, static_cast<const PanelScroll*>(panel)->leastWidth());
    return width;
}

int TfrmGraph::leastReadableWidth() const {
    // The panels are left out: they scroll in a narrow tile.
    const int lists =
        pnlDataSets->isHidden() ? 0 : kDataSetListMinWidth + mainSplitter_->handleWidth();
    return lists + toolsWidth(false);
}

bool TfrmGraph::showsFigures() const {
    const QLineEdit* leq = field(Stat::Leq);
    return upperScroll_->isVisible() && leq->isVisible() && !leq->visibleRegion().isEmpty();
}

void TfrmGraph::fitWidth(int width) {
    // A narrow window (a laptop's beside the Analysis dock, a tile) keeps every tool and whole
    // groups of fields: the data set list gives way down to its least width, then the named
    // buttons show as pictures.
    const bool list = !pnlDataSets->isHidden();
    const int total = list ? width - mainSplitter_->handleWidth() : width;
    const int least = list ? kDataSetListMinWidth : 0;
    const bool named = total - least >= toolsWidth(true);
    const int right = rightWidth(named);
    if (named != toolsNamed())
        for (const char* name : {"Button1", "Button2"})
            tools_.value(QLatin1String(name))
                ->setToolButtonStyle(named ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    if (!list)
        return;
    const int listWidth = dataSetListWidth(total, listWidth_, least, right);
    if (mainSplitter_->sizes().value(0) != listWidth)
        mainSplitter_->setSizes({listWidth, std::max(0, total - listWidth)});
}

void TfrmGraph::FormResize() {
    const QRect r = PESGraph1->plottingRect();
    const QPoint left = sliderRow_->mapFrom(this, PESGraph1->mapTo(this, r.topLeft()));
    Slider1->setGeometry(left.x(), 0, std::max(1, r.width()), sliderRow_->height());
}

void TfrmGraph::fitCursorPanel(QSize area) {
    if (!lowerScroll_->isVisible())
        return;
    // The panel's rows at this width, as far as the chart's least height leaves room.
    const int want = pnlStatistic->heightForWidth(area.width()) + 2;
    const int lower = std::clamp(want, 0, std::max(0, area.height() - kChartMinHeight));
    const QList<int> sizes = vSplit_->sizes();
    if (sizes.value(1) != lower)
        vSplit_->setSizes({std::max(0, area.height() - lower), lower});
}

void TfrmGraph::pnlGraphResize() {
    Panel12->move(PESGraph1->pos());
    Panel12->raise();
}

void TfrmGraph::setTool(int tool) {
    appState().GraphTool = tool;
    PESGraph1->setPointer(tool == 2   ? PointerKind::Cross
                          : tool == 0 ? PointerKind::Text
                                      : PointerKind::Arrow);
}

void TfrmGraph::UpdateGraphStatistics() {
    const GraphDocument& d = PESGraph1->doc();
    const GraphStatistics s = graphStatistics(d);
    // The points there are: places never written are no data.
    setStatistic(Stat::DataNo, QString::number(s.timed));
    if (s.count == 0)
        return;
    setStatistic(Stat::StartTime, s.timed > 0 ? localetext::dateTimeText(s.first) : QString());
    if (txtSamplingRate->isEditable())
        // The nominal interval when the graph knows it (a recording's); else the spacing.
        txtSamplingRate->setEditText(
            rateText(d.nominalIntervalS > 0 ? d.nominalIntervalS : s.samplingRate));
    showWholeGraphFigures();
    // The places after the last point with a time were never written: the cursors stay off them.
    resetSlider(s.written);
}

void TfrmGraph::showWholeGraphFigures() {
    const GraphDocument& d = PESGraph1->doc();
    showFigures(rangeFigures(d, 0, d.points() - 1),
                {Stat::Max, Stat::MaxTime, Stat::Min, Stat::MinTime, Stat::AvgAll}, kWholeAcoustic);
}

void TfrmGraph::showFigures(const RangeFigures& f, const std::array<Stat, 5>& levels,
                            const std::array<Stat, 4>& acoustic) {
    showAcoustic(f.acoustic, acoustic);
    if (f.levels == 0) {
        for (Stat s : levels)
            setStatistic(s, QString());
        return;
    }
    setStatistic(levels[0], localetext::fixed1(f.max));
    setStatistic(levels[1], localetext::dateTimeText(f.maxX));
    setStatistic(levels[2], localetext::fixed1(f.min));
    setStatistic(levels[3], localetext::dateTimeText(f.minX));
    setStatistic(levels[4], localetext::fixed1(f.average));
}

void TfrmGraph::resetSlider(int count) {
    FormResize();
    {
        // The thumbs are placed first, the cursors shown once after.
        const auto keep1 = std::exchange(Slider1->OnValueChange1, nullptr);
        const auto keep2 = std::exchange(Slider1->OnValueChange2, nullptr);
        Slider1->setMinimum(0);
        // A set without readings still gets a slider (0..0) rather than an inverted one.
        fullMax_ = std::max(count - 1, 0);
        Slider1->setMaximum(fullMax_);
        followedView_ = QPointF(0, 0);
        beforeZoom_.reset();
        Slider1->setValue1(count / 3);
        Slider1->setValue2(2 * count / 3);
        Slider1->OnValueChange1 = keep1;
        Slider1->OnValueChange2 = keep2;
    }
    // New contents: the cursors are shown again even where no thumb moved (a refill of the same
    // size), and a graph of one point or none shows none of the old ones.
    cursorA_ = Slider1->Value1();
    cursorB_ = Slider1->Value2();
    if (count > 1) {
        showCursors();
        return;
    }
    for (Stat s : {Stat::CursorA, Stat::CursorATime, Stat::CursorB, Stat::CursorBTime, Stat::MaxAB,
                   Stat::MaxABTime, Stat::MinAB, Stat::MinABTime, Stat::AvgAB, Stat::LeqAB,
                   Stat::L10AB, Stat::L50AB, Stat::L90AB})
        setStatistic(s, QString());
    PESGraph1->doc().vertLines = {};
    pnlStatistic->update();
    redraw();
}

void TfrmGraph::Slider1ValueChange1() {
    cursorA_ = Slider1->Value1();
    cursorB_ = Slider1->Value2();
    if (Slider1->Maximum() == 0)
        return;
    showCursors();
}

void TfrmGraph::placeCursors(int a, int b) {
    if (a >= 0)
        Slider1->setValue1(a);
    if (b >= 0)
        Slider1->setValue2(b);
    Slider1ValueChange1();
}

void TfrmGraph::showCursors() {
    GraphDocument& d = PESGraph1->doc();
    const int cursors[2] = {cursorA_, cursorB_};
    const Stat names[2][2] = {{Stat::CursorA, Stat::CursorATime},
                              {Stat::CursorB, Stat::CursorBTime}};
    for (int k = 0; k < 2; ++k) {
        const int i = cursors[k];
        if (!d.inRange(0, i))
            continue;
        auto& line = d.vertLines[static_cast<std::size_t>(k)];
        // A place without a time is no reading; a null level is a time without a level.
        const double x = d.x(i);
        const bool level = x != 0 && d.y(i) != d.nullY;
        setStatistic(names[k][0], level ? localetext::fixed1(d.y(i)) : QString());
        setStatistic(names[k][1], x != 0 ? localetext::dateTimeText(x) : QString());
        if (x == 0)
            line = {};
        else
            line = {
                x, level ? cursorLabel(x, d.y(i)) : QStringLiteral("|t") + localetext::timeText(x)};
    }
    UpdateCursorStatistics();
    pnlStatistic->update();
    redraw();
}

void TfrmGraph::unzoom() {
    if (PESGraph1->zoomed())
        PESGraph1->PEactions(PESGraph::sgUndoZoom);
    tools_.value(QStringLiteral("UndoZoom"))->setEnabled(false);
    // New contents: the cursors' places before the zoom were in the old ones.
    beforeZoom_.reset();
    followView();
}

void TfrmGraph::refreshAcoustic() {
    if (PESGraph1->doc().points() > 0)
        showWholeGraphFigures();
    UpdateCursorStatistics();
}

void TfrmGraph::UpdateCursorStatistics() {
    showFigures(rangeFigures(PESGraph1->doc(), cursorA_, cursorB_),
                {Stat::MaxAB, Stat::MaxABTime, Stat::MinAB, Stat::MinABTime, Stat::AvgAB},
                kCursorAcoustic);
}

void TfrmGraph::PESGraph1MouseMove() {
    const QPoint p = PESGraph1->lastMouse();
    if (!PESGraph1->plottingRect().contains(p))
        return;
    const QPointF v = PESGraph1->pixelToValue(p);
    Panel12->setText(::mouseReadout(v.x(), v.y()));
}

void TfrmGraph::PESGraph1Click() {
    const int tool = appState().GraphTool;
    if (tool == -99)
        return;
    QPoint p = PESGraph1->lastMouse();
    // From the pointer's hot spot to the point its picture shows.
    p += tool == 0 ? QPoint(1, 7) : QPoint(15, 15);
    const QPointF v = PESGraph1->pixelToValue(p);
    if (!PESGraph1->plottingRect().contains(p))
        return;
    GraphDocument& d = PESGraph1->doc();
    if (tool == 2) {
        placeAnnotation(d, lastAnnotationIndex_, AnnotationType::Cross, v.x(), v.y(), QString());
    } else {
        TfrmAnnoEdit dialog(this);
        if (dialog.exec() == QDialog::Accepted)
            placeAnnotation(d, lastAnnotationIndex_, AnnotationType::Text, v.x(), v.y(),
                            dialog.Edit1->text());
    }
    redraw();
}

void TfrmGraph::PESGraph1DataHotSpot(int subset, int point) {
    markDataPoint(PESGraph1->doc(), subset, point);
    redraw();
}

void TfrmGraph::PESGraph1ZoomIn() {
    tools_.value(QStringLiteral("UndoZoom"))->setEnabled(true);
    followView();
}

void TfrmGraph::UndoZoomClick() {
    PESGraph1->PEactions(PESGraph::sgUndoZoom);
    PESGraph1->PEactions(PESGraph::sgResetImage);
    tools_.value(QStringLiteral("UndoZoom"))->setEnabled(false);
    followView();
}

void TfrmGraph::Button2Click() {
    QGuiApplication::clipboard()->setText(exportStatisticText(statisticTexts()));
    Dialogs::instance().message(QStringLiteral("The statistic has been copy to clipboard"));
}

void TfrmGraph::ToolButton13Click() {
    TfrmDelAnno dialog(this);
    QTableWidget* grid = dialog.StringGrid1;
    const std::vector<AnnotationRow> rows = listAnnotations(PESGraph1->doc());
    std::vector<int> map(rows.size() + 1, -1);  // grid row -> annotation index
    if (!rows.empty())
        grid->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int row = static_cast<int>(r);
        grid->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
        grid->setItem(row, 1, new QTableWidgetItem(localetext::dateTimeText(rows[r].x)));
        grid->setItem(row, 2, new QTableWidgetItem(rows[r].contents));
        map[r + 1] = rows[r].index;
        dialog.btnDelete->setEnabled(true);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QModelIndexList selected = grid->selectionModel()->selectedRows();
    for (const QModelIndex& i : selected) {
        const std::size_t row = static_cast<std::size_t>(i.row()) + 1;
        if (row < map.size() && map[row] >= 0)
            eraseAnnotation(PESGraph1->doc(), map[row]);
    }
    redraw();
}

void TfrmGraph::tbntClrClick() {
    // A recording or marks that no file holds are asked about first, as Run does.
    if (holdsUnsaved() && !askBeforeReset())
        return;
    AppState& st = appState();
    setCaption(realTimeCaption());
    host_.setRealTimeGraphTicked(true);
    tbntSep3->setVisible(true);
    clearAction_->setVisible(true);
    const TDateTime now = host_.clock().now();
    GraphDocument& d = PESGraph1->doc();
    // A recording's weighting is not known: no set's names stay.
    d.weighting = 0;
    nameLeqByWeighting();
    unzoom();
    InitGraph(*PESGraph1, 1, 130, 30, now + 30 * kSecond, now, 200);
    d.fillX(0);
    d.fillY(0);
    st.SampleCount = 0;
    moveOutOfView(d, 3, std::max(lastAnnotationIndex_, lastUsedAnnotation(d)));
    // Back to where a new window starts; the next annotation still goes after every index in use.
    lastAnnotationIndex_ = kFirstUserAnnotation - 1;
    // Nothing recorded is left to describe.
    clearStatistics();
    setStatistic(Stat::StartTime, QString());
    setStatistic(Stat::DataNo, QStringLiteral("0"));
    redraw();
    unsavedRecovery = false;
    // Nothing recorded is left unsaved, nor are any marks.
    st.RealTimeUnsaved = false;
    keptMarks_ = {};
    emit cleared();
}

void TfrmGraph::txtSamplingRateChange(int index) {
    if (updatingRate_)
        return;
    AppState& st = appState();
    if (!st.RealTimeRunning) {
        bool ok = false;
        const double rate = localetext::toDouble(txtSamplingRate->itemText(index), &ok);
        if (ok)
            st.RealTimeRate = static_cast<float>(rate);
        return;
    }
    selectRate(st.RealTimeRate);
    Dialogs::instance().message(
        QStringLiteral("Can not change Sampling Rate while Real-Time is running."));
}

TfrmGraph::SaveAnswer TfrmGraph::askToSave(const QString& text) {
    switch (Dialogs::instance().question(text, Dialogs::Buttons::YesNoCancel)) {
        case Dialogs::Answer::Yes:
            // Nothing saved (the file dialog cancelled): the window and its data stay.
            return host_.saveGraph(this) ? SaveAnswer::Saved : SaveAnswer::Stay;
        case Dialogs::Answer::No:
            return SaveAnswer::LetGo;
        default:
            return SaveAnswer::Stay;
    }
}

bool TfrmGraph::FormCloseQuery() {
    AppState& st = appState();
    if (isDataLogger()) {
        if (st.LoggerDataUnsaved) {
            const SaveAnswer a = askToSave(QStringLiteral("Save DataLogger Data ?"));
            if (a == SaveAnswer::Stay)
                return false;
            if (a == SaveAnswer::Saved)
                st.LoggerDataUnsaved = false;
        }
        // A collection file keeps the readings only: the marks of its sets go with the window.
        return !hasSetMarks() ||
               Dialogs::instance().question(
                   QStringLiteral("The exclusions and tasks of the data sets are not kept in the "
                                  "collection file and go when the window closes. File > Save, "
                                  "\"Save single selected  data set to a  file\", as a graph file "
                                  "(*.ghf) keeps those of the set shown.\nClose it?"),
                   Dialogs::Buttons::OkCancel) == Dialogs::Answer::Ok;
    }
    // Yes saves, No lets the data go; either way the question is answered. Cancel keeps the
    // window open.
    const auto askFor = [this](const QString& text, bool& unsaved) {
        const SaveAnswer a = askToSave(text);
        if (a != SaveAnswer::Stay)
            unsaved = false;
        return a;
    };
    SaveAnswer data = SaveAnswer::Saved;
    if (st.RealTimeUnsaved && isRealTime())
        data = askFor(QStringLiteral("Save Real-Time Graph ?"), st.RealTimeUnsaved);
    else if (unsavedRecovery)
        data = askFor(QStringLiteral("Save the recovered recording ?"), unsavedRecovery);
    if (data != SaveAnswer::Saved)
        return data == SaveAnswer::LetGo;
    return askAboutMarks();
}

bool TfrmGraph::askAboutMarks() {
    if (!marksUnkept())
        return true;
    switch (
        askToSave(QStringLiteral("The exclusions and tasks of this graph are in no file: a "
                                 "graph file (*.ghf) keeps them, a text file does not.\n"
                                 "Save the graph ?"))) {
        case SaveAnswer::LetGo:
            return true;
        case SaveAnswer::Stay:
            return false;
        case SaveAnswer::Saved:
            break;
    }
    if (!marksUnkept())
        return true;
    Dialogs::instance().message(QStringLiteral(
        "The text file keeps the readings only: the exclusions and tasks are still in no file."));
    return false;
}

void TfrmGraph::marksKept() {
    const GraphDocument& d = PESGraph1->doc();
    keptMarks_ = {d.exclusions, d.tasks};
}

bool TfrmGraph::marksUnkept() const {
    const GraphDocument& d = PESGraph1->doc();
    // No marks: nothing to lose, whatever a file held before.
    if (isDataLogger() || (d.exclusions.empty() && d.tasks.empty()))
        return false;
    return d.exclusions != keptMarks_.exclusions || d.tasks != keptMarks_.tasks;
}

bool TfrmGraph::holdsUnsaved() const {
    const AppState& st = appState();
    return (isRealTime() && st.RealTimeUnsaved && st.SampleCount > 0) || unsavedRecovery ||
           marksUnkept();
}

bool TfrmGraph::askBeforeReset() {
    return askToSave(
               QStringLiteral("There are datas in Real_Time graph ,it have to reset the graph.\n"
                              "Do you want to save the Real-Time graph ?")) != SaveAnswer::Stay;
}

bool TfrmGraph::hasSetMarks() const {
    const GraphDocument& d = PESGraph1->doc();
    if (shownSet_ >= 0 && (!d.exclusions.empty() || !d.tasks.empty()))
        return true;
    for (const auto& [set, marks] : setMarks_)
        if (set != shownSet_ && (!marks.exclusions.empty() || !marks.tasks.empty()))
            return true;
    return false;
}

void TfrmGraph::FormClose() {
    AppState& st = appState();
    if (isDataLogger()) {
        st.LoggerDataUnsaved = false;
        if (st.DataLoggerWindow == this)
            st.DataLoggerWindow = nullptr;
    } else if (isRealTime() && st.RealTimeGraphWindow == this) {
        st.RealTimeGraphWindow = nullptr;
        st.RealTimeRunning = false;
        st.SampleCount = 0;
        host_.realTimeGraphClosed();
    }
    emit closed();
}

void TfrmGraph::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TfrmGraph::setDataSets(const DataSetCollection* sets, const QString& damaged) {
    dataSets_ = sets;
    // Other sets: the marks of the ones before go with them.
    setMarks_.clear();
    shownSet_ = -1;
    pnlDataSets->setDataSets(sets, damaged);
}

void TfrmGraph::Grid2Click() {
    if (const int row = pnlDataSets->selectedSet(); row >= 0)
        ShowDataSet(row);
}

bool TfrmGraph::shownSetCWeighted() const {
    return PESGraph1->doc().weighting == 'C';
}

void TfrmGraph::ShowDataSet(int i) {
    if (!dataSets_ || i < 0 || i >= dataSets_->size())
        return;
    const DataSetCollection& s = *dataSets_;
    const DataSetView set = s.set(i);
    const int n = set.count();
    const auto [start, end] = s.timeRange(i);
    // Another set is seen whole, not through the last one's zoom.
    unzoom();
    GraphDocument& d = PESGraph1->doc();
    if (shownSet_ >= 0)
        setMarks_[shownSet_] = {std::move(d.exclusions), std::move(d.tasks)};
    SetMarks& marks = setMarks_[i];
    d.exclusions = std::move(marks.exclusions);
    d.tasks = std::move(marks.tasks);
    shownSet_ = i;
    d.weighting = set.weightingA ? 'A' : 'C';
    nameLeqByWeighting();
    PrepareGraph(*PESGraph1, 1, 130, 30, end, start, n);
    d.setXData(set.times.data(), n);
    d.setYData(set.readings.data(), n);
    d.nominalIntervalS = set.intervalS;
    clearStatistics();
    setStatistic(Stat::StartTime, localetext::dateTimeText(start));
    if (txtSamplingRate->isEditable())
        txtSamplingRate->setEditText(QString::number(set.intervalS));
    setStatistic(Stat::DataNo, QString::number(n));
    if (n > 0)
        showWholeGraphFigures();
    resetSlider(n);
    redraw();
}

void TfrmGraph::Button1Click() {
    PESGraph1->PEactions(PESGraph::sgCustomize);
}

void TfrmGraph::PESGraph1CustomizeDlg() {
    // Nothing changed (the print path's customisation shows no pages): nothing to keep.
    if (PESGraph1->DialogResult != 1 || !PESGraph1->DialogChanged)
        return;
    // Yes keeps the look for the graphs to come, not in this graph's file: the user is told.
    if (Dialogs::instance().question(
            QStringLiteral("Do you want to save the changes ?\nYes makes this look the one of "
                           "every new graph; No keeps it for this graph only."),
            Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
        return;
    const QString path = userTemplatePath();
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    if (!QDir().mkpath(folder)) {
        Dialogs::instance().error(QStringLiteral("Cannot create ") +
                                  QDir::toNativeSeparators(folder) + QStringLiteral(" directory."));
        return;
    }
    QString error;
    // A template gives the look: the graph's points, exclusions and tasks stay with the graph.
    if (!writeGraphFile(templateOf(PESGraph1->doc()), path, &error, false))
        Dialogs::instance().error(error);
}
