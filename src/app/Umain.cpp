#include "app/Umain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPrinter>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <cmath>
#include <map>

#include "app/Uabout.h"
#include "app/UhelpViewer.h"
#include "app/WindowArrangement.h"
#include "chart/PESGraph.h"
#include "core/Clock.h"
#include "core/Dialogs.h"
#include "core/Guard.h"
#include "core/LocaleText.h"
#include "core/Settings.h"
#include "files/GraphFile.h"
#include "files/Udatacapture.h"
#include "files/Ulist.h"
#include "graphui/Glyphs.h"
#include "link/SerialDevice.h"
#include "link/SimDevice.h"
#include "link/TComPort.h"
#include "nx410/Capabilities.h"
#include "panel/PanelUpdate.h"
#include "panel/Upanel.h"
#include "sim/MeterEmulator.h"

QString TfrmMain::simPortName() {
    return QStringLiteral("Simulated NX410");
}

TfrmMain::TfrmMain(Clock& clock, AppSettings& settings, MainOptions options, QWidget* parent)
    : QMainWindow(parent), clock_(clock), settings_(settings), options_(std::move(options)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(QIcon(glyphs::meterIcon(64)));
    resize(938 * logicalDpiX() / 120, 693 * logicalDpiY() / 120);

    MeterEmulator* sim = options_.simMeter;
    const auto opener = [sim, &clock, custom = options_.openDevice](const QString& device) {
        if (custom)
            return custom(device);
        if (sim && device == MeterLink::deviceNameFor(simPortName()))
            return openSimDevice(*sim, clock);
        return openSerialDevice(device);
    };
    comm1_ = std::make_unique<TComPort>(opener);
    comm1_->setObjectName(QStringLiteral("Comm1"));
    comm1_->OnError = abortOnComError;
    // The setup window's own port on the same device.
    comm2_ = std::make_unique<TComPort>(opener);
    comm2_->setObjectName(QStringLiteral("Comm2"));
    comm2_->OnError = abortOnComError;
    link_ = std::make_unique<MeterLink>(clock, *comm1_, static_cast<LinkView&>(*this));
    // A lost serial device is asked about on a thread of its own before it is opened again.
    if (!options_.openDevice)
        link_->probe = [simDevice = sim ? MeterLink::deviceNameFor(simPortName())
                                        : QString()](const QString& device) {
            return (!simDevice.isEmpty() && device == simDevice) || probeSerialDevice(device);
        };
    maxMinTimer_ = clock.createTimer();
    maxMinTimer_->setInterval(500);
    maxMinTimer_->onTimeout = [this] { MaxMinTimerTimer(); };
    createAlarmIdleTimer();
    handOverTimer_ = clock.createTimer();
    handOverTimer_->setInterval(100);
    handOverTimer_->onTimeout = [this] { openPendingFiles(); };

    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("ClientArea"));
    // The client area never shows scroll bars or a border, also with a child partly outside.
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mdi_->setFrameShape(QFrame::NoFrame);
    mdi_->setBackground(QColor(128, 128, 128));
    setCentralWidget(mdi_);
    arrange::afterChildWindowClosed(*mdi_, this, [this] { activateAfterClose(); });
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        // FormActivate of the children: tables become graphs only from a list window.
        if (!w)
            return;
        // Lists, data capture windows and graphs print; graphs also make reports.
        QWidget* child = w->widget();
        const bool graph = qobject_cast<TfrmGraph*>(child) != nullptr;
        const bool prints =
            graph || qobject_cast<TfrmList*>(child) || qobject_cast<TfrmDataCapture*>(child);
        action(QStringLiteral("Print1"))->setEnabled(prints);
        button(QStringLiteral("btnPrint"))->setEnabled(prints);
        action(QStringLiteral("ExportReport1"))->setEnabled(graph);
        if (qobject_cast<TfrmList*>(w->widget()))
            button(QStringLiteral("btnOutputToGraph"))->setEnabled(true);
        else if (qobject_cast<TfrmPanel*>(w->widget()) || qobject_cast<TfrmGraph*>(w->widget()))
            button(QStringLiteral("btnOutputToGraph"))->setEnabled(false);
    });

    buildMenus();
    buildToolbar();
    buildStatusBar();
    buildAnalysisDock();

    // FormCreate
    const DateFormatFacts facts = dateFormatFacts(QLocale().dateFormat(QLocale::ShortFormat));
    settings_.dateSeparator = facts.separator;
    settings_.dateOrder = facts.order;
    {
        std::unique_ptr<QSettings> store =
            options_.openSettings ? options_.openSettings() : settings::open();
        settings::read(*store, settings_);
        alarmRules_ = readAlarmRules(*store);
    }
    link_->linkState().SavedPortIndex = settings_.lastPort;
    link_->linkState().SavedModel = settings_.lastModel;
    // The stored rate is the one the next recording takes.
    recording_.rate = settings_.realTimeRate;
    QStringList ports;
    if (sim)
        ports << simPortName();
    ports << options_.extraPorts;
    if (options_.listSystemPorts)
        for (const QString& p : systemSerialPorts())
            if (!ports.contains(p))
                ports << p;
    link_->ports = ports;
    link_->selectedPort = ports.isEmpty() ? -1 : 0;
    portListChanged();
    comm1_->setDeviceName(MeterLink::deviceNameFor(link_->selectedPortName()));
    comm1_->setOnRxChar([this](TComPort*) { link_->Comm1RxChar(); });
}

