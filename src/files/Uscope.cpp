/*
 * A modal dialog that asks for the range of rows or points to export: all of them, or a from..to
 * pair. OK and Cancel set result before accepting or rejecting, and closing the window counts as
 * Cancel. askRange builds the dialog on the stack, fills in 1 and count, and runs exec(). On OK it
 * turns the radio choice and the two texts into a LineRange through rangeFromTexts. When those
 * texts give no range, it shows "invalid integer" and returns nothing.
 */
#include "files/Uscope.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/Dialogs.h"

TfrmScope::TfrmScope(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmScope"));
    setWindowTitle(QStringLiteral("Print Range"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(337, 134);
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(4, 10, 238, 62);
    radAll = new QRadioButton(QStringLiteral("&All"), GroupBox1);
    radAll->setObjectName(QStringLiteral("radAll"));
    radAll->setGeometry(8, 6, 60, 20);
    // All is the choice when the user touches nothing.
    radAll->setChecked(true);
    radNo = new QRadioButton(QStringLiteral("&Select"), GroupBox1);
    radNo->setObjectName(QStringLiteral("radNo"));
    radNo->setGeometry(8, 32, 70, 20);
    Label1 = new QLabel(QStringLiteral("&from"), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(80, 34, 34, 18);
    edtSelFrom = new QLineEdit(GroupBox1);
    edtSelFrom->setObjectName(QStringLiteral("edtSelFrom"));
    edtSelFrom->setGeometry(112, 32, 50, 22);
    Label1->setBuddy(edtSelFrom);
    Label2 = new QLabel(QStringLiteral("&to"), GroupBox1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(166, 34, 16, 18);
    edtSelTo = new QLineEdit(GroupBox1);
    edtSelTo->setObjectName(QStringLiteral("edtSelTo"));
    edtSelTo->setGeometry(182, 32, 50, 22);
    Label2->setBuddy(edtSelTo);
    // Typing a range chooses it.
    connect(edtSelFrom, &QLineEdit::textEdited, radNo, [this] { radNo->setChecked(true); });
    connect(edtSelTo, &QLineEdit::textEdited, radNo, [this] { radNo->setChecked(true); });
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(248, 16, 80, 26);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(248, 48, 80, 26);
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        result = mrOk;
        // result is set before accept(), so askRange sees mrOk once exec() returns.
        accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        result = mrCancel;
        reject();
    });
}

void TfrmScope::closeEvent(QCloseEvent* event) {
    // Closing by the window's own button counts as Cancel.
    result = mrCancel;
    QDialog::closeEvent(event);
}

std::optional<LineRange> TfrmScope::askRange(QWidget* parent, int count) {
    TfrmScope d(parent);
    // This title replaces "Print Range", which the constructor set.
    d.setWindowTitle(QStringLiteral("Save File"));
    d.edtSelFrom->setText(QStringLiteral("1"));
    d.edtSelTo->setText(QString::number(count));
    // Both checks are needed. closeEvent and Cancel set mrCancel, and only OK sets mrOk.
    if (d.exec() != QDialog::Accepted || d.result != mrOk)
        return std::nullopt;
    const auto range =
        rangeFromTexts(d.radAll->isChecked(), d.edtSelFrom->text(), d.edtSelTo->text(), count);
    // The message is shown here, but the empty range is still returned, so the caller does
    // nothing.
    if (!range)
        Dialogs::instance().message(QStringLiteral("invalid integer"));
    return range;
}
