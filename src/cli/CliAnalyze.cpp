#include "cli/CliCommands.h"
#include "cli/CliFailure.h"
#include "cli/CliOptions.h"
#include "cli/CliReaders.h"
#include "report/AnalysisTables.h"

namespace cli {

namespace {

// Every table is written as its description says; these add what goes to standard error.
void writeEvents(const Args& a, const Io& io, const analysis::Timeline& t,
                 const analysis::Selection& sel) {
    const LevelSeconds e = levelSecondsOption(a, "events");
    const TableData table = eventsData(t, sel, e.level, e.seconds);
    writeTable(io.out, a.has("json"), table);
    io.message(noteOf(table, TableStyle::Csv));
}

void writeExposure(const Args& a, const Io& io, const analysis::Timeline& t,
                   const analysis::Selection& sel, const FileReadings& file) {
    const std::vector<analysis::Regime> regimes = regimesOption(a.value("exposure"));
    analysis::ExposureSettings settings;
    settings.teHours = a.has("te") ? numberOption(a, "te") : 0;
    settings.strategy = strategyOption(a);
    settings.instrumentClass = a.has("instrument-class") ? wholeOption(a, "instrument-class") : 2;
    settings.samples = sampleOptions(a);
    toInstants(settings.samples, t);
    settings.cWeighted = file.cWeighted;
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
        throw usage(QStringLiteral("--sample goes with --strategy job"));
    const std::string error = analysis::checkExposure(t, sel, settings);
    if (!error.empty())
        throw usage(QString::fromStdString(error));
    const TableData table = exposureData(t, sel, regimes, settings, file.cWeighted);
    writeTable(io.out, a.has("json"), table);
    io.message(noteOf(table, TableStyle::Csv));
}

}  // namespace

int cmdAnalyze(const Args& a, const Io& io) {
    const char* tables[] = {"summary", "intervals", "periods",
                            "events",  "exposure",  "distribution"};
    QStringList chosen;
    for (const char* t : tables)
        if (a.has(t))
            chosen << QStringLiteral("--") + QLatin1String(t);
    if (chosen.size() > 1)
        throw usage(
            QStringLiteral("one table per call: %1").arg(chosen.join(QStringLiteral(", "))));
    analysis::Selection sel;
    sel.from = tickOption(a, "from", analysis::kNoTick);
    sel.to = tickOption(a, "to", analysis::kLastTick);
    for (const QString& e : a.all("exclude")) {
        const auto [from, to] = stretchOf(e, "exclude");
        sel.exclusions.push_back({from, to, "--exclude"});
    }
    // Every option is checked before the file is read.
    const analysis::DenPeriods periods = periodsOption(a);
    if (a.has("task"))
        taskOptions(a);
    if (a.has("exposure")) {
        regimesOption(a.value("exposure"));
        strategyOption(a);
        sampleOptions(a);
    }
    if (sel.from != analysis::kNoTick && sel.to != analysis::kLastTick && sel.to <= sel.from)
        throw usage(
            QStringLiteral("--from %1 is not before --to %2").arg(a.value("from"), a.value("to")));
    // --to is where the selection ends: a reading stamped then is not in it.
    if (sel.to != analysis::kLastTick)
        sel.to -= 1;
    const FileReadings file = readReadings(a, a.positional[0]);
    const analysis::Timeline t = file.timeline();
    toInstants(sel, sel.exclusions.size(), t);
    sel.exclusions.insert(sel.exclusions.end(), file.exclusions.begin(), file.exclusions.end());
    const bool json = a.has("json");
    if (a.has("intervals"))
        writeTable(io.out, json, intervalsData(t, sel, durationOption(a, "intervals")));
    else if (a.has("periods"))
        writeTable(io.out, json, periodsData(t, sel, periods));
    else if (a.has("events"))
        writeEvents(a, io, t, sel);
    else if (a.has("exposure"))
        writeExposure(a, io, t, sel, file);
    else if (a.has("distribution"))
        writeTable(io.out, json, distributionData(t, sel));
    else
        writeTable(io.out, json, summaryData(t, sel));
    tellInput(a, io, a.positional[0], file, t);
    return kExitOk;
}

}  // namespace cli
