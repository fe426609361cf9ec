/*
 * Turns the command line into one command's run and its exit status. run answers the help, version
 * and manual forms itself, then parses argv against the command table, rejects option clashes and
 * calls the handler that handlerFor finds by the parsed command's name. A Failure thrown by
 * checkOptions or a handler, an EComError, or a guarded call that reports a failed meter line each
 * becomes one message on io and an exit code.
 */
#include <QCoreApplication>

#include "cli/CliCommands.h"
#include "cli/CliFailure.h"
#include "cli/CliOptions.h"
#include "core/Guard.h"
#include "link/TComPort.h"
#include "nx410/Capabilities.h"

namespace cli {

namespace {
using Handler = int (*)(const Args&, const Io&);

// The meter's commands as the table of what the meter can do names them.
QString meterCommand(nx410::Exchange e) {
    return QLatin1String(nx410::capability(e).command);
}

// QHash::value gives a default-constructed Handler, a null pointer, for a name the table lacks.
// The meter commands are keyed by the same capability names that the command table uses, so a
// parsed command's name finds its handler.
Handler handlerFor(const QString& name) {
    using nx410::Exchange;
    // Built on the first call only; the initialization of a static local is thread-safe.
    static const QHash<QString, Handler> table = {
        {meterCommand(Exchange::Search), cmdPorts},
        {meterCommand(Exchange::Live), cmdLive},
        {meterCommand(Exchange::Monitor), cmdMonitor},
        {meterCommand(Exchange::Download), cmdDownload},
        {QStringLiteral("sets"), cmdSets},
        {QStringLiteral("export"), cmdExport},
        {meterCommand(Exchange::Recall), cmdRecall},
        {meterCommand(Exchange::Information), cmdInfo},
        {meterCommand(Exchange::SetClock), cmdSetClock},
        {meterCommand(Exchange::SetInterval), cmdSetInterval},
        {meterCommand(Exchange::Erase), cmdErase},
        {QStringLiteral("stats"), cmdStats},
        {QStringLiteral("analyze"), cmdAnalyze},
        {QStringLiteral("report"), cmdReport},
        {QStringLiteral("convert"), cmdConvert},
        {QStringLiteral("layouts"), cmdLayouts},
        {QStringLiteral("survey"), cmdSurvey},
    };
    return table.value(name);
}
}  // namespace

// The order of the checks matters: 'help a b' is caught before the bare help test, which would
// otherwise print the overview, and --version and --man count only as the first word. After
// parsing, --help and --version given within a command are honoured as well.
int run(const QStringList& argv, const Io& io) {
    // "help COMMAND" as git users type it; more words are a mistyped command, not a question.
    if (argv.size() > 2 && argv.front() == QLatin1String("help")) {
        io.message(QStringLiteral("sonodesk-cli: help takes one command, as in 'help %1'; "
                                  "unexpected '%2'")
                       .arg(argv[1], argv[2]));
        return kExitUsage;
    }
    if (argv.size() == 2 && argv.front() == QLatin1String("help")) {
        const CommandEntry* c = findCommand(argv[1]);
        if (!c) {
            io.message(
                QStringLiteral("sonodesk-cli: unknown command '%1' (try --help)").arg(argv[1]));
            return kExitUsage;
        }
        io.out(commandHelp(*c).toUtf8());
        return kExitOk;
    }
    if (!argv.isEmpty() &&
        (argv.front() == QLatin1String("--help") || argv.front() == QLatin1String("-h") ||
         argv.front() == QLatin1String("help"))) {
        io.out(overviewHelp().toUtf8());
        return kExitOk;
    }
    // argv can be empty only here, since each test above checks its size first.
    if (argv.isEmpty()) {
        io.message(QStringLiteral("sonodesk-cli: no command given (try --help)"));
        return kExitUsage;
    }
    if (argv.front() == QLatin1String("--version")) {
        io.out("sonodesk-cli " SONODESK_VERSION "\n");
        return kExitOk;
    }
    if (argv.front() == QLatin1String("--man")) {
        io.out(manPage());
        return kExitOk;
    }
    QString error;
    const auto args = parseArgs(argv, &error);
    if (!args) {
        io.message(QStringLiteral("sonodesk-cli: ") + error);
        return kExitUsage;
    }
    // For example, 'stats --help' prints the help of stats, not the overview.
    if (args->has("help")) {
        io.out(commandHelp(*args->command).toUtf8());
        return kExitOk;
    }
    if (args->has("version")) {
        io.out("sonodesk-cli " SONODESK_VERSION "\n");
        return kExitOk;
    }
    if (args->has("port") && args->has("demo")) {
        io.message(QStringLiteral("sonodesk-cli: give --port or --demo, not both"));
        return kExitUsage;
    }
    // checkOptions sits inside the try so that its Failure is told with the command's name and its
    // own exit code.
    try {
        checkOptions(*args);
        int code = kExitOk;
        // The lambda stores the handler's status in code; a false return from guardedCall means
        // the meter line failed, whatever code holds.
        if (guardedCall([&] { code = handlerFor(QLatin1String(args->command->name))(*args, io); }))
            return code;
        io.message(QStringLiteral("sonodesk-cli %1: the line to the meter failed")
                       .arg(QLatin1String(args->command->name)));
        return kExitMeter;
    } catch (const Failure& f) {
        io.message(QStringLiteral("sonodesk-cli %1: %2")
                       .arg(QLatin1String(args->command->name), f.message));
        // Each Failure carries its own exit status, such as kExitUsage or kExitFile.
        return f.code;
    } catch (const EComError& e) {
        io.message(QStringLiteral("sonodesk-cli %1: %2")
                       .arg(QLatin1String(args->command->name), QString::fromLocal8Bit(e.what())));
        return kExitMeter;
    }
}

}  // namespace cli
