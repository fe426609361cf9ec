// The main window's file commands: Open, Save and turning a table into a graph.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QTimeZone>

#include "app/ImportDialog.h"
#include "app/Umain.h"
#include "chart/PESGraph.h"
#include "core/Clock.h"
#include "core/Dialogs.h"
#include "core/LocaleText.h"
#include "core/SaveFile.h"
#include "core/Settings.h"
#include "files/DateTimeText.h"
#include "files/GraphFile.h"
#include "files/ImportMapping.h"
#include "files/ListGridModel.h"
#include "files/TableLayouts.h"
#include "files/TableToGraph.h"
#include "files/TextFiles.h"
#include "files/Udatacapture.h"
#include "files/Ulist.h"
#include "files/UopenSave.h"
#include "files/Uprogress.h"
#include "files/Uscope.h"
#include "graph/GraphStatistics.h"
#include "nx410/Protocol.h"

namespace {
using tdt::kSecond;

bool decimalComma() {
    return QLocale().decimalPoint() == QLatin1String(",");
}

QString lowerSuffix(const QString& path) {
    const int dot = static_cast<int>(path.lastIndexOf(QLatin1Char('.')));
    const int slash = static_cast<int>(
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))));
    return dot > slash ? path.mid(dot).toLower() : QString();
}

// Why a text file does not stand for the graph it was written from. Whole seconds that merge
// samples are told at every such save; a part only where a recording keeps its journal.
QString partialSaveText(const QString& path, const GraphDocument& doc, TextCoverage coverage,
                        bool journal) {
    const QString file = QDir::toNativeSeparators(path);
    const QString unsaved =
        journal ? QStringLiteral(" The recording still counts as unsaved.") : QString();
    if (coverage == TextCoverage::SecondsMerged)
        return QStringLiteral("%1: %2.").arg(file, secondsMergedText(doc)) + unsaved;
    return QStringLiteral("%1 holds only part of the recording, so it still counts as unsaved.")
        .arg(file);
}

}  // namespace

QString modelVariant() {
    return QLatin1String(nx410::ModelName) == QLatin1String("NX880245") ? QStringLiteral("NX880245")
                                                                        : QStringLiteral("NX410");
}

namespace {
QString gridFilter() {
    return decimalComma() ? QStringLiteral(" TXT file(*.txt,data seperated by tab)|*.TXT")
                          : QStringLiteral(
                                "TXT file(*.txt,data seperated by tab)|*.TXT|EXCEL file "
                                "format(*.csv,seperated by comma) |*.CSV");
}
}  // namespace

QString TfrmMain::fileFolder() const {
    const QString f = settings_.dataFolder;
    return f.isEmpty() ? QCoreApplication::applicationDirPath() : f;
}

QString TfrmMain::graphFilter() const {
    QString f = QStringLiteral(
                    "Graph file(*.ghf,only for %1)|*.GHF|TXT file(*.txt,data "
                    "seperated by tab)|*.TXT")
                    .arg(modelVariant());
    if (!decimalComma())
        f += QStringLiteral("|EXCEL file format(*.CSV,seperated by comma)|*.CSV");
    return f;
}

QWidget* TfrmMain::activeChild() const {
    QMdiSubWindow* w = mdi_->activeSubWindow();
    return w ? w->widget() : nullptr;
}

void TfrmMain::Open1Click() {
    int choice = 0;
    {
        TfrmOpenSave dialog(this);
        dialog.setWindowTitle(QStringLiteral("Open File"));
        dialog.setUpForOpen(decimalComma());
        choice = dialog.exec();
    }
    if (choice == TfrmOpenSave::mrOk)
        OpenDataSetCollection();
    else if (choice == TfrmOpenSave::mrNo)
        OpenSingleDataFile();
    else if (choice == TfrmOpenSave::mrNoToAll)
        OpenCaptureFile();
}

void TfrmMain::OpenSingleDataFile() {
    const QString path =
        Dialogs::instance().openFileName(QStringLiteral("Open"), fileFolder(), graphFilter());
    if (path.isEmpty())
        return;
    const QString ext = lowerSuffix(path);
    if (ext == QLatin1String(".ghf"))
        openGraphFile(path);
    else if (ext == QLatin1String(".csv"))
        openTextFile(path, ',');
    else if (ext == QLatin1String(".txt"))
        openTextFile(path, '\t');
}

