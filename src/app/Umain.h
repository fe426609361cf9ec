#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>

#include "core/Clock.h"
#include "files/RecordingJournal.h"
#include "files/TextFiles.h"
#include "graph/Recording.h"
#include "graph/RecordingAlarms.h"
#include "graphui/Ugraph.h"
#include "link/MeterLink.h"
#include "link/TComPort.h"
#include "logger/CollectionFile.h"
#include "logger/DataSetCollection.h"
#include "logger/Usetup.h"

struct AppSettings;
class Clock;
class ClockTimer;
class MeterEmulator;
class QAction;
class QComboBox;
class QDockWidget;
class TfrmAnalysis;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPrinter;
class QSettings;
class QToolButton;
class TComPort;
class TfrmAbout;
class TfrmPanel;
class TfrmList;
class TfrmDataCapture;

// How the main window is started: the command line's ports, the simulated meter, and where the
// settings and documents live.
struct MainOptions {
    QStringList extraPorts;             // --port devices, listed ahead of the system's ports
    MeterEmulator* simMeter = nullptr;  // in demo mode, listed first
    bool listSystemPorts = true;
    std::function<std::unique_ptr<QSettings>()> openSettings;  // default: the real store
    QString documentsFolder;  // default: the user's documents folder
    bool service = false;     // the factory sequence and calibration are shown
    // Confirms a print job instead of the platform's print dialog (tests print to PDF).
    std::function<bool(QPrinter&)> choosePrinter;
    // Opens every device instead of the system's ports and the simulated meter (tests).
    std::function<std::unique_ptr<ComDevice>(const QString&)> openDevice;
};

// The model the file filters name: "NX880245" for that model, "NX410" for any other.
QString modelVariant();

// The multiple-document main window: menus, toolbar, status bar, the live link and its timers.
class TfrmMain : public QMainWindow, private LinkView, public GraphHost {
    Q_OBJECT
public:
    // settings: read from the store and the computer at start, written back at the end.
    TfrmMain(Clock& clock, AppSettings& settings, MainOptions options, QWidget* parent = nullptr);
    ~TfrmMain() override;

    static QString simPortName();

    // Start-up once the window is shown: the search, the panel, the live stream. Runs once.
    void FormShow(TfrmAbout* splash = nullptr);

    MeterLink& link() { return *link_; }
    const AppSettings& settings() const { return settings_; }
    // What the setup window read of the meter, for the reports.
    const MeterReadout& meterReadout() const { return meterReadout_; }
    TComPort& Comm1() { return *comm1_; }
    ClockTimer& MaxMinTimer() { return *maxMinTimer_; }
    QMdiArea* mdiArea() const { return mdi_; }
    TfrmPanel* panel() const;
    // The Data Capture window RECALL fills; null while closed.
    TfrmDataCapture* dataCaptureWindow() const;

    // Handlers
    // Ends the program at once: only an unsaved download and marks no file holds are asked
    // about, no settings written.
    void Exit1Click();
    void Tile1Click();
    // Tiles too small to show a graph's figures are told, with what gives them room.
    void tellWhereTilesHideFigures(const QList<QMdiSubWindow*>& windows);
    void Cascade1Click();
    void About1Click();
    // Opens the help page; a missing one is not told.
    void Contents1Click();
    // Brings the control panel to the front, or opens it again once closed.
    void ControlPanel1Click();
    void PrinterSetup1Click();
    // Prints the active list, data capture or graph window.
    void btnPrintClick();
    // File > "Export Report (PDF)..." on the active graph window.
    void ExportReport1Click();
    // The measurement report's pages to the printer, its contents asked first.
    void printGraphReport(TfrmGraph& graph);
    // Another port chosen: the live link moves to it.
    void ComboBoxDeviceNameChange(int index);
    // Flips the blink phase of the panel's MAX and MIN.
    void MaxMinTimerTimer();
    // DecodeLiveFrame: a good frame while connected, with its arrival.
    void DecodeLiveFrame(const LiveFrameBytes& frame, FrameArrival arrival);

