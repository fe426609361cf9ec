#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The command line of sonodesk-cli: one table of commands and options from which the parser,
// every --help text and the manual page are made, so that they cannot disagree.
namespace cli {

enum Exit : int {
    kExitOk = 0,
    kExitUsage = 1,         // the command line is wrong
    kExitMeter = 2,         // the meter or the line failed
    kExitFile = 3,          // a file is bad, damaged or cannot be written
    kExitStopped = 130,     // Ctrl-C (SIGINT) ended the command before it was done
    kExitTerminated = 143,  // SIGTERM ended the command before it was done
};

// What an option's value is, which says how it is read and checked.
enum class OptionType {
    Flag,          // no value
    Text,          // read by the command itself
    Whole,         // a whole number within [lo, hi]
    Number,        // a number above lo and up to hi
    Duration,      // 15m, 1h, 300s or seconds: 1 s to 24 h
    LevelSeconds,  // LEVEL[:SECONDS]: LEVEL within [lo, hi], SECONDS within [secondsLo, secondsHi]
    Time,          // a local ISO time
};

struct OptionEntry {
    const char* name;  // without the dashes
    const char* arg;   // the value's placeholder, or nullptr for a flag
    const char* help;
    OptionType valueType = OptionType::Text;  // of an option with a value
    double lo = 0, hi = 0;
    double secondsLo = 0, secondsHi = 0;
    // Right values as the message of a wrong one names them: "15m, 1h or 300s"; a Number's unit.
    const char* example = nullptr;
    // The option this one goes with: given alone it is a usage error.
    const char* needs = nullptr;
    // May be given more than once, each value counting (--exclude); any other option given
    // twice is a usage error rather than one value silently taking the other's place.
    bool many = false;

    OptionType type() const { return arg ? valueType : OptionType::Flag; }
    OptionEntry whole(double from, double to) const;
    OptionEntry number(double above, double upTo, const char* unit) const;
    OptionEntry duration(const char* examples) const;
    OptionEntry levelSeconds(double levelFrom, double levelTo, double secondsFrom, double secondsTo,
                             const char* examples) const;
    OptionEntry time() const;
    OptionEntry with(const char* option) const;
    OptionEntry repeatable() const;
};

struct CommandEntry {
    const char* name;
    const char* synopsis;  // the arguments after the command's name
    const char* summary;   // one line
    QString details;       // what it prints, its columns
    std::vector<OptionEntry> options;
    int minArgs = 0;
    int maxArgs = 0;
    bool meter = false;  // talks to the meter: --port and --demo apply
    bool json = true;    // prints rows, which --json gives as JSON Lines
};

const std::vector<CommandEntry>& commands();
const CommandEntry* findCommand(const QString& name);
// --json (of the commands that print rows), --help; and for the meter commands --port and
// --demo.
const std::vector<OptionEntry>& outputOptions();
const std::vector<OptionEntry>& meterOptions();
// The command's entry of an option, its output and meter options included; nullptr if none.
const OptionEntry* findOption(const CommandEntry& c, const QString& name);

// A parsed command line.
struct Args {
    const CommandEntry* command = nullptr;
    QStringList positional;
    QHash<QString, QString> values;     // options with a value (the last one given)
    QHash<QString, QStringList> lists;  // every value of each, in order
    QStringList flags;                  // options without one
    bool has(const char* name) const {
        const QString n = QLatin1String(name);
        return flags.contains(n) || values.contains(n);
    }
    QString value(const char* name) const { return values.value(QLatin1String(name)); }
    // Every value of an option that may be given more than once.
    QStringList all(const char* name) const { return lists.value(QLatin1String(name)); }
};

// The arguments after the program's name. Nothing, and the reason in error, when they do not
// fit the command's table.
std::optional<Args> parseArgs(const QStringList& argv, QString* error);

QString overviewHelp();
// A command's help for a terminal: its text wrapped, its options one a line (from its table, so
// a new option appears by itself) and two examples.
QString commandHelp(const CommandEntry& c);
// The two examples of a command's help, as typed.
const std::vector<QString>& commandExamples(const CommandEntry& c);
// The manual page, in roff.
QByteArray manPage();

}  // namespace cli
