#pragma once

#include <QDialog>

#include <optional>

#include "files/TextFiles.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The range of rows or points to export: all of them, or from one to another (modal).
class TfrmScope : public QDialog {
    Q_OBJECT
public:
    static constexpr int mrNone = 0;
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    explicit TfrmScope(QWidget* parent = nullptr);

    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QRadioButton* radAll = nullptr;
    QRadioButton* radNo = nullptr;
    QLineEdit* edtSelFrom = nullptr;
    QLineEdit* edtSelTo = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

    // The dialog's result.
    int result = mrNone;

    // Asks for a range of 1..count; nothing on Cancel or after "invalid integer".
    static std::optional<LineRange> askRange(QWidget* parent, int count);

protected:
    void closeEvent(QCloseEvent* event) override;
};
