#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "core/TDateTime.h"

struct TableData;
struct TableDescription;
struct TableValue;

namespace cli {

// Where a command writes: results to out, progress and messages to err. in gives all of
// standard input (the input "-"); unset where there is none.
struct Io {
    std::function<void(QByteArrayView)> out;
    std::function<void(QByteArrayView)> err;
    std::function<QByteArray()> in = {};
    void message(const QString& text) const { err((text + QLatin1Char('\n')).toUtf8()); }
};

// One value of a result row: text, or a number written as it stands; in JSON an empty one of
// either is null.
struct Cell {
    QByteArray text;
    bool number = false;
    bool nullable = false;
    QByteArray json{};  // JSON of its own (an array), written as it stands
};
Cell textCell(const QString& s);
Cell numberCell(qint64 n);
// One decimal and a point, whatever the locale; an empty (null) cell for a level that is none.
Cell levelCell(double level, bool valid = true);
// ISO 8601 of a wall time without a zone; milliseconds when the time has them (always with
// withMs). A time that is none is a null cell.
Cell timeCell(TDateTime t, bool withMs = false);
Cell noTimeCell();
QByteArray isoTime(TDateTime t, bool withMs = false);
// The analysis engine's stamps (of a timeline: with the offset its readings carry, and
// milliseconds in every time or none), lengths of time (seconds, one decimal) and figures
// (empty when none).
Cell tickCell(std::int64_t t);
Cell tickCell(const TableValue& stamp);
Cell secondsCell(std::int64_t t);
Cell figureCell(double v);

// Result rows as CSV with a header line, or as JSON Lines whose keys are the columns.
class RowWriter {
public:
    RowWriter(std::function<void(QByteArrayView)> sink, bool json,
              std::initializer_list<const char*> columns);
    RowWriter(std::function<void(QByteArrayView)> sink, bool json, std::vector<QByteArray> columns);
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;
    void row(const std::vector<Cell>& cells);
    void flush();

private:
    std::function<void(QByteArrayView)> sink_;
    bool json_;
    std::vector<QByteArray> columns_;
    QByteArray buffer_;
};

// One row of an analysis table as its description writes it.
std::vector<Cell> tableCells(const TableDescription& d, const std::vector<TableValue>& row);
// An analysis table as its description writes it: CSV with the columns' names, or JSON Lines with
// numbers as numbers (null when there is none).
void writeTable(const std::function<void(QByteArrayView)>& sink, bool json, const TableData& t);

}  // namespace cli