namespace {
QString mappingKey(const QString& layout) {
    return QStringLiteral("Import/Mapping/%1")
        .arg(layout.isEmpty() ? QStringLiteral("none") : layout);
}
}  // namespace

void TfrmMain::ImportReadings1Click() {
    const QString path = Dialogs::instance().openFileName(
        QStringLiteral("Import Readings"), fileFolder(),
        QStringLiteral("Tables (*.csv *.txt *.tsv *.log *.json "
                       "*.geojson)|*.CSV;*.TXT;*.TSV;*.LOG;*.JSON;*.GEOJSON|All files|*"));
    if (path.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Dialogs::instance().error(cannotOpenText(path, f.errorString()));
        return;
    }
    QByteArray text = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        Dialogs::instance().error(cannotOpenText(path, f.errorString()));
        return;
    }
    // A phone's GeoJSON track is read as the table of its points, as the command line reads it.
    const QString ext = lowerSuffix(path);
    const bool json = ext == QLatin1String(".json") || ext == QLatin1String(".geojson");
    if (json) {
        table::JsonRows rows = table::geoJsonTable(text);
        if (!rows.error.isEmpty()) {
            Dialogs::instance().error(
                QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), rows.error));
            return;
        }
        text = std::move(rows.table);
    }
    std::unique_ptr<QSettings> store =
        options_.openSettings ? options_.openSettings() : settings::open();
    const table::Layout* found = json ? table::findLayout(QStringLiteral("phone-geojson"))
                                      : table::detectLayout(QByteArrayView(text).first(
                                            std::min<qsizetype>(text.size(), 64 * 1024)));
    const QString detected = found ? QLatin1String(found->name) : QString();
    TfrmImport dialog(
        text, detected,
        [&](const QString& layout) { return store->value(mappingKey(layout)).toString(); }, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const ImportMapping& mapping = dialog.mapping();
    store->setValue(mappingKey(mapping.layout), mapping.saved());

    std::vector<table::Reading> readings;
    const ImportMapping::Count count =
        mapping.read(text, [&](const table::Reading& r) { readings.push_back(r); });
    if (!count.refusal.isEmpty() || readings.empty()) {
        Dialogs::instance().error(QStringLiteral("%1: %2").arg(
            QDir::toNativeSeparators(path),
            count.refusal.isEmpty() ? noDataToGraphText() : count.refusal));
        return;
    }
    if (const QString why = graphSizeRefusal(static_cast<qint64>(readings.size()));
        !why.isEmpty()) {
        Dialogs::instance().error(why);
        return;
    }
    // Wall times in the chosen zone keep its offsets, as the command line reads them.
    std::optional<table::WallZone> zone;
    if (!mapping.zone.isEmpty())
        zone.emplace(QTimeZone(mapping.zone.toUtf8()));
    auto* g = new TfrmGraph(*this);
    g->setCaption(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    frmGraph_ = g;
    QMdiSubWindow* sub = addGraphWindow(g);
    sub->setGeometry(0, 0, width(), std::max(200, mdi_->height() - 40));
    sub->show();
    fitInside(sub);
    const auto [lo, hi] = std::minmax_element(
        readings.begin(), readings.end(),
        [](const table::Reading& a, const table::Reading& b) { return a.time < b.time; });
    const int n = static_cast<int>(readings.size());
    InitGraph(*g->chart(), 1, 130, 30, hi->time, lo->time, n);
    GraphDocument& doc = g->chart()->doc();
    std::optional<std::int32_t> offset;
    for (int k = 0; k < n; ++k) {
        table::Reading& r = readings[static_cast<std::size_t>(k)];
        if (zone && !r.offsetS)
            r.offsetS = zone->offsetOf(r.time);
        if (r.offsetS && r.offsetS != offset) {
            doc.offsets.push_back({static_cast<std::size_t>(k), *r.offsetS});
            offset = r.offsetS;
        }
        doc.setX(0, k, r.time);
        doc.setY(0, k, r.hasLevel ? r.level : analysis::kNullLevel);
    }
    fitTimeRange(doc);
    // The report names the file and its SHA-256 while the points are what it holds.
    g->setProperty("sourcePath", path);
    g->setProperty("sourceRevision", QVariant::fromValue(doc.revision()));
    g->nameLeqByWeighting();
    sub->showNormal();
    g->chart()->PEactions(PESGraph::sgReinitAndReset);
    g->chart()->replotNow();
    g->UpdateGraphStatistics();
    g->chart()->PEactions(PESGraph::sgReinitAndReset);
    g->redraw();
    if (count.skipped > 0)
        Dialogs::instance().message(QStringLiteral("%1: %2 readings, %3 lines skipped")
                                        .arg(QDir::toNativeSeparators(path))
                                        .arg(n)
                                        .arg(count.skipped));
}

bool TfrmMain::openFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        Dialogs::instance().error(cannotOpenText(path, QStringLiteral("No such file")));
        return false;
    }
    const QString ext = lowerSuffix(path);
    if (ext == QLatin1String(".ghf"))
        return openGraphFile(path) != nullptr;
    if (ext == QLatin1String(".csv"))
        return openTextFile(path, ',') != nullptr;
    if (ext == QLatin1String(".txt"))
        return openTextFile(path, '\t') != nullptr;
    if (ext == QLatin1String(".rec"))
        return openCollectionFile(path);
    if (ext == QLatin1String(".cap")) {
        if (openCaptureFile(path))
            return true;
        Dialogs::instance().error(cannotOpenText(path, QStringLiteral("It cannot be read")));
        return false;
    }
    Dialogs::instance().error(
        QStringLiteral("%1 is none of the files SonoDesk opens (.ghf, .txt, .csv, .rec, .cap)")
            .arg(QDir::toNativeSeparators(path)));
    return false;
}