TfrmMain::~TfrmMain() {
    link_->mainTimer().stop();
    maxMinTimer_->stop();
    handOverTimer_->stop();
    // Children that outlive this window's state must not reach back into it.
    for (QMdiSubWindow* w : mdi_->subWindowList())
        delete w;
    comm1_->setOnRxChar(nullptr);
    comm1_->Close();
}

QAction* TfrmMain::action(const QString& name) const {
    return actions_.value(name);
}
QToolButton* TfrmMain::button(const QString& name) const {
    return buttons_.value(name);
}
QString TfrmMain::statusText(int panel) const {
    return status_[panel]->text();
}

TfrmPanel* TfrmMain::panel() const {
    return panel_;
}

TfrmDataCapture* TfrmMain::dataCaptureWindow() const {
    return dataCapture_;
}

void TfrmMain::buildMenus() {
    auto add = [this](QMenu* menu, const char* name, const char* caption) {
        auto* a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QLatin1String(name));
        actions_.insert(QLatin1String(name), a);
        return a;
    };
    auto sep = [this](QMenu* menu, const char* name) {
        QAction* a = menu->addSeparator();
        a->setObjectName(QLatin1String(name));
        actions_.insert(QLatin1String(name), a);
    };
    auto top = [this](const char* name, const char* caption) {
        QMenu* m = menuBar()->addMenu(QString::fromUtf8(caption));
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setObjectName(QLatin1String(name));
        actions_.insert(QLatin1String(name), m->menuAction());
        return m;
    };

    QMenu* file = top("File1", "&File");
    QAction* open = add(file, "Open1", "&Open");
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, &TfrmMain::Open1Click);
    connect(add(file, "ImportReadings1", "&Import Readings..."), &QAction::triggered, this,
            &TfrmMain::ImportReadings1Click);
    QAction* save = add(file, "Save1", "&Save");
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, &TfrmMain::Save1Click);
    sep(file, "N1");
    QAction* print = add(file, "Print1", "&Print");
    print->setEnabled(false);  // until a window that prints is active
    connect(print, &QAction::triggered, this, &TfrmMain::btnPrintClick);
    QAction* report = add(file, "ExportReport1", "Export Report (PDF)...");
    report->setEnabled(false);  // until a graph window is active
    connect(report, &QAction::triggered, this, &TfrmMain::ExportReport1Click);
    connect(add(file, "PrinterSetup1", "&Printer Setup"), &QAction::triggered, this,
            &TfrmMain::PrinterSetup1Click);
    sep(file, "N2");
    connect(add(file, "Exit1", "E&xit"), &QAction::triggered, this, &TfrmMain::Exit1Click);

    QMenu* realTime = top("RealTime1", "Real Time");
    QAction* run = add(realTime, "Run1", "Run");
    run->setEnabled(false);
    connect(run, &QAction::triggered, this, &TfrmMain::btnRunClick);
    QAction* stop = add(realTime, "Stop1", "Stop");
    stop->setEnabled(false);
    connect(stop, &QAction::triggered, this, &TfrmMain::btnStopClick);

    // The meter's exchanges, their items and their order from the one table of what it can do.
    QMenu* logger = top("DataLogger1", "&Data Logger");
    using nx410::Exchange;
    const std::map<Exchange, void (TfrmMain::*)()> handlers = {
        {Exchange::Download, &TfrmMain::LoadData1Click},
        {Exchange::Erase, &TfrmMain::EraseMemory1Click},
        {Exchange::Setup, &TfrmMain::Setup1Click},
        {Exchange::Calibration, &TfrmMain::Cali1Click},
        {Exchange::Recall, &TfrmMain::RECALL1Click}};
    for (const nx410::Capability& c : nx410::capabilities()) {
        QAction* item = nullptr;
        if (c.place == nx410::MenuPlace::DataLogger) {
            item = add(logger, c.menuName, c.menuCaption);
        } else if (c.place == nx410::MenuPlace::MenuBar) {
            // A top-level command of its own, with no items (RECALL).
            item = menuBar()->addAction(QString::fromUtf8(c.menuCaption));
            item->setObjectName(QLatin1String(c.menuName));
            actions_.insert(QLatin1String(c.menuName), item);
        }
        if (item)
            connect(item, &QAction::triggered, this, handlers.at(c.exchange));
    }
    // Setting the clock and the interval is everyday work; calibration is for the service bench.
    actions_.value(QLatin1String(nx410::capability(Exchange::Calibration).menuName))
        ->setVisible(options_.service);

    QMenu* view = top("View1", "&View");
    QAction* panel = add(view, "ControlPanel1", "&Control Panel");
    panel->setCheckable(true);
    panel->setChecked(true);
    connect(panel, &QAction::triggered, this, [this, panel] {
        panel->setChecked(panel_ != nullptr);
        ControlPanel1Click();
    });
    QAction* graph = add(view, "RealTimeGraph1", "Real Time &Graph");
    graph->setCheckable(true);
    graph->setChecked(false);
    connect(graph, &QAction::triggered, this, [this, graph] {
        graph->setChecked(realTimeGraph_ != nullptr);
        RealTimeGraph1Click();
    });

    windowMenu_ = top("Window1", "&Window");
    connect(windowMenu_, &QMenu::aboutToShow, this, &TfrmMain::fillWindowMenu);
    fillWindowMenu();

    QMenu* help = top("Help1", "&Help");
    connect(add(help, "Contents1", "&Contents"), &QAction::triggered, this,
            &TfrmMain::Contents1Click);
    sep(help, "N4");
    connect(add(help, "About1", "&About"), &QAction::triggered, this, &TfrmMain::About1Click);
}

