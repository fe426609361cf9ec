// sonodesk-cli stats on a text or CSV table: whatever the bytes, a statistics row (exit 0), or
// the refusal of a table of which no line converts (exit 3, nothing printed), and nothing else.
#include "FuzzSupport.h"
#include "cli/CliCommands.h"

SONODESK_FUZZ_TARGET(fuzzCliStats) {
    fuzz::ensureApp();
    QByteArray out;
    const cli::Io io{[&out](QByteArrayView b) { out.append(b); }, [](QByteArrayView) {}};
    for (const char* name : {"t.csv", "t.txt"}) {
        out.clear();
        const QString path = fuzz::fileWith(data, size, name);
        const int code = cli::run({QStringLiteral("stats"), path}, io);
        fuzz::require(code == cli::kExitOk || code == cli::kExitFile);
        fuzz::require(out.count('\n') == (code == cli::kExitOk ? 2 : 0));
    }
    return 0;
}
