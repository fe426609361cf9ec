#include "app/WindowArrangement.h"

#include <QEvent>
#include <QMdiArea>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace arrange {

namespace {
QSize fitted(const QSize& size, const Child& c) {
    return size.expandedTo(c.minimum).boundedTo(c.maximum);
}
}  // namespace

QRect freeArea(const QRect& area, const QRect& fixed) {
    const QRect in = fixed.intersected(area);
    if (in.isEmpty())
        return area;
    const QRect strips[] = {
        QRect(QPoint(in.right() + 1, area.top()), area.bottomRight()),
        QRect(area.topLeft(), QPoint(in.left() - 1, area.bottom())),
        QRect(QPoint(area.left(), in.bottom() + 1), area.bottomRight()),
        QRect(area.topLeft(), QPoint(area.right(), in.top() - 1)),
    };
    const QRect* best = nullptr;
    for (const QRect& s : strips)
        if (s.isValid() &&
            (!best || qint64(s.width()) * s.height() > qint64(best->width()) * best->height()))
            best = &s;
    return best ? *best : area;
}

QList<QRect> tiles(const QRect& free, const QList<Child>& children) {
    QList<QRect> out;
    const int n = static_cast<int>(children.size());
    if (n == 0)
        return out;
    int readable = 0;
    for (const Child& c : children)
        readable = std::max({readable, c.minimum.width(), c.readableWidth});
    int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    while (columns > 1 && free.width() / columns < readable)
        --columns;
    const int rows = (n + columns - 1) / columns;
    for (int i = 0; i < n; ++i) {
        const int row = i / columns, column = i % columns;
        const int inRow = row == rows - 1 ? n - row * columns : columns;
        const QRect tile(free.left() + column * free.width() / inRow,
                         free.top() + row * free.height() / rows, free.width() / inRow,
                         free.height() / rows);
        out << QRect(tile.topLeft(), fitted(tile.size(), children[i]));
    }
    return out;
}

QList<QRect> cascade(const QRect& free, const QList<Child>& children, int step) {
    QList<QRect> out;
    const int n = static_cast<int>(children.size());
    if (n == 0)
        return out;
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
    viewport->installEventFilter(new ClosedWatch(context, std::move(then), viewport));
}

}  // namespace arrange
