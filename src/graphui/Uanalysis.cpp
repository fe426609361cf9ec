/*
 * Shows analysis tables for one graph window at a time. Each tab holds a read-only grid, which
 * show fills from a TextTable that tableOf computes from the graph document's timeline, minus its
 * exclusions. The controls feed readControls, which stores the changes in settings_, saves them to
 * the INI file and refreshes. showSettings does the reverse with showing_ raised, so the controls'
 * change signals do not write back. refresh fills only the current tab and runs on a tab change, a
 * new graph, showing, control changes, and a once-a-second timer when the document's revision has
 * moved. Exclusions and tasks are taken from cursors A and B into the document, and then
 * marksChanged redraws the graph and the tables.
 */
#include "graphui/Uanalysis.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "analysis/Distribution.h"
#include "analysis/Events.h"
#include "analysis/Exposure.h"
#include "chart/PESGraph.h"
#include "chart/Tslider2.h"
#include "core/Clock.h"
#include "core/Dialogs.h"
#include "core/SaveFile.h"
#include "core/Settings.h"
#include "files/GraphFile.h"
#include "files/TableReader.h"
#include "graphui/DistributionPlot.h"
#include "graphui/Ugraph.h"

namespace {
// Indexed by Tab. The tabs are added in this same order, and refresh casts the current index back
// to Tab, so the two orders must match.
const char* const kTabTitles[] = {"Summary",  "Intervals",    "Day-Evening-Night", "Events",
                                  "Exposure", "Distribution", "Exclusions",        "Tasks"};
// Parallel arrays: kRegimes[k] is the name stored in settings_.regimes, and kRegimeCaptions[k] is
// the caption of chkRegime[k].
const char* const kRegimes[] = {"iso9612", "osha-pel", "osha-hc", "niosh"};
const char* const kRegimeCaptions[] = {"ISO 9612 / EU", "OSHA PEL", "OSHA HC", "NIOSH"};
const char* const kPeriods[] = {"Day", "Evening", "Night"};

// A new QSettings in INI form at each call. The settings are read once at construction and written
// at each accepted change.
std::unique_ptr<QSettings> store() {
    return std::make_unique<QSettings>(analysisSettingsPath(), QSettings::IniFormat);
}
}  // namespace

