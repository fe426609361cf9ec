#pragma once

#include <QHash>
#include <QToolBar>

class QAction;
class QToolButton;

// What a click on the chart does: nothing (the arrow), place a cross, or place a text.
enum class GraphTool { Normal, Cross, Text };

// The graph window's toolbar: the panels' toggles, the tools, Erase Annotation, Clear (the
// real-time graph's), Undo Zoom and the two named buttons, which show as pictures when the
// window is too narrow for their names. Each button keeps its name as its objectName.
class GraphToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit GraphToolbar(QWidget* parent = nullptr);

    // By the button's name ("UndoZoom"); null for no such button.
    QToolButton* button(const QString& name) const { return buttons_.value(name); }
    GraphTool tool() const { return tool_; }
    // Back to the arrow, its button pressed.
    void chooseNormalTool();
    // The real-time graph's Clear and the separator before it.
    void showClear();
    void setUndoZoomEnabled(bool enabled);

    // The named buttons ("Graph Option", "Export Statistic") show their names, not pictures.
    bool named() const;
    void setNamed(bool named);
    // The toolbar's width with the named buttons named or as pictures.
    int widthNamed(bool named) const;

signals:
    void toolChosen(GraphTool tool);
    // ToolButton1 and ToolButton2: the whole graph's figures and the cursors' panel shown.
    void figuresToggled(bool shown);
    void cursorsToggled(bool shown);
    void eraseClicked();
    void clearClicked();
    void undoZoomClicked();
    void optionClicked();
    void exportClicked();

private:
    QHash<QString, QToolButton*> buttons_;
    QAction* tbntSep3 = nullptr;  // the separator before Clear
    QAction* clearAction_ = nullptr;
    GraphTool tool_ = GraphTool::Normal;
    int namesWider_ = 0;  // what the named buttons' names take more than their pictures
};
