// The main window's printing: the list, data capture and graph printouts, Printer Setup, and
// the measurement report of a graph window to PDF or the printer. The report itself lives in
// src/report.
#include <QDir>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>

#include "app/Umain.h"
#include "chart/PESGraph.h"
#include "chart/Ucustomize.h"
#include "core/Clock.h"
#include "core/Dialogs.h"
#include "core/Guard.h"
#include "files/GridPrint.h"
#include "files/GridPrinter.h"
#include "files/ListGridModel.h"
#include "files/Udatacapture.h"
#include "files/Ulist.h"
#include "graphui/UreportDialog.h"
#include "nx410/Protocol.h"
#include "report/AnalysisSettings.h"
#include "report/Provenance.h"
#include "report/Report.h"

// The printer is made on first use and kept, so Printer Setup and earlier choices carry over to
// later printouts.
QPrinter& TfrmMain::sharedPrinter() {
    if (!printer_)
        printer_ = std::make_unique<QPrinter>();
    return *printer_;
}

// options_.choosePrinter, when set, replaces the print dialog entirely; its result decides whether
// printing goes on.
bool TfrmMain::choosePrinter(QPrinter& printer) {
    if (options_.choosePrinter)
        return options_.choosePrinter(printer);
    QPrintDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
}

// What is printed depends on the type of the active child; any other window prints nothing.
void TfrmMain::btnPrintClick() {
    QWidget* child = activeChild();
    if (auto* list = qobject_cast<TfrmList*>(child)) {
        if (!choosePrinter(sharedPrinter()))
            return;
        const ListGridModel& grid = list->grid();
        // Each grid is turned into printable lines through a cell reader, so the list and the
        // capture window share one printing path.
        printGridLines(sharedPrinter(),
                       gridPrintLines([&grid](int c, int r) { return grid.Cells(c, r); },
                                      grid.RowCount(), grid.ColCount(), GridRule::List));
    } else if (auto* capture = qobject_cast<TfrmDataCapture*>(child)) {
        if (!choosePrinter(sharedPrinter()))
            return;
        // The capture window is read as rowCount() + 1 rows by six columns with its own rule.
        printGridLines(sharedPrinter(),
                       gridPrintLines([capture](int c, int r) { return capture->cell(c, r); },
                                      capture->rowCount() + 1, 6, GridRule::DataCapture));
    } else if (auto* graph = qobject_cast<TfrmGraph*>(child)) {
        PESGraph* chart = graph->chart();
        {
            // The print path's customisation shows no pages of its own; they come back after.
            const FlagGuard fonts(chart->AllowFontPage, false);
            const FlagGuard page1(chart->AllowPage1, false);
            const FlagGuard page2(chart->AllowPage2, false);
            const FlagGuard subsets(chart->AllowSubsetsPage, false);
            chart->PEactions(PESGraph::sgCustomize);
        }
        // The report choice in the customise dialog sends the graph to the report path instead of
        // the chart printout.
        if (chart->DialogResult == TfrmCustomize::kReport) {
            printGraphReport(*graph);
            return;
        }
        // Cancel in the question prints nothing.
        if (chart->DialogResult != 1)
            return;
        // The printer and the chooser are set on every print, so the chart always uses the shared
        // printer and the same choosing rule.
        chart->printer = &sharedPrinter();
        chart->choosePrinter = [this](QPrinter& p) { return choosePrinter(p); };
        chart->PEactions(PESGraph::sgPrintDialog);
    }
}

