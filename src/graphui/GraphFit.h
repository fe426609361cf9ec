#pragma once

#include <QObject>
#include <QSize>

class FiguresPanel;
class GraphToolbar;
class QSplitter;
class QWidget;

// How a graph window gives out its room as its size changes: the DataLogger's list of data sets
// as wide as the user made it, or narrower where the tools need the room, and the named buttons as
// pictures where even then the toolbar is too wide; the cursor panel as high as its rows, the
// chart keeping its least height.
class GraphFit : public QObject {
public:
    struct Parts {
        QSplitter* sides = nullptr;  // the list of data sets | the chart's side
        QWidget* list = nullptr;
        int listWidth = 0;  // as wide as its columns
        int listMinWidth = 0;
        QSplitter* chartAndCursors = nullptr;  // the chart over the cursor panel
        int chartMinHeight = 0;
        GraphToolbar* toolbar = nullptr;
        FiguresPanel* figures = nullptr;
    };
    GraphFit(const Parts& parts, QObject* parent);

    // The least width at which every tool shows (the named ones as pictures) beside the least
    // data set list; the figures panels scroll in a window that narrow.
    int leastReadableWidth() const;
    // The room given out again at the splitters' sizes (the list shown or hidden, a panel
    // toggled).
    void fitWidth();
    void fitCursorPanel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitWidth(int width);
    void fitCursorPanel(QSize area);
    // What the chart's side needs: the toolbar, and the figures panels' widest groups.
    int rightWidth(bool named) const;

    Parts p_;
};