void TfrmMain::fillWindowMenu() {
    windowMenu_->clear();
    QAction* tile = windowMenu_->addAction(QStringLiteral("&Tile"));
    tile->setObjectName(QStringLiteral("Tile1"));
    actions_.insert(QStringLiteral("Tile1"), tile);
    connect(tile, &QAction::triggered, this, &TfrmMain::Tile1Click);
    QAction* cascade = windowMenu_->addAction(QStringLiteral("&Cascade"));
    cascade->setObjectName(QStringLiteral("Cascade1"));
    actions_.insert(QStringLiteral("Cascade1"), cascade);
    connect(cascade, &QAction::triggered, this, &TfrmMain::Cascade1Click);
    const QList<QMdiSubWindow*> windows = mdi_->subWindowList();
    if (!windows.isEmpty())
        windowMenu_->addSeparator();
    int n = 0;
    for (QMdiSubWindow* w : windows) {
        QAction* a =
            windowMenu_->addAction(QStringLiteral("&%1 %2").arg(++n).arg(w->windowTitle()));
        a->setCheckable(true);
        a->setChecked(w == mdi_->activeSubWindow());
        connect(a, &QAction::triggered, this, [this, w = QPointer<QMdiSubWindow>(w)] {
            if (w) {
                if (w->isMinimized())
                    w->showNormal();
                mdi_->setActiveSubWindow(w);
            }
        });
    }
}