namespace {

// What a graph window's report holds, asked with the choices remembered; false on Cancel.
struct GraphReportChoice {
    AnalysisSettings settings;
    report::Sections sections;
    report::Titles titles;
};
// The stored choices are read from the analysis settings file and offered for change. Only the
// sections and titles are written back; the analysis settings are read but not stored here.
bool askGraphReport(QWidget* parent, GraphReportChoice& c) {
    QSettings store(analysisSettingsPath(), QSettings::IniFormat);
    c.settings = readAnalysisSettings(store);
    c.sections = report::readSections(store);
    c.titles = report::readTitles(store);
    if (!askReportContents(parent, c.settings, c.sections, c.titles))
        return false;
    report::writeSections(store, c.sections);
    report::writeTitles(store, c.titles);
    return true;
}

// A graph without a reading to report is refused before anything is asked or written, as
// sonodesk-cli report refuses a time without readings.
bool refuseEmptyReport(TfrmGraph& graph) {
    // The document is tested with default settings and sections, only to see whether any reading
    // is left.
    const GraphDocument& doc = graph.chart()->doc();
    if (report::hasReadings(report::documentInput(doc, {}, {})))
        return false;
    Dialogs::instance().error(
        doc.exclusions.empty()
            ? QStringLiteral("The graph holds no readings: no report is made.")
            : QStringLiteral("The graph holds no readings outside its exclusions: no report is "
                             "made."));
    // True means refused, and the error has already been shown.
    return true;
}

// The file the window's points were read from or last saved whole to, while they are still
// what it holds; empty otherwise.
QString sourcePathOf(TfrmGraph& graph) {
    // When a revision was recorded and the document has changed since then, the points are no
    // longer the file's, so no path is given. Without a recorded revision the stored path is used
    // as it is.
    const QVariant saved = graph.property("sourceRevision");
    if (saved.isValid() && saved.toULongLong() != graph.chart()->doc().revision())
        return {};
    return graph.property("sourcePath").toString();
}

// journal: the recording journal the window keeps, if any.
report::Input graphReportInput(TfrmGraph& graph, const GraphReportChoice& c, TDateTime made,
                               const QString& journal, const MeterReadout& meter) {
    report::Input in = report::documentInput(graph.chart()->doc(), c.settings, c.sections);
    in.titles = c.titles;
    // The time the report is made replaces whatever the stored titles held.
    in.titles.made = tdt::toDateTime(made);
    report::Provenance p;
    p.sourcePath = sourcePathOf(graph);
    p.journalPath = journal;
    p.recovered = graph.unsavedRecovery;
    p.realTime = graph.isRealTime();
    p.dataLogger = graph.isDataLogger();
    p.shownSet = graph.shownSet();
    p.shownSetCWeighted = graph.shownSetCWeighted();
    p.meterModel = QLatin1String(nx410::ModelName);
    p.firmware = meter.firmware;
    p.clockAheadS = meter.clockAheadS;
    report::applyProvenance(in, p);
    return in;
}

}  // namespace

// Only a graph window can be exported. Each step (the empty check, the contents, the file name)
// ends the export on refusal or Cancel before anything is written.
void TfrmMain::ExportReport1Click() {
    auto* graph = qobject_cast<TfrmGraph*>(activeChild());
    if (!graph || refuseEmptyReport(*graph))
        return;
    GraphReportChoice choice;
    if (!askGraphReport(this, choice))
        return;
    QString selected;
    const QString path = Dialogs::instance().saveFileName(
        QStringLiteral("Export Report"), fileFolder(), QStringLiteral("PDF report(*.pdf)|*.PDF"),
        &selected, QStringLiteral("PDF"));
    if (path.isEmpty())
        return;
    const RecordingJournal* journal = journalOf(graph);
    QString error;
    if (!report::writeReportPdf(
            path,
            graphReportInput(*graph, choice, clock_.now(), journal ? journal->path() : QString(),
                             meterReadout_),
            &error))
        Dialogs::instance().error(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), error));
}

// The printer is chosen after the report contents, so a cancelled contents question never opens
// the print dialog. A result of 0 from paintReport is reported as a failure.
void TfrmMain::printGraphReport(TfrmGraph& graph) {
    if (refuseEmptyReport(graph))
        return;
    GraphReportChoice choice;
    if (!askGraphReport(this, choice) || !choosePrinter(sharedPrinter()))
        return;
    const RecordingJournal* journal = journalOf(&graph);
    if (report::paintReport(sharedPrinter(),
                            graphReportInput(graph, choice, clock_.now(),
                                             journal ? journal->path() : QString(), meterReadout_),
                            false) == 0)
        Dialogs::instance().error(QStringLiteral("The report could not be printed"));
}

// The shared printer is edited in place, so the chosen page setup applies to every later printout.
void TfrmMain::PrinterSetup1Click() {
    QPageSetupDialog dialog(&sharedPrinter(), this);
    dialog.exec();
}
