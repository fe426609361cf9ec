/*
 * Builds the graph window's toolbar from auto-raised buttons, each kept in a hash under its object
 * name, and turns their clicks and toggles into the class's signals. The three tool buttons are
 * auto-exclusive and set tool_ before emitting toolChosen. The constructor measures once how much
 * wider the two named buttons are as names than as pictures and keeps it in namesWider_.
 * widthNamed uses that figure to give the toolbar's width in either style without switching;
 * setNamed switches the real style. Clear and the separator before it start hidden until showClear
 * is called.
 */
#include "graphui/GraphToolbar.h"

#include <QAction>
#include <QLayout>
#include <QToolButton>

#include "graphui/Glyphs.h"

GraphToolbar::GraphToolbar(QWidget* parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("ToolBar1"));
    setIconSize(QSize(20, 20));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Makes a button whose object name is also its key in buttons_, so button() finds it by that
    // name. It returns the QAction that addWidget gives, because a widget added to a QToolBar is
    // shown and hidden through its action.
    auto add = [this](const char* name, const char* hint, glyphs::Kind icon) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(QLatin1String(hint));
        b->setAutoRaise(true);
        b->setIcon(glyphs::icon(icon));
        buttons_.insert(QLatin1String(name), b);
        return addWidget(b);
    };
    using K = glyphs::Kind;
    add("ToolButton1", "Toggle Graph Statistic", K::Figures);
    add("ToolButton2", "Toggle Line Cursor Statistic", K::Cursors);
    addSeparator();
    add("ToolButton4", "Normal Cursor", K::Arrow);
    add("ToolButton5", "Draw A Cross On Graph", K::Cross);
    add("ToolButton9", "Text", K::Text);
    add("ToolButton13", "Erase Annotation", K::Erase);
    addSeparator();
    // The separator before Clear is kept as an action so that showClear can show it along with
    // Clear.
    tbntSep3 = addSeparator();
    tbntSep3->setObjectName(QStringLiteral("tbntSep3"));
    clearAction_ = add("tbntClr", "Clear", K::Clear);
    add("UndoZoom", "Undo Zoom", K::Unzoom);
    add("Button1", "Graph Customization", K::Options);
    add("Button2", "Export Statistic", K::ExportFigures);

    // Both panel toggles start pressed, and each toggle passes its new state on through its
    // signal.
    for (const char* name : {"ToolButton1", "ToolButton2"}) {
        QToolButton* b = button(QLatin1String(name));
        b->setCheckable(true);
        b->setChecked(true);
    }
    connect(button(QStringLiteral("ToolButton1")), &QToolButton::toggled, this,
            &GraphToolbar::figuresToggled);
    connect(button(QStringLiteral("ToolButton2")), &QToolButton::toggled, this,
            &GraphToolbar::cursorsToggled);
    // The three tools are auto-exclusive, so pressing one releases the other two. They are wired
    // to clicked rather than toggled, so only a user's click sets tool_ and emits toolChosen.
    const std::pair<const char*, GraphTool> tools[] = {{"ToolButton4", GraphTool::Normal},
                                                       {"ToolButton5", GraphTool::Cross},
                                                       {"ToolButton9", GraphTool::Text}};
    for (auto [name, tool] : tools) {
        QToolButton* b = button(QLatin1String(name));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        // The init-capture copies the structured binding, because a lambda cannot capture a
        // binding by name before C++20.
        connect(b, &QToolButton::clicked, this, [this, tool = tool] {
            tool_ = tool;
            emit toolChosen(tool);
        });
    }
    // The arrow starts pressed, which matches tool_'s default of Normal.
    button(QStringLiteral("ToolButton4"))->setChecked(true);
    connect(button(QStringLiteral("ToolButton13")), &QToolButton::clicked, this,
            &GraphToolbar::eraseClicked);
    connect(button(QStringLiteral("tbntClr")), &QToolButton::clicked, this,
            &GraphToolbar::clearClicked);
    QToolButton* undo = button(QStringLiteral("UndoZoom"));
    undo->setEnabled(false);
    connect(undo, &QToolButton::clicked, this, &GraphToolbar::undoZoomClicked);
    QToolButton* option = button(QStringLiteral("Button1"));
    option->setText(QStringLiteral("Graph Option"));
    connect(option, &QToolButton::clicked, this, &GraphToolbar::optionClicked);
    QToolButton* exportButton = button(QStringLiteral("Button2"));
    exportButton->setText(QStringLiteral("Export Statistic"));
    connect(exportButton, &QToolButton::clicked, this, &GraphToolbar::exportClicked);
    // What the two named buttons take more as names than as pictures.
    for (QToolButton* b : {option, exportButton}) {
        // Each named button is measured as a picture and then as a name. For example, a width of
        // 28 as a picture and 110 as a name adds 82. Both buttons are left showing their names, so
        // the toolbar starts named.
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        const int icon = b->sizeHint().width();
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        namesWider_ += std::max(0, b->sizeHint().width() - icon);
    }
    tbntSep3->setVisible(false);
    clearAction_->setVisible(false);
}

// setChecked does not emit clicked, so this method sets tool_ and emits the signal itself.
void GraphToolbar::chooseNormalTool() {
    tool_ = GraphTool::Normal;
    button(QStringLiteral("ToolButton4"))->setChecked(true);
    emit toolChosen(tool_);
}

void GraphToolbar::showClear() {
    tbntSep3->setVisible(true);
    clearAction_->setVisible(true);
}

void GraphToolbar::setUndoZoomEnabled(bool enabled) {
    button(QStringLiteral("UndoZoom"))->setEnabled(enabled);
}

// Only Button1 is read: setNamed keeps both named buttons in the same style, so one button stands
// for both.
bool GraphToolbar::named() const {
    return button(QStringLiteral("Button1"))->toolButtonStyle() == Qt::ToolButtonTextOnly;
}

void GraphToolbar::setNamed(bool named) {
    // Returns early when nothing changes, so that a resize at the same state does not restyle the
    // buttons.
    if (named == this->named())
        return;
    for (const char* name : {"Button1", "Button2"})
        button(QLatin1String(name))
            ->setToolButtonStyle(named ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
}

int GraphToolbar::widthNamed(bool named) const {
    // The layout is invalidated so that sizeHint reflects the current style. For the other style,
    // namesWider_ is added or taken away: 400 while named gives 318 as pictures when namesWider_
    // is 82.
    layout()->invalidate();
    const int now = sizeHint().width();
    return now + (named == this->named() ? 0 : named ? namesWider_ : -namesWider_);
}