void TfrmMain::buildToolbar() {
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("Panel1"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setFixedHeight(36);
    bar->setIconSize(QSize(24, 24));
    bar->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, bar);
    auto add = [this, bar](const char* name, const char* hint, glyphs::Kind kind) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(QLatin1String(hint));
        b->setIcon(glyphs::icon(kind));
        b->setAutoRaise(true);
        bar->addWidget(b);
        buttons_.insert(QLatin1String(name), b);
        return b;
    };
    connect(add("SpeedButton1", "Open File", glyphs::Kind::Open), &QToolButton::clicked, this,
            &TfrmMain::Open1Click);
    connect(add("SpeedButton2", "Save to file", glyphs::Kind::Save), &QToolButton::clicked, this,
            &TfrmMain::Save1Click);
    QToolButton* printButton = add("btnPrint", "Print", glyphs::Kind::Print);
    printButton->setEnabled(false);
    connect(printButton, &QToolButton::clicked, this, &TfrmMain::btnPrintClick);
    bar->addSeparator();
    connect(add("btnDataLogger", "Data Logger", glyphs::Kind::Logger), &QToolButton::clicked, this,
            &TfrmMain::LoadData1Click);
    QToolButton* toGraph =
        add("btnOutputToGraph", "Output Tabular to graph", glyphs::Kind::TableToGraph);
    toGraph->setEnabled(false);  // until a list window is active
    connect(toGraph, &QToolButton::clicked, this, &TfrmMain::btnOutputToGraphClick);
    bar->addSeparator();
    QToolButton* run = add("btnRun", "Start Graphing Real Time Data", glyphs::Kind::Run);
    run->setEnabled(false);
    connect(run, &QToolButton::clicked, this, &TfrmMain::btnRunClick);
    QToolButton* stop = add("btnStop", "Stop Graphing Real Time Data", glyphs::Kind::Stop);
    stop->setEnabled(false);
    connect(stop, &QToolButton::clicked, this, &TfrmMain::btnStopClick);
    bar->addSeparator();
    connect(add("SpeedButton8", "Help", glyphs::Kind::Help), &QToolButton::clicked, this,
            &TfrmMain::Contents1Click);
    bar->addSeparator();

    ComboBoxDeviceName = new QComboBox(bar);
    ComboBoxDeviceName->setObjectName(QStringLiteral("ComboBoxDeviceName"));
    ComboBoxDeviceName->setPlaceholderText(QStringLiteral("ComPort"));
    ComboBoxDeviceName->setMinimumContentsLength(16);
    ComboBoxDeviceName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    bar->addWidget(ComboBoxDeviceName);
    connect(ComboBoxDeviceName, &QComboBox::activated, this, &TfrmMain::ComboBoxDeviceNameChange);

    // Never shown: the frame counters.
    Label1 = new QLabel(bar);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setVisible(false);
}

