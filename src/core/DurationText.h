#pragma once

#include <QString>

// 15m, 1h, 300s or seconds: the length in milliseconds (1 s .. 24 h), or 0 when the text is none.
qint64 parseIntervalText(const QString& text);
// The shortest of those texts for a length: "15m", "1h", "90s".
QString intervalText(qint64 ms);
