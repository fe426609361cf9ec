/*
 * A graph window: the data-set list, toolbar, figures panel, chart and cursor panel, tied to the
 * chart's GraphDocument. The slider's two thumbs drive the cursor pair. Zooms, typed times and new
 * contents all go through followView or resetSlider, so the thumb range and cursor places stay
 * within the readings shown. Toolbar tools place, list and erase annotations, and a right-click
 * stretch menu leads to exclusions, tasks or a zoom. The same window serves real-time recording
 * (cleared by tbntClrClick) and DataLogger downloads. For downloads, each data set's exclusions
 * and tasks are kept apart in setMarks_. Closing goes through ClosePolicy questions about unsaved
 * data and marks.
 */
#include "graphui/Ugraph.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "chart/PESGraph.h"
#include "chart/Tslider2.h"
#include "core/Clock.h"
#include "core/Dialogs.h"
#include "core/LocaleText.h"
#include "files/GraphFile.h"
#include "graph/Annotations.h"
#include "graph/GraphSetup.h"
#include "graph/Recording.h"
#include "graphui/DataSetGrid.h"
#include "graphui/GraphFit.h"
#include "graphui/UannoEdit.h"
#include "logger/DataSetCollection.h"

namespace {
using tdt::kSecond;
}  // namespace

TfrmGraph::TfrmGraph(GraphHost& host, QWidget* parent)
    : QWidget(parent), host_(host), closePolicy_([this] { return host_.saveGraph(this); }) {
    setObjectName(QStringLiteral("frmGraph"));
    setWindowTitle(QStringLiteral("Graph"));
    resize(1275, 709);

    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    auto* sides = new QSplitter(Qt::Horizontal, this);
    top->addWidget(sides);

    // Data sets (the DataLogger graph only)
    pnlDataSets = new DataSetGrid(sides);
    // The list gets its width before it is placed. It stays hidden until setCaption is given the
    // DataLogger caption.
    pnlDataSets->resize(kDataSetListWidth, pnlDataSets->height());
    pnlDataSets->setMinimumWidth(kDataSetListMinWidth);
    pnlDataSets->setVisible(false);
    sides->addWidget(pnlDataSets);

    auto* right = new QWidget(sides);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    ToolBar1 = new GraphToolbar(right);
    buildToolbar();
    rightLayout->addWidget(ToolBar1);
    figures_ = new FiguresPanel(this);
    // The slider belongs to the figures panel; Slider1 only refers to it.
    Slider1 = figures_->slider();
    rightLayout->addWidget(figures_->wholeGraphPanel());
    connect(figures_, &FiguresPanel::rateChosen, this, &TfrmGraph::txtSamplingRateChange);

    auto* vSplit = new QSplitter(Qt::Vertical, right);
    pnlGraph = new ChartView(vSplit);
    PESGraph1 = pnlGraph->chart();
    vSplit->addWidget(pnlGraph);
    vSplit->addWidget(figures_->cursorPanel());
    // The chart takes all extra height, the cursor panel keeps its own height, and the chart
    // cannot be collapsed away.
    vSplit->setStretchFactor(0, 1);
    vSplit->setStretchFactor(1, 0);
    vSplit->setCollapsible(0, false);
    rightLayout->addWidget(vSplit, 1);
    sides->addWidget(right);
    sides->setStretchFactor(1, 1);
    sides->setCollapsible(1, false);
    fit_ = new GraphFit({sides, pnlDataSets, kDataSetListWidth, kDataSetListMinWidth, vSplit,
                         kChartMinHeight, ToolBar1, figures_},
                        this);

    connect(pnlDataSets, &DataSetGrid::selectionChanged, this, &TfrmGraph::Grid2Click);

    // Both thumbs share one handler, because that handler reads both values each time.
    Slider1->OnValueChange1 = [this] { Slider1ValueChange1(); };
    Slider1->OnValueChange2 = [this] { Slider1ValueChange1(); };
    connect(PESGraph1, &PESGraph::OnMouseMove, this, &TfrmGraph::PESGraph1MouseMove);
    connect(PESGraph1, &PESGraph::OnClick, this, &TfrmGraph::PESGraph1Click);
    connect(PESGraph1, &PESGraph::OnDataHotSpot, this, &TfrmGraph::PESGraph1DataHotSpot);
    connect(PESGraph1, &PESGraph::OnZoomIn, this, &TfrmGraph::PESGraph1ZoomIn);
    connect(PESGraph1, &PESGraph::OnCustomizeDlg, this, &TfrmGraph::PESGraph1CustomizeDlg);
    // After each replot, the slider is realigned with the plotting rectangle and the cursors
    // follow the new view.
    connect(PESGraph1, &PESGraph::replotted, this, &TfrmGraph::FormResize);
    connect(PESGraph1, &PESGraph::replotted, this, &TfrmGraph::followView);
    connect(PESGraph1, &PESGraph::OnStretchChosen, this, &TfrmGraph::PESGraph1StretchChosen);
    Slider1->OnKeyStep = [this](int thumb, int direction, Tslider2::StepUnit unit) {
        return keyStep(thumb, direction, unit);
    };
    // k = 0 sets up cursor A's time field and k = 1 cursor B's. Both fields are made editable and
    // handled on editingFinished.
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
    // Exclude and Task first move the cursors onto the chosen stretch. The request is sent only
    // when the stretch holds a reading.
    addStretchAction("actExclude", "Exclude", [this] {
        if (cursorsOnStretch())
            emit excludeRequested();
    });
    addStretchAction("actTask", "Task", [this] {
        if (cursorsOnStretch())
            emit taskRequested();
    });
    // Zoom to uses the stretch's bounds directly and needs no reading inside it.
    addStretchAction("actZoomTo", "Zoom to",
                     [this] { pnlGraph->zoomToTimes(stretch_.first, stretch_.second); });
}

