/*
 * Parses and formats interval texts, in milliseconds, with suffixes h, m, min or s.
 */
#include "core/DurationText.h"

#include <cmath>

qint64 parseIntervalText(const QString& text) {
    QString t = text.trimmed().toLower();
    qint64 unit = 1000;
    // "15min" loses "in" and becomes "15m", which is read as minutes: 15 × 60,000 = 900,000.
    if (t.endsWith(QLatin1String("min")))
        t.chop(2);
    if (t.endsWith(QLatin1Char('h')))
        unit = 3'600'000;
    else if (t.endsWith(QLatin1Char('m')))
        unit = 60'000;
    if (t.endsWith(QLatin1Char('h')) || t.endsWith(QLatin1Char('m')) ||
        t.endsWith(QLatin1Char('s')))
        t.chop(1);
    bool ok = false;
    const double n = t.trimmed().toDouble(&ok);
    const double ms = n * static_cast<double>(unit);
    // The negated comparison also rejects NaN. Anything under 1 s or above 24 h gives 0.
    if (!ok || !(ms >= 1000) || ms > 86'400'000.0)
        return 0;
    return std::llround(ms);
}

QString intervalText(qint64 ms) {
    if (ms % 3'600'000 == 0)
        return QStringLiteral("%1h").arg(ms / 3'600'000);
    if (ms % 60'000 == 0)
        return QStringLiteral("%1m").arg(ms / 60'000);
    // 1,500 ms gives "1.5s".
    return QStringLiteral("%1s").arg(static_cast<double>(ms) / 1000.0);
}
