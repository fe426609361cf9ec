#include "graphui/GraphFit.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QSplitter>

#include <algorithm>

#include "graphui/FiguresPanel.h"
#include "graphui/GraphToolbar.h"

namespace {
// The list's width in a splitter of `total`: as wanted, less what the chart's side lacks, never
// under its least.
int dataSetListWidth(int total, int wanted, int least, int right) {
    return std::max(least, std::min(wanted, total - right));
}
}  // namespace

GraphFit::GraphFit(const Parts& parts, QObject* parent) : QObject(parent), p_(parts) {
    p_.sides->installEventFilter(this);
    p_.chartAndCursors->installEventFilter(this);
    // The width the user gives the list is the one it keeps while there is room.
    connect(p_.sides, &QSplitter::splitterMoved, this,
            [this] { p_.listWidth = p_.sides->sizes().value(0); });
}

bool GraphFit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == p_.chartAndCursors && event->type() == QEvent::Resize)
        fitCursorPanel(static_cast<QResizeEvent*>(event)->size());
    if (watched == p_.sides && event->type() == QEvent::Resize)
        fitWidth(static_cast<QResizeEvent*>(event)->size().width());
    return QObject::eventFilter(watched, event);
}

int GraphFit::rightWidth(bool named) const {
    return std::max(p_.toolbar->widthNamed(named), p_.figures->leastWidth());
}

int GraphFit::leastReadableWidth() const {
    // The panels are left out: they scroll in a narrow tile.
    const int lists = p_.list->isHidden() ? 0 : p_.listMinWidth + p_.sides->handleWidth();
    return lists + p_.toolbar->widthNamed(false);
}

void GraphFit::fitWidth() {
    fitWidth(p_.sides->width());
}

void GraphFit::fitWidth(int width) {
    // A narrow window (a laptop's beside the Analysis dock, a tile) keeps every tool and whole
    // groups of fields: the data set list gives way down to its least width, then the named
    // buttons show as pictures.
    const bool list = !p_.list->isHidden();
    const int total = list ? width - p_.sides->handleWidth() : width;
    const int least = list ? p_.listMinWidth : 0;
    const bool named = total - least >= p_.toolbar->widthNamed(true);
    const int right = rightWidth(named);
    p_.toolbar->setNamed(named);
    if (!list)
        return;
    const int listWidth = dataSetListWidth(total, p_.listWidth, least, right);
    if (p_.sides->sizes().value(0) != listWidth)
        p_.sides->setSizes({listWidth, std::max(0, total - listWidth)});
}

void GraphFit::fitCursorPanel() {
    fitCursorPanel(p_.chartAndCursors->size());
}

void GraphFit::fitCursorPanel(QSize area) {
    if (!p_.figures->cursorPanel()->isVisible())
        return;
    // The panel's rows at this width, as far as the chart's least height leaves room.
    const int want = p_.figures->cursorFrame()->heightForWidth(area.width()) + 2;
    const int lower = std::clamp(want, 0, std::max(0, area.height() - p_.chartMinHeight));
    const QList<int> sizes = p_.chartAndCursors->sizes();
    if (sizes.value(1) != lower)
        p_.chartAndCursors->setSizes({std::max(0, area.height() - lower), lower});
}
