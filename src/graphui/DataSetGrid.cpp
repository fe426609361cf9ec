#include "graphui/DataSetGrid.h"

#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "logger/DataSetCollection.h"
#include "logger/MemoryImageParser.h"

DataSetGrid::DataSetGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlDataSets"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* title = new QLabel(QStringLiteral("Data Sets"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    Grid2 = new QTableWidget(1, 6, this);
    Grid2->setObjectName(QStringLiteral("Grid2"));
    layout->addWidget(Grid2);
    // The heading row and an empty first row.
    Grid2->setHorizontalHeaderLabels({QStringLiteral("Set"), QStringLiteral("DATE"),
                                      QStringLiteral("TIME"), QStringLiteral("Rate"),
                                      QStringLiteral("Nums"), QStringLiteral("Weighting")});
    // Never narrower than a heading ("Weighting" whole before anything is loaded).
    const int widths[] = {25, 60, 60, 65, 40, 40};
    for (int c = 0; c < 6; ++c)
        Grid2->setColumnWidth(c,
                              std::max(widths[c], Grid2->horizontalHeader()->sectionSizeHint(c)));
    Grid2->verticalHeader()->setVisible(false);
    Grid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid2->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid2->setWordWrap(false);
    connect(Grid2, &QTableWidget::itemSelectionChanged, this, &DataSetGrid::selectionChanged);
}

void DataSetGrid::setDataSets(const DataSetCollection* sets, const QString& damaged) {
    const QSignalBlocker quiet(Grid2);
    Grid2->clearSpans();
    Grid2->clearContents();
    const int n = sets ? sets->size() : 0;
    Grid2->setRowCount(std::max(n + (damaged.isEmpty() ? 0 : 1), 1));
    for (int i = 0; i < n; ++i) {
        const QStringList cells = logger::dataSetRow(*sets, i);
        for (int c = 0; c < cells.size(); ++c)
            Grid2->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    if (!damaged.isEmpty()) {
        // Shown, not chosen: there is nothing to draw for these sets.
        const QString cells[2] = {damaged, damagedRowText()};
        for (int c = 0; c < 2; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setFlags(Qt::ItemIsEnabled);
            item->setForeground(QColor(176, 0, 0));
            Grid2->setItem(n, c, item);
        }
        Grid2->setSpan(n, 1, 1, Grid2->columnCount() - 1);
    }
    // Dates and times read whole, whatever the locale writes.
    Grid2->resizeColumnsToContents();
    if (n > 0)
        Grid2->setCurrentCell(0, 0);
}

int DataSetGrid::selectedSet() const {
    const QList<QTableWidgetItem*> selected = Grid2->selectedItems();
    if (selected.isEmpty())
        return -1;
    const int row = selected.front()->row();
    const QTableWidgetItem* date = Grid2->item(row, 1);
    return date && !date->text().isEmpty() ? row : -1;
}