    // Real-time recording
    TfrmGraph* CreateRealTimeGraph();
    // The real-time graph window and the DataLogger window; null while closed.
    TfrmGraph* realTimeGraph() const { return realTimeGraph_; }
    TfrmGraph* dataLoggerGraph() const { return dataLoggerGraph_; }
    // Brings the real-time graph to the front, or makes a new one once closed.
    void RealTimeGraph1Click();
    // Starts a recording: the last one saved or let go, the rate and count asked, a new journal.
    void btnRunClick();
    // Ends the recording: its average, the whole graph's figures and the cursors, Clear enabled.
    void btnStopClick();
    // A frame's level as the recording's next sample, stamped by its arrival.
    void RecordRealTimeSample(FrameArrival arrival, float level);
    // The running (or last) recording's warnings and alarms; null before the first Run.
    const RecordingAlarms* recordingAlarms() const { return recordingAlarms_.get(); }
    // Load Data and RECALL hold the line: a running recording is asked about first (false: the
    // user keeps it whole), and the time the line was held since `from` becomes a gap in it.
    bool askToHoldRecording();
    void recordRealTimeGap(TDateTime from);
    // The count of readings recorded, and with the first of them the recording's start.
    void showRecordedCount(TfrmGraph* g);
    // Recordings a crash left behind: each is offered, and opens as a graph window on Yes.
    void offerRecovery();
    // A graph window holding the samples of a journal, which it keeps until saved or closed.
    TfrmGraph* recoverRecording(const QString& path, const RecordingJournal::Contents& contents);
    // The journal of a graph window's recording; null when it has none.
    const RecordingJournal* journalOf(TfrmGraph* graph) const;
    // Files
    void Open1Click();
    // File > Import Readings: a table of another instrument mapped in the import dialog.
    void ImportReadings1Click();
    void Save1Click();
    void OpenSingleDataFile();
    // Saves a graph window's chart as graph file, text or CSV; true only when the file holds
    // every point (what lets a window close, Run reset or a journal go).
    bool SaveGraph(TfrmGraph* graph);
    // False when nothing was written; coverage tells what the file holds of the graph.
    bool ExportGraphText(TfrmGraph* graph, const QString& path, char separator,
                         TextCoverage* coverage = nullptr);
    void ExportGridText(TfrmList* list);
    // A new graph window from a graph file; none when the file does not read.
    TfrmGraph* openGraphFile(const QString& path);
    // A new list window from a text file; none when the file does not open.
    TfrmList* openTextFile(const QString& path, char separator);
    // The active list window's table as a new graph window.
    void btnOutputToGraphClick();
    // The caption of the graph made from a list window of that caption.
    static QString tableGraphCaption(const QString& listCaption) {
        return QStringLiteral("Graph of ") + listCaption;
    }
    // Data logger
    // Downloads the meter's memory into the DataLogger window, with the repair after a damaged set.
    void LoadData1Click();
    // One attempt: download, parse, show; the result code.
    int LoadLoggerData();
    // The collection the DataLogger window shows into a .rec file; false when nothing was saved.
    bool SaveDataSetCollection();
    void OpenDataSetCollection();
    // The repair question after a damaged set: the fixed warning, then which sets the repair
    // removes from the meter and which can be saved first.
    QString repairQuestionText() const;
    static QString saveBeforeRepairText();
    // The DataLogger graph window, made when missing, shown normal.
    TfrmGraph* dataLoggerWindow();
    // The DataLogger window's download is in no file yet (or is now).
    void setDownloadUnsaved(bool unsaved);
    LoggerData& loggerData() { return logger_; }
    void EraseMemory1Click();
    // Shows the setup window (made when missing).
    void Setup1Click();
    // The calibration dialog on the live port, the watchdog paused meanwhile.
    void Cali1Click();
    // Reads the meter's stored readings into the Data Capture window.
    void RECALL1Click();
    void SaveCaptureFile(TfrmDataCapture* window);
    void OpenCaptureFile();
    // The files of the command line, or of the desktop, each as File > Open opens its kind;
    // false when it did not open.
    bool openFile(const QString& path);
    // The files a later launch handed over (none: it asked only for this window), opened as
    // openFile opens them, with the window brought to the front, once no dialog is open and no
    // exchange with the meter runs.
    void openHandedFiles(const QStringList& files);
    TfrmDataCapture* openCaptureFile(const QString& path);
    // Into the DataLogger window (made when null); false when the file is no collection.
    bool openCollectionFile(const QString& path, TfrmGraph* g = nullptr);
    TfrmSetup* frmSetup() const { return frmSetup_; }
    TComPort& Comm2() { return *comm2_; }
    // The widget of the active child window, if any.
    QWidget* activeChild() const;
    TfrmGraph* frmGraph() const { return frmGraph_; }
    // The graph windows, in the order of the window list.
    QList<TfrmGraph*> graphWindows() const;
    QMdiSubWindow* subWindowOf(QWidget* child) const;

    // GraphHost
    Clock& clock() override { return clock_; }
    bool saveGraph(TfrmGraph* graph) override;
    void graphClosed(TfrmGraph* graph) override;
    void setRealTimeGraphTicked(bool ticked) override;
    RecordingState& recording() override { return recording_; }

    QAction* action(const QString& name) const;
    // View > Analysis: the Analysis view of the active graph or DataLogger window, docked.
    TfrmAnalysis* analysisView() const { return analysis_; }
    QDockWidget* analysisDock() const { return analysisDock_; }
    QToolButton* button(const QString& name) const;
    QString statusText(int panel) const;
    QString helpFilePath() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // LinkView
    void setCommandEnabled(Command c, bool on) override;
    void showDataLogger() override;
    void setStatus(int panel, const QString& text) override;
    void setNoConnectionShown(bool shown) override;
    void resetPanelForConnection() override;
    void setSplashStatus(const QString& text) override;
    void portListChanged() override;
    void setCounters(const QString& text) override;
    void liveFrame(const LiveFrameBytes& frame, FrameArrival arrival) override;
    void processEvents() override;
    bool recordingRunning() const override { return recording_.running; }

    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void buildAnalysisDock();
    void fillWindowMenu();
    void openPanel();
    bool FormCloseQuery();
    void FormClose();