void TfrmMain::openHandedFiles(const QStringList& files) {
    handedFiles_ += files;
    handOverTimer_->start();
}

void TfrmMain::openPendingFiles() {
    // Not into an open dialog or an exchange with the meter (its handler is away meanwhile).
    const LinkState& busy = link_->linkState();
    if (QApplication::activeModalWidget() || !comm1_->OnRxChar() || busy.TimerBusy ||
        busy.ReceiveBusy)
        return;
    handOverTimer_->stop();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    for (const QString& path : std::exchange(handedFiles_, {}))
        openFile(path);
}

void TfrmMain::Save1Click() {
    QWidget* child = activeChild();
    if (auto* list = qobject_cast<TfrmList*>(child)) {
        ExportGridText(list);
    } else if (auto* graph = qobject_cast<TfrmGraph*>(child)) {
        if (graph->isDataLogger())
            saveDataLogger(graph);
        else
            SaveGraph(graph);
    } else if (auto* capture = qobject_cast<TfrmDataCapture*>(child)) {
        SaveCaptureFile(capture);
    }
}

bool TfrmMain::saveDataLogger(TfrmGraph* graph) {
    int choice = 0;
    {
        TfrmOpenSave dialog(this);
        dialog.setWindowTitle(QStringLiteral("Save File"));
        choice = dialog.exec();
    }
    if (choice == TfrmOpenSave::mrOk)
        return SaveDataSetCollection();
    // One set is not the download: it stays unsaved, and its window open.
    if (choice == TfrmOpenSave::mrNo)
        SaveGraph(graph);
    return false;
}

bool TfrmMain::saveGraph(TfrmGraph* graph) {
    // The close question saves what the window holds, as Save does with it active.
    if (QMdiSubWindow* sub = subWindowOf(graph))
        mdi_->setActiveSubWindow(sub);
    // The DataLogger window offers its own choice of what to save, as Save does.
    return graph->isDataLogger() ? saveDataLogger(graph) : SaveGraph(graph);
}

