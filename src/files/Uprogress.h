#pragma once

#include <QDialog>

class Clock;
class QLabel;
class QProgressBar;
class QPushButton;

// The progress of a long loop with its Cancel button, shown modeless while the loop runs: a bar
// or a count of lines, or the logger transfer's bytes received of total.
class TfrmProgress : public QDialog {
    Q_OBJECT
public:
    static constexpr int mrNone = 0;
    static constexpr int mrCancel = 2;

    explicit TfrmProgress(QWidget* parent = nullptr);

    QLabel* lblBytesReceived = nullptr;
    QLabel* lblTotalBytes = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QProgressBar* Progress1 = nullptr;
    QLabel* SText1 = nullptr;
    QLabel* SText2 = nullptr;

    // Cancel once it was clicked or the window closed; the loop asks.
    int result = mrNone;

    // Shows the dialog as a progress dialog: the bar up to barMaximum, or text alone.
    void showProgress(const QString& caption, const QString& text, int barMaximum, bool withBar);
    // Shows the dialog as the logger transfer's progress: bytes received of total, and Cancel.
    void showTransfer(int total);
    void setReceived(int bytes);

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Drives a progress dialog from a loop: the bar or count follows, the window stays responsive
// (at most every 50 ms on the clock) and Cancel stops the loop.
class ProgressPacer {
public:
    ProgressPacer(TfrmProgress& dialog, Clock& clock, bool bar);
    bool operator()(int lines);

private:
    TfrmProgress& dialog_;
    Clock& clock_;
    bool bar_;
    qint64 last_ = -1;
};