TfrmAnalysis::TfrmAnalysis(Clock& clock, const AppSettings& appSettings, QWidget* parent)
    : QWidget(parent), clock_(clock), appSettings_(appSettings) {
    setObjectName(QStringLiteral("frmAnalysis"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    lblSource = new QLabel(this);
    lblSource->setObjectName(QStringLiteral("lblSource"));
    v->addWidget(lblSource);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabsAnalysis"));
    v->addWidget(tabs_, 1);
    lblNote = new QLabel(this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    v->addWidget(lblNote);
    auto* buttons = new QHBoxLayout;
    auto* copy = new QPushButton(QStringLiteral("Copy"), this);
    copy->setObjectName(QStringLiteral("btnCopy"));
    copy->setToolTip(QStringLiteral("Copy the table to the clipboard"));
    auto* save = new QPushButton(QStringLiteral("Save CSV..."), this);
    save->setObjectName(QStringLiteral("btnSaveCsv"));
    buttons->addWidget(copy);
    buttons->addWidget(save);
    buttons->addStretch(1);
    v->addLayout(buttons);
    connect(copy, &QPushButton::clicked, this, &TfrmAnalysis::btnCopyClick);
    connect(save, &QPushButton::clicked, this, &TfrmAnalysis::btnSaveCsvClick);

    // The summary tab has no controls, only its grid.
    auto* summary = new QWidget;
    auto* sl = new QVBoxLayout(summary);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(addGrid(Summary, "grdSummary"));
    tabs_->addTab(summary, QLatin1String(kTabTitles[Summary]));
    tabs_->addTab(buildIntervalsTab(), QLatin1String(kTabTitles[Intervals]));
    tabs_->addTab(buildPeriodsTab(), QLatin1String(kTabTitles[Periods]));
    tabs_->addTab(buildEventsTab(), QLatin1String(kTabTitles[Events]));
    tabs_->addTab(buildExposureTab(), QLatin1String(kTabTitles[Exposure]));
    tabs_->addTab(buildDistributionTab(), QLatin1String(kTabTitles[Distribution]));
    tabs_->addTab(buildExclusionsTab(), QLatin1String(kTabTitles[Exclusions]));
    tabs_->addTab(buildTasksTab(), QLatin1String(kTabTitles[Tasks]));
    // Only the current tab's grid is filled, so changing tabs must refresh.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { refresh(); });
    // Lets eventFilter see each page hide, so it can move the focus away from a hidden page.
    for (int i = 0; i < tabs_->count(); ++i)
        tabs_->widget(i)->installEventFilter(this);

    // The settings are read after every tab is built, because showSettings sets the controls that
    // the tab builders create.
    settings_ = readAnalysisSettings(*store());
    showSettings();
    // New samples of a recording: the tables follow at most once a second.
    timer_ = clock_.createTimer();
    timer_->setInterval(1000);
    // The timer runs only while the panel is shown; showEvent starts it and hideEvent stops it.
    timer_->onTimeout = [this] { tick(); };
    setGraph(nullptr);
}

bool TfrmAnalysis::eventFilter(QObject* watched, QEvent* event) {
    // Qt hands the focus of a hidden widget to the next in the focus chain, a window of the
    // client area: it would be activated (and the maximized graph shown normal). The tab bar
    // keeps it in the view; the page shown next takes it from there.
    if (event->type() == QEvent::Hide && tabs_->isVisible())
        if (auto* page = qobject_cast<QWidget*>(watched);
            page && page->isAncestorOf(QApplication::focusWidget()))
            tabs_->tabBar()->setFocus(Qt::OtherFocusReason);
    return QWidget::eventFilter(watched, event);
}

TfrmAnalysis::~TfrmAnalysis() {
    // Takes the event marks that markEvents drew off the chart of the graph still held.
    if (graph_)
        graph_->chart()->clearEventMarks();
}

// Rows are selected whole, which eraseSelectedRows relies on when it reads selectedRows. The grid
// is registered in grids_ under its tab so that show and refresh can reach it.
QTableWidget* TfrmAnalysis::addGrid(Tab tab, const char* name) {
    auto* g = new QTableWidget(this);
    g->setObjectName(QLatin1String(name));
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->setVisible(false);
    g->setWordWrap(false);
    g->horizontalHeader()->setStretchLastSection(true);
    grids_[tab] = g;
    return g;
}

namespace {
// Lays out a tab: controls at the top, then the optional extra widget, then the content, which
// takes all the spare height.
QWidget* page(QLayout* controls, QWidget* content, QWidget* more = nullptr) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 4, 0, 0);
    if (controls)
        v->addLayout(controls);
    if (more)
        v->addWidget(more);
    v->addWidget(content, 1);
    return w;
}
}  // namespace

QWidget* TfrmAnalysis::buildIntervalsTab() {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Interval")));
    // The combo is editable so that any length can be typed. readControls parses the text, and a
    // result of 0 marks the interval as invalid.
    cmbInterval = new QComboBox;
    cmbInterval->setObjectName(QStringLiteral("cmbInterval"));
    cmbInterval->setEditable(true);
    cmbInterval->addItems(
        {QStringLiteral("1m"), QStringLiteral("5m"), QStringLiteral("15m"), QStringLiteral("1h")});
    cmbInterval->setToolTip(QStringLiteral("Any length from 1s to 24h: 10m, 300s, 2h"));
    row->addWidget(cmbInterval);
    row->addStretch(1);
    // An editable combo emits currentTextChanged at each keystroke, so every edit is parsed again.
    connect(cmbInterval, &QComboBox::currentTextChanged, this, [this] { readControls(); });
    return page(row, addGrid(Intervals, "grdIntervals"));
}

QWidget* TfrmAnalysis::buildPeriodsTab() {
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Starts at (h)")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Penalty (dB)")), 0, 2);
    const char* starts[3] = {"spnDayStart", "spnEveningStart", "spnNightStart"};
    const char* penalties[3] = {"spnDayPenalty", "spnEveningPenalty", "spnNightPenalty"};
    // One row for each period. The start is shown in whole hours and stored in minutes: 19 in the
    // spin box becomes 1140.
    for (int k = 0; k < 3; ++k) {
        grid->addWidget(new QLabel(QLatin1String(kPeriods[k])), k + 1, 0);
        spnStart[k] = new QSpinBox;
        spnStart[k]->setObjectName(QLatin1String(starts[k]));
        spnStart[k]->setRange(0, 23);
        spnPenalty[k] = new QDoubleSpinBox;
        spnPenalty[k]->setObjectName(QLatin1String(penalties[k]));
        spnPenalty[k]->setRange(-50, 50);
        spnPenalty[k]->setDecimals(1);
        grid->addWidget(spnStart[k], k + 1, 1);
        grid->addWidget(spnPenalty[k], k + 1, 2);
        connect(spnStart[k], &QSpinBox::valueChanged, this, [this] { readControls(); });
        connect(spnPenalty[k], &QDoubleSpinBox::valueChanged, this, [this] { readControls(); });
    }
    grid->setColumnStretch(3, 1);
    return page(grid, addGrid(Periods, "grdPeriods"));
}

