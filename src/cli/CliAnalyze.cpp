/*
 * Runs analyze: checks every option, reads one file or, for the job-based exposure, several, and
 * prints one table. A single file's readings become a timeline; the given selection's times are
 * turned into instants on it and the file's own exclusions are added, then the chosen table is
 * made and written, with its note on standard error. stopPoint is called between the slow steps,
 * so a stop leaves the output empty. The exit status is kExitFile when the exposure was asked of
 * C-weighted readings and refused.
 */
#include "analysis/Summary.h"
#include "cli/CliCommands.h"
#include "cli/CliFailure.h"
#include "cli/CliOptions.h"
#include "cli/CliReaders.h"
#include "cli/CliStreams.h"
#include "report/AnalysisTables.h"

namespace cli {

namespace {

// Shared by the check in writeExposure and the one in cmdAnalyze, so both refusals read alike.
const char* const kJobOnly = "--sample and --group-size go with --strategy job";

// Every table is written as its description says; these add what goes to standard error.
void writeWithNote(const Args& a, const Io& io, const TableData& table) {
    // A stop while the figures were made prints none of them.
    stopPoint(QStringLiteral("nothing was printed"));
    // The table goes to standard output, as JSON with --json, and only then its note goes to
    // standard error in the CSV style.
    writeTable(io.out, a.has("json"), table);
    if (!table.noteText.isEmpty())
        io.message(noteOf(table, TableStyle::Csv));
}

void writeEvents(const Args& a, const Io& io, const analysis::Timeline& t,
                 const analysis::Selection& sel) {
    const LevelSeconds e = levelSecondsOption(a, "events");
    writeWithNote(a, io, eventsData(t, sel, e.level, e.seconds));
}

// Several files as the samples of the job-based strategy, each on a time line of its own (the
// dosimeters of several workers of the group, worn at once): each file's kept readings one
// sample. Each file is told of as it is read.
struct FileSamples {
    // One row per file, in the order of the positional arguments: its span, its path, its measured
    // time and its LAeq.
    std::vector<analysis::SampleRow> samples;
    // The levels of every file pooled, for the figures of the whole job.
    analysis::LevelDistribution pooled;
    // The weighting of the last file read; each following file must match it.
    bool cWeighted = false;
};

FileSamples samplesOfFiles(const Args& a, const Io& io, const analysis::Selection& given) {
    FileSamples out;
    for (const QString& path : a.positional) {
        // A file that fails to read throws before any table is begun.
        const FileReadings f = readReadings(a, path);
        stopPoint(QStringLiteral("nothing was printed"));
        const analysis::Timeline t = f.timeline();
        tellInput(a, io, path, f, t);
        // A fresh copy per file, because the given times must become instants on this file's own
        // timeline.
        analysis::Selection sel = given;
        // Converts only the given exclusions, whose count is taken before the file's own are
        // appended, so the file's exclusions are not converted a second time.
        toInstants(sel, sel.exclusions.size(), t);
        sel.exclusions.insert(sel.exclusions.end(), f.exclusions.begin(), f.exclusions.end());
        const analysis::Summary sum = analysis::summarize(t, sel);
        // A file with no reading in the selection would be a sample of zero time, so it stops the
        // whole command.
        if (sum.count == 0)
            throw Failure{kExitFile, QStringLiteral("%1 holds no readings in the chosen time: it "
                                                    "is no sample")
                                         .arg(native(path))};
        out.samples.push_back(
            {{sum.start, sum.end, path.toStdString()}, sum.measured, sum.levels.laeq()});
        requireOneWeighting(a.positional.front(),
                            out.samples.size() == 1 ? f.cWeighted() : out.cWeighted, path,
                            f.cWeighted());
        analysis::addLevels(out.pooled, t, sel);
        out.cWeighted = f.cWeighted();
    }
    return out;
}

// The job-based exposure of several files; whether every regime was refused (C-weighted).
bool writeJobOfFiles(const Args& a, const Io& io, const analysis::Selection& sel) {
    // The regimes are parsed first, so a bad regime is refused before any file is read.
    const std::vector<analysis::Regime> regimes = regimesOption(a.value("exposure"));
    if (a.has("sample"))
        throw usage(QStringLiteral("the samples are the files or --sample, not both"));
    if (a.has("task"))
        throw usage(QStringLiteral("tasks make the exposure task-based, not job-based"));
    if (!a.has("te"))
        throw usage(
            QStringLiteral("--strategy job needs --te HOURS, the length of the working day"));
    analysis::ExposureSettings settings;
    settings.teHours = numberOption(a, "te");
    settings.strategy = analysis::Strategy::Job;
    // 0 when --group-size is absent; class 2 is taken when --instrument-class is absent.
    settings.groupSize = a.has("group-size") ? wholeOption(a, "group-size") : 0;
    settings.instrumentClass = a.has("instrument-class") ? wholeOption(a, "instrument-class") : 2;
    FileSamples files = samplesOfFiles(a, io, sel);
    settings.cWeighted = files.cWeighted;
    const analysis::ExposureResult r =
        analysis::jobExposure(std::move(files.samples), files.pooled, regimes, settings);
    writeWithNote(a, io, exposureData(r, settings, minCoverageOption(a)));
    return settings.cWeighted;
}

// Whether every regime asked for was refused (C-weighted readings): a script tells that from a
// result by the exit status.
bool writeExposure(const Args& a, const Io& io, const analysis::Timeline& t,
                   const analysis::Selection& sel, const FileReadings& file) {
    const std::vector<analysis::Regime> regimes = regimesOption(a.value("exposure"));
    analysis::ExposureSettings settings;
    settings.teHours = a.has("te") ? numberOption(a, "te") : 0;
    settings.strategy = strategyOption(a);
    settings.dayStartMinute = dayStartOption(a);
    settings.groupSize = a.has("group-size") ? wholeOption(a, "group-size") : 0;
    settings.instrumentClass = a.has("instrument-class") ? wholeOption(a, "instrument-class") : 2;
    settings.samples = sampleOptions(a);
    // The --sample stretches become instants on this timeline before the engine sees them.
    toInstants(settings.samples, t);
    settings.cWeighted = file.cWeighted();
    // Tasks from the command line replace the file's own tasks; they are not merged with them.
    if (a.has("task")) {
        settings.tasks = taskOptions(a);
        toInstants(settings.tasks, t);
    } else {
        settings.tasks = file.tasks;
    }
    // The options' own words for what the engine refuses.
    if (a.has("te") && !settings.tasks.empty())
        throw usage(
            QStringLiteral("--te goes without tasks: a task-based day lasts the sum of "
                           "the tasks' hours"));
    if (settings.strategy == analysis::Strategy::Job && settings.samples.empty())
        throw usage(QStringLiteral("--strategy job needs --sample FROM..TO (five or more)"));
    if (settings.strategy == analysis::Strategy::Job && !a.has("te"))
        throw usage(
            QStringLiteral("--strategy job needs --te HOURS, the length of the working day"));
    if (!settings.samples.empty() && settings.strategy != analysis::Strategy::Job)
        throw usage(QString::fromLatin1(kJobOnly));
    // An empty string means the engine accepts the settings; anything else is its reason, told as
    // a usage error.
    const std::string error = analysis::checkExposure(t, sel, settings);
    if (!error.empty())
        throw usage(QString::fromStdString(error));
    writeWithNote(a, io,
                  exposureData(t, sel, regimes, settings, file.cWeighted(), minCoverageOption(a)));
    return settings.cWeighted;
}

}  // namespace

int cmdAnalyze(const Args& a, const Io& io) {
    // Exactly one of these may be given; none gives the summary.
    const char* tables[] = {"summary", "intervals", "periods",
                            "events",  "exposure",  "distribution"};
    QStringList chosen;
    for (const char* t : tables)
        if (a.has(t))
            chosen << QStringLiteral("--") + QLatin1String(t);
    if (chosen.size() > 1)
        throw usage(
            QStringLiteral("one table per call: %1").arg(chosen.join(QStringLiteral(", "))));
    // The values taken here only for their check are thrown away; taskOptions, for instance, is
    // called just to throw on a malformed --task.
    analysis::Selection sel = selectionOption(a);
    // Every option is checked before the file is read.
    const analysis::DenPeriods periods = periodsOption(a);
    if (a.has("task"))
        taskOptions(a);
    if (a.has("exposure")) {
        iso9612Options(a, regimesOption(a.value("exposure")));
        strategyOption(a);
        dayStartOption(a);
        sampleOptions(a);
    }
    // --sample and --group-size are refused unless --exposure is given with --strategy job.
    if ((a.has("sample") || a.has("group-size")) &&
        !(a.has("exposure") && strategyOption(a) == analysis::Strategy::Job))
        throw usage(QString::fromLatin1(kJobOnly));
    // Several files are the samples of the job-based strategy.
    const bool severalFiles = a.positional.size() > 1;
    if (severalFiles && !(a.has("exposure") && strategyOption(a) == analysis::Strategy::Job))
        throw usage(QStringLiteral("unexpected argument '%1': several files are the samples of "
                                   "--exposure with --strategy job")
                        .arg(a.positional[1]));
    // Several files skip the single-file path entirely; the refused flag of the job decides the
    // exit status.
    if (severalFiles)
        return writeJobOfFiles(a, io, sel) ? kExitFile : kExitOk;
    const FileReadings file = readReadings(a, a.positional[0]);
    const QString nothing = QStringLiteral("nothing was printed");
    stopPoint(nothing);
    const analysis::Timeline t = file.timeline();
    stopPoint(nothing);
    // As in samplesOfFiles: the given exclusions are converted first, then the file's own are
    // appended.
    toInstants(sel, sel.exclusions.size(), t);
    sel.exclusions.insert(sel.exclusions.end(), file.exclusions.begin(), file.exclusions.end());
    const bool json = a.has("json");
    bool refused = false;
    if (a.has("intervals"))
        writeWithNote(a, io,
                      intervalsData(t, sel, durationOption(a, "intervals"), minCoverageOption(a)));
    else if (a.has("periods"))
        writeWithNote(a, io, periodsData(t, sel, periods, minCoverageOption(a)));
    else if (a.has("events"))
        writeEvents(a, io, t, sel);
    else if (a.has("exposure"))
        refused = writeExposure(a, io, t, sel, file);
    else {
        // The summary, the default, gains the Lmax column that the file's maximum readings give.
        const TableData table = a.has("distribution")
                                    ? distributionData(t, sel)
                                    : withMaxColumn(summaryData(t, sel), file, sel);
        stopPoint(nothing);
        writeTable(io.out, json, table);
    }
    // These notes follow the table, so they never come before it on the terminal.
    tellNothingSelected(io, a.positional[0], t, sel);
    tellInput(a, io, a.positional[0], file, t);
    // kExitFile lets a script tell a refused exposure from a result.
    return refused ? kExitFile : kExitOk;
}

}  // namespace cli