    Clock& clock_;
    AppSettings& settings_;
    MeterReadout meterReadout_;
    MainOptions options_;
    std::unique_ptr<TComPort> comm1_;
    std::unique_ptr<TComPort> comm2_;
    QPointer<TfrmSetup> frmSetup_;
    std::unique_ptr<MeterLink> link_;
    std::unique_ptr<ClockTimer> maxMinTimer_;
    QPointer<TfrmAbout> splash_;
    bool shown_ = false;
    bool updatingPorts_ = false;

    QMdiArea* mdi_ = nullptr;
    TfrmAnalysis* analysis_ = nullptr;
    QDockWidget* analysisDock_ = nullptr;
    QPointer<QMdiSubWindow> panelSub_;
    // Null from the moment each window closes.
    QPointer<TfrmPanel> panel_;
    QPointer<TfrmDataCapture> dataCapture_;
    QPointer<TfrmAbout> about_;
    QMdiSubWindow* addGraphWindow(TfrmGraph* graph);
    // A child window within the client area, which has no scroll bars: made smaller where it
    // would reach past it (never below its minimum), then moved into it.
    void fitInside(QMdiSubWindow* sub) const;
    // The windows Tile and Cascade place (all shown but the control panel, bottom first), and the
    // room they share.
    QList<QMdiSubWindow*> arrangedWindows(QRect& free) const;
    void placeArranged(const QList<QMdiSubWindow*>& windows, const QList<QRect>& places);
    void activateAfterClose();
    QMdiSubWindow* addCaptureWindow(TfrmDataCapture* window);
    QString fileFolder() const;
    // The range dialog, then write(range, progress) under the progress dialog.
    // True when something was written.
    bool exportWithProgress(int count,
                            const std::function<bool(LineRange, const LineProgress&)>& write);
    QString graphFilter() const;
    QPointer<TfrmGraph> frmGraph_;
    // The journal goes with its window: removed once the graph is saved or the window closes.
    void keepJournal(TfrmGraph* graph, std::unique_ptr<RecordingJournal> journal);
    void dropJournal(TfrmGraph* graph);
    // The journals outlive the windows: the program ends without asking about them.
    void keepJournalsForNextStart();
    void graphSaved(TfrmGraph* graph);
    // One sample of the running recording into its journal; a failed write is told once.
    void journalSample(int index, TDateTime time, float level,
                       std::optional<qint32> offsetS = std::nullopt);
    // The status bar's note that the recording has no working journal.
    void showUnprotected(bool unprotected);
    QLabel* lblJournal_ = nullptr;
    QPointer<QObject> recordingJournal_;
    // The running recording's instant at its start: its stamps follow the monotonic clock.
    StampAnchor recordingAnchor_;
    RecordingState recording_;
    // The recording's warnings and alarms, their rules as last set (kept between sessions).
    RecordingAlarmRules alarmRules_;
    std::unique_ptr<RecordingAlarms> recordingAlarms_;
    // Each second of a recording with rules: an alarm of a meter gone quiet ends.
    std::unique_ptr<ClockTimer> alarmIdleTimer_;
    QLabel* lblAlarm_ = nullptr;
    void showAlarms(const std::vector<RecordingAlarms::Entry>& changes);
    // Ends an alarm whose meter has gone quiet, as the monitor does.
    void createAlarmIdleTimer();
    // Null from the moment each window closes.
    QPointer<TfrmGraph> realTimeGraph_;
    QPointer<TfrmGraph> dataLoggerGraph_;
    LoggerData logger_;
    void openPendingFiles();
    QStringList handedFiles_;
    std::unique_ptr<ClockTimer> handOverTimer_;
    // The collection, the image Save writes, and the grid's row for damaged sets (when named).
    void showLoggerData(DataSetCollection sets, const logger::KeptImage& kept,
                        const QString& damaged, TfrmGraph* g);
    // OK to the repair: the readable sets saved first when the user wants; false leaves the
    // meter as it is.
    bool saveBeforeRepair();
    void repairLogger();
    // The DataLogger window's Save: the kind of file chosen, then the file; false when nothing
    // was saved.
    bool saveDataLogger(TfrmGraph* graph);
    bool choosePrinter(QPrinter& printer);
    // Printer Setup keeps its choice here for every later print job of this window.
    QPrinter& sharedPrinter();
    std::unique_ptr<QPrinter> printer_;
    void setRunStop(bool run, bool stop);
    QMenu* windowMenu_ = nullptr;
    QHash<QString, QAction*> actions_;
    QHash<QString, QToolButton*> buttons_;
    QComboBox* ComboBoxDeviceName = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* status_[2] = {nullptr, nullptr};
};
