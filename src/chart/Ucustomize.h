#pragma once

#include <QColor>
#include <QDialog>
#include <QHash>

#include "graph/GraphDocument.h"

class PESGraph;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The chart's customisation dialog: fonts, titles and axis labels, colours with the grid and
// viewing styles, and the series' colour and line type. Every change shows at once in the
// chart; OK keeps it, Cancel puts the look back as it was. The chart's Allow... flags hide pages.
class TfrmCustomize : public QDialog {
    Q_OBJECT
public:
    enum class ColorRole { Fore, Back, Desk, Text, YAxis, Subset };
    enum class FontRole { Title, Label, Axis };

    // The result of the print question when the user chose the measurement report.
    static constexpr int kReport = 2;
    explicit TfrmCustomize(PESGraph& chart, QWidget* parent = nullptr);
    // The least width at which the title is shown whole.
    int minimumTitleWidth() const;

    QTabWidget* pages = nullptr;
    QLineEdit* edtMainTitle = nullptr;
    QLineEdit* edtSubTitle = nullptr;
    QLineEdit* edtXAxisLabel = nullptr;
    QLineEdit* edtYAxisLabel = nullptr;
    QComboBox* cmbGridStyle = nullptr;
    QComboBox* cmbViewingStyle = nullptr;
    QComboBox* cmbLineType = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // What the colour and font buttons set after their dialogs; tests call them directly.
    void setColor(ColorRole role, const QColor& color);
    void setFont(FontRole role, const QFont& font);
    // The colour the graph has now for a role, where the picker starts.
    QColor currentColor(ColorRole role) const;

protected:
    void reject() override;

private:
    QWidget* fontPage();
    QWidget* titlePage();
    QWidget* colorPage();
    QWidget* subsetPage();
    QPushButton* colorButton(const char* name, const QString& caption, ColorRole role);
    // A swatch of the role's colour on its button.
    void showSwatch(ColorRole role);
    QHash<ColorRole, QPushButton*> colorButtons_;
    void preview();

    PESGraph& chart_;
    GraphLook original_;
};