QWidget* TfrmAnalysis::buildEventsTab() {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("At or above (dB)")));
    spnThreshold = new QDoubleSpinBox;
    spnThreshold->setObjectName(QStringLiteral("spnThreshold"));
    spnThreshold->setRange(0, 200);
    spnThreshold->setDecimals(1);
    row->addWidget(spnThreshold);
    row->addWidget(new QLabel(QStringLiteral("for at least (s)")));
    spnMinDuration = new QDoubleSpinBox;
    spnMinDuration->setObjectName(QStringLiteral("spnMinDuration"));
    spnMinDuration->setRange(0, 86400);
    spnMinDuration->setDecimals(1);
    row->addWidget(spnMinDuration);
    row->addStretch(1);
    connect(spnThreshold, &QDoubleSpinBox::valueChanged, this, [this] { readControls(); });
    connect(spnMinDuration, &QDoubleSpinBox::valueChanged, this, [this] { readControls(); });
    QWidget* w = page(row, addGrid(Events, "grdEvents"));
    // A second grid under the events grid, hidden until setAlarmList gives it rows.
    grdAlarms_ = new QTableWidget(w);
    grdAlarms_->setObjectName(QStringLiteral("grdAlarms"));
    grdAlarms_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdAlarms_->verticalHeader()->setVisible(false);
    grdAlarms_->setVisible(false);
    w->layout()->addWidget(grdAlarms_);
    return w;
}

void TfrmAnalysis::setAlarmList(const QStringList& columns, const QList<QStringList>& rows) {
    // Cells past the header's column count are dropped. The grid hides again when it is given no
    // rows.
    grdAlarms_->setColumnCount(static_cast<int>(columns.size()));
    grdAlarms_->setHorizontalHeaderLabels(columns);
    grdAlarms_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size() && c < columns.size(); ++c)
            grdAlarms_->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    grdAlarms_->setVisible(!rows.isEmpty());
}

QWidget* TfrmAnalysis::buildExposureTab() {
    auto* box = new QVBoxLayout;
    auto* regimes = new QHBoxLayout;
    const char* names[4] = {"chkIso9612", "chkOshaPel", "chkOshaHc", "chkNiosh"};
    for (int k = 0; k < 4; ++k) {
        chkRegime[k] = new QCheckBox(QLatin1String(kRegimeCaptions[k]));
        chkRegime[k]->setObjectName(QLatin1String(names[k]));
        regimes->addWidget(chkRegime[k]);
        connect(chkRegime[k], &QCheckBox::toggled, this, [this] { readControls(); });
    }
    regimes->addStretch(1);
    box->addLayout(regimes);
    auto* custom = new QHBoxLayout;
    chkCustom = new QCheckBox(QStringLiteral("Custom LC,LT,Q"));
    chkCustom->setObjectName(QStringLiteral("chkCustom"));
    // This text is read only while chkCustom is checked, and it is stored behind the prefix
    // "custom:".
    edtCustom = new QLineEdit(QStringLiteral("90,80,5"));
    edtCustom->setObjectName(QStringLiteral("edtCustom"));
    edtCustom->setMaximumWidth(90);
    custom->addWidget(chkCustom);
    custom->addWidget(edtCustom);
    custom->addWidget(new QLabel(QStringLiteral("Te (h, 0: as measured)")));
    spnTe = new QDoubleSpinBox;
    spnTe->setObjectName(QStringLiteral("spnTe"));
    spnTe->setRange(0, 24);
    spnTe->setDecimals(2);
    custom->addWidget(spnTe);
    custom->addStretch(1);
    box->addLayout(custom);
    box->addLayout(buildStrategyRow());
    connect(chkCustom, &QCheckBox::toggled, this, [this] { readControls(); });
    // The text is read when editing ends, so a half-typed criterion is not checked and warned
    // about.
    connect(edtCustom, &QLineEdit::editingFinished, this, [this] { readControls(); });
    connect(spnTe, &QDoubleSpinBox::valueChanged, this, [this] { readControls(); });
    lblExposure = new QLabel;
    lblExposure->setObjectName(QStringLiteral("lblExposure"));
    lblExposure->setWordWrap(true);
    lblExposure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return page(box, addGrid(Exposure, "grdExposure"), lblExposure);
}

