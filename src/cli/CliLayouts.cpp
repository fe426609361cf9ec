#include "cli/CliCommands.h"
#include "cli/CliOutput.h"
#include "files/TableLayouts.h"

// The layouts command: the named layouts of other instruments' logs.
namespace cli {

int cmdLayouts(const Args& a, const Io& io) {
    RowWriter w(io.out, a.has("json"), {"name", "what", "detected", "sample"});
    for (const table::Layout& l : table::layouts()) {
        // The sample's lines as one cell, the line ends shown as " | ".
        QString sample = QString::fromUtf8(l.sample);
        sample.replace(QLatin1Char('\n'), QStringLiteral(" | "));
        sample.replace(QLatin1Char('\t'), QLatin1Char(' '));
        w.row({textCell(QLatin1String(l.name)), textCell(QLatin1String(l.what)),
               textCell(QLatin1String(l.detected)), textCell(sample)});
    }
    return kExitOk;
}

}  // namespace cli
