#pragma once

#include <QByteArray>
#include <QDialog>

#include <functional>
#include <vector>

#include "files/ImportMapping.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QTableWidget;

// File > Import Readings: the file's first lines with each column's role, the date format,
// zone, start and interval and the layout, the readings and skipped lines of the whole file
// counted as the mapping changes, and the sonodesk-cli options that read the file the same way.
// The mapping is the files library's; the dialog only shows and edits it.
class TfrmImport : public QDialog {
    Q_OBJECT
public:
    // The roles remembered for a layout ("" for none); layout: the one the file's lines show.
    using Remembered = std::function<QString(const QString& layout)>;
    TfrmImport(const QByteArray& text, const QString& layout, Remembered remembered,
               QWidget* parent = nullptr);
    const ImportMapping& mapping() const { return mapping_; }

private:
    void fillPreview();
    void mappingChanged();
    void layoutChosen();
    void showUses();

    QByteArray text_;
    Remembered remembered_;
    ImportMapping mapping_;
    QTableWidget* grid_ = nullptr;
    std::vector<QComboBox*> uses_;
    QComboBox* dateFormat_ = nullptr;
    QLineEdit* zone_ = nullptr;
    QLineEdit* start_ = nullptr;
    QDoubleSpinBox* interval_ = nullptr;
    QComboBox* layout_ = nullptr;
    QLabel* count_ = nullptr;
    QLineEdit* cli_ = nullptr;
    QWidget* ok_ = nullptr;
};
