/*
 * Turns result values into Cells and writes rows of them, either as CSV with a header line or as
 * JSON Lines keyed by column name. Each cell maker decides how its value is written. A Cell's
 * flags decide whether an empty value becomes null and whether the text is written bare as a
 * number. RowWriter collects output in a buffer and hands it to its sink once 64 KiB have
 * gathered, on flush, and on destruction. writeTable runs a whole analysis table through it.
 */
#include "cli/CliOutput.h"

#include <cmath>

#include "analysis/LevelDistribution.h"
#include "analysis/Timeline.h"
#include "core/CsvText.h"
#include "core/LocaleText.h"
#include "files/DateTimeText.h"
#include "report/AnalysisTables.h"

namespace cli {

Cell textCell(const QString& s) {
    // No text is null in JSON, not "": nothing to tell is not a word.
    return {s.toUtf8(), false, true};
}

Cell numberCell(qint64 n) {
    return {QByteArray::number(n), true};
}

// The cell is numeric even when empty, so an invalid or non-finite level is null in JSON and an
// empty field in CSV.
Cell levelCell(double level, bool valid) {
    Cell c{{}, true};
    if (valid && std::isfinite(level))
        c.text = localetext::levelText(level, 1);
    return c;
}

// Milliseconds appear when asked for, or when the time has a non-zero millisecond part. So
// 12:00:00.000 prints without them unless withMs is set.
QByteArray isoTime(TDateTime t, bool withMs) {
    const bool ms = withMs || tdt::timePart(t).msec() != 0;
    return tdt::isoText(t, ms).toLatin1();
}

Cell timeCell(TDateTime t, bool withMs) {
    return {isoTime(t, withMs), false, true};
}

Cell noTimeCell() {
    return {{}, false, true};
}

// The tick is converted to TDateTime days before it is formatted.
Cell tickCell(std::int64_t t) {
    return timeCell(analysis::toDays(t));
}

// Formats through the table code's CSV style for a Time column, so these stamps match the time
// columns of written tables.
Cell tickCell(const TableValue& stamp) {
    static const TableColumn time{"time", "Time", ColumnType::Time};
    return {cellText(time, stamp, TableStyle::Csv).toLatin1(), false, true};
}

Cell secondsCell(std::int64_t t) {
    return levelCell(analysis::seconds(t));
}

Cell figureCell(double v) {
    return levelCell(v, analysis::isSet(v));
}

namespace {
constexpr qsizetype kFlushBytes = 1 << 16;

void appendJsonString(QByteArray& out, const QByteArray& s) {
    out += '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            out += QByteArray("\\u00") + QByteArray::number(c, 16).rightJustified(2, '0');
        } else {
            out += ch;
        }
    }
    out += '"';
}
}  // namespace

RowWriter::RowWriter(std::function<void(QByteArrayView)> sink, bool json,
                     std::initializer_list<const char*> columns)
    : RowWriter(std::move(sink), json, std::vector<QByteArray>(columns.begin(), columns.end())) {}

// Only CSV gets a header, placed in the buffer so it reaches the sink with the first rows. JSON
// Lines carry the names in every object instead.
RowWriter::RowWriter(std::function<void(QByteArrayView)> sink, bool json,
                     std::vector<QByteArray> columns)
    : sink_(std::move(sink)), json_(json), columns_(std::move(columns)) {
    if (!json_) {
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i)
                buffer_ += ',';
            csv::appendCell(buffer_, columns_[i]);
        }
        buffer_ += '\n';
    }
}

// Writes whatever is still buffered, so a writer that goes out of scope loses no rows.
RowWriter::~RowWriter() {
    flush();
}

void RowWriter::row(const std::vector<Cell>& cells) {
    if (json_) {
        buffer_ += '{';
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i)
                buffer_ += ',';
            appendJsonString(buffer_, columns_[i]);
            buffer_ += ':';
            const Cell empty;
            // A row with fewer cells than columns is padded with a default Cell, which writes ""
            // in JSON and an empty field in CSV. Cells beyond the columns are ignored.
            const Cell& c = i < cells.size() ? cells[i] : empty;
            // Order matters: raw JSON wins, then an empty numeric or nullable cell is null, then
            // numbers go bare, and everything else is quoted.
            if (!c.json.isEmpty())
                buffer_ += c.json;
            else if ((c.number || c.nullable) && c.text.isEmpty())
                buffer_ += "null";
            else if (c.number)
                buffer_ += c.text;
            else
                appendJsonString(buffer_, c.text);
        }
        buffer_ += "}\n";
    } else {
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i)
                buffer_ += ',';
            if (i < cells.size())
                csv::appendCell(buffer_, cells[i].text);
        }
        buffer_ += '\n';
    }
    // The size is checked once per row, so a chunk can exceed the limit by up to one row.
    if (buffer_.size() >= kFlushBytes)
        flush();
}

// The sink is never called with an empty chunk.
void RowWriter::flush() {
    if (!buffer_.isEmpty())
        sink_(buffer_);
    buffer_.clear();
}

// The row must hold a value for every column. Time and Date cells, and any None value, are
// nullable, so they write null when their text is empty.
std::vector<Cell> tableCells(const TableDescription& d, const std::vector<TableValue>& row) {
    std::vector<Cell> cells;
    for (std::size_t k = 0; k < d.columns.size(); ++k)
        cells.push_back(
            {cellText(d.columns[k], row[k], TableStyle::Csv).toUtf8(), isNumberColumn(d.columns[k]),
             // A missing value is null, words as much as times.
             d.columns[k].type == ColumnType::Time || d.columns[k].type == ColumnType::Date ||
                 row[k].is == TableValue::Is::None,
             row[k].json.toUtf8()});
    return cells;
}

// The writer's destructor at the end of this scope flushes the last rows.
void writeTable(const std::function<void(QByteArrayView)>& sink, bool json, const TableData& t) {
    std::vector<QByteArray> names;
    for (const TableColumn& c : t.description->columns)
        names.emplace_back(c.name);
    RowWriter w(sink, json, std::move(names));
    for (const std::vector<TableValue>& row : t.rows)
        w.row(tableCells(*t.description, row));
}

}  // namespace cli
