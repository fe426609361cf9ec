#include "graphui/DistributionPlot.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

DistributionPlot::DistributionPlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("plotDistribution"));
    setMinimumHeight(140);
}

void DistributionPlot::setClasses(std::vector<analysis::ClassRow> classes) {
    classes_ = std::move(classes);
    update();
}

DistributionPlot::Scale DistributionPlot::scaleFor(double highest) {
    Scale s;
    if (!(highest > 0) || !std::isfinite(highest))
        highest = 100;
    const double power = std::pow(10.0, std::floor(std::log10(highest / 5)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        s.step = m * power;
        if (highest / s.step <= 5)
            break;
    }
    const int steps = std::max(1, static_cast<int>(std::ceil(highest / s.step - 1e-9)));
    s.top = steps * s.step;
    for (int k = 0; k <= steps; ++k)
        s.labels << QLocale().toString(k * s.step) + QStringLiteral(" %");
    return s;
}

DistributionPlot::Scale DistributionPlot::barScale() const {
    double top = 0;
    for (const analysis::ClassRow& c : classes_)
        top = std::max(top, c.percent);
    return scaleFor(top);
}

void DistributionPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QFontMetrics fm(font());
    const Scale bars = barScale();
    const QString widest = QStringLiteral("100 %");
    int left = fm.horizontalAdvance(widest);
    for (const QString& l : bars.labels)
        left = std::max(left, fm.horizontalAdvance(l));
    const QRect area = rect().adjusted(left + 6, fm.height() / 2 + 2,
                                       -fm.horizontalAdvance(widest) - 6, -fm.height() - 6);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(area);
    if (classes_.empty() || area.width() < 10 || area.height() < 10)
        return;
    const int lo = classes_.front().level, hi = classes_.back().level;
    const int n = hi - lo + 1;
    const double w = static_cast<double>(area.width()) / n;
    const auto x = [&](double level) { return area.left() + (level - lo) * w; };
    const auto y = [&](double percent, double full) {
        return area.bottom() - percent / full * area.height();
    };
    const QColor barColour(70, 130, 200), lineColour(230, 120, 0);
    for (const analysis::ClassRow& c : classes_)
        p.fillRect(QRectF(QPointF(x(c.level) + 1, y(c.percent, bars.top)),
                          QPointF(x(c.level + 1) - 1, area.bottom())),
                   barColour);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(lineColour, 2));
    QPolygonF line;
    for (const analysis::ClassRow& c : classes_)
        line << QPointF(x(c.level), y(c.exceededPercent, 100));
    p.drawPolyline(line);
    // Each scale in the colour of what it measures: the bars' on the left, the line's on the
    // right.
    const int half = fm.height() / 2;
    for (int k = 0; k < bars.labels.size(); ++k) {
        const int at = static_cast<int>(std::lround(y(k * bars.step, bars.top)));
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(area.left() - 3, at, area.left(), at);
        p.setPen(barColour.darker(130));
        p.drawText(QRect(0, at - half, area.left() - 5, fm.height()), Qt::AlignRight,
                   bars.labels[k]);
    }
    p.setPen(lineColour.darker(120));
    for (const int percent : {0, 50, 100}) {
        const int at = static_cast<int>(std::lround(y(percent, 100)));
        p.drawText(QRect(area.right() + 4, at - half, width() - area.right() - 4, fm.height()),
                   Qt::AlignLeft, QLocale().toString(percent) + QStringLiteral(" %"));
    }
    p.setPen(palette().color(QPalette::Text));
    const int step = std::max(
        1, (n * fm.horizontalAdvance(QStringLiteral("000 "))) / std::max(1, area.width()) + 1);
    for (int level = lo; level <= hi + 1; level += step)
        p.drawText(QRectF(x(level) - 20, area.bottom() + 2, 40, fm.height()), Qt::AlignHCenter,
                   QString::number(level));
}
