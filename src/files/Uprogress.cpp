/*
 * Shows progress while a long loop runs and lets the user cancel it. showProgress or showTransfer
 * sets up the controls that use needs and shows the window application-modal, without an event
 * loop of its own. Both then reset result to mrNone. The Cancel button or closing the window sets
 * result to mrCancel. The loop calls ProgressPacer on each step: it updates the bar or the count,
 * hands pending events to Qt at most every 50 ms, and returns false once result is mrCancel.
 */
#include "files/Uprogress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "core/Clock.h"

TfrmProgress::TfrmProgress(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmProgress"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(337, 134);
    // Each use shows the controls it needs.
    auto hidden = [](auto* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        w->setVisible(false);
        return w;
    };
    lblBytesReceived = hidden(new QLabel(this), "lblBytesReceived");
    lblBytesReceived->setGeometry(113, 14, 88, 19);
    lblTotalBytes = hidden(new QLabel(this), "lblTotalBytes");
    lblTotalBytes->setGeometry(114, 43, 88, 19);
    BitBtn2 = hidden(new QPushButton(QStringLiteral("Cancel"), this), "BitBtn2");
    BitBtn2->setGeometry(248, 48, 80, 26);
    Progress1 = hidden(new QProgressBar(this), "Progress1");
    Progress1->setGeometry(0, 77, 337, 17);
    Progress1->setRange(0, 100);
    Progress1->setTextVisible(false);
    SText1 = hidden(new QLabel(QStringLiteral("bytes received"), this), "SText1");
    SText1->setGeometry(17, 16, 200, 19);
    SText2 = hidden(new QLabel(QStringLiteral("total bytes"), this), "SText2");
    SText2->setGeometry(16, 43, 200, 19);
    // The loop sees the Cancel and closes the dialog when it stops.
    connect(BitBtn2, &QPushButton::clicked, this, [this] { result = mrCancel; });
}

void TfrmProgress::closeEvent(QCloseEvent* event) {
    // Closing by the window's own button counts as Cancel.
    result = mrCancel;
    QDialog::closeEvent(event);
}

void TfrmProgress::showProgress(const QString& caption, const QString& text, int barMaximum,
                                bool withBar) {
    setWindowTitle(caption);
    SText1->setText(text);
    SText1->setVisible(true);
    BitBtn2->setVisible(true);
    Progress1->setVisible(withBar);
    // A negative maximum is clamped to 0, which gives an empty 0..0 range instead of an inverted
    // one.
    Progress1->setRange(0, std::max(0, barMaximum));
    Progress1->setValue(0);
    // Shown without a loop of its own, but the other windows wait: nothing may close or change
    // what the running loop works on.
    setWindowModality(Qt::ApplicationModal);
    show();
    // The reset comes after show(), so a Cancel left over from an earlier run cannot stop the new
    // loop.
    result = mrNone;
}

void TfrmProgress::showTransfer(int total) {
    setWindowTitle(QStringLiteral("Data Retriving Progress"));
    for (QWidget* w : std::initializer_list<QWidget*>{Progress1, lblTotalBytes, lblBytesReceived,
                                                      SText1, SText2, BitBtn2})
        w->setVisible(true);
    SText1->setText(QStringLiteral("bytes received"));
    SText2->setText(QStringLiteral("total bytes"));
    // Total is clamped here too, while the label below still shows the value as given.
    Progress1->setRange(0, std::max(0, total));
    Progress1->setValue(0);
    lblTotalBytes->setText(QString::number(total));
    lblBytesReceived->setText(QStringLiteral("0"));
    setWindowModality(Qt::ApplicationModal);
    show();
    result = mrNone;
}

void TfrmProgress::setReceived(int bytes) {
    Progress1->setValue(bytes);
    lblBytesReceived->setText(QString::number(bytes));
}

ProgressPacer::ProgressPacer(TfrmProgress& dialog, Clock& clock, bool bar)
    : dialog_(dialog), clock_(clock), bar_(bar) {}

bool ProgressPacer::operator()(int lines) {
    const qint64 now = clock_.msecs();
    // last_ starts at -1, so the first call always updates. For calls at 0, 30 and 55 ms, only the
    // calls at 0 and 55 ms update.
    if (last_ < 0 || now - last_ >= 50) {
        last_ = now;
        if (bar_)
            dialog_.Progress1->setValue(lines);
        else
            dialog_.SText1->setText(QString::number(lines));
        // The Cancel click and the window close are delivered only here. Without this call, result
        // would never change while the loop runs.
        QCoreApplication::processEvents();
    }
    // The check runs on every call, including throttled ones, so a Cancel is seen on the first
    // step after it arrives.
    return dialog_.result != TfrmProgress::mrCancel;
}