void TfrmMain::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(true);
    for (int i = 0; i < 2; ++i) {
        status_[i] = new QLabel(bar);
        status_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        status_[i]->setMinimumWidth(50);
        status_[i]->setFrameShape(QFrame::Panel);
        status_[i]->setFrameShadow(QFrame::Sunken);
        bar->addWidget(status_[i], i == 1 ? 1 : 0);
    }
    lblJournal_ = new QLabel(bar);
    lblJournal_->setObjectName(QStringLiteral("StatusJournal"));
    lblJournal_->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    lblJournal_->setVisible(false);
    bar->addPermanentWidget(lblJournal_);
}

void TfrmMain::FormShow(TfrmAbout* splash) {
    if (shown_)
        return;
    shown_ = true;
    splash_ = splash;
    const QString docs = !options_.documentsFolder.isNull()
                             ? options_.documentsFolder
                             : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    settings_.dataFolder = dataFolderFor(docs);
    setWindowTitle(QLatin1String(nx410::ModelName));
    openPanel();
    // The real-time graph beside the panel, with the focus.
    if (TfrmGraph* g = CreateRealTimeGraph()) {
        QMdiSubWindow* sub = subWindowOf(g);
        const int left = panelSub_ ? panelSub_->width() : 0;
        const int height = panelSub_ ? panelSub_->height() : sub->height();
        sub->setGeometry(left, 0, std::max(200, mdi_->width() - left), height);
        fitInside(sub);
        mdi_->setActiveSubWindow(sub);
    }
    setSplashStatus(QStringLiteral("Initializing COM Port ..."));
    bool found = false;
    // A line that fails during the search is a meter not found, which the link view shows.
    guardedCall([&] { found = link_->FindMeter(); });
    link_->applySearchOutcome(found);
    resetPanelForConnection();
    showDataLogger();
    link_->startLiveLink();
    link_->mainTimer().start();
    if (splash_) {
        splash_->setStatus(QString());
        splash_->close();
        splash_ = nullptr;
    }
    offerRecovery();
}

void TfrmMain::openPanel() {
    auto* panel = new TfrmPanel(*link_, clock_);
    panelSub_ = mdi_->addSubWindow(panel, Qt::SubWindow | Qt::FramelessWindowHint);
    panelSub_->setObjectName(QStringLiteral("PanelSubWindow"));
    panelSub_->setAttribute(Qt::WA_DeleteOnClose);
    panelSub_->setWindowTitle(panel->windowTitle());
    panelSub_->setFixedSize(panel->size());
    panelSub_->move(0, 0);
    panelSub_->show();
    fitInside(panelSub_);
    panel_ = panel;
    if (QAction* a = action(QStringLiteral("ControlPanel1")))
        a->setChecked(true);
    connect(panel, &TfrmPanel::closing, this, [this] {
        panel_ = nullptr;
        if (QAction* a = action(QStringLiteral("ControlPanel1")))
            a->setChecked(false);
    });
}

void TfrmMain::ControlPanel1Click() {
    if (panel_ && panelSub_) {
        panelSub_->showNormal();
        mdi_->setActiveSubWindow(panelSub_);
        return;
    }
    openPanel();
}

void TfrmMain::Exit1Click() {
    // A download exists nowhere but here (a recording has its journal): it is asked about.
    if (TfrmGraph* shown = dataLoggerGraph_;
        shown && (shown->downloadUnsaved || shown->hasSetMarks()) && !shown->FormCloseQuery())
        return;
    // Nor has any journal the exclusions and tasks no file holds.
    for (TfrmGraph* g : graphWindows())
        if (!g->askAboutMarks())
            return;
    // Ends the message loop at once: no close handlers, no settings written, no save questions.
    // Nobody was asked about unsaved recordings, so their journals stay for the next start.
    keepJournalsForNextStart();
    QCoreApplication::exit(0);
}

