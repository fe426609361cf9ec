#include "files/TableToGraph.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "files/DateTimeText.h"
#include "files/ListGridModel.h"
#include "graph/GraphDocument.h"

bool tableHasData(const ListGridModel& grid) {
    // A table may begin with blank or comment lines: any row with a first cell will do.
    QByteArray scratch;
    for (int row = 1; row < grid.RowCount(); ++row)
        if (!grid.cellView(1, row, scratch).trimmed().isEmpty())
            return true;
    return false;
}

namespace {
// Each row of the grid from firstRow on through the table reader: f(row, reading) for the
// readings; false from f stops.
template <class F>
void forEachReading(const ListGridModel& grid, table::Parser& parser, int firstRow, F&& f) {
    QByteArray scratch[ListGridModel::kColumns - 1];
    QByteArrayView cells[ListGridModel::kColumns - 1];
    const int n = grid.RowCount() - 1;
    for (int row = std::max(firstRow, 1); row <= n; ++row) {
        for (int c = 1; c < ListGridModel::kColumns; ++c)
            cells[c - 1] = grid.cellView(c, row, scratch[c - 1]);
        const auto r = parser.fields(cells, row);
        if (r && !f(row, *r))
            return;
    }
}
}  // namespace

std::optional<TableSpan> tableSpan(const ListGridModel& grid, DateTimeReader& reader,
                                   QString* error) {
    TableSpan span;
    const auto pass = [&] {
        span = TableSpan{};
        table::Parser parser(reader, grid.separator());
        forEachReading(grid, parser, 1, [&](int row, const table::Reading& r) {
            if (span.rows == 0) {
                span.firstRow = row;
                span.start = span.end = r.time;
            }
            span.start = std::min(span.start, r.time);
            span.end = std::max(span.end, r.time);
            ++span.rows;
            return span.rows < std::numeric_limits<int>::max();
        });
        span.counts = parser.counts();
        return parser.lastPreambleLine();
    };
    std::int64_t lastPreamble = pass();
    if (reader.otherOrderDecides()) {
        // The table's own dates have the day and month the other way round than the locale.
        reader.swapDayAndMonth();
        lastPreamble = pass();
    }
    span.order = reader.dateOrder();
    if (span.rows < 1) {
        // A table without readings is refused whole, naming its last row (a single row is a
        // header with nothing under it).
        if (error) {
            const int row = static_cast<int>(lastPreamble);
            QByteArray a, b;
            *error = span.counts[table::Skip::Preamble].count < 2
                         ? noDataToGraphText()
                         : DateTimeReader::invalidText(QString::fromUtf8(grid.cellView(1, row, a)) +
                                                       QLatin1Char(' ') +
                                                       QString::fromUtf8(grid.cellView(2, row, b)));
        }
        return std::nullopt;
    }
    return span;
}

QString skippedRowsText(const TableSpan& span, const analysis::Anomalies& anomalies) {
    QStringList lines = table::countsText(span.counts) + table::anomaliesText(anomalies);
    // The order of day and month is told where the table's dates turned the locale's or mix
    // both; a table the locale's own way (ambiguous or not) goes without a word, as it always
    // has.
    using By = DateTimeReader::OrderBy;
    if (span.order.by == By::Mixed || (span.order.by == By::Table && span.order.swapped))
        lines.prepend(DateTimeReader::dateOrderText(span.order));
    if (lines.isEmpty())
        return {};
    return QStringLiteral("%1 rows of the table went to the graph.\n").arg(span.rows) +
           lines.join(QLatin1Char('\n'));
}

void fitTimeRange(GraphDocument& doc) {
    double lo = 0, hi = 0;
    bool any = false;
    for (int i = 0; i < doc.points(); ++i) {
        const double x = doc.x(i);
        if (x == 0)
            continue;
        lo = any ? std::min(lo, x) : x;
        hi = any ? std::max(hi, x) : x;
        any = true;
    }
    if (!any)
        return;
    doc.manualMinX = lo;
    doc.manualMaxX = hi > lo ? hi : lo + tdt::kSecond;
    doc.markLayoutChanged();
}

int tableToGraph(const ListGridModel& grid, GraphDocument& doc, DateTimeReader& reader,
                 const LineProgress& progress, int firstRow) {
    table::Parser parser(reader, grid.separator());
    int k = 0;
    forEachReading(grid, parser, firstRow, [&](int, const table::Reading& r) {
        if (k >= doc.points() || (progress && !progress(k + 1)))
            return false;
        doc.setX(0, k, r.time);
        if (r.hasLevel)
            doc.setY(0, k, r.level);
        ++k;
        return true;
    });
    // A weighting column (export's for C-weighted levels) stays with the graph.
    doc.weighting = parser.weighting();
    return k;
}
