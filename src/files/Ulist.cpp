/*
 * A widget that shows a list grid model in a read-only table view. The widget takes the model it
 * is given, or makes one, and becomes its owner. Each time the widget is shown, it sets the
 * headings of the first four columns and widens those columns to fit what is in view.
 */
#include "files/Ulist.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "files/ListGridModel.h"

TfrmList::TfrmList(ListGridModel* model, QWidget* parent)
    : QWidget(parent), model_(model ? model : new ListGridModel) {
    setObjectName(QStringLiteral("frmList"));
    // The widget becomes the model's Qt parent, so the model, whether given or made here, is
    // deleted with the widget.
    model_->setParent(this);
    Grid1 = new QTableView(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setModel(model_);
    Grid1->verticalHeader()->setVisible(false);
    Grid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid1->verticalHeader()->setDefaultSectionSize(18);
    Grid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    Grid1->setWordWrap(false);
    Grid1->setColumnWidth(0, 56);
    Grid1->setColumnWidth(1, 80);
    Grid1->setColumnWidth(2, 70);
    Grid1->setColumnWidth(3, 56);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Grid1);
    resize(405, 460);
}

void TfrmList::FormShow() {
    const char* headings[] = {"No", "Date", "Time", "Value"};
    for (int c = 0; c < 4; ++c) {
        model_->setHeading(c, QLatin1String(headings[c]));
        // Wide enough for the heading and the rows in view ("12 Dec 2026" as a whole date).
        const int before = Grid1->columnWidth(c);
        Grid1->resizeColumnToContents(c);
        // Takes the larger of the earlier width and the fitted one, so a column is never narrowed:
        // one set to 80 stays at least 80 when its contents fit in 60.
        Grid1->setColumnWidth(c, std::max(before, Grid1->columnWidth(c)));
    }
}

void TfrmList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs after the base handling, so the headings and widths are set again on every show, not
    // only the first.
    FormShow();
}
