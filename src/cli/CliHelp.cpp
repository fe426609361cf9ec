#include <QHash>

#include <algorithm>

#include "cli/CliTable.h"
#include "core/Platform.h"

// A command's --help, laid out from its table for an 80-column terminal.
namespace cli {

namespace {
constexpr qsizetype kWidth = 79;
// An option's name and value wider than this has its help on the next line, so that one long
// placeholder does not push every other option's help to the right.
constexpr qsizetype kMaxHead = 24;

// Words joined into lines of at most kWidth characters, the first after lead, the others after
// indent spaces; a word longer than a line stands alone.
QString wrapped(const QString& lead, const QStringList& words, qsizetype indent) {
    QString out = lead;
    qsizetype column = lead.size() - (lead.lastIndexOf(QLatin1Char('\n')) + 1);
    bool lineEmpty = true;
    for (const QString& w : words) {
        if (w.isEmpty())
            continue;
        if (!lineEmpty && column + 1 + w.size() > kWidth) {
            out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += QLatin1Char(' ');
            ++column;
        }
        out += w;
        column += w.size();
        lineEmpty = false;
    }
    while (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out + QLatin1Char('\n');
}

QStringList wordsOf(const QString& text) {
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The synopsis cut only between its bracketed groups, so "[--from T --to T]" stays whole.
QStringList groupsOf(const QString& synopsis) {
    QStringList groups;
    QString group;
    int depth = 0;
    for (const QChar ch : synopsis) {
        if (ch == QLatin1Char('['))
            ++depth;
        else if (ch == QLatin1Char(']'))
            depth = std::max(0, depth - 1);
        if (ch == QLatin1Char(' ') && depth == 0) {
            groups << group;
            group.clear();
        } else {
            group += ch;
        }
    }
    return groups << group;
}

QString head(const OptionEntry& o) {
    QString h = QStringLiteral("  --") + QLatin1String(o.name);
    if (o.arg)
        h += QLatin1Char(' ') + QLatin1String(o.arg);
    return h;
}

// Two examples a command: one plain, one with the options most asked for.
const QHash<QString, std::vector<QString>>& examples() {
    static const QHash<QString, std::vector<QString>> table = {
        {QStringLiteral("ports"),
         {QStringLiteral("sonodesk-cli ports"),
          QStringLiteral("sonodesk-cli ports --probe --json")}},
        {QStringLiteral("live"),
         {QStringLiteral("sonodesk-cli live --demo --count 5"),
          QStringLiteral("sonodesk-cli live --port /dev/ttyUSB0 --seconds 60 --json")}},
        {QStringLiteral("download"),
         {QStringLiteral("sonodesk-cli download --port /dev/ttyUSB0 --out survey.rec"),
          QStringLiteral("sonodesk-cli download --demo --out demo.rec")}},
        {QStringLiteral("monitor"),
         {QStringLiteral("sonodesk-cli monitor --port /dev/ttyUSB0 --out noise --summary 15m"),
          QStringLiteral("sonodesk-cli monitor --demo --out noise --alert 85:10 --mqtt "
                         "mqtt://localhost")}},
        {QStringLiteral("sets"),
         {QStringLiteral("sonodesk-cli sets survey.rec"),
          QStringLiteral("sonodesk-cli sets survey.rec --json")}},
        {QStringLiteral("export"),
         {QStringLiteral("sonodesk-cli export survey.rec --set 2 --out set2.csv"),
          QStringLiteral("sonodesk-cli export survey.rec --set 1 --format txt")}},
        {QStringLiteral("recall"),
         {QStringLiteral("sonodesk-cli recall --port /dev/ttyUSB0"),
          QStringLiteral("sonodesk-cli recall --demo --out stored.CAP")}},
        {QStringLiteral("info"),
         {QStringLiteral("sonodesk-cli info --port /dev/ttyUSB0"),
          QStringLiteral("sonodesk-cli info --demo --memory-test --json")}},
        {QStringLiteral("set-clock"),
         {QStringLiteral("sonodesk-cli set-clock --port /dev/ttyUSB0"),
          QStringLiteral("sonodesk-cli set-clock --demo")}},
        {QStringLiteral("set-interval"),
         {QStringLiteral("sonodesk-cli set-interval 00:10 --port /dev/ttyUSB0"),
          QStringLiteral("sonodesk-cli set-interval 01:00 --demo")}},
        {QStringLiteral("erase"),
         {QStringLiteral("sonodesk-cli erase --port /dev/ttyUSB0 --yes"),
          QStringLiteral("sonodesk-cli erase --demo --yes")}},
        {QStringLiteral("stats"),
         {QStringLiteral("sonodesk-cli stats survey.rec --set 2"),
          QStringLiteral("sonodesk-cli stats night.csv --from 2026-12-10T23:00:00 --json")}},
        {QStringLiteral("analyze"),
         {QStringLiteral("sonodesk-cli analyze survey.rec --set 2 --intervals 1h"),
          QStringLiteral("sonodesk-cli analyze shift.ghf --exposure iso9612,osha-hc --te 8")}},
        {QStringLiteral("report"),
         {QStringLiteral("sonodesk-cli report survey.rec --set 2 --out survey.pdf --periods"),
          QStringLiteral("sonodesk-cli report shift.ghf --out shift.pdf --events 85:10")}},
        {QStringLiteral("survey"),
         {QStringLiteral("sonodesk-cli survey create job.sdsurvey"),
          QStringLiteral(
              "sonodesk-cli survey add-measurement job.sdsurvey day1.csv --serial M-1")}},
        {QStringLiteral("convert"),
         {QStringLiteral("sonodesk-cli convert recording.ghf recording.csv"),
          QStringLiteral("sonodesk-cli convert survey.rec set2.txt --set 2")}},
        {QStringLiteral("layouts"),
         {QStringLiteral("sonodesk-cli layouts"), QStringLiteral("sonodesk-cli layouts --json")}},
    };
    return table;
}
}  // namespace

const std::vector<QString>& commandExamples(const CommandEntry& c) {
    static const std::vector<QString> none;
    const auto& table = examples();
    const auto it = table.find(QLatin1String(c.name));
    return it == table.end() ? none : *it;
}

QString commandHelp(const CommandEntry& c) {
    std::vector<const OptionEntry*> options;
    for (const OptionEntry& o : c.options)
        options.push_back(&o);
    if (c.meter)
        for (const OptionEntry& o : meterOptions())
            options.push_back(&o);
    for (const OptionEntry& o : outputOptions())
        if (findOption(c, QLatin1String(o.name)) == &o)
            options.push_back(&o);
    // The help column starts after the widest name that still fits beside its help.
    qsizetype column = 0;
    for (const OptionEntry* o : options)
        if (const qsizetype w = head(*o).size(); w <= kMaxHead)
            column = std::max(column, w);
    column += 2;

    const QString usage = QStringLiteral("Usage: sonodesk-cli %1 ").arg(QLatin1String(c.name));
    // A group too wide for a line of its own is cut between its words after all.
    QStringList groups;
    for (const QString& g : groupsOf(QLatin1String(c.synopsis)))
        groups << (g.size() > kWidth - usage.size() ? wordsOf(g) : QStringList{g});
    QString s = wrapped(usage, groups, usage.size());
    s += wrapped({}, wordsOf(QLatin1String(c.summary)), 0);
    s += QLatin1Char('\n') + wrapped({}, wordsOf(c.details), 0);
    s += QStringLiteral("\nOptions:\n");
    for (const OptionEntry* o : options) {
        const QString h = head(*o);
        const QString lead = h.size() <= kMaxHead
                                 ? h.leftJustified(column)
                                 : h + QLatin1Char('\n') + QString(column, QLatin1Char(' '));
        s += wrapped(lead, wordsOf(QLatin1String(o->help)), column);
    }
    s += QStringLiteral("\nExamples:\n");
    // The help names a port as this system does (the manual page is Linux's).
    for (const QString& e : commandExamples(c))
        s += QStringLiteral("  ") +
             QString(e).replace(QLatin1String("/dev/ttyUSB0"), platform::examplePort()) +
             QLatin1Char('\n');
    return s;
}

}  // namespace cli