namespace {
// What a child window needs of a tile: its own minimum, and the width at which its toolbar (which
// spans the window) shows every tool.
arrange::Child childOf(const QMdiSubWindow& w) {
    arrange::Child c{w.minimumSize().expandedTo(w.minimumSizeHint()), w.maximumSize(), 0};
    // A graph lays its tools out to its width: it knows the least at which all show.
    if (const auto* g = qobject_cast<const TfrmGraph*>(w.widget())) {
        c.readableWidth = w.width() - g->width() + g->leastReadableWidth();
        return c;
    }
    for (const QToolBar* tools : w.findChildren<QToolBar*>())
        if (tools->isVisible())
            c.readableWidth =
                std::max(c.readableWidth, w.width() - tools->width() + tools->sizeHint().width());
    return c;
}
}  // namespace

QList<QMdiSubWindow*> TfrmMain::arrangedWindows(QRect& free) const {
    // The control panel stays where it is, and the others keep clear of it: it comes to the
    // front when clicked and would hide their title bars.
    const QRect area = mdi_->viewport()->rect();
    const bool panelShown = panelSub_ && panelSub_->isVisible() && !panelSub_->isMinimized();
    free = panelShown ? arrange::freeArea(area, panelSub_->geometry()) : area;
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : mdi_->subWindowList(QMdiArea::StackingOrder))
        if (w != panelSub_ && w->isVisible() && !w->isMinimized())
            windows << w;
    return windows;
}

void TfrmMain::placeArranged(const QList<QMdiSubWindow*>& windows, const QList<QRect>& places) {
    QMdiSubWindow* active = mdi_->activeSubWindow();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* w = windows[i];
        if (w->isMaximized())
            w->showNormal();
        w->setGeometry(places[i]);
        fitInside(w);
        // Later ones on top: where windows overlap, each title bar shows above the one before.
        w->raise();
    }
    if (active && windows.contains(active))
        mdi_->setActiveSubWindow(active);
}

void TfrmMain::Tile1Click() {
    // Tiled here rather than by the client area, which makes the main window larger than the
    // screen when a window's minimum does not fit its tile, and tiles over the control panel.
    QRect free;
    QList<QMdiSubWindow*> windows = arrangedWindows(free);
    // In the order the windows were opened, as the Window menu lists them.
    const QList<QMdiSubWindow*> opened = mdi_->subWindowList();
    std::sort(windows.begin(), windows.end(), [&opened](QMdiSubWindow* a, QMdiSubWindow* b) {
        return opened.indexOf(a) < opened.indexOf(b);
    });
    QList<arrange::Child> children;
    for (QMdiSubWindow* w : windows)
        children << childOf(*w);
    placeArranged(windows, arrange::tiles(free, children));
    tellWhereTilesHideFigures(windows);
}

void TfrmMain::tellWhereTilesHideFigures(const QList<QMdiSubWindow*>& windows) {
    // The tiles laid out now, to see what they show.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    int hidden = 0;
    for (const QMdiSubWindow* w : windows)
        if (const auto* g = qobject_cast<const TfrmGraph*>(w->widget()); g && !g->showsFigures())
            ++hidden;
    if (hidden == 0)
        return;
    const bool dock = analysisDock_->isVisible() && !analysisDock_->isFloating();
    Dialogs::instance().message(
        QStringLiteral("%1 of the %2 tiled windows are too small to show the graph's figures%3: "
                       "%4tile fewer windows, or maximize the one you read.")
            .arg(hidden)
            .arg(windows.size())
            .arg(dock ? QStringLiteral(" beside the Analysis view, which takes their room")
                      : QString())
            .arg(dock ? QStringLiteral("hide the view (View > Analysis), ") : QString()));
}

void TfrmMain::Cascade1Click() {
    // In their stacking order, the active window last and so in front.
    QRect free;
    QList<QMdiSubWindow*> windows = arrangedWindows(free);
    if (QMdiSubWindow* active = mdi_->activeSubWindow(); windows.removeOne(active))
        windows << active;
    QList<arrange::Child> children;
    for (QMdiSubWindow* w : windows)
        children << childOf(*w);
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, mdi_);
    placeArranged(windows, arrange::cascade(free, children, title + 4));
}