QWidget* TfrmAnalysis::buildDistributionTab() {
    // The plot sits between the page's top and the distribution grid, and refresh gives it the
    // classes.
    plot_ = new DistributionPlot(this);
    return page(nullptr, addGrid(Distribution, "grdDistribution"), plot_);
}

QWidget* TfrmAnalysis::buildExclusionsTab() {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Reason")));
    edtReason = new QLineEdit(QStringLiteral("excluded"));
    edtReason->setObjectName(QStringLiteral("edtReason"));
    row->addWidget(edtReason, 1);
    auto* add = new QPushButton(QStringLiteral("Exclude A..B"));
    add->setObjectName(QStringLiteral("btnExclude"));
    add->setToolTip(QStringLiteral("Leave out the readings from cursor A to cursor B"));
    auto* remove = new QPushButton(QStringLiteral("Remove"));
    remove->setObjectName(QStringLiteral("btnRemoveExclusion"));
    row->addWidget(add);
    row->addWidget(remove);
    connect(add, &QPushButton::clicked, this, &TfrmAnalysis::btnExcludeClick);
    connect(remove, &QPushButton::clicked, this, &TfrmAnalysis::btnRemoveExclusionClick);
    return page(row, addGrid(Exclusions, "grdExclusions"));
}

QWidget* TfrmAnalysis::buildTasksTab() {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Task")));
    edtTaskName = new QLineEdit(QStringLiteral("task"));
    edtTaskName->setObjectName(QStringLiteral("edtTaskName"));
    row->addWidget(edtTaskName, 1);
    row->addWidget(new QLabel(QStringLiteral("hours a day")));
    spnTaskHours = new QDoubleSpinBox;
    spnTaskHours->setObjectName(QStringLiteral("spnTaskHours"));
    spnTaskHours->setRange(0.01, 24);
    spnTaskHours->setValue(1);
    row->addWidget(spnTaskHours);
    auto* add = new QPushButton(QStringLiteral("Task A..B"));
    add->setObjectName(QStringLiteral("btnAddTask"));
    add->setToolTip(QStringLiteral("The readings from cursor A to cursor B stand for the task"));
    auto* remove = new QPushButton(QStringLiteral("Remove"));
    remove->setObjectName(QStringLiteral("btnRemoveTask"));
    row->addWidget(add);
    row->addWidget(remove);
    connect(add, &QPushButton::clicked, this, &TfrmAnalysis::btnAddTaskClick);
    connect(remove, &QPushButton::clicked, this, &TfrmAnalysis::btnRemoveTaskClick);
    return page(row, addGrid(Tasks, "grdTasks"));
}

