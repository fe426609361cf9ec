/*
 * Builds the ISO 9612 rows of the Exposure tab and turns their values into exposure figures. Every
 * control change goes back through readControls. exposureSettings merges the view's settings with
 * the shown graph's tasks, samples and weighting. showExposureStatement asks the report code for
 * its exposure statement and shows part of it in a label. The job-based samples live in the
 * graph's GraphDocument, not in the view. The two sample buttons add to that list or empty it, and
 * then tell marksChanged.
 */
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "chart/PESGraph.h"
#include "graphui/FlowLayout.h"
#include "graphui/Uanalysis.h"
#include "graphui/Ugraph.h"
#include "report/Report.h"

// The Exposure tab's ISO 9612 part: the strategy, the meter's class and the job's samples, and
// the statement of LEX,8h with its uncertainty that the report gives too.

QLayout* TfrmAnalysis::buildStrategyRow() {
    // On as many rows as the view's width takes (a laptop's dock is narrow).
    auto* row = new FlowLayout;
    row->addWidget(new QLabel(QStringLiteral("Strategy")));
    cmbStrategy = new QComboBox;
    cmbStrategy->setObjectName(QStringLiteral("cmbStrategy"));
    // Each item carries its analysis::Strategy value as int item data beside the shown text.
    cmbStrategy->addItem(QStringLiteral("none"), static_cast<int>(analysis::Strategy::None));
    cmbStrategy->addItem(QStringLiteral("task-based"), static_cast<int>(analysis::Strategy::Task));
    cmbStrategy->addItem(QStringLiteral("job-based"), static_cast<int>(analysis::Strategy::Job));
    cmbStrategy->addItem(QStringLiteral("full-day"), static_cast<int>(analysis::Strategy::Day));
    cmbStrategy->setToolTip(
        QStringLiteral("ISO 9612. None: task-based with tasks, else no uncertainty; task-based: "
                       "the tasks of the Tasks tab; job-based: the samples taken "
                       "from the cursors, five or more, with Te; full-day: each whole day a "
                       "sample, three or more"));
    row->addWidget(cmbStrategy);
    row->addWidget(new QLabel(QStringLiteral("Class")));
    cmbInstrumentClass = new QComboBox;
    cmbInstrumentClass->setObjectName(QStringLiteral("cmbInstrumentClass"));
    // The two items carry no data, so the class is known only by index 0 or 1.
    cmbInstrumentClass->addItems({QStringLiteral("1"), QStringLiteral("2")});
    cmbInstrumentClass->setToolTip(
        QStringLiteral("The meter's class: its part of the uncertainty, u2, is 0.7 dB for class "
                       "1 and 1.5 dB for class 2"));
    row->addWidget(cmbInstrumentClass);
    // The working day and the group on a row of their own, the samples on another, so the dock
    // asks no more width than the strategy alone.
    auto* day = new FlowLayout;
    day->addWidget(new QLabel(QStringLiteral("Day starts")));
    tmDayStart = new QTimeEdit;
    tmDayStart->setObjectName(QStringLiteral("tmDayStart"));
    tmDayStart->setDisplayFormat(QStringLiteral("HH:mm"));
    tmDayStart->setToolTip(
        QStringLiteral("A working day is the worker's: readings 8 hours or more apart are "
                       "different days, a continuous shift is one day across midnight, and only "
                       "a continuous recording longer than 24 hours is cut, at this time of day"));
    day->addWidget(tmDayStart);
    day->addWidget(new QLabel(QStringLiteral("Group")));
    spnGroupSize = new QSpinBox;
    spnGroupSize->setObjectName(QStringLiteral("spnGroupSize"));
    // The minimum, 0, shows the special text "not stated" in place of a number, so 0 stands for an
    // unknown group size.
    spnGroupSize->setRange(0, 100000);
    spnGroupSize->setSpecialValueText(QStringLiteral("not stated"));
    spnGroupSize->setToolTip(
        QStringLiteral("Job-based: the workers the samples stand for. Their total measured time "
                       "must reach 5 h up to 5 workers, more for a larger group (ISO 9612 "
                       "clause 10)"));
    day->addWidget(spnGroupSize);
    auto* samples = new FlowLayout;
    auto* add = new QPushButton(QStringLiteral("Sample A..B"));
    add->setObjectName(QStringLiteral("btnAddSample"));
    add->setToolTip(
        QStringLiteral("The readings from cursor A to cursor B are one sample of "
                       "the job-based strategy"));
    auto* clear = new QPushButton(QStringLiteral("Clear samples"));
    clear->setObjectName(QStringLiteral("btnClearSamples"));
    samples->addWidget(add);
    samples->addWidget(clear);
    lblSamples = new QLabel;
    lblSamples->setObjectName(QStringLiteral("lblSamples"));
    samples->addWidget(lblSamples);
    // All four controls re-read every setting through readControls. While the controls are being
    // filled, the view's showing_ flag is meant to keep these signals from changing anything.
    connect(cmbStrategy, &QComboBox::currentIndexChanged, this, [this] { readControls(); });
    connect(cmbInstrumentClass, &QComboBox::currentIndexChanged, this, [this] { readControls(); });
    connect(tmDayStart, &QTimeEdit::timeChanged, this, [this] { readControls(); });
    connect(spnGroupSize, &QSpinBox::valueChanged, this, [this] { readControls(); });
    connect(add, &QPushButton::clicked, this, &TfrmAnalysis::btnAddSampleClick);
    connect(clear, &QPushButton::clicked, this, &TfrmAnalysis::btnClearSamplesClick);
    // The three flow rows are stacked with no margins, so the block lines up with the rest of the
    // tab.
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addLayout(row);
    rows->addLayout(day);
    rows->addLayout(samples);
    return rows;
}