void TfrmMain::activateAfterClose() {
    // The client area hands the focus to the control panel, which then covers the graphs: the
    // graph used last takes it instead (another window when no graph is left).
    QMdiSubWindow* active = mdi_->activeSubWindow();
    if (active && active != panelSub_ && active->isVisible())
        return;
    const QList<QMdiSubWindow*> used = mdi_->subWindowList(QMdiArea::ActivationHistoryOrder);
    QMdiSubWindow* next = nullptr;
    for (auto it = used.crbegin(); it != used.crend(); ++it) {
        QMdiSubWindow* w = *it;
        if (w == panelSub_ || !w->isVisible() || w->isMinimized())
            continue;
        if (qobject_cast<TfrmGraph*>(w->widget())) {
            next = w;
            break;
        }
        if (!next)
            next = w;
    }
    if (next)
        mdi_->setActiveSubWindow(next);
}

void TfrmMain::fitInside(QMdiSubWindow* sub) const {
    if (!sub || sub->isMinimized() || sub->isMaximized())
        return;
    const QSize area = mdi_->viewport()->size();
    const QSize size = sub->size().boundedTo(area).expandedTo(sub->minimumSize());
    if (size != sub->size())
        sub->resize(size);
    const int x = std::clamp(sub->x(), 0, std::max(0, area.width() - size.width()));
    const int y = std::clamp(sub->y(), 0, std::max(0, area.height() - size.height()));
    if (QPoint(x, y) != sub->pos())
        sub->move(x, y);
}

void TfrmMain::About1Click() {
    if (!about_)
        about_ = new TfrmAbout(this);
    about_->exec();
}

QString TfrmMain::helpFilePath() const {
    const QString name = QLatin1String(nx410::ModelName) == QLatin1String("NX880245")
                             ? QStringLiteral("NX880245Help.htm")
                             : QStringLiteral("NX410Help.htm");
    // Beside the program in the build tree, in share/sonodesk once installed.
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString beside = bin.filePath(name);
    const QString installed = bin.filePath(QStringLiteral("../share/sonodesk/") + name);
    return QFileInfo::exists(beside) || !QFileInfo::exists(installed) ? beside
                                                                      : QDir::cleanPath(installed);
}

