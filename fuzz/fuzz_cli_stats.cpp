// sonodesk-cli stats and analyze on a text or CSV table: whatever the bytes, a statistics row
// (exit 0) or the refusal of a table of which no line converts (exit 3), and nothing else; every
// table of analyze alike.
#include "FuzzSupport.h"
#include "cli/CliCommands.h"

SONODESK_FUZZ_TARGET(fuzzCliStats) {
    fuzz::ensureApp();
    QByteArray out;
    const cli::Io io{[&out](QByteArrayView b) { out.append(b); }, [](QByteArrayView) {}};
    for (const char* name : {"t.csv", "t.txt"}) {
        out.clear();
        const QString path = fuzz::fileWith(data, size, name);
        // A table of which no line converts is refused; anything else is one row.
        const int code = cli::run({QStringLiteral("stats"), path}, io);
        fuzz::require(code == cli::kExitOk || code == cli::kExitFile);
        fuzz::require(code != cli::kExitOk || out.count('\n') == 2);
        for (const QStringList& table :
             {QStringList{}, QStringList{QStringLiteral("--intervals"), QStringLiteral("1m")},
              QStringList{QStringLiteral("--periods")},
              QStringList{QStringLiteral("--events"), QStringLiteral("60:1")},
              QStringList{QStringLiteral("--exposure"), QStringLiteral("iso9612,osha-hc")},
              QStringList{QStringLiteral("--distribution")}})
            fuzz::require(cli::run(QStringList{QStringLiteral("analyze"), path} + table, io) ==
                          code);
    }
    return 0;
}