bool TfrmMain::SaveGraph(TfrmGraph* graph) {
    QString selected;
    // A graph read from a file or saved to one proposes that file as a graph file, so its
    // marks go back where it came from; any other starts in the data folder.
    QString proposed = fileFolder();
    if (const QString source = graph->property("sourcePath").toString();
        !graph->isDataLogger() && !source.isEmpty()) {
        const QFileInfo info(source);
        proposed = info.dir().filePath(info.completeBaseName() + QStringLiteral(".ghf"));
    }
    const QString path = Dialogs::instance().saveFileName(
        QStringLiteral("Save"), proposed, graphFilter(), &selected, QStringLiteral("GHF"));
    if (path.isEmpty())
        return false;
    const QString ext = lowerSuffix(path);
    bool whole = false;
    if (ext == QLatin1String(".ghf")) {
        QString error;
        if (!writeGraphFile(graph->chart()->doc(), path, &error)) {
            Dialogs::instance().error(error);
            return false;
        }
        // A graph file keeps the exclusions and tasks too.
        graph->marksKept();
        whole = true;
    } else if (ext == QLatin1String(".txt") || ext == QLatin1String(".csv")) {
        const bool csv = ext == QLatin1String(".csv");
        // A CSV that would not read back as it was is never written.
        if (const QString why = csv ? csvRefusalText() : QString(); !why.isEmpty()) {
            Dialogs::instance().error(why);
            return false;
        }
        TextCoverage coverage = TextCoverage::Part;
        if (!ExportGraphText(graph, path, csv ? ',' : '\t', &coverage))
            return false;
        whole = coverage == TextCoverage::Whole;
        // A text that merges samples says so; a recording that keeps its journal is told why
        // the file does not stand for it.
        const bool journal = journalOf(graph) != nullptr;
        if (coverage == TextCoverage::SecondsMerged || (!whole && journal))
            Dialogs::instance().message(
                partialSaveText(path, graph->chart()->doc(), coverage, journal));
    } else {
        // A name of no kind a graph is saved as writes nothing, and says so.
        Dialogs::instance().error(
            QStringLiteral("Nothing was saved to \"%1\": a graph is saved as .ghf, .txt or .csv.")
                .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    // Only a file of every point stands in for the recording: a part, a stopped export or a text
    // that merges samples leaves the window, the recording and its journal as they are.
    if (whole) {
        // The file now stands for the window's points in the report (its name and SHA-256),
        // until they change. A DataLogger set saved alone leaves the download unsaved.
        if (!graph->isDataLogger()) {
            graph->setProperty("sourcePath", path);
            graph->setProperty("sourceRevision",
                               QVariant::fromValue(graph->chart()->doc().revision()));
        }
        graphSaved(graph);
    }
    return whole;
}

bool TfrmMain::ExportGraphText(TfrmGraph* graph, const QString& path, char separator,
                               TextCoverage* coverage) {
    const GraphDocument& doc = graph->chart()->doc();
    QString failed;
    const bool written =
        exportWithProgress(doc.points(), [&](LineRange range, const LineProgress& progress) {
            const int lines = exportGraphText(doc, path, separator, range, progress, &failed);
            if (coverage && lines >= 0)
                *coverage = textCoverage(doc, lines);
            return lines >= 0;
        });
    if (!failed.isEmpty())
        Dialogs::instance().error(failed);
    return written;
}

bool TfrmMain::exportWithProgress(
    int count, const std::function<bool(LineRange, const LineProgress&)>& write) {
    const auto range = TfrmScope::askRange(this, count);
    // A range that selects nothing writes nothing: the chosen file stays as it was.
    if (!range || range->empty())
        return false;
    TfrmProgress progress(this);
    progress.showProgress(QStringLiteral("Saving Progress"), QStringLiteral("saving....."),
                          range->size(), true);
    ProgressPacer pace(progress, clock_, true);
    // A file that cannot be written leaves the old one as it was.
    const bool written = write(*range, std::ref(pace));
    progress.close();
    return written;
}

void TfrmMain::ExportGridText(TfrmList* list) {
    QString selected;
    const QString path = Dialogs::instance().saveFileName(
        QStringLiteral("Save"), fileFolder(), gridFilter(), &selected, QStringLiteral("TXT"));
    if (path.isEmpty())
        return;
    const ListGridModel& grid = list->grid();
    const char separator = gridSeparatorFor(path);
    if (separator == ',') {
        if (const QString why = gridCsvRefusalText(grid, {1, grid.RowCount() - 1});
            !why.isEmpty()) {
            Dialogs::instance().error(why);
            return;
        }
    }
    QString failed;
    exportWithProgress(grid.RowCount() - 1, [&](LineRange range, const LineProgress& progress) {
        return exportGridText(grid, path, separator, range, progress, &failed) >= 0;
    });
    if (!failed.isEmpty())
        Dialogs::instance().error(failed);
}

TfrmGraph* TfrmMain::openGraphFile(const QString& path) {
    QString error;
    GraphMarks marks;
    const auto block = readGraphBlock(path, &error, &marks);
    GraphDocument loaded;
    if (block && !loaded.loadState(*block))
        error = streamReadError();
    takeMarks(loaded, std::move(marks));
    if (!block || !error.isEmpty()) {
        // A file that does not read is named: it may have come from another program's hand-over.
        Dialogs::instance().error(
            error == streamReadError()
                ? QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error)
                : error);
        return nullptr;
    }
    auto* g = new TfrmGraph(*this);
    g->setCaption(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    g->setProperty("sourcePath", path);
    frmGraph_ = g;
    // The cursors where the file left them; showing the graph places them afresh first.
    const std::array<VerticalLine, 2> cursors = loaded.vertLines;
    g->chart()->doc() = std::move(loaded);
    g->marksKept();
    g->nameLeqByWeighting();
    QMdiSubWindow* sub = addGraphWindow(g);
    sub->setGeometry(0, 0, width(), std::max(200, mdi_->height() - 40));
    sub->show();
    fitInside(sub);
    g->chart()->PEactions(PESGraph::sgReinitAndReset);
    g->chart()->replotNow();
    g->UpdateGraphStatistics();
    const auto at = [g](const VerticalLine& line) {
        return line.x != 0 ? pointAt(g->chart()->doc(), line.x, PointSide::Nearest) : -1;
    };
    g->placeCursors(at(cursors[0]), at(cursors[1]));
    g->chart()->PEactions(PESGraph::sgReinitAndReset);
    return g;
}

TfrmList* TfrmMain::openTextFile(const QString& path, char separator) {
    auto model = std::make_unique<ListGridModel>();
    ImportResult result;
    {
        TfrmProgress progress(this);
        progress.showProgress(QStringLiteral("Open Progress"), QStringLiteral("0"), 0, false);
        progress.result = -1;
        ProgressPacer pace(progress, clock_, false);
        result = importText(path, separator, *model, std::ref(pace));
        progress.close();
    }
    if (!result.opened)
        return nullptr;
    auto* list = new TfrmList(model.release());
    list->setWindowTitle(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    QMdiSubWindow* sub = mdi_->addSubWindow(list);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(windowIcon());
    sub->resize(405, 460);
    sub->show();
    fitInside(sub);
    mdi_->setActiveSubWindow(sub);
    return list;
}

void TfrmMain::btnOutputToGraphClick() {
    auto* list = qobject_cast<TfrmList*>(activeChild());
    if (!list)
        return;
    const ListGridModel& grid = list->grid();
    if (!tableHasData(grid)) {
        Dialogs::instance().message(noDataToGraphText());
        return;
    }
    if (const QString why = graphSizeRefusal(grid.RowCount() - 1); !why.isEmpty()) {
        Dialogs::instance().error(why);
        return;
    }
    // A table that does not convert opens no graph window. Its date format cannot be named
    // here: a table of the US locale reads under the C locale too.
    DateTimeReader reader = DateTimeReader::forTable();
    QString error;
    const auto span = tableSpan(grid, reader, &error);
    if (!span) {
        Dialogs::instance().error(error);
        return;
    }
    auto* g = new TfrmGraph(*this);
    // Named apart from its list in the Window menu.
    g->setCaption(tableGraphCaption(list->windowTitle()));
    frmGraph_ = g;
    QMdiSubWindow* sub = addGraphWindow(g);
    sub->setGeometry(0, 0, width(), std::max(200, mdi_->height() - 40));
    sub->show();
    fitInside(sub);
    InitGraph(*g->chart(), 1, 130, 30, span->end, span->start, span->rows);
    {
        TfrmProgress progress(this);
        progress.showProgress(QStringLiteral("Graphing Progress"), QStringLiteral("graphing....."),
                              span->rows, true);
        ProgressPacer pace(progress, clock_, true);
        tableToGraph(grid, g->chart()->doc(), reader, std::ref(pace), span->firstRow);
        progress.close();
    }
    // The rows need not be in time order, and a cancelled conversion has fewer of them.
    fitTimeRange(g->chart()->doc());
    sub->showNormal();
    g->chart()->PEactions(PESGraph::sgReinitAndReset);
    g->chart()->replotNow();
    g->UpdateGraphStatistics();
    g->chart()->PEactions(PESGraph::sgReinitAndReset);
    g->redraw();
    // Rows that gave no reading, and readings the analysis leaves out (times to the second
    // that repeat), are never left out silently.
    if (const QString skipped = skippedRowsText(*span, g->chart()->doc().timeline().anomalies());
        !skipped.isEmpty())
        Dialogs::instance().message(skipped);
}
