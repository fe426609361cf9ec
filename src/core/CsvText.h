#pragma once

#include <QByteArray>
#include <QByteArrayView>

// CSV as every table of the program writes it: cells joined by commas, a line end after each
// row. A cell that holds a comma, a quote or a line end is quoted, its quotes doubled; any
// other cell is written as it is.
namespace csv {

void appendCell(QByteArray& out, QByteArrayView cell);

// The cells of one row, each written by appendCell, and the line end.
template <typename Cells>
void appendRow(QByteArray& out, const Cells& cells) {
    bool first = true;
    for (const auto& c : cells) {
        if (!first)
            out += ',';
        first = false;
        appendCell(out, c);
    }
    out += '\n';
}

}  // namespace csv
