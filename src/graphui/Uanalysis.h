#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "report/AnalysisSettings.h"
#include "report/AnalysisTables.h"

struct AppSettings;
class Clock;
class ClockTimer;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTimeEdit;
class TfrmGraph;
class DistributionPlot;
class GraphDocument;

// The Analysis view of the active graph or DataLogger window: Summary, Intervals,
// Day-Evening-Night, Events, Exposure, Distribution, Exclusions and Tasks. It shows the tab in
// front, follows new points at most once a second, and marks the events on the chart.
class TfrmAnalysis : public QWidget {
    Q_OBJECT
public:
    enum Tab { Summary, Intervals, Periods, Events, Exposure, Distribution, Exclusions, Tasks };

    // appSettings: the folder the tables' Save proposes.
    TfrmAnalysis(Clock& clock, const AppSettings& appSettings, QWidget* parent = nullptr);
    ~TfrmAnalysis() override;

    // The window the view looks at; nullptr: none (the view says so).
    void setGraph(TfrmGraph* graph);
    TfrmGraph* graph() const { return graph_; }

    // The tab in front computed again now.
    void refresh();
    const AnalysisSettings& settings() const { return settings_; }

    // The real-time recording's warnings and alarms, listed under the Events tab's events
    // (hidden while there are none).
    void setAlarmList(const QStringList& columns, const QList<QStringList>& rows);
    QTableWidget* alarmGrid() const { return grdAlarms_; }

    QTabWidget* tabs() const { return tabs_; }
    QTableWidget* grid(Tab tab) const { return grids_[tab]; }
    // The table of a tab as shown, or as a CSV file writes it.
    TextTable tableOf(Tab tab, TableStyle style) const;
    TextTable tableOf(Tab tab, TableStyle style, const analysis::Timeline& t,
                      const analysis::Selection& s) const;

    // Handlers
    void btnExcludeClick();
    void btnRemoveExclusionClick();
    void btnAddTaskClick();
    void btnRemoveTaskClick();
    // The job-based strategy's samples: one from cursor A to B, or none.
    void btnAddSampleClick();
    void btnClearSamplesClick();
    void btnCopyClick();
    void btnSaveCsvClick();

protected:
    void showEvent(QShowEvent* event) override;
    // A page that goes away with the focus hands it to the tab bar, not to a window of the client
    // area (which would become the active one).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildIntervalsTab();
    QWidget* buildPeriodsTab();
    QWidget* buildEventsTab();
    QWidget* buildExposureTab();
    // The strategy, class and samples row of the Exposure tab (UanalysisExposure.cpp).
    QLayout* buildStrategyRow();
    // The exposure's settings for the figures: the view's and the graph's tasks and samples.
    analysis::ExposureSettings exposureSettings() const;
    // LEX,8h with u and U, the flags and the peak statement, or why there are no figures.
    void showExposureStatement();
    QWidget* buildDistributionTab();
    QWidget* buildExclusionsTab();
    QWidget* buildTasksTab();
    QTableWidget* addGrid(Tab tab, const char* name);
    void showSettings();
    void readControls();
    void show(Tab tab, const TextTable& t);
    void markEvents();
    void marksChanged();
    // An exclusion or a task from cursor A to B, made by add; a word when the cursors are on
    // no readings.
    bool fromCursors(
        const std::function<void(GraphDocument&, analysis::Tick, analysis::Tick)>& add);
    // The stretch from cursor A to B: from A's reading to the reading after B.
    bool cursorStretch(analysis::Tick& from, analysis::Tick& to) const;
    void tick();

    Clock& clock_;
    const AppSettings& appSettings_;
    std::unique_ptr<ClockTimer> timer_;
    QPointer<TfrmGraph> graph_;
    QMetaObject::Connection graphGone_;
    QMetaObject::Connection excludeLink_;
    QMetaObject::Connection taskLink_;
    AnalysisSettings settings_;
    bool showing_ = false;          // the controls are being filled: their signals change nothing
    bool intervalInvalid_ = false;  // the interval's text is no length
    QString warnedCustom_;          // the custom regime text last told to be none
    // The points the tables were made from.
    quint64 seenRevision_ = ~quint64{0};

    QLabel* lblSource = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTableWidget* grids_[Tasks + 1] = {};
    QLabel* lblNote = nullptr;
    QComboBox* cmbInterval = nullptr;
    QSpinBox* spnStart[3] = {};
    QDoubleSpinBox* spnPenalty[3] = {};
    QDoubleSpinBox* spnThreshold = nullptr;
    QDoubleSpinBox* spnMinDuration = nullptr;
    QCheckBox* chkRegime[4] = {};
    QCheckBox* chkCustom = nullptr;
    QLineEdit* edtCustom = nullptr;
    QDoubleSpinBox* spnTe = nullptr;
    QComboBox* cmbStrategy = nullptr;
    QComboBox* cmbInstrumentClass = nullptr;
    QTimeEdit* tmDayStart = nullptr;
    QSpinBox* spnGroupSize = nullptr;
    QLabel* lblSamples = nullptr;
    QLabel* lblExposure = nullptr;
    QLineEdit* edtReason = nullptr;
    QLineEdit* edtTaskName = nullptr;
    QDoubleSpinBox* spnTaskHours = nullptr;
    DistributionPlot* plot_ = nullptr;
    QTableWidget* grdAlarms_ = nullptr;
};
