/*
 * Fills a report Input's source from what the window knows of its graph. A saved file is named and
 * given its SHA-256; otherwise the journal and words for the kind of readings are used. The
 * meter's firmware and clock offset are always copied. A shown DataLogger set adds its 1-based
 * number and weighting, and that weighting also sets the figures'.
 */
#include "report/Provenance.h"

#include <QDir>
#include <QFileInfo>

namespace report {

void applyProvenance(Input& in, const Provenance& p) {
    if (!p.sourcePath.isEmpty()) {
        in.source.fileName = QFileInfo(p.sourcePath).fileName();
        in.source.sha256 = fileSha256(p.sourcePath);
    } else {
        if (!p.journalPath.isEmpty())
            in.source.journal = QDir::toNativeSeparators(p.journalPath);
        // The first true flag in this order picks the words.
        in.source.origin = p.recovered    ? QStringLiteral("recovered live recording")
                           : p.realTime   ? QStringLiteral("live recording")
                           : p.dataLogger ? QStringLiteral("meter download, not saved")
                                          : QStringLiteral("graph, not saved");
    }
    in.source.firmware = p.firmware;
    in.source.clockAheadS = p.clockAheadS;
    if (p.dataLogger && p.shownSet >= 0) {
        in.source.set = p.shownSet + 1;
        in.source.weighting = p.shownSetCWeighted ? QStringLiteral("C") : QStringLiteral("A");
        in.source.meter = p.meterModel + QStringLiteral(" data logger");
        in.cWeighted = p.shownSetCWeighted;
    }
}

}  // namespace report