void TfrmAnalysis::showSettings() {
    // showing_ stops readControls, which each setter's change signal would call, from writing
    // half-set controls back.
    showing_ = true;
    cmbInterval->setCurrentText(intervalText(settings_.intervalMs));
    for (std::size_t k = 0; k < 3; ++k) {
        // Integer division: a start of 1170 minutes shows as hour 19.
        spnStart[k]->setValue(settings_.periods.startMinute[k] / 60);
        spnPenalty[k]->setValue(settings_.periods.penalty[k]);
    }
    spnThreshold->setValue(settings_.threshold);
    spnMinDuration->setValue(settings_.minDurationS);
    for (int k = 0; k < 4; ++k)
        chkRegime[k]->setChecked(settings_.regimes.contains(QLatin1String(kRegimes[k])));
    chkCustom->setChecked(false);
    for (const QString& r : settings_.regimes)
        if (r.startsWith(QLatin1String("custom:"))) {
            chkCustom->setChecked(true);
            edtCustom->setText(r.mid(7));
        }
    spnTe->setValue(settings_.teHours);
    // findData gives -1 for a strategy that is not listed, and that leaves the combo empty.
    cmbStrategy->setCurrentIndex(cmbStrategy->findData(static_cast<int>(settings_.strategy)));
    // Class 1 is the first item; any other class shows as the second.
    cmbInstrumentClass->setCurrentIndex(settings_.instrumentClass == 1 ? 0 : 1);
    tmDayStart->setTime(QTime(0, 0).addSecs(settings_.dayStartMinute * 60));
    spnGroupSize->setValue(settings_.groupSize);
    showing_ = false;
}

void TfrmAnalysis::readControls() {
    if (showing_)
        return;
    // The new settings start as a copy, so fields that have no control keep their values.
    AnalysisSettings s = settings_;
    const qint64 ms = parseIntervalText(cmbInterval->currentText());
    // An interval of none shows no rows rather than those of the interval before.
    const bool intervalChanged = (ms == 0) != intervalInvalid_;
    // Example: "abc" typed after "5m" parses to 0. The validity flips, and intervalMs keeps the
    // 5m, so the settings compare equal and only intervalChanged forces the refresh that clears
    // the rows.
    intervalInvalid_ = ms == 0;
    if (ms)
        s.intervalMs = ms;
    analysis::DenPeriods p = s.periods;
    for (std::size_t k = 0; k < 3; ++k) {
        p.startMinute[k] = spnStart[k]->value() * 60;
        p.penalty[k] = spnPenalty[k]->value();
    }
    // Periods that do not follow one another round the clock are not taken (yet).
    if (p.check().empty())
        s.periods = p;
    s.threshold = spnThreshold->value();
    s.minDurationS = spnMinDuration->value();
    // Rebuilt in kRegimes order from the check boxes, with a valid custom regime appended last.
    s.regimes.clear();
    for (int k = 0; k < 4; ++k)
        if (chkRegime[k]->isChecked())
            s.regimes << QLatin1String(kRegimes[k]);
    const QString custom = QStringLiteral("custom:") + edtCustom->text().trimmed();
    if (chkCustom->isChecked()) {
        // A valid text clears warnedCustom_, so the same wrong text is warned about again if it
        // comes back later.
        if (analysis::regimeByName(custom.toStdString())) {
            s.regimes << custom;
            warnedCustom_.clear();
        } else if (edtCustom->text() != warnedCustom_) {
            // Told once for each text, not at every other change.
            warnedCustom_ = edtCustom->text();
            Dialogs::instance().message(
                QStringLiteral("\"%1\" is no custom regime: give the criterion level, the "
                               "threshold and the exchange rate in dB, as 90,80,5.")
                    .arg(edtCustom->text()));
        }
    }
    s.teHours = spnTe->value();
    s.strategy = static_cast<analysis::Strategy>(cmbStrategy->currentData().toInt());
    // The inverse of showSettings: the first item is class 1, and the second is class 2.
    s.instrumentClass = cmbInstrumentClass->currentIndex() == 0 ? 1 : 2;
    // Minutes since midnight: 07:30 gives 450.
    s.dayStartMinute = QTime(0, 0).secsTo(tmDayStart->time()) / 60;
    s.groupSize = spnGroupSize->value();
    // Unchanged settings are neither written nor redrawn, unless the interval has just turned
    // valid or invalid.
    if (s == settings_) {
        if (intervalChanged)
            refresh();
        return;
    }
    settings_ = s;
    writeAnalysisSettings(*store(), settings_);
    refresh();
}