void TfrmGraph::buildToolbar() {
    connect(ToolBar1, &GraphToolbar::figuresToggled, this, [this](bool down) {
        figures_->wholeGraphPanel()->setVisible(down);
        pnlGraphResize();
    });
    connect(ToolBar1, &GraphToolbar::cursorsToggled, this, [this](bool down) {
        figures_->cursorPanel()->setVisible(down);
        fit_->fitCursorPanel();
        PESGraph1->doc().look.showVertLineAnnotations = down;
        redraw();
    });
    connect(ToolBar1, &GraphToolbar::toolChosen, this, &TfrmGraph::setTool);
    connect(ToolBar1, &GraphToolbar::eraseClicked, this, &TfrmGraph::ToolButton13Click);
    connect(ToolBar1, &GraphToolbar::clearClicked, this, &TfrmGraph::tbntClrClick);
    connect(ToolBar1, &GraphToolbar::undoZoomClicked, this, &TfrmGraph::UndoZoomClick);
    connect(ToolBar1, &GraphToolbar::optionClicked, this, &TfrmGraph::Button1Click);
    connect(ToolBar1, &GraphToolbar::exportClicked, this, &TfrmGraph::Button2Click);
}

void TfrmGraph::PESGraph1StretchChosen(double from, double to, QPoint globalPos) {
    // The drag may run either way. For example, 5.2 to 3.1 is stored as {3.1, 5.2}.
    stretch_ = {std::min(from, to), std::max(from, to)};
    stretchMenu_->popup(globalPos);
}

bool TfrmGraph::cursorsOnStretch() {
    const auto places = CursorPair::onStretch(PESGraph1->doc(), stretch_.first, stretch_.second);
    // With no reading in the stretch, the cursors stay where they are.
    if (!places) {
        Dialogs::instance().message(QStringLiteral("There is no reading in the stretch chosen."));
        return false;
    }
    placeCursors(places->a, places->b);
    return true;
}

int TfrmGraph::keyStep(int thumb, int direction, int unit) const {
    const int now = thumb == 0 ? Slider1->Value1() : Slider1->Value2();
    // A step unit that is neither minute nor hour steps one reading at a time.
    const CursorPair::Step step = unit == Tslider2::stepMinute ? CursorPair::Step::Minute
                                  : unit == Tslider2::stepHour ? CursorPair::Step::Hour
                                                               : CursorPair::Step::One;
    // The new place is kept within the slider's current minimum and maximum.
    return CursorPair::keyStep(PESGraph1->doc(), now, direction, step, Slider1->Minimum(),
                               Slider1->Maximum());
}

