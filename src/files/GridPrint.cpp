#include "files/GridPrint.h"

#include <algorithm>

QString printedCell(const QString& text, int width) {
    return text.leftJustified(width, QLatin1Char(' '));
}

QStringList gridPrintLines(const std::function<QString(int col, int row)>& cell, int rows, int cols,
                           GridRule rule) {
    const int lastCol = rule == GridRule::List ? cols - 2 : cols - 1;
    const auto shown = [&](int r) {
        return rule != GridRule::DataCapture || r == 0 || !cell(1, r).isEmpty();
    };
    // A column is as wide as its rule says, and one more than its longest cell: a date longer
    // than its column moves the columns after it in every row, never onto the next cell.
    std::vector<int> widths;
    for (int c = 0; c <= lastCol; ++c) {
        const bool wide = rule == GridRule::List ? c == 2 : (c == 2 || c == 3);
        widths.push_back(wide ? 17 : 10);
    }
    for (int r = 0; r < rows; ++r)
        if (shown(r))
            for (int c = 0; c < lastCol; ++c)
                widths[static_cast<std::size_t>(c)] = std::max(
                    widths[static_cast<std::size_t>(c)], static_cast<int>(cell(c, r).size()) + 1);
    QStringList lines;
    for (int r = 0; r < rows; ++r) {
        if (!shown(r)) {
            lines << QString();  // the row keeps its place on the page
            continue;
        }
        QString line;
        for (int c = 0; c <= lastCol; ++c)
            line += printedCell(cell(c, r), widths[static_cast<std::size_t>(c)]);
        lines << line;
    }
    return lines;
}

std::vector<PrintedLine> layoutPrintLines(const QStringList& lines, int lineHeight,
                                          int pageHeight) {
    const int h = std::max(lineHeight, 1);
    const int perPage = std::max(pageHeight / h, 1);
    std::vector<PrintedLine> out;
    out.reserve(static_cast<std::size_t>(lines.size()));
    for (int i = 0; i < lines.size(); ++i)
        out.push_back({i / perPage, (i % perPage) * h + h, lines[i]});
    return out;
}
