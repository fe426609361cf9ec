#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <deque>

#include "analysis/Summary.h"
#include "cli/CliCommands.h"
#include "cli/CliFailure.h"
#include "cli/CliOptions.h"
#include "cli/CliReaders.h"
#include "cli/CliStreams.h"
#include "report/AnalysisTables.h"
#include "report/Report.h"

namespace cli {

namespace {

// Each file of a job-based report as one sample, on a time line of its own, with the hash of the
// very bytes it was read from; the first is the report's timeline already. Each is told of as it
// is read.
// The files' readings and timelines are kept for their tables.
void addFileSamples(const Args& a, const Io& io, report::Input& in,
                    std::deque<FileReadings>& readings, std::deque<analysis::Timeline>& timelines) {
    for (const QString& path : a.positional) {
        QCryptographicHash sha(QCryptographicHash::Sha256);
        const FileReadings& f = readings.emplace_back(readReadings(a, path, &sha));
        stopPoint(QStringLiteral("nothing was written"));
        const analysis::Timeline& t = timelines.emplace_back(f.timeline());
        tellInput(a, io, path, f, t);
        analysis::Selection sel;
        if (in.options.from)
            sel.from = instantOf(*in.options.from, t);
        if (in.options.to)
            sel.to = instantOf(*in.options.to, t) - 1;
        sel.exclusions = f.exclusions;
        for (analysis::Stretch e : in.options.excluded) {
            e.from = instantOf(e.from, t);
            e.to = instantOf(e.to, t);
            sel.exclusions.push_back(e);
        }
        const analysis::Summary sum = analysis::summarize(t, sel);
        if (sum.count == 0)
            throw Failure{kExitFile, QStringLiteral("%1 holds no readings in the chosen time: it "
                                                    "is no sample: no report written")
                                         .arg(native(path))};
        in.fileSamples.push_back(
            {QFileInfo(path).fileName(),
             QString::fromLatin1(sha.result().toHex()),
             {{sum.start, sum.end, path.toStdString()}, sum.measured, sum.levels.laeq()},
             t.wallOf(sum.start),
             &t,
             sel});
        requireOneWeighting(a.positional.front(),
                            in.fileSamples.size() == 1 ? f.cWeighted() : in.cWeighted, path,
                            f.cWeighted());
        analysis::addLevels(in.fileLevels, t, sel);
        in.cWeighted = f.cWeighted();
    }
    // Each file's hash is on its sample's line.
    in.source.fileName = QStringLiteral("%1 and %2 more files (the exposure's samples)")
                             .arg(in.fileSamples.front().fileName)
                             .arg(in.fileSamples.size() - 1);
    in.source.sha256.clear();
}

}  // namespace

int cmdReport(const Args& a, const Io& io) {
    if (!a.has("out"))
        throw usage(QStringLiteral("report needs --out REPORT.pdf"));
    // Every option is checked before the file is read.
    report::Options o;
    if (a.has("from"))
        o.from = tickOption(a, "from", analysis::kNoTick);
    if (a.has("to"))
        o.to = tickOption(a, "to", analysis::kLastTick);
    for (const QString& e : a.all("exclude")) {
        const auto [from, to] = stretchOf(e, "exclude");
        o.excluded.push_back({from, to, "--exclude"});
    }
    if (o.from && o.to && emptyRange(*o.from, *o.to))
        throw usage(
            QStringLiteral("--from %1 is not before --to %2").arg(a.value("from"), a.value("to")));
    if (a.has("intervals"))
        o.intervalMs = durationOption(a, "intervals");
    o.periods = a.has("periods");
    o.den = periodsOption(a);
    if (a.has("events")) {
        const LevelSeconds e = levelSecondsOption(a, "events");
        o.eventLevel = e.level;
        o.eventMinS = e.seconds;
    }
    if (a.has("exposure")) {
        o.regimes = regimesOption(a.value("exposure"));
        iso9612Options(a, o.regimes);
        o.teHours = a.has("te") ? numberOption(a, "te") : 0;
        o.strategy = strategyOption(a);
        o.dayStartMinute = dayStartOption(a);
        o.groupSize = a.has("group-size") ? wholeOption(a, "group-size") : 0;
        if ((a.has("sample") || a.has("group-size")) && o.strategy != analysis::Strategy::Job)
            throw usage(QStringLiteral("--sample and --group-size go with --strategy job"));
        o.samples = sampleOptions(a);
        o.instrumentClass = a.has("instrument-class") ? wholeOption(a, "instrument-class") : 2;
    }
    o.tasks = taskOptions(a);
    const QDate meterVerified = dateOption(a, "meter-verified");
    const QDate calibratorVerified = dateOption(a, "calibrator-verified");
    o.dateFormat = a.value("date-format");
    o.zone = a.value("zone");
    o.distribution = a.has("distribution");
    o.minCoverage = minCoverageOption(a);
    // The report can be written before anything is read.
    const QString path = a.positional[0];
    const QString out = a.value("out");
    // Several files are the samples of a job-based exposure, each on a time line of its own.
    const bool severalFiles = a.positional.size() > 1;
    if (severalFiles) {
        if (o.regimes.empty() || o.strategy != analysis::Strategy::Job)
            throw usage(QStringLiteral("unexpected argument '%1': several files are the samples "
                                       "of --exposure with --strategy job")
                            .arg(a.positional[1]));
        if (!o.samples.empty())
            throw usage(QStringLiteral("the samples are the files or --sample, not both"));
        if (a.has("task"))
            throw usage(QStringLiteral("tasks make the exposure task-based, not job-based"));
        if (!(o.teHours > 0))
            throw usage(
                QStringLiteral("--strategy job needs --te HOURS, the length of the working day"));
    }
    checkTarget(out, a.positional);
    const QString tablesDir = a.value("tables");
    if (a.has("tables") && !QFileInfo(tablesDir).isDir())
        throw Failure{kExitFile, QStringLiteral("--tables %1 is no folder").arg(native(tablesDir))};
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw Failure{kExitFile, QStringLiteral("the report needs the program's fonts: run "
                                                "sonodesk-cli report as a command of its own")};

    // The hash is of the very bytes the readings were read from.
    QCryptographicHash sha(QCryptographicHash::Sha256);
    const FileReadings file = readReadings(a, path, &sha);
    stopPoint(QStringLiteral("nothing was written"));
    const analysis::Timeline t = file.timeline();
    stopPoint(QStringLiteral("nothing was written"));
    if (o.from)
        o.from = instantOf(*o.from, t);
    if (o.to)
        o.to = instantOf(*o.to, t);
    for (analysis::Stretch& e : o.excluded) {
        e.from = instantOf(e.from, t);
        e.to = instantOf(e.to, t);
    }
    toInstants(o.tasks, t);
    toInstants(o.samples, t);
    report::Input in;
    in.titles = {a.value("title"),
                 a.value("notes"),
                 a.value("site"),
                 a.value("operator"),
                 QDateTime::currentDateTime(),
                 a.value("client"),
                 a.value("workplace"),
                 a.value("worker"),
                 a.value("instrument"),
                 a.value("serial"),
                 {},
                 {},
                 a.value("microphone"),
                 a.value("responsible"),
                 a.value("calibrator"),
                 a.value("calibrator-serial"),
                 0,
                 {},
                 meterVerified,
                 calibratorVerified};
    if (a.has("calibration-before"))
        in.titles.calibrationBefore = numberOption(a, "calibration-before");
    if (a.has("calibration-after"))
        in.titles.calibrationAfter = numberOption(a, "calibration-after");
    if (a.has("calibrator-class"))
        in.titles.calibratorClass = wholeOption(a, "calibrator-class");
    if (a.has("calibrator-level"))
        in.titles.calibratorLevel = numberOption(a, "calibrator-level");
    in.source.fileName = QFileInfo(path).fileName();
    in.source.sha256 = QString::fromLatin1(sha.result().toHex());
    if (suffixOf(path) == QLatin1String("rec")) {
        in.source.set = wholeOption(a, "set");
        in.source.meter = QStringLiteral("NX410 data logger");
    }
    // A data set, a graph file or a table's weighting column says which.
    if (file.weighting != 0)
        in.source.weighting = QString(QLatin1Char(file.weighting));
    in.source.intervalS = file.intervalS;
    in.source.notes = file.notes(t);
    in.options = std::move(o);
    in.timeline = &t;
    in.fileExclusions = file.exclusions;
    in.fileTasks = file.tasks;
    in.annotations = file.annotations;
    in.cWeighted = file.cWeighted();
    // A report of nothing would look like a measurement: refused before anything is written.
    if (analysis::summarize(t, report::selectionOf(in)).count == 0)
        throw Failure{kExitFile,
                      QStringLiteral("%1 holds no readings in the chosen time (--from, --to, "
                                     "--exclude): no report written")
                          .arg(native(path))};
    // Exposure settings the figures cannot come of are refused, as analyze refuses them.
    std::deque<FileReadings> fileReadings;
    std::deque<analysis::Timeline> fileTimelines;
    if (severalFiles)
        addFileSamples(a, io, in, fileReadings, fileTimelines);
    else if (!in.options.regimes.empty()) {
        const std::string refused =
            analysis::checkExposure(t, report::selectionOf(in), report::exposureSettingsOf(in));
        if (!refused.empty())
            throw usage(QString::fromStdString(refused));
    }
    // The tables as analyze writes them, from the same descriptions; every one checked first.
    std::vector<std::pair<QString, QByteArray>> tables;
    if (a.has("tables"))
        for (const report::NamedTable& table : report::reportTables(in, TableStyle::Csv)) {
            QByteArray bytes;
            writeTable([&bytes](QByteArrayView b) { bytes.append(b); }, false, table.table.data);
            tables.emplace_back(QDir(tablesDir).filePath(table.name + QStringLiteral(".csv")),
                                std::move(bytes));
            checkTarget(tables.back().first, a.positional);
            stopPoint(QStringLiteral("nothing was written"));
        }
    QString error;
    const std::optional<QByteArray> pdf = report::reportPdf(in, &error);
    if (!pdf)
        throw writeFailure(targetName(out), error);
    // A PDF that embeds no font has no text (no font was found to paint it with): it would
    // look written, so it is refused.
    if (!pdf->contains("/FontFile")) {
        const QString folder = qEnvironmentVariable("QT_QPA_FONTDIR");
        throw Failure{
            kExitFile,
            QStringLiteral("no fonts found%1: a report would have no text, so none was "
                           "written")
                .arg(folder.isEmpty() ? QString() : QStringLiteral(" in ") + native(folder))};
    }
    // Everything is made before the first file is written: a stop or a failure from here leaves
    // none of the files of this report.
    stopPoint(QStringLiteral("nothing was written"));
    QStringList written;
    try {
        for (const auto& table : tables) {
            streamTarget(table.first, io, [&table](const Put& put) { put(table.second); });
            written << table.first;
        }
        streamTarget(out, io, [&pdf](const Put& put) { put(*pdf); });
    } catch (const Failure&) {
        for (const QString& made : written)
            if (!isStdio(made) && QFileInfo(made).isFile())
                QFile::remove(made);
        throw;
    }
    if (!severalFiles)
        tellInput(a, io, path, file, t);
    // Every regime asked for refused: the report says so, and a script tells it by the status.
    if (in.cWeighted && !in.options.regimes.empty()) {
        io.message(QStringLiteral("the readings are C-weighted: exposure needs A-weighted levels"));
        return kExitFile;
    }
    return kExitOk;
}

}  // namespace cli