void TfrmGraph::typedCursorTime(int k) {
    QLineEdit* e = field(k == 0 ? Stat::CursorATime : Stat::CursorBTime);
    // editingFinished also fires on focus loss or on a second Enter. Only text the user actually
    // changed is acted on.
    if (!e->isModified())
        return;
    // The flag is cleared at once, so a repeated editingFinished for the same text does nothing.
    e->setModified(false);
    const CursorPair::Typed typed = cursors_.typedTime(PESGraph1->doc(), k, e->text());
    // A negative point means the time was refused. The field's text is restored before the reason
    // is shown.
    if (typed.point < 0) {
        showCursors();  // the field shows the cursor's time again
        Dialogs::instance().message(typed.refusal);
        return;
    }
    const int i = typed.point;
    // A reading outside the stretch zoomed to is shown whole.
    if (i < Slider1->Minimum() || i > Slider1->Maximum()) {
        unzoom();
        followView();
    }
    // -1 leaves the other cursor in place.
    placeCursors(k == 0 ? i : -1, k == 1 ? i : -1);
}

void TfrmGraph::followView() {
    // following_ guards against re-entry while the slider's range is being reset below.
    if (following_)
        return;
    // When not zoomed, the whole document is the view and nullopt is passed.
    const std::optional<QPointF> view =
        PESGraph1->zoomed() ? std::optional<QPointF>(PESGraph1->viewX()) : std::nullopt;
    const auto span =
        cursors_.follow(PESGraph1->doc(), view, {Slider1->Value1(), Slider1->Value2()},
                        Slider1->Minimum(), Slider1->Maximum());
    // With no span, the slider's range and both cursors are left unchanged.
    if (!span)
        return;
    const auto [lo, hi, next] = *span;
    const bool keep = following_;
    following_ = true;
    Slider1->setMinimum(lo);
    Slider1->setMaximum(hi);
    following_ = keep;
    // Cursors are moved only when their places change, and always inside the new range. For
    // example, with lo = 100, hi = 200 and next.a = 50, cursor A goes to 100.
    if (next.a != Slider1->Value1() || next.b != Slider1->Value2())
        placeCursors(std::clamp(next.a, lo, hi), std::clamp(next.b, lo, hi));
    Slider1->update();
}

QTableWidget* TfrmGraph::dataSetGrid() const {
    return pnlDataSets->table();
}

QLabel* TfrmGraph::mouseReadout() const {
    return pnlGraph->readout();
}

void TfrmGraph::setCaption(const QString& caption) {
    setWindowTitle(caption);
    // The data-set list is visible only under the DataLogger caption. The width is then refitted
    // to the list's presence.
    pnlDataSets->setVisible(caption == dataLoggerCaption());
    fit_->fitWidth();
    // The enclosing window, when there is one, carries the same title.
    if (parentWidget())
        parentWidget()->setWindowTitle(caption);
}

void TfrmGraph::nameLeqByWeighting() {
    figures_->nameLeqByWeighting(PESGraph1->doc().weighting);
}

void TfrmGraph::setStatistic(Stat s, const QString& text) {
    figures_->setStatistic(s, text);
}

void TfrmGraph::clearStatistics() {
    figures_->clearStatistics();
}

StatisticTexts TfrmGraph::statisticTexts() const {
    return figures_->statisticTexts();
}

void TfrmGraph::makeRealTime(float rate) {
    setCaption(realTimeCaption());
    ToolBar1->showClear();
    figures_->makeRateList();
    selectRate(rate);
}

void TfrmGraph::selectRate(double rate) {
    figures_->selectRate(rate);
}

void TfrmGraph::redraw() {
    PESGraph1->PEactions(PESGraph::sgResetImage);
    PESGraph1->PEactions(PESGraph::sgInvalidateImage);
}