void TfrmMain::Contents1Click() {
    const QString path = helpFilePath();
    // A missing help file is not reported.
    if (!QFileInfo::exists(path))
        return;
    // Our own viewer: a computer without a web browser shows the help all the same.
    auto* viewer = findChild<THelpViewer*>();
    if (!viewer)
        viewer = new THelpViewer(this);
    if (!viewer->showPage(path))
        return;
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

void TfrmMain::ComboBoxDeviceNameChange(int index) {
    if (updatingPorts_)
        return;
    // A port that fails shows as no meter on the link view, and the watchdog tries it again.
    guardedCall([&] { link_->ComboBoxDeviceNameChange(index); });
}

void TfrmMain::MaxMinTimerTimer() {
    if (panel_)
        panel_->toggleBlink();
}

void TfrmMain::DecodeLiveFrame(const LiveFrameBytes& frame, FrameArrival arrival) {
    const DecodedFrame d = decodeLiveFrame(frame);
    if (panel_)
        panel_->showFrame(d, *maxMinTimer_);
    if (recording_.running && realTimeGraph_)
        RecordRealTimeSample(arrival, d.level);
}

bool TfrmMain::FormCloseQuery() {
    // A setup command has the meter in hand (the factory sequence may be erasing it).
    if (frmSetup_ && frmSetup_->busy())
        return false;
    // Every graph window asks about its unsaved data first; one Cancel keeps everything open.
    for (TfrmGraph* g : graphWindows())
        if (!g->FormCloseQuery())
            return false;
    comm1_->Close();
    link_->Delay(100);
    return true;
}

void TfrmMain::FormClose() {
    std::unique_ptr<QSettings> store =
        options_.openSettings ? options_.openSettings() : settings::open();
    // Said once, at the end: the next start would otherwise quietly use the old rate and port.
    settings_.lastPort = link_->linkState().PortIndex;
    settings_.lastModel = link_->linkState().MeterModel;
    settings_.realTimeRate = recording_.rate;
    QString error;
    if (!settings::write(*store, settings_, &error))
        Dialogs::instance().error(error);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// LinkView

void TfrmMain::setCommandEnabled(Command c, bool on) {
    QObject* target = nullptr;
    switch (c) {
        case Command::BtnRun:
            target = button(QStringLiteral("btnRun"));
            break;
        case Command::Run1:
            target = action(QStringLiteral("Run1"));
            break;
        case Command::BtnStop:
            target = button(QStringLiteral("btnStop"));
            break;
        case Command::Stop1:
            target = action(QStringLiteral("Stop1"));
            break;
        case Command::BtnDataLogger:
            target = button(QStringLiteral("btnDataLogger"));
            break;
        case Command::DataLoggerMenu:
            target = action(QStringLiteral("DataLogger1"));
            break;
        case Command::ClearButton:
            if (TfrmGraph* g = realTimeGraph_)
                g->toolButton(QStringLiteral("tbntClr"))->setEnabled(on);
            return;
    }
    if (!target)
        return;
    if (auto* a = qobject_cast<QAction*>(target))
        a->setEnabled(on);
    if (auto* w = qobject_cast<QWidget*>(target))
        w->setEnabled(on);
}

void TfrmMain::showDataLogger() {
    action(QStringLiteral("DataLogger1"))->setVisible(true);
    button(QStringLiteral("btnDataLogger"))->setVisible(true);
}

void TfrmMain::setStatus(int panel, const QString& text) {
    status_[panel]->setText(text);
}

void TfrmMain::setNoConnectionShown(bool shown) {
    if (TfrmPanel* p = panel())
        p->setNoConnectionShown(shown);
}

void TfrmMain::resetPanelForConnection() {
    if (TfrmPanel* p = panel())
        p->resetForConnection();
}

void TfrmMain::setSplashStatus(const QString& text) {
    if (splash_)
        splash_->setStatus(text);
}

void TfrmMain::portListChanged() {
    FlagGuard quiet(updatingPorts_);
    if (ComboBoxDeviceName->count() != link_->ports.size() || [&] {
            for (int i = 0; i < link_->ports.size(); ++i)
                if (ComboBoxDeviceName->itemText(i) != link_->ports[i])
                    return true;
            return false;
        }()) {
        ComboBoxDeviceName->clear();
        ComboBoxDeviceName->addItems(link_->ports);
    }
    ComboBoxDeviceName->setCurrentIndex(link_->selectedPort);
}

void TfrmMain::setCounters(const QString& text) {
    Label1->setText(text);
}

void TfrmMain::liveFrame(const LiveFrameBytes& frame, FrameArrival arrival) {
    DecodeLiveFrame(frame, arrival);
}

void TfrmMain::processEvents() {
    QCoreApplication::processEvents();
}

QMdiSubWindow* TfrmMain::subWindowOf(QWidget* child) const {
    for (QMdiSubWindow* w : mdi_->subWindowList())
        if (w->widget() == child)
            return w;
    return nullptr;
}

QList<TfrmGraph*> TfrmMain::graphWindows() const {
    QList<TfrmGraph*> out;
    for (QMdiSubWindow* w : mdi_->subWindowList())
        if (auto* g = qobject_cast<TfrmGraph*>(w->widget()))
            out << g;
    return out;
}

QMdiSubWindow* TfrmMain::addGraphWindow(TfrmGraph* graph) {
    QMdiSubWindow* sub = mdi_->addSubWindow(graph);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(graph->caption());
    sub->setWindowIcon(windowIcon());
    // The client area is 1275 x 709 at creation, centred on the screen.
    sub->resize(graph->size() + (sub->size() - sub->contentsRect().size()));
    return sub;
}
