/*
 * Writes one CSV cell, quoting it only when it contains a comma, a quote, CR or LF.
 */
#include "core/CsvText.h"

namespace csv {

void appendCell(QByteArray& out, QByteArrayView cell) {
    if (!cell.contains(',') && !cell.contains('"') && !cell.contains('\n') &&
        !cell.contains('\r')) {
        out += cell;
        return;
    }
    out += '"';
    for (const char c : cell) {
        // Each quote is doubled: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace csv
