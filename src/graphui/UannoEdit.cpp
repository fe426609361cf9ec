/*
 * Builds the two small modal dialogs the graph window uses for annotations. One takes the text of
 * a new text annotation. The other lists placed annotations so that several can be erased
 * together. Both stay on top and have no help button. Their buttons only accept or reject, and the
 * caller reads Edit1 or the grid's selected rows after exec returns.
 */
#include "graphui/UannoEdit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmAnnoEdit::TfrmAnnoEdit(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAnnoEdit"));
    setWindowTitle(QStringLiteral("Annotation"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(260);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    // As the default button, OK accepts the dialog when Enter is pressed in the line edit.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(Edit1);
    top->addLayout(buttons);
}

TfrmDelAnno::TfrmDelAnno(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmDelAnno"));
    setWindowTitle(QStringLiteral("Erase Annotation"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The grid starts with one empty row. The caller changes the row count only when there are
    // annotations, so an empty list still shows this blank row.
    StringGrid1 = new QTableWidget(1, 3, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("NO"), QStringLiteral("Time"), QStringLiteral("Contents")});
    StringGrid1->verticalHeader()->setVisible(false);
    StringGrid1->setColumnWidth(0, 50);
    StringGrid1->setColumnWidth(1, 120);
    StringGrid1->setColumnWidth(2, 200);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Shift or Ctrl clicks select several whole rows; the caller reads them back with
    // selectedRows.
    StringGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    btnDelete = new QPushButton(QStringLiteral("Delete"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    // Delete stays disabled until the caller puts a row in, so with nothing listed only Cancel can
    // close the dialog.
    btnDelete->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnDelete, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnDelete);
    buttons->addWidget(btnCancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(StringGrid1);
    top->addLayout(buttons);
    // The three column widths add up to 370 pixels (50 + 120 + 200), which fits inside the fixed
    // 420-pixel width.
    setFixedSize(420, 300);
}
