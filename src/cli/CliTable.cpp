#include "cli/CliTable.h"

#include <QSet>

#include <limits>
#include <string_view>

#include "nx410/Capabilities.h"
#include "report/AnalysisTables.h"

namespace cli {

OptionEntry OptionEntry::whole(double from, double to) const {
    OptionEntry o = *this;
    o.valueType = OptionType::Whole;
    o.lo = from;
    o.hi = to;
    return o;
}

OptionEntry OptionEntry::number(double above, double upTo, const char* unit) const {
    OptionEntry o = *this;
    o.valueType = OptionType::Number;
    o.lo = above;
    o.hi = upTo;
    o.example = unit;
    return o;
}

OptionEntry OptionEntry::duration(const char* examples) const {
    OptionEntry o = *this;
    o.valueType = OptionType::Duration;
    o.example = examples;
    return o;
}

OptionEntry OptionEntry::levelSeconds(double levelFrom, double levelTo, double secondsFrom,
                                      double secondsTo, const char* examples) const {
    OptionEntry o = *this;
    o.valueType = OptionType::LevelSeconds;
    o.lo = levelFrom;
    o.hi = levelTo;
    o.secondsLo = secondsFrom;
    o.secondsHi = secondsTo;
    o.example = examples;
    return o;
}

OptionEntry OptionEntry::time() const {
    OptionEntry o = *this;
    o.valueType = OptionType::Time;
    return o;
}

OptionEntry OptionEntry::with(const char* option) const {
    OptionEntry o = *this;
    o.needs = option;
    return o;
}

OptionEntry OptionEntry::repeatable() const {
    OptionEntry o = *this;
    o.many = true;
    return o;
}

namespace {

const std::vector<OptionEntry> kOutput = {
    {"json", nullptr, "Print JSON Lines (one object per line) instead of CSV."},
    {"help", nullptr, "Show the command's help and exit (-h too)."},
    {"version", nullptr, "Show the program's version and exit."},
};
const std::vector<OptionEntry> kMeter = {
    {"port", "PATH", "The meter's serial device. Without it the system's ports are searched."},
    {"demo", nullptr, "Use the built-in simulated meter (with recorded data to try)."},
};
}  // namespace

const std::vector<OptionEntry>& outputOptions() {
    return kOutput;
}
const std::vector<OptionEntry>& meterOptions() {
    return kMeter;
}

const CommandEntry* findCommand(const QString& name) {
    for (const CommandEntry& c : commands())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

const OptionEntry* findOption(const CommandEntry& c, const QString& name) {
    const auto in = [&name](const std::vector<OptionEntry>& list) -> const OptionEntry* {
        for (const OptionEntry& o : list)
            if (name == QLatin1String(o.name))
                return &o;
        return nullptr;
    };
    if (const OptionEntry* o = in(c.options))
        return o;
    if (const OptionEntry* o = in(kOutput))
        return c.json || name != QLatin1String("json") ? o : nullptr;
    return c.meter ? in(kMeter) : nullptr;
}

std::optional<Args> parseArgs(const QStringList& argv, QString* error) {
    Args args;
    if (argv.isEmpty()) {
        *error = QStringLiteral("no command given (try --help)");
        return std::nullopt;
    }
    args.command = findCommand(argv.front());
    if (!args.command) {
        *error = QStringLiteral("unknown command '%1' (try --help)").arg(argv.front());
        return std::nullopt;
    }
    const CommandEntry& c = *args.command;
    bool optionsEnd = false;
    for (qsizetype i = 1; i < argv.size(); ++i) {
        const QString& a = argv[i];
        if (!optionsEnd && a == QLatin1String("-h")) {
            args.flags << QStringLiteral("help");
            continue;
        }
        if (optionsEnd || !a.startsWith(QLatin1String("--"))) {
            args.positional << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        }
        QString name = a.mid(2);
        std::optional<QString> value;
        if (const qsizetype eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
        }
        const OptionEntry* o = findOption(c, name);
        if (!o) {
            *error = QStringLiteral("'%1' has no option --%2").arg(QLatin1String(c.name), name);
            return std::nullopt;
        }
        if (!o->arg) {
            if (value) {
                *error = QStringLiteral("--%1 takes no value").arg(name);
                return std::nullopt;
            }
            args.flags << name;
            continue;
        }
        if (!value) {
            if (i + 1 >= argv.size()) {
                *error = QStringLiteral("--%1 needs a value (%2)").arg(name, QLatin1String(o->arg));
                return std::nullopt;
            }
            value = argv[++i];
        }
        if (!o->many && args.values.contains(name)) {
            *error = QStringLiteral("--%1 is given twice ('%2' and '%3'): give it once")
                         .arg(name, args.values.value(name), *value);
            return std::nullopt;
        }
        args.values.insert(name, *value);
        args.lists[name] << *value;
    }
    if (args.has("help") || args.has("version"))
        return args;
    const auto n = args.positional.size();
    if (n < c.minArgs || n > c.maxArgs) {
        *error =
            n < c.minArgs
                ? QStringLiteral("'%1' needs %2 (try %1 --help)")
                      .arg(QLatin1String(c.name), QString::fromLatin1(c.synopsis)
                                                      .section(QLatin1Char(' '), 0, c.minArgs - 1))
                : QStringLiteral("unexpected argument '%1'").arg(args.positional.at(c.maxArgs));
        return std::nullopt;
    }
    return args;
}

QString overviewHelp() {
    QString s = QStringLiteral(
        "Usage: sonodesk-cli COMMAND [OPTIONS] [ARGS]\n"
        "The NX410 sound level meter and its files from scripts: CSV (or JSON Lines with --json) "
        "on standard output, messages on standard error.\n\nCommands:\n");
    for (const CommandEntry& c : commands())
        s += (QStringLiteral("  ") + QLatin1String(c.name)).leftJustified(16) +
             QLatin1String(c.summary) + QLatin1Char('\n');
    s += QStringLiteral(
        "\nTimes are ISO 8601: readings of the computer's clock with their offset from UTC "
        "(2026-10-25T02:30:00.000+01:00), the meter's without one (it keeps no summer time). "
        "Times given to --from, --to, --exclude and --task are wall times as the readings' "
        "clock showed them. Lines of a table that are no readings, duplicate or backward times "
        "and levels outside 20.0..140.0 dB are counted and told on standard error.\n"
        "\n'sonodesk-cli help COMMAND' or 'sonodesk-cli COMMAND --help' tells more of each.\n"
        "Exit status: 0 success, 1 usage error, 2 meter or line failure, 3 bad or damaged file "
        "(or one that cannot be written, standard output included: a full disk, a pipe whose "
        "reader went away), 130 stopped by Ctrl-C, 143 stopped by SIGTERM (live and monitor, "
        "which run until stopped, end 0).\n");
    return s;
}

namespace {
// Text for roff: a backslash doubled, a leading dot or quote guarded, dashes of options kept.
QByteArray roff(const QString& text) {
    QByteArray b = text.toUtf8();
    b.replace('\\', "\\e");
    b.replace('-', "\\-");
    if (b.startsWith('.') || b.startsWith('\''))
        b.prepend("\\&");
    return b;
}
void roffOption(QByteArray& m, const OptionEntry& o) {
    m += ".TP\n\\fB\\-\\-" + roff(QLatin1String(o.name)) + "\\fR";
    if (o.arg)
        m += " \\fI" + roff(QLatin1String(o.arg)) + "\\fR";
    m += '\n' + roff(QLatin1String(o.help)) + '\n';
}
}  // namespace

QByteArray manPage() {
    QByteArray m;
    m += ".\\\" Made by sonodesk-cli --man from its own option tables; do not edit.\n";
    m += ".TH SONODESK\\-CLI 1 \"\" \"SonoDesk " SONODESK_VERSION "\" \"User Commands\"\n";
    m += ".SH NAME\nsonodesk\\-cli \\- the NX410 sound level meter and its files from scripts\n";
    m += ".SH SYNOPSIS\n.B sonodesk\\-cli\n\\fICOMMAND\\fR [\\fIOPTIONS\\fR] [\\fIARGS\\fR]\n";
    m += ".SH DESCRIPTION\n"
         "One command per task. Results go to standard output as CSV with a header line, or as "
         "JSON Lines with \\fB\\-\\-json\\fR; progress and messages go to standard error. Times "
         "are ISO 8601, with milliseconds where they exist: readings of the computer's clock "
         "(live, monitor, a recording) carry their offset from UTC "
         "(2026\\-10\\-25T02:30:00.000+01:00), the meter's own (data sets, stored readings) "
         "none, as its clock keeps no zone or summer time (2024\\-03\\-15T14:30:05); times "
         "given to \\fB\\-\\-from\\fR, \\fB\\-\\-to\\fR, \\fB\\-\\-exclude\\fR and "
         "\\fB\\-\\-task\\fR are wall times as the readings' clock showed them; levels are in dB "
         "with one decimal and a point, whatever the locale. Data "
         "sets are numbered from 1. An option given twice is refused, but for "
         "\\fB\\-\\-exclude\\fR, "
         "\\fB\\-\\-task\\fR and \\fB\\-\\-sample\\fR, whose values add up. No command writes over "
         "a file it reads: an output that is "
         "one of its inputs, under any name or link, is refused (exit status 1) before anything "
         "is written. An output of \\- is standard output; a device or a FIFO is written as it "
         "is, never replaced.\n";
    m += ".SH JSON LINES\n"
         "With \\fB\\-\\-json\\fR each row is one JSON object whose keys are the columns "
         "named for each command below; every command names a figure alike: \\fBlaeq\\fR, "
         "\\fBlmax\\fR, \\fBlmin\\fR, \\fBlmax_time\\fR, \\fBlmin_time\\fR, "
         "\\fBl10\\fR.\\|.\\|. (no two keys differ only by the case of their letters). "
         "Levels are in the weighting of the readings: where the file says C, laeq is LCeq and "
         "sel LCE, and the weighting field (a column of sets and stats, of the input line of "
         "stats and analyze) says so. A value that is not there is null, never an empty string. "
         "stats and analyze end with one more line, {\"input\": {...}}, always: file (the name "
         "given), weighting (\"C\" where the file says so, else \"A\"), and for a table "
         "lines, readings, header_line, lines_skipped and skipped (each kind with count and "
         "first_line), then anomalies (no_time, duplicate_time, backward_time, over_range, "
         "under_range with count and first_line or first_reading).\n";
    m += ".SH COMMANDS\n";
    for (const CommandEntry& c : commands()) {
        m +=
            ".SS \"" + roff(QLatin1String(c.name)) + ' ' + roff(QLatin1String(c.synopsis)) + "\"\n";
        m += roff(QLatin1String(c.summary)) + ' ' + roff(c.details) + '\n';
        for (const OptionEntry& o : c.options)
            roffOption(m, o);
        m += ".PP\nExamples:\n.nf\n";
        for (const QString& e : commandExamples(c))
            m += roff(e) + '\n';
        m += ".fi\n";
    }
    m += ".SH OPTIONS OF THE METER COMMANDS\n";
    for (const OptionEntry& o : kMeter)
        roffOption(m, o);
    m += ".SH OPTIONS OF EVERY COMMAND\n";
    for (const OptionEntry& o : kOutput) {
        roffOption(m, o);
        if (o.name != std::string_view("json"))
            continue;
        // The commands that write a file or change the meter print no rows to give as JSON.
        QStringList without;
        for (const CommandEntry& c : commands())
            if (!c.json)
                without << QLatin1String(c.name);
        m +=
            roff(QStringLiteral("Not taken by %1.").arg(without.join(QStringLiteral(", ")))) + '\n';
    }
    m += ".SH EXIT STATUS\n"
         ".TP\n0\nSuccess.\n.TP\n1\nA usage error.\n.TP\n2\nThe meter or the line failed.\n"
         ".TP\n3\nA file is bad, damaged or cannot be written (standard output included: a full "
         "disk, a pipe whose reader went away); the system's reason is told and no file of the "
         "command is left.\n"
         ".TP\n130\nCtrl\\-C (SIGINT) stopped the command before it was done; it says what it "
         "did and did not do, and leaves no partial output. (live and monitor end so normally, "
         "with 0.)\n"
         ".TP\n143\nSIGTERM stopped the command, as Ctrl\\-C does.\n";
    m += ".SH EXAMPLES\n.nf\n"
         "sonodesk\\-cli live \\-\\-demo \\-\\-count 5\n"
         "sonodesk\\-cli download \\-\\-port /dev/ttyUSB0 \\-\\-out survey.rec\n"
         "sonodesk\\-cli sets survey.rec\n"
         "sonodesk\\-cli stats survey.rec \\-\\-set 2 \\-\\-json\n"
         "sonodesk\\-cli analyze survey.rec \\-\\-set 2 \\-\\-intervals 1h\n"
         "sonodesk\\-cli analyze shift.ghf \\-\\-exposure iso9612,osha\\-hc,niosh\n"
         "sonodesk\\-cli convert recording.ghf recording.csv\n.fi\n";
    m += ".SH SEE ALSO\n.BR sonodesk (1),\n.BR sonodesk\\-meter\\-sim (1)\n";
    return m;
}

}  // namespace cli
