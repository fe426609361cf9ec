#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include <functional>

class QMdiArea;
class QObject;

// Where Window > Tile and Window > Cascade put the child windows: geometry only, apart from the
// windows themselves.
namespace arrange {

struct Child {
    QSize minimum;
    QSize maximum;
    int readableWidth = 0;  // any narrower, its tools fold away and its date labels overlap
};

// The room the windows share: the largest strip of the area beside a window that stays where it
// is (the control panel); the whole area when there is none.
QRect freeArea(const QRect& area, const QRect& fixed);

// One tile of `free` per child: rows of at most as many columns as make a square, as few rows
// as the children's readable widths allow side by side (a wide child shares its row with
// narrow ones); a row's children share its width, each at least what it can be read at.
QList<QRect> tiles(const QRect& free, const QList<Child>& children);

// Each child `step` further down and right than the one before, so every title bar shows above the
// next window; all as large as leaves room for the steps.
QList<QRect> cascade(const QRect& free, const QList<Child>& children, int step);

// Calls `then` from the event loop after a child window of the area has closed for good (the
// client area hands the focus on at once, to whichever window it likes).
void afterChildWindowClosed(QMdiArea& area, QObject* context, std::function<void()> then);

}  // namespace arrange
