/*
 * Builds a fixed-size dialog of stacked buttons that asks how to save data, or how to open it.
 * Each button ends the dialog through done() with its own result code, so the caller reads the
 * choice from what exec() returns. The constructor sets the save captions and hides the capture
 * button. setUpForOpen has to run before the dialog is shown to switch it to the open captions and
 * reveal that button.
 */
#include "files/UopenSave.h"

#include <QPushButton>
#include <QVBoxLayout>

TfrmOpenSave::TfrmOpenSave(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmOpenSave"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The buttons as wide as their longest caption: the dialog follows its texts, whichever
    // the command shows.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(14);
    // SetFixedSize keeps the dialog at its layout's size hint, so it grows or shrinks when
    // setUpForOpen rewrites the captions.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto add = [this, layout](const char* name, const char* caption, int code) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setMinimumSize(305, 33);
        layout->addWidget(b);
        // Each lambda captures its own code by value, so every button returns its own result from
        // exec().
        connect(b, &QPushButton::clicked, this, [this, code] { done(code); });
        return b;
    };
    // A collection is written as a .rec file.
    btnOpenSets =
        add("btnOpenSets", "Save all data sets to a data set collection file(*.rec)", mrOk);
    btnOpenSingleSet = add("btnOpenSingleSet", "Save single selected  data set to a  file", mrNo);
    btnOpenCapture = add("btnOpenCapture", "Open Capture File", mrNoToAll);
    // It is hidden in save mode, and only setUpForOpen shows it.
    btnOpenCapture->setVisible(false);
    Button1 = add("Button1", "Cancel", mrCancel);
}

void TfrmOpenSave::setUpForOpen(bool decimalComma) {
    btnOpenSets->setText(QStringLiteral("Open a data set collection file(*.rec)"));
    // With decimalComma set, the caption leaves out the CSV choice.
    btnOpenSingleSet->setText(decimalComma
                                  ? QStringLiteral("Open single data flle(*.TXT,*.GHF)")
                                  : QStringLiteral("Open single data file(*.TXT,*.CSV,*.GHF)"));
    btnOpenCapture->setVisible(true);
}