void TfrmGraph::FormShow() {
    ToolBar1->chooseNormalTool();
    figures_->localizeRates();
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

int TfrmGraph::leastReadableWidth() const {
    return fit_->leastReadableWidth();
}

bool TfrmGraph::showsFigures() const {
    return figures_->showsFigures();
}

void TfrmGraph::FormResize() {
    const QRect r = PESGraph1->plottingRect();
    QWidget* row = figures_->sliderRow();
    // The plotting rectangle's left edge is mapped from chart coordinates into the slider row's
    // coordinates, so the thumbs line up with the plot's x axis. The width is kept at least 1.
    const QPoint left = row->mapFrom(this, PESGraph1->mapTo(this, r.topLeft()));
    Slider1->setGeometry(left.x(), 0, std::max(1, r.width()), row->height());
}

void TfrmGraph::pnlGraphResize() {
    pnlGraph->placeReadout();
}

void TfrmGraph::setTool(GraphTool tool) {
    PESGraph1->setPointer(tool == GraphTool::Cross  ? PointerKind::Cross
                          : tool == GraphTool::Text ? PointerKind::Text
                                                    : PointerKind::Arrow);
}

void TfrmGraph::UpdateGraphStatistics() {
    const GraphDocument& d = PESGraph1->doc();
    const GraphStatistics s = graphStatistics(d);
    // The points there are: places never written are no data.
    setStatistic(Stat::DataNo, QString::number(s.timed));
    // With no points, only the point count is updated; the start time, rate text, figures and
    // slider keep what they showed.
    if (s.count == 0)
        return;
    // The start time is blank when no point has a time.
    setStatistic(Stat::StartTime, s.timed > 0 ? localetext::dateTimeText(s.first) : QString());
    // The nominal interval when the graph knows it (a recording's); else the spacing.
    figures_->showRateText(rateText(d.nominalIntervalS > 0 ? d.nominalIntervalS : s.samplingRate));
    showWholeGraphFigures();
    // The places after the last point with a time were never written: the cursors stay off them.
    resetSlider(s.written);
}

void TfrmGraph::showWholeGraphFigures() {
    const GraphDocument& d = PESGraph1->doc();
    // The whole-graph figures cover point 0 through the last point.
    figures_->showWholeGraphFigures(rangeFigures(d, 0, d.points() - 1));
}

void TfrmGraph::resetSlider(int count) {
    FormResize();
    const CursorPair::Span span = cursors_.reset(count);
    {
        // The thumbs are placed first, the cursors shown once after.
        const auto keep1 = std::exchange(Slider1->OnValueChange1, nullptr);
        const auto keep2 = std::exchange(Slider1->OnValueChange2, nullptr);
        Slider1->setMinimum(span.lo);
        Slider1->setMaximum(span.hi);
        Slider1->setValue1(span.places.a);
        Slider1->setValue2(span.places.b);
        // The handlers are restored before setPlaces, so later thumb moves reach the cursors
        // again.
        Slider1->OnValueChange1 = keep1;
        Slider1->OnValueChange2 = keep2;
    }
    // New contents: the cursors are shown again even where no thumb moved (a refill of the same
    // size), and a graph of one point or none shows none of the old ones.
    cursors_.setPlaces(Slider1->Value1(), Slider1->Value2());
    if (count > 1) {
        showCursors();
        return;
    }
    // With one point or none, the cursor figures are emptied and both vertical lines removed.
    figures_->clearCursorFigures();
    PESGraph1->doc().vertLines = {};
    figures_->cursorFrame()->update();
    redraw();
}

void TfrmGraph::Slider1ValueChange1() {
    cursors_.setPlaces(Slider1->Value1(), Slider1->Value2());
    // A maximum of 0 leaves a single place. The places are stored, but nothing is shown.
    if (Slider1->Maximum() == 0)
        return;
    showCursors();
}

void TfrmGraph::placeCursors(int a, int b) {
    // A negative value leaves that thumb alone. The handler then runs once for both, even when
    // neither value changed.
    if (a >= 0)
        Slider1->setValue1(a);
    if (b >= 0)
        Slider1->setValue2(b);
    Slider1ValueChange1();
}

void TfrmGraph::showCursors() {
    GraphDocument& d = PESGraph1->doc();
    const int cursors[2] = {cursors_.a(), cursors_.b()};
    const Stat names[2][2] = {{Stat::CursorA, Stat::CursorATime},
                              {Stat::CursorB, Stat::CursorBTime}};
    for (int k = 0; k < 2; ++k) {
        const int i = cursors[k];
        // A cursor outside the document's range is skipped, so its old figures and line stay on
        // screen.
        if (!d.inRange(0, i))
            continue;
        CursorPair::Shown shown = CursorPair::shown(d, i);
        setStatistic(names[k][0], shown.level);
        setStatistic(names[k][1], shown.time);
        d.vertLines[static_cast<std::size_t>(k)] = std::move(shown.line);
    }
    UpdateCursorStatistics();
    figures_->cursorFrame()->update();
    redraw();
}

void TfrmGraph::unzoom() {
    // The undo action runs only when zoomed, but the toolbar's undo-zoom button is disabled in
    // either case.
    if (PESGraph1->zoomed())
        PESGraph1->PEactions(PESGraph::sgUndoZoom);
    ToolBar1->setUndoZoomEnabled(false);
    // New contents: the cursors' places before the zoom were in the old ones.
    cursors_.forgetZoom();
    followView();
}

void TfrmGraph::refreshAcoustic() {
    // Whole-graph figures need points; the cursor figures are updated regardless.
    if (PESGraph1->doc().points() > 0)
        showWholeGraphFigures();
    UpdateCursorStatistics();
}

void TfrmGraph::UpdateCursorStatistics() {
    figures_->showCursorFigures(rangeFigures(PESGraph1->doc(), cursors_.a(), cursors_.b()));
}

void TfrmGraph::PESGraph1MouseMove() {
    pnlGraph->showPointer();
}

void TfrmGraph::PESGraph1Click() {
    const GraphTool tool = ToolBar1->tool();
    if (tool == GraphTool::Normal)
        return;
    QPoint p = PESGraph1->lastMouse();
    // From the pointer's hot spot to the point its picture shows.
    p += tool == GraphTool::Text ? QPoint(1, 7) : QPoint(15, 15);
    const QPointF v = PESGraph1->pixelToValue(p);
    // Clicks outside the plotting rectangle place nothing and cause no redraw.
    if (!PESGraph1->plottingRect().contains(p))
        return;
    GraphDocument& d = PESGraph1->doc();
    if (tool == GraphTool::Cross) {
        // A cross is placed at once. A text annotation is placed only if the dialog is accepted,
        // but the graph is redrawn either way.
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
    ToolBar1->setUndoZoomEnabled(true);
    followView();
}

void TfrmGraph::UndoZoomClick() {
    PESGraph1->PEactions(PESGraph::sgUndoZoom);
    PESGraph1->PEactions(PESGraph::sgResetImage);
    ToolBar1->setUndoZoomEnabled(false);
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
    // map is one-based: grid row r is found at map[r + 1], and -1 means no annotation. For
    // example, three annotations give {-1, i0, i1, i2}.
    std::vector<int> map(rows.size() + 1, -1);  // grid row -> annotation index
    // With no annotations, the dialog's single blank row and its disabled Delete button stay.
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
        // Rows without an annotation map to -1 and are skipped.
        if (row < map.size() && map[row] >= 0)
            eraseAnnotation(PESGraph1->doc(), map[row]);
    }
    redraw();
}

void TfrmGraph::tbntClrClick() {
    // A recording or marks that no file holds are asked about first, as Run does.
    if (holdsUnsaved() && !askBeforeReset())
        return;
    RecordingState& rec = host_.recording();
    setCaption(realTimeCaption());
    host_.setRealTimeGraphTicked(true);
    ToolBar1->showClear();
    const TDateTime now = host_.clock().now();
    GraphDocument& d = PESGraph1->doc();
    // A recording's weighting is not known: no set's names stay.
    d.weighting = 0;
    nameLeqByWeighting();
    unzoom();
    // This resets the chart for a fresh real-time recording; every point is then zeroed and the
    // sample count reset.
    InitGraph(*PESGraph1, 1, 130, 30, now + 30 * kSecond, now, 200);
    d.fillX(0);
    d.fillY(0);
    rec.sampleCount = 0;
    // Annotations from index 3 up to the highest index known, from this window's counter or from
    // the document, are moved out of view.
    moveOutOfView(d, 3, std::max(lastAnnotationIndex_, lastUsedAnnotation(d)));
    // Back to where a new window starts; the next annotation still goes after every index in use.
    lastAnnotationIndex_ = kFirstUserAnnotation - 1;
    // Nothing recorded is left to describe.
    clearStatistics();
    setStatistic(Stat::StartTime, QString());
    setStatistic(Stat::DataNo, QStringLiteral("0"));
    redraw();
    // A recovered recording that was shown is no longer unsaved either.
    unsavedRecovery = false;
    // Nothing recorded is left unsaved, nor are any marks.
    rec.unsaved = false;
    closePolicy_.forgetKeptMarks();
    // cleared is emitted only after the document, statistics and save flags have been reset.
    emit cleared();
}

void TfrmGraph::txtSamplingRateChange(int index) {
    RecordingState& rec = host_.recording();
    // When not recording, a rate that parses is stored and text that does not parse is ignored.
    // While recording, the list is set back to the running rate.
    if (!rec.running) {
        bool ok = false;
        const double rate = localetext::toDouble(rateList()->itemText(index), &ok);
        if (ok)
            rec.rate = static_cast<float>(rate);
        return;
    }
    selectRate(rec.rate);
    Dialogs::instance().message(
        QStringLiteral("Can not change Sampling Rate while Real-Time is running."));
}

bool TfrmGraph::FormCloseQuery() {
    // A DataLogger window asks a single question, covering its unsaved download and the marks of
    // any set.
    if (isDataLogger())
        return closePolicy_.mayCloseDataLogger(downloadUnsaved, hasSetMarks());
    // Cancel keeps the window open.
    using Answer = ClosePolicy::Answer;
    Answer data = Answer::Saved;
    RecordingState& rec = host_.recording();
    // An unsaved real-time recording is asked about first, otherwise a recovered one. LetGo closes
    // without saving. Any other answer except Saved keeps the window open, and Saved moves on to
    // the marks.
    if (rec.unsaved && isRealTime())
        data = closePolicy_.askFor(QStringLiteral("Save Real-Time Graph ?"), rec.unsaved);
    else if (unsavedRecovery)
        data =
            closePolicy_.askFor(QStringLiteral("Save the recovered recording ?"), unsavedRecovery);
    if (data != Answer::Saved)
        return data == Answer::LetGo;
    return askAboutMarks();
}

bool TfrmGraph::askAboutMarks() {
    return closePolicy_.askAboutMarks([this] { return marksUnkept(); });
}

void TfrmGraph::marksKept() {
    closePolicy_.marksKept(PESGraph1->doc());
}

bool TfrmGraph::marksUnkept() const {
    // The DataLogger's marks are asked about with its sets.
    return !isDataLogger() && closePolicy_.marksUnkept(PESGraph1->doc());
}

bool TfrmGraph::holdsUnsaved() const {
    const RecordingState& rec = host_.recording();
    // Unsaved real-time data counts only when at least one sample was taken.
    return (isRealTime() && rec.unsaved && rec.sampleCount > 0) || unsavedRecovery || marksUnkept();
}

bool TfrmGraph::askBeforeReset() {
    return closePolicy_.askBeforeReset();
}

bool TfrmGraph::hasSetMarks() const {
    const GraphDocument& d = PESGraph1->doc();
    // The shown set's marks live in the document. Its entry in setMarks_ was moved out and is
    // skipped below.
    if (shownSet_ >= 0 && (!d.exclusions.empty() || !d.tasks.empty()))
        return true;
    for (const auto& [set, marks] : setMarks_)
        if (set != shownSet_ && (!marks.exclusions.empty() || !marks.tasks.empty()))
            return true;
    return false;
}

void TfrmGraph::FormClose() {
    // Closed: nothing of its download is left to save.
    downloadUnsaved = false;
    host_.graphClosed(this);
    emit closed();
}

void TfrmGraph::closeEvent(QCloseEvent* event) {
    // When the query refuses, ignoring the event keeps the window open.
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
    // A missing collection or an index out of range is ignored.
    if (!dataSets_ || i < 0 || i >= dataSets_->size())
        return;
    const DataSetCollection& s = *dataSets_;
    const DataSetView set = s.set(i);
    const int n = set.count();
    const auto [start, end] = s.timeRange(i);
    // Another set is seen whole, not through the last one's zoom.
    unzoom();
    GraphDocument& d = PESGraph1->doc();
    // The current set's marks are filed under its index, and the new set's marks are loaded. A set
    // seen for the first time gets empty marks from operator[]. For example, going from set 2 to
    // set 5 files set 2's marks and loads set 5's.
    if (shownSet_ >= 0)
        setMarks_[shownSet_] = {std::move(d.exclusions), std::move(d.tasks)};
    SetMarks& marks = setMarks_[i];
    d.exclusions = std::move(marks.exclusions);
    d.tasks = std::move(marks.tasks);
    shownSet_ = i;
    // This weighting is what shownSetCWeighted reads and what names the Leq figures.
    d.weighting = set.weightingA ? 'A' : 'C';
    nameLeqByWeighting();
    PrepareGraph(*PESGraph1, 1, 130, 30, end, start, n);
    d.setXData(set.times.data(), n);
    d.setYData(set.readings.data(), n);
    d.nominalIntervalS = set.intervalS;
    clearStatistics();
    setStatistic(Stat::StartTime, localetext::dateTimeText(start));
    // The rate shown is the set's stated interval, written as a plain number.
    figures_->showRateText(QString::number(set.intervalS));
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
    // The template's folder is created first. mkpath also succeeds when the folder already exists.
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