void TfrmAnalysis::setGraph(TfrmGraph* graph) {
    if (graph_ == graph)
        return;
    // The old chart loses this panel's event marks, and its three connections are dropped before
    // the new graph's are made.
    if (graph_)
        graph_->chart()->clearEventMarks();
    disconnect(graphGone_);
    disconnect(excludeLink_);
    disconnect(taskLink_);
    graph_ = graph;
    // Marks the new graph's revision as not yet seen, so tick compares against it.
    seenRevision_ = ~quint64{0};
    // A window that closes takes the view's tables with it.
    if (graph_) {
        graphGone_ = connect(graph_, &TfrmGraph::closed, this, [this] { setGraph(nullptr); });
        // A stretch chosen on the chart is excluded or made a task as the buttons do it.
        excludeLink_ =
            connect(graph_, &TfrmGraph::excludeRequested, this, &TfrmAnalysis::btnExcludeClick);
        taskLink_ =
            connect(graph_, &TfrmGraph::taskRequested, this, &TfrmAnalysis::btnAddTaskClick);
    }
    refresh();
}

void TfrmAnalysis::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer runs only while the panel is shown, and the tables catch up at once.
    timer_->start();
    refresh();
}

void TfrmAnalysis::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
    // Marks are drawn only while the panel is visible (see refresh), so hiding it takes them off.
    if (graph_)
        graph_->chart()->clearEventMarks();
}

void TfrmAnalysis::tick() {
    // Rebuilds only when the document's revision differs from the one the last refresh saw.
    if (graph_ && graph_->chart()->doc().revision() != seenRevision_)
        refresh();
}

TextTable TfrmAnalysis::tableOf(Tab tab, TableStyle style) const {
    // With no graph, the table is empty. Otherwise the document's exclusions are handed to the
    // analysis as its selection.
    if (!graph_)
        return {};
    const GraphDocument& d = graph_->chart()->doc();
    const analysis::Timeline& t = d.timeline();
    analysis::Selection s;
    s.exclusions = d.exclusions;
    TextTable table = tableOf(tab, style, t, s);
    // What the figures left out of the graph's points is said under the summary, never
    // dropped without a word.
    if (tab == Summary)
        for (const QString& line : table::anomaliesText(t.anomalies()))
            table.note += (table.note.isEmpty() ? QString() : QStringLiteral("\n")) + line;
    // A C-weighted set's figures are named LCeq and LCE, as in the report.
    if (style == TableStyle::Screen && graph_->shownSetCWeighted())
        nameCWeighted(table);
    return table;
}

TextTable TfrmAnalysis::tableOf(Tab tab, TableStyle style, const analysis::Timeline& t,
                                const analysis::Selection& s) const {
    // graph_ must be set; the overload above checks it before calling.
    const GraphDocument& d = graph_->chart()->doc();
    switch (tab) {
        case Summary:
            return summaryTable(t, s, style);
        case Intervals:
            return intervalsTable(t, s, settings_.intervalMs, style);
        case Periods:
            return periodsTable(t, s, settings_.periods, style);
        case Events:
            return eventsTable(t, s, settings_.threshold, settings_.minDurationS, style);
        case Exposure: {
            const analysis::ExposureSettings e = exposureSettings();
            // Settings the figures cannot come of give no rows, only the reason.
            if (const std::string refused = analysis::checkExposure(t, s, e); !refused.empty()) {
                // The empty regime list still yields the exposure table's header, so the grid
                // keeps its columns over the reason.
                TextTable none = exposureTable(t, s, {}, e, e.cWeighted, style);
                none.rows.clear();
                none.note = QString::fromStdString(refused);
                return none;
            }
            return exposureTable(t, s, settings_.regimeList(), e, e.cWeighted, style);
        }
        case Distribution:
            return distributionTable(t, s, style);
        case Exclusions:
            return exclusionsTable(t, d.exclusions, style);
        case Tasks:
            return tasksTable(t, s, d.tasks, style);
    }
    return {};
}

