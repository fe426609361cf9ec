/*
 * Computes the rectangles that tiling and cascading give an MDI area's child windows, and watches
 * the area for a child window going away. freeArea finds the room left beside a fixed rectangle.
 * tiles and cascade split that room among the children, returning one rectangle per child at the
 * child's own index. Each rectangle keeps its top-left corner, while fitted clamps its size to the
 * child's limits.
 */
#include "app/WindowArrangement.h"

#include <QEvent>
#include <QMdiArea>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace arrange {

namespace {
// Grows to the minimum first, then shrinks to the maximum, so where a minimum exceeds the maximum
// the maximum wins.
QSize fitted(const QSize& size, const Child& c) {
    return size.expandedTo(c.minimum).boundedTo(c.maximum);
}
}  // namespace

QRect freeArea(const QRect& area, const QRect& fixed) {
    const QRect in = fixed.intersected(area);
    if (in.isEmpty())
        return area;
    // Each strip spans the whole area on one side of the fixed rectangle: right, left, below,
    // above. A side the fixed rectangle touches gives an invalid strip, which is skipped.
    const QRect strips[] = {
        QRect(QPoint(in.right() + 1, area.top()), area.bottomRight()),
        QRect(area.topLeft(), QPoint(in.left() - 1, area.bottom())),
        QRect(QPoint(area.left(), in.bottom() + 1), area.bottomRight()),
        QRect(area.topLeft(), QPoint(area.right(), in.top() - 1)),
    };
    const QRect* best = nullptr;
    // Areas are multiplied in 64 bits so large rectangles cannot overflow. The strict comparison
    // lets the earlier strip in the list win a tie.
    for (const QRect& s : strips)
        if (s.isValid() &&
            (!best || qint64(s.width()) * s.height() > qint64(best->width()) * best->height()))
            best = &s;
    // When the fixed rectangle covers the whole area, no strip is valid.
    return best ? *best : area;
}

QList<QRect> tiles(const QRect& free, const QList<Child>& children) {
    QList<QRect> out;
    const int n = static_cast<int>(children.size());
    if (n == 0)
        return out;
    std::vector<int> need(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        need[static_cast<std::size_t>(i)] =
            std::max(children[i].minimum.width(), children[i].readableWidth);
    const auto needOf = [&need](int i) { return need[static_cast<std::size_t>(i)]; };
    // Rows by first fit, the widest windows placed first: a wide window shares its row with a
    // narrow one rather than making every row hold one window.
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    // For example, 5 children give at most 3 per row. The stable sort keeps children of equal need
    // in opening order.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&needOf](int a, int b) { return needOf(a) > needOf(b); });
    struct Row {
        std::vector<int> children;
        int need = 0;
    };
    std::vector<Row> rows;
    // Each child joins the first row with a free column and width left for its need. Failing that,
    // it opens a new row, even if its need alone exceeds the free width.
    for (int i : order) {
        auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
            return static_cast<int>(r.children.size()) < columns &&
                   r.need + needOf(i) <= free.width();
        });
        if (row == rows.end())
            row = rows.insert(rows.end(), Row{});
        row->children.push_back(i);
        row->need += needOf(i);
    }
    // Within and between rows in the order the windows were opened.
    for (Row& r : rows)
        std::sort(r.children.begin(), r.children.end());
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return a.children.front() < b.children.front(); });
    out.resize(n);
    const int rowCount = static_cast<int>(rows.size());
    for (int r = 0; r < rowCount; ++r) {
        const Row& row = rows[static_cast<std::size_t>(r)];
        const int count = static_cast<int>(row.children.size());
        // Integer division spreads the rounding over the rows: a height of 100 in 3 rows gives
        // tops 0, 33, 66 and heights 33, 33, 34.
        const int top = free.top() + r * free.height() / rowCount;
        const int height = (r + 1) * free.height() / rowCount - r * free.height() / rowCount;
        // Equal tiles where each window fits its share; else each its need and a share of the
        // rest.
        const bool equal = std::all_of(row.children.begin(), row.children.end(),
                                       [&](int i) { return needOf(i) <= free.width() / count; });
        const int spare = std::max(0, free.width() - row.need);
        int left = free.left();
        for (int k = 0; k < count; ++k) {
            const int i = row.children[static_cast<std::size_t>(k)];
            // The last tile takes the rest of the width. For needs 600 and 200 in 1000 pixels, 600
            // exceeds 500, so the tiles are not equal: the spare is 200, and the widths are 700
            // and 300.
            const int right = k == count - 1 ? free.left() + free.width()
                              : equal        ? free.left() + (k + 1) * free.width() / count
                                             : left + needOf(i) + spare / count;
            const QRect tile(left, top, right - left, height);
            out[i] = QRect(tile.topLeft(), fitted(tile.size(), children[i]));
            left = right;
        }
    }
    return out;
}

QList<QRect> cascade(const QRect& free, const QList<Child>& children, int step) {
    QList<QRect> out;
    const int n = static_cast<int>(children.size());
    if (n == 0)
        return out;
    // Before fitting, 800 by 600 with 3 children and step 30 gives 740 by 540 at offsets 0, 30 and
    // 60.
    const int offset = step * (n - 1);
    const QSize size(std::max(1, free.width() - offset), std::max(1, free.height() - offset));
    for (int i = 0; i < n; ++i)
        out << QRect(free.topLeft() + QPoint(step * i, step * i), fitted(size, children[i]));
    return out;
}

namespace {
class ClosedWatch final : public QObject {
public:
    ClosedWatch(QObject* context, std::function<void()> then, QObject* parent)
        : QObject(parent), context_(context), then_(std::move(then)) {}

protected:
    // Reacts to any child leaving the viewport. Queuing defers the callback to the event loop, and
    // the QPointer drops it once the context object is destroyed.
    bool eventFilter(QObject* watched, QEvent* e) override {
        // The child may be half destroyed by now: it is not looked at.
        if (e->type() == QEvent::ChildRemoved && context_)
            QMetaObject::invokeMethod(context_, then_, Qt::QueuedConnection);
        return QObject::eventFilter(watched, e);
    }

private:
    QPointer<QObject> context_;
    std::function<void()> then_;
};
}  // namespace

void afterChildWindowClosed(QMdiArea& area, QObject* context, std::function<void()> then) {
    QWidget* viewport = area.viewport();
    // The watch is owned by the viewport. Every call adds another watch, and each one fires on
    // every later removal.
    viewport->installEventFilter(new ClosedWatch(context, std::move(then), viewport));
}

}  // namespace arrange
