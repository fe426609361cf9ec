/*
 * Serves a list window's grid as a Qt table model. Rows loaded from a text file are kept only as
 * an offset and length into one shared buffer, and are cut into fields each time a cell is asked
 * for. Texts written into cells sit in a hash keyed by column and row, and they win over the
 * buffer. Grid row r is model row r-1 and rows_[r-1], with row 0 the headings. Between beginBulk
 * and endBulk the per-row signals are left out, and the view learns of everything in one reset.
 */
#include "files/ListGridModel.h"

#include "files/TableReader.h"

#include <algorithm>
#include <cstring>

ListGridModel::ListGridModel(QObject* parent) : QAbstractTableModel(parent) {
    // One empty data row, so a new grid's RowCount() is 2.
    rows_.resize(1);
}

void ListGridModel::setSource(QByteArray buffer, char separator) {
    // A reset, because every row's offset now points into the new buffer.
    beginResetModel();
    buffer_ = std::move(buffer);
    separator_ = separator;
    endResetModel();
}

void ListGridModel::beginBulk() {
    bulkFrom_ = static_cast<int>(rows_.size());
}

void ListGridModel::endBulk() {
    if (bulkFrom_ < 0)
        return;
    bulkFrom_ = -1;
    // The rows are already there; the view learns of them in one go.
    beginResetModel();
    endResetModel();
}

void ListGridModel::setLine(int row, qint64 offset, int length) {
    // Only an existing data row or the one just past the end is accepted: with 3 data rows, rows
    // 1..4 are taken and row 6 is ignored.
    if (row < 1 || row > static_cast<int>(rows_.size()) + 1)
        return;
    if (row <= static_cast<int>(rows_.size())) {
        rows_[static_cast<std::size_t>(row - 1)] = {offset, length};
        if (bulkFrom_ < 0)
            emit dataChanged(index(row - 1, 0), index(row - 1, kColumns - 1));
        return;
    }
    if (bulkFrom_ >= 0) {
        rows_.push_back({offset, length});
        return;
    }
    beginInsertRows({}, row - 1, row - 1);
    rows_.push_back({offset, length});
    endInsertRows();
}

void ListGridModel::setRowCount(int n) {
    // n counts the heading row. From 1 data row, setRowCount(5) keeps 4 rows and inserts model
    // rows 1..3; an n of 0 or 1 leaves none.
    const int data = std::max(0, n - 1);
    const int now = static_cast<int>(rows_.size());
    if (data == now)
        return;
    if (bulkFrom_ >= 0) {
        rows_.resize(static_cast<std::size_t>(data));
        return;
    }
    if (data > now) {
        beginInsertRows({}, now, data - 1);
        rows_.resize(static_cast<std::size_t>(data));
        endInsertRows();
    } else {
        beginRemoveRows({}, data, now - 1);
        rows_.resize(static_cast<std::size_t>(data));
        endRemoveRows();
    }
}

QByteArrayView ListGridModel::fieldBytes(int col, int row, QByteArray& scratch) const {
    if (row < 1 || row > static_cast<int>(rows_.size()) || col < 1 || col >= kColumns)
        return {};
    const Row& r = rows_[static_cast<std::size_t>(row - 1)];
    if (r.offset < 0)
        return {};
    // One view per field column 1..6; fields past the sixth are not kept.
    QByteArrayView fields[kColumns - 1];
    const int n = table::splitFields(QByteArrayView(buffer_.constData() + r.offset, r.length),
                                     separator_, fields, scratch);
    return col <= n ? fields[col - 1] : QByteArrayView();
}

QString ListGridModel::Cells(int col, int row) const {
    if (row == 0)
        return col >= 0 && col < kColumns ? headings_[col] : QString();
    if (row < 0 || row > static_cast<int>(rows_.size()) || col < 0 || col >= kColumns)
        return {};
    const auto it = written_.constFind(key(col, row));
    if (it != written_.constEnd())
        return *it;
    const Row& r = rows_[static_cast<std::size_t>(row - 1)];
    if (r.offset < 0)
        return {};
    // Column 0 shows the number only on rows read from the buffer, as checked just above.
    if (col == 0)
        return QString::number(row);
    QByteArray scratch;
    return QString::fromUtf8(fieldBytes(col, row, scratch));
}

QByteArrayView ListGridModel::cellView(int col, int row, QByteArray& scratch) const {
    // With no written texts, a buffer field comes back as a view with no QString made. Column 0,
    // the heading row and written cells go through Cells and are copied into scratch as UTF-8.
    if (!written_.isEmpty() || col == 0 || row < 1) {
        const auto it = written_.constFind(key(col, row));
        if (it != written_.constEnd() || col == 0 || row < 1) {
            scratch = Cells(col, row).toUtf8();
            return scratch;
        }
    }
    return fieldBytes(col, row, scratch);
}

void ListGridModel::setCells(int col, int row, const QString& text) {
    if (row == 0) {
        setHeading(col, text);
        return;
    }
    if (row < 1 || col < 0 || col >= kColumns)
        return;
    // Writing below the end grows the grid: setRowCount(row + 1) leaves exactly row data rows.
    if (row > static_cast<int>(rows_.size()))
        setRowCount(row + 1);
    written_.insert(key(col, row), text);
    if (bulkFrom_ < 0) {
        const QModelIndex i = index(row - 1, col);
        emit dataChanged(i, i);
    }
}

void ListGridModel::setHeading(int col, const QString& text) {
    if (col < 0 || col >= kColumns)
        return;
    headings_[col] = text;
    emit headerDataChanged(Qt::Horizontal, col, col);
}

std::size_t ListGridModel::overheadBytes() const {
    // An estimate: the row vector's capacity plus a QString and 32 bytes for each written cell;
    // the texts' own characters are not counted.
    return rows_.capacity() * sizeof(Row) +
           static_cast<std::size_t>(written_.size()) * (sizeof(QString) + 32);
}

int ListGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ListGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant ListGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    // Model row r is grid row r + 1; the headings come through headerData instead.
    if (role == Qt::DisplayRole)
        return Cells(index.column(), index.row() + 1);
    if (role == Qt::TextAlignmentRole && index.column() == 0)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ListGridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole || o != Qt::Horizontal || section < 0 || section >= kColumns)
        return {};
    return headings_[section];
}

Qt::ItemFlags ListGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