void TfrmAnalysis::show(Tab tab, const TextTable& t) {
    QTableWidget* g = grids_[tab];
    // Updates are held off while every cell is replaced, and clear removes the old headers as
    // well.
    g->setUpdatesEnabled(false);
    g->clear();
    g->setColumnCount(static_cast<int>(t.header.size()));
    g->setHorizontalHeaderLabels(t.header);
    g->setRowCount(static_cast<int>(t.rows.size()));
    for (std::size_t r = 0; r < t.rows.size(); ++r)
        for (qsizetype c = 0; c < t.rows[r].size(); ++c) {
            auto* item = new QTableWidgetItem(t.rows[r][c]);
            // The first column is left-aligned as a label, except in Distribution, where every
            // column is right-aligned.
            if (c > 0 || tab == Distribution)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            g->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    g->resizeColumnsToContents();
    g->setUpdatesEnabled(true);
    lblNote->setText(t.note);
}

void TfrmAnalysis::refresh() {
    // currentIndex is -1 only when there are no tabs; max makes that Summary.
    const auto tab = static_cast<Tab>(std::max(tabs_->currentIndex(), 0));
    // With no graph, every grid, label and the plot is emptied.
    if (!graph_) {
        lblSource->setText(QStringLiteral("No graph window is active."));
        for (QTableWidget* g : grids_) {
            g->clearContents();
            g->setRowCount(0);
        }
        lblNote->clear();
        lblExposure->clear();
        lblSamples->clear();
        plot_->setClasses({});
        return;
    }
    const GraphDocument& d = graph_->chart()->doc();
    seenRevision_ = d.revision();
    lblSource->setText(graph_->caption());
    show(tab, tableOf(tab, TableStyle::Screen));
    if (tab == Exposure)
        showExposureStatement();
    // The show above filled the grid from the last valid interval, so its rows are dropped and the
    // note is replaced.
    if (tab == Intervals && intervalInvalid_) {
        grids_[Intervals]->setRowCount(0);
        lblNote->setText(QStringLiteral(
            "No intervals: an interval is a length from 1s to 24h (10m, 300s, 2h)."));
    }
    if (tab == Distribution) {
        analysis::Selection s;
        s.exclusions = d.exclusions;
        plot_->setClasses(analysis::distribution(d.timeline(), s).classes);
    }
    // Marks follow the tables only while the panel is visible; hideEvent clears them.
    if (isVisible())
        markEvents();
}

void TfrmAnalysis::markEvents() {
    const GraphDocument& d = graph_->chart()->doc();
    analysis::Selection s;
    s.exclusions = d.exclusions;
    // Uses the Events tab's threshold and least duration, with the seconds turned into ticks and
    // rounded. Each event is passed to the chart as a span in days.
    const analysis::EventsResult r =
        analysis::events(d.timeline(), s, static_cast<float>(settings_.threshold),
                         std::llround(settings_.minDurationS * analysis::kTicksPerSecond));
    std::vector<std::pair<double, double>> spans;
    spans.reserve(r.events.size());
    for (const analysis::Event& e : r.events)
        spans.emplace_back(analysis::toDays(e.start), analysis::toDays(e.end));
    graph_->chart()->setEventMarks(settings_.threshold, std::move(spans));
}

bool TfrmAnalysis::cursorStretch(analysis::Tick& from, analysis::Tick& to) const {
    const GraphDocument& d = graph_->chart()->doc();
    const int a = std::min(graph_->slider()->Value1(), graph_->slider()->Value2());
    const int b = std::max(graph_->slider()->Value1(), graph_->slider()->Value2());
    // A cursor outside the document's range, or at an x of 0, counts as not placed.
    if (!d.inRange(0, a) || !d.inRange(0, b) || d.x(a) == 0 || d.x(b) == 0)
        return false;
    const analysis::Timeline& t = d.timeline();
    // In instants, as the analysis counts: a recording's wall times carry their offset.
    from = std::min(instantOf(d, a), instantOf(d, b));
    const analysis::Tick last = std::max(instantOf(d, a), instantOf(d, b));
    const std::size_t next = t.upperBound(last);
    // The stretch ends at the first sample after the later cursor, or past the last sample at the
    // later cursor plus the nominal step. Samples at 100, 110 and 120 with the cursors on 100 and
    // 110 give 100 to 120.
    to = next < t.size() ? t.tick(next) : last + t.nominal();
    return true;
}

void TfrmAnalysis::marksChanged() {
    // Called after exclusions or tasks change in the document. The graph's figures are recomputed
    // and redrawn, and then the tables are rebuilt.
    graph_->refreshAcoustic();
    graph_->redraw();
    refresh();
}

namespace {
// Takes out the entries of the rows selected in a grid that lists them in order.
template <class T>
bool eraseSelectedRows(const QTableWidget* grid, std::vector<T>& list) {
    QList<int> rows;
    for (const QModelIndex& i : grid->selectionModel()->selectedRows())
        rows << i.row();
    // Erasing from the highest row down keeps the lower indices valid: with rows 1 and 3 selected,
    // 3 goes first and then 1.
    std::sort(rows.rbegin(), rows.rend());
    bool any = false;
    for (const int r : rows)
        if (r >= 0 && r < static_cast<int>(list.size())) {
            list.erase(list.begin() + r);
            any = true;
        }
    return any;
}

QString orDefault(const QLineEdit* edit, const char* fallback) {
    const QString t = edit->text().trimmed();
    // Blank or whitespace-only text falls back to the given default.
    return t.isEmpty() ? QLatin1String(fallback) : t;
}
}  // namespace

bool TfrmAnalysis::fromCursors(
    const std::function<void(GraphDocument&, analysis::Tick, analysis::Tick)>& add) {
    analysis::Tick from = 0, to = 0;
    // Without a graph or placed cursors, the user is told and nothing is added. Otherwise add
    // edits the document, and marksChanged shows the result.
    if (!graph_ || !cursorStretch(from, to)) {
        Dialogs::instance().message(
            QStringLiteral("Place the cursors A and B on the graph first."));
        return false;
    }
    add(graph_->chart()->doc(), from, to);
    marksChanged();
    return true;
}

void TfrmAnalysis::btnExcludeClick() {
    fromCursors([this](GraphDocument& d, analysis::Tick from, analysis::Tick to) {
        // The reason is taken from edtReason, or "excluded" when the field is blank.
        d.exclusions.push_back({from, to, orDefault(edtReason, "excluded").toStdString()});
    });
}

void TfrmAnalysis::btnRemoveExclusionClick() {
    if (graph_ && eraseSelectedRows(grids_[Exclusions], graph_->chart()->doc().exclusions))
        marksChanged();
}

void TfrmAnalysis::btnAddTaskClick() {
    if (!fromCursors([this](GraphDocument& d, analysis::Tick from, analysis::Tick to) {
            // The hours come from spnTaskHours, whose range starts at 0.01, so a task's hours are
            // above zero.
            d.tasks.push_back(
                {orDefault(edtTaskName, "task").toStdString(), from, to, spnTaskHours->value()});
        }))
        return;
    // Kept as made, but the exposure cannot take tasks that share readings: the user is told.
    const std::vector<analysis::Task>& tasks = graph_->chart()->doc().tasks;
    // push_back has just made tasks.back() the new task, and it is checked against the others.
    if (const analysis::Task* other = analysis::overlappingTask(tasks, tasks.back()))
        Dialogs::instance().message(
            QStringLiteral("The task \"%1\" overlaps the task \"%2\": the exposure takes no "
                           "tasks that share readings. Remove one, or make it again between "
                           "other cursors.")
                .arg(QString::fromStdString(tasks.back().name),
                     QString::fromStdString(other->name)));
}

void TfrmAnalysis::btnRemoveTaskClick() {
    if (graph_ && eraseSelectedRows(grids_[Tasks], graph_->chart()->doc().tasks))
        marksChanged();
}

void TfrmAnalysis::btnCopyClick() {
    // With no graph, tableOf gives an empty table, so this copies nothing but empty text.
    const auto tab = static_cast<Tab>(tabs_->currentIndex());
    TextTable t = tableOf(tab, TableStyle::Screen);
    QString text = tabText(t);
    if (!t.note.isEmpty())
        text += t.note + QLatin1Char('\n');
    QGuiApplication::clipboard()->setText(text);
}

void TfrmAnalysis::btnSaveCsvClick() {
    if (!graph_)
        return;
    const auto tab = static_cast<Tab>(tabs_->currentIndex());
    QString selected;
    // An empty path means the dialog was cancelled, and nothing is written.
    const QString path = Dialogs::instance().saveFileName(
        QStringLiteral("Save"), appSettings_.dataFolder, QStringLiteral("CSV file(*.csv)|*.CSV"),
        &selected, QStringLiteral("CSV"));
    if (path.isEmpty())
        return;
    const QByteArray bytes = csvBytes(tableOf(tab, TableStyle::Csv));
    // The CSV style of the table is written whole, and a failure comes back as an error text that
    // is shown to the user.
    if (const auto failed = saveWholeFile(path, {bytes}))
        Dialogs::instance().error(*failed);
}
