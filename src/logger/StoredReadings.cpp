/*
 * Decodes the readings stored with the meter's memory key from a header area and turns each into a
 * row of table cells. storedReadings checks the size, takes the announced count and decodes one
 * entry per reading; storedReadingRow formats one result.
 */
#include "logger/StoredReadings.h"

#include "core/LocaleText.h"
#include "nx410/Recall.h"

namespace logger {

std::vector<StoredReading> storedReadings(const QByteArray& header) {
    std::vector<StoredReading> out;
    if (header.size() < nx410::kHeaderBytes)
        return out;
    int n = nx410::storedCount(header);
    // A count over the cap is taken as no readings at all, not clamped to the cap.
    if (n > kMaxStoredReadings)
        n = 0;
    for (int k = 0; k < n; ++k) {
        const nx410::StoredEntry e = nx410::storedEntry(header, k);
        StoredReading r;
        r.weightingA = (e.mode & nx410::kWeightingA) != 0;
        r.fast = (e.mode & nx410::kFast) != 0;
        // Without a valid date and time, time stays 0; the row then shows neither.
        if (e.when)
            r.time = tdt::fromDateTime(e.when->date(), e.when->time());
        // The level is stored in tenths: 853 gives 85.3 dB.
        r.level = static_cast<float>(e.tenths * 0.1);
        out.push_back(r);
    }
    return out;
}

QStringList storedReadingRow(const StoredReading& r) {
    const bool timed = r.time != 0;
    return {r.level > 150.0f ? QStringLiteral("----") : localetext::fixed1(r.level),
            timed ? localetext::dateText(r.time) : QString(),
            timed ? localetext::timeText(r.time) : QString(),
            r.weightingA ? QStringLiteral("dBA") : QStringLiteral("dBC"),
            r.fast ? QStringLiteral("FAST") : QStringLiteral("SLOW")};
}

}  // namespace logger
