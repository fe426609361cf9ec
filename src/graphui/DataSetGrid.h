#pragma once

#include <QWidget>

struct DataSetCollection;
class QTableWidget;

// The DataLogger graph's list of data sets, left of the chart: one row a set, and a last row
// for sets a damaged one made unreadable.
class DataSetGrid final : public QWidget {
    Q_OBJECT
public:
    explicit DataSetGrid(QWidget* parent = nullptr);

    QTableWidget* table() const { return Grid2; }
    // One row a set, the first selected, without telling selectionChanged. damaged names the
    // sets a damaged one made unreadable ("3" or "3-7"): a last row says so.
    void setDataSets(const DataSetCollection* sets, const QString& damaged = QString());
    // The text of the row for sets that are damaged.
    static QString damagedRowText() { return QStringLiteral("damaged: not read"); }
    // The set of the selected row; -1 when none is selected or the row holds no set.
    int selectedSet() const;

signals:
    void selectionChanged();

private:
    QTableWidget* Grid2 = nullptr;
};
