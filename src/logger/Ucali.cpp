/*
 * Builds the calibration dialog: Hi and Lo number boxes, each with an up-down arrow widget, and a
 * button that writes one calibration frame to the port. TUpDown keeps a position clamped to its
 * range and writes it back into its box. Button1Click parses both boxes and builds the frame with
 * nx410::calibrationFrame, which is the range check. It reports a bad value or a failed write
 * through the dialog service; the meter sends no answer to confirm.
 */
#include "logger/Ucali.h"

#include <QGridLayout>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Dialogs.h"
#include "core/Guard.h"
#include "link/TComPort.h"
#include "logger/SetupCommands.h"

TUpDown::TUpDown(QLineEdit* buddy, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), buddy_(buddy), min_(minimum), max_(maximum), position_(minimum) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    up->setObjectName(QStringLiteral("up"));
    auto* down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    down->setObjectName(QStringLiteral("down"));
    for (QToolButton* b : {up, down}) {
        b->setFixedSize(18, 11);
        layout->addWidget(b);
    }
    connect(up, &QToolButton::clicked, this, [this] { step(1); });
    connect(down, &QToolButton::clicked, this, [this] { step(-1); });
}

// With range 1 to 11 and "15" typed, the position becomes 11, and one step up stays at 11. When
// the text is not a number, the arrows continue from the last position.
void TUpDown::step(int delta) {
    // A number typed into the box is where the arrows start from.
    bool ok = false;
    const int typed = buddy_->text().trimmed().toInt(&ok);
    if (ok)
        position_ = std::clamp(typed, min_, max_);
    position_ = std::clamp(position_ + delta, min_, max_);
    buddy_->setText(QString::number(position_));
}

TfrmCali::TfrmCali(TComPort& comm1, QWidget* parent) : QDialog(parent), comm1_(comm1) {
    setObjectName(QStringLiteral("frmCali"));
    setWindowTitle(QStringLiteral("Calibration"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    auto* grid = new QGridLayout(this);
    const auto row = [this, grid](int r, const char* caption, QLabel*& label, QLineEdit*& edit,
                                  TUpDown*& updown, const char* labelName, const char* editName,
                                  const char* upDownName) {
        label = new QLabel(QLatin1String(caption), this);
        label->setObjectName(QLatin1String(labelName));
        edit = new QLineEdit(QStringLiteral("1"), this);
        edit->setObjectName(QLatin1String(editName));
        edit->setFixedWidth(48);
        // The arrows stop at 1 and 11, but a typed value is checked only against the frame's own
        // range when written.
        updown = new TUpDown(edit, 1, 11, this);
        updown->setObjectName(QLatin1String(upDownName));
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1);
        grid->addWidget(updown, r, 2);
    };
    row(0, "Hi", Label1, Edit1, UpDown1, "Label1", "Edit1", "UpDown1");
    row(1, "Lo", Label2, Edit2, UpDown2, "Label2", "Edit2", "UpDown2");
    Button1 = new QPushButton(QStringLiteral("寫入"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("結束"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    grid->addWidget(Button1, 2, 0, 1, 2);
    grid->addWidget(Button2, 2, 2);
    connect(Button1, &QPushButton::clicked, this, &TfrmCali::Button1Click);
    // The end button only closes the dialog; nothing is sent.
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmCali::Button1Click() {
    bool okLo = false, okHi = false;
    const int lo = Edit2->text().trimmed().toInt(&okLo);
    const int hi = Edit1->text().trimmed().toInt(&okHi);
    if (!okLo || !okHi) {
        // When both boxes fail, the Lo box's text is the one named.
        const QString bad = okLo ? Edit1->text() : Edit2->text();
        Dialogs::instance().error(QStringLiteral("'%1' is not a valid integer value").arg(bad));
        return;
    }
    const auto frame = nx410::calibrationFrame(lo, hi);
    if (!frame) {
        // When both values are out of range, Lo is named.
        const int bad = lo < nx410::kCalibrationMin || lo > nx410::kCalibrationMax ? lo : hi;
        Dialogs::instance().error(QStringLiteral("%1 is out of range: Hi and Lo take %2 to %3")
                                      .arg(bad)
                                      .arg(nx410::kCalibrationMin)
                                      .arg(nx410::kCalibrationMax));
        return;
    }
    // The meter answers the calibration with nothing: what can be known is that the frame
    // went out whole.
    if (!guardedCall([&] { comm1_.WriteText(frame->toBytes()); }))
        Dialogs::instance().error(kCalibrationNotSentText);
}
