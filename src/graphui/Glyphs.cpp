#include "graphui/Glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace glyphs {

namespace {
constexpr int kSize = 24;

// The graph window's glyphs: a heavier line, one look whatever their state.
void drawGraphGlyph(QPainter& p, Kind kind) {
    const QPen ink(QColor(40, 40, 40), 1.6);
    p.setPen(ink);
    switch (kind) {
        case Kind::Figures:
            p.setBrush(QColor(250, 250, 235));
            p.drawRect(3, 4, 18, 16);
            for (int y : {9, 13, 17})
                p.drawLine(6, y, 18, y);
            p.setPen(QPen(QColor(30, 90, 200), 2));
            p.drawLine(6, 6, 12, 6);
            break;
        case Kind::Cursors:
            p.fillRect(2, 3, 20, 18, Qt::black);
            p.setPen(QPen(QColor(64, 160, 255), 2));
            p.drawLine(8, 4, 8, 20);
            p.setPen(QPen(QColor(255, 80, 80), 2));
            p.drawLine(16, 4, 16, 20);
            break;
        case Kind::Arrow: {
            QPainterPath a;
            a.moveTo(7, 3);
            a.lineTo(7, 19);
            a.lineTo(11, 15);
            a.lineTo(14, 21);
            a.lineTo(16, 20);
            a.lineTo(13, 14);
            a.lineTo(18, 14);
            a.closeSubpath();
            p.setBrush(Qt::white);
            p.drawPath(a);
            break;
        }
        case Kind::Cross:
            p.setPen(QPen(QColor(200, 30, 30), 2.2));
            p.drawLine(5, 12, 19, 12);
            p.drawLine(12, 5, 12, 19);
            break;
        case Kind::Text: {
            QFont f(QStringLiteral("Serif"));
            f.setPixelSize(19);
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, QStringLiteral("T"));
            break;
        }
        case Kind::Erase:
            p.setBrush(QColor(240, 150, 170));
            p.drawPolygon(
                QPolygonF({QPointF(4, 15), QPointF(12, 7), QPointF(20, 13), QPointF(12, 21)}));
            p.drawLine(8, 11, 16, 17);
            break;
        case Kind::Clear:
            p.setBrush(Qt::white);
            p.drawRect(4, 3, 16, 18);
            p.setPen(QPen(QColor(200, 30, 30), 2.2));
            p.drawLine(7, 7, 17, 17);
            p.drawLine(17, 7, 7, 17);
            break;
        case Kind::Options:
            // Three sliders: the look's settings.
            for (int i = 0; i < 3; ++i) {
                const int y = 6 + 6 * i;
                p.drawLine(3, y, 21, y);
                p.setBrush(QColor(220, 235, 255));
                p.drawRect(QRectF(5 + 5 * ((i + 1) % 3), y - 2.5, 5, 5));
            }
            break;
        case Kind::ExportFigures:
            // A sheet of figures with an arrow out of it: to the clipboard.
            p.setBrush(QColor(250, 250, 235));
            p.drawRect(3, 3, 13, 18);
            for (int y : {8, 12, 16})
                p.drawLine(6, y, 13, y);
            p.setPen(QPen(QColor(30, 90, 200), 2));
            p.drawLine(12, 14, 21, 14);
            p.drawLine(18, 11, 21, 14);
            p.drawLine(18, 17, 21, 14);
            break;
        case Kind::Unzoom:
            p.setBrush(QColor(220, 235, 255));
            p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
            p.setPen(QPen(QColor(40, 40, 40), 3));
            p.drawLine(15, 15, 21, 21);
            p.setPen(QPen(QColor(40, 40, 40), 1.8));
            p.drawLine(7, 10, 13, 10);
            break;
        default:
            break;
    }
}

// The main window's glyphs draw their own disabled look.
bool drawsDisabled(Kind kind) {
    return kind < Kind::Figures;
}