analysis::ExposureSettings TfrmAnalysis::exposureSettings() const {
    // The view's own settings are copied first. With no graph, the tasks, samples and C weighting
    // keep ExposureSettings' defaults.
    analysis::ExposureSettings e;
    e.teHours = settings_.teHours;
    e.dayStartMinute = settings_.dayStartMinute;
    e.strategy = settings_.strategy;
    e.instrumentClass = settings_.instrumentClass;
    e.groupSize = settings_.groupSize;
    if (!graph_)
        return e;
    const GraphDocument& d = graph_->chart()->doc();
    // Tasks are passed whatever strategy is chosen, since the None strategy also uses them when
    // there are any.
    e.tasks = d.tasks;
    // The samples stay with the graph while another strategy is chosen.
    if (settings_.strategy == analysis::Strategy::Job)
        e.samples = d.samples;
    // This is true only when the shown document's weighting is 'C'.
    e.cWeighted = graph_->shownSetCWeighted();
    return e;
}

void TfrmAnalysis::showExposureStatement() {
    // The code needs a graph: graph_ is dereferenced here without a check.
    const GraphDocument& d = graph_->chart()->doc();
    // Examples: 1 gives "1 sample", while 0 and 3 give "0 samples" and "3 samples". The count
    // covers every stored sample, even when another strategy is chosen.
    lblSamples->setText(d.samples.size() == 1 ? QStringLiteral("1 sample")
                                              : QStringLiteral("%1 samples").arg(d.samples.size()));
    // The report's own statement, less what only a report states (client, instrument, ...).
    report::Sections sections;
    sections.exposure = true;
    // The input is built with only the exposure section switched on. Its C weighting is then set
    // from the set on screen.
    report::Input in = report::documentInput(d, settings_, sections);
    in.cWeighted = graph_->shownSetCWeighted();
    const report::ExposureStatement st = report::exposureStatement(in);
    QStringList lines;
    // Only these four labelled fields are kept, in the order the statement lists them. The
    // statement's sentences follow, one line each.
    for (const auto& [label, value] : st.fields)
        if (label == QLatin1String("Strategy") || label == QLatin1String("Nominal day") ||
            label == QLatin1String("LEX,8h") || label == QLatin1String("Uncertainty"))
            lines << label + QStringLiteral(": ") + value;
    lines += st.sentences;
    lblExposure->setText(lines.join(QLatin1Char('\n')));
}

void TfrmAnalysis::btnAddSampleClick() {
    // fromCursors supplies the A-to-B stretch. Each click appends a new sample named "sample", and
    // the same stretch can be added more than once.
    fromCursors([](GraphDocument& d, analysis::Tick from, analysis::Tick to) {
        d.samples.push_back({from, to, "sample"});
    });
}

void TfrmAnalysis::btnClearSamplesClick() {
    // With no graph, or nothing to clear, nothing happens and marksChanged is not called.
    if (!graph_ || graph_->chart()->doc().samples.empty())
        return;
    graph_->chart()->doc().samples.clear();
    marksChanged();
}