void drawGlyph(QPainter& p, Kind kind, bool enabled) {
    const QColor ink = enabled ? QColor(40, 40, 40) : QColor(160, 160, 160);
    const QColor accent = enabled ? QColor(30, 110, 200) : QColor(190, 190, 190);
    p.setPen(QPen(ink, 1.4));
    switch (kind) {
        case Kind::Open: {
            p.setBrush(enabled ? QColor(240, 200, 90) : QColor(220, 220, 220));
            QPainterPath folder;
            folder.moveTo(3, 7);
            folder.lineTo(9, 7);
            folder.lineTo(11, 9);
            folder.lineTo(20, 9);
            folder.lineTo(20, 19);
            folder.lineTo(3, 19);
            folder.closeSubpath();
            p.drawPath(folder);
            p.drawLine(QPointF(3, 12), QPointF(20, 12));
            break;
        }
        case Kind::Save:
            p.setBrush(accent);
            p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(7, 4, 10, 6));
            p.drawRect(QRectF(7, 13, 10, 7));
            break;
        case Kind::Print:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(7, 3, 10, 7));
            p.setBrush(enabled ? QColor(200, 200, 205) : QColor(225, 225, 225));
            p.drawRoundedRect(QRectF(3, 9, 18, 8), 2, 2);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(7, 14, 10, 7));
            break;
        case Kind::Logger:
            p.setBrush(enabled ? QColor(60, 60, 70) : QColor(200, 200, 200));
            p.drawRect(QRectF(6, 6, 12, 12));
            for (int i = 0; i < 3; ++i) {
                const double c = 8 + i * 4;
                p.drawLine(QPointF(c, 3), QPointF(c, 6));
                p.drawLine(QPointF(c, 18), QPointF(c, 21));
                p.drawLine(QPointF(3, c), QPointF(6, c));
                p.drawLine(QPointF(18, c), QPointF(21, c));
            }
            break;
        case Kind::TableToGraph:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(3, 4, 9, 12));
            p.drawLine(QPointF(3, 8), QPointF(12, 8));
            p.drawLine(QPointF(3, 12), QPointF(12, 12));
            p.setPen(QPen(accent, 2));
            p.drawPolyline(
                QPolygonF({QPointF(12, 20), QPointF(15, 14), QPointF(18, 17), QPointF(21, 9)}));
            break;
        case Kind::Run:
            p.setBrush(enabled ? QColor(40, 160, 60) : QColor(200, 200, 200));
            p.drawPolygon(QPolygonF({QPointF(7, 4), QPointF(20, 12), QPointF(7, 20)}));
            break;
        case Kind::Stop:
            p.setBrush(enabled ? QColor(200, 40, 40) : QColor(200, 200, 200));
            p.drawRect(QRectF(6, 6, 12, 12));
            break;
        case Kind::Help: {
            p.setBrush(accent);
            p.drawEllipse(QRectF(3, 3, 18, 18));
            QFont f;
            f.setPixelSize(14);
            f.setBold(true);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(QRectF(3, 3, 18, 18), Qt::AlignCenter, QStringLiteral("?"));
            break;
        }
        default:
            drawGraphGlyph(p, kind);
            break;
    }
}

QPixmap render(Kind kind, bool enabled) {
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    drawGlyph(p, kind, enabled);
    return pm;
}
}  // namespace

QIcon icon(Kind kind) {
    QIcon i;
    i.addPixmap(render(kind, true), QIcon::Normal);
    if (drawsDisabled(kind))
        i.addPixmap(render(kind, false), QIcon::Disabled);
    return i;
}

QPixmap meterIcon(int size) {
    // A hand-held sound level meter: windscreen ball on its neck, body, display, keys.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    const QPen outline(QColor(30, 30, 30), 2);
    p.setPen(outline);
    p.setBrush(QColor(50, 52, 56));
    p.drawRect(QRectF(28, 14, 8, 8));
    p.setBrush(QColor(70, 74, 80));
    p.drawRoundedRect(QRectF(17, 20, 30, 42), 7, 7);
    p.setBrush(QColor(215, 215, 210));
    p.drawEllipse(QRectF(24, 1, 16, 16));
    p.setBrush(QColor(180, 190, 150));
    p.drawRect(QRectF(21, 25, 22, 13));
    p.setPen(QPen(QColor(40, 44, 30), 2, Qt::SolidLine, Qt::FlatCap));
    for (int d = 0; d < 3; ++d)
        p.drawLine(QPointF(25 + d * 6, 31.5), QPointF(29 + d * 6, 31.5));
    p.setPen(QPen(QColor(30, 30, 30), 1.5));
    p.setBrush(QColor(210, 210, 210));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            p.drawRoundedRect(QRectF(21.5 + c * 7.5, 44 + r * 8, 6, 5), 1.5, 1.5);
    return pm;
}

}  // namespace glyphs
