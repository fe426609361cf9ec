// The report's sections drawn as pictures: the time history and the level distribution.

#include <QLocale>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "analysis/Distribution.h"
#include "analysis/Events.h"
#include "core/LocaleText.h"
#include "core/TDateTime.h"
#include "report/ReportPages.h"

namespace report::page {

using analysis::Tick;

namespace {

// One step of the time axis: at most eight labels.
Tick axisStep(Tick span) {
    // Ascending, so the loop returns the smallest step that cuts the span into at most eight; a
    // span of 3'600'000 skips 300'000 (12 steps) and takes 600'000 (6).
    static const Tick steps[] = {
        1'000,     5'000,     10'000,    30'000,    60'000,     120'000,    300'000,    600'000,
        1'200'000, 1'800'000, 3'600'000, 7'200'000, 10'800'000, 21'600'000, 43'200'000, 86'400'000};
    for (const Tick s : steps)
        if (span / s <= 8)
            return s;
    // Beyond the largest step, whole days: a span of 20 days gives 20/8 = 2 by integer division,
    // plus one, so 3 days a step.
    return (span / 8 / analysis::kTicksPerDay + 1) * analysis::kTicksPerDay;
}

}  // namespace

// Both passes call this: the measuring pass has no painter and only reserves space, so its page
// breaks match those of the painting pass.
void chart(Pages& pg, const Input& in, Tick from, Tick to, const QString& title,
           const std::vector<analysis::Event>& events) {
    const analysis::Timeline& t = *in.timeline;
    const QFont small = font(7);
    const double line = pg.metrics(small).height();
    const double h = pg.mm(56);
    // The heading keeps the whole plot and its two label lines with it, so a time history is never
    // split from its title.
    heading(pg, title, h + line * 2);
    if (!pg.p) {
        pg.y += h + line * 2;
        return;
    }
    QPainter& p = *pg.p;
    const QRectF plot(pg.mm(12), pg.y + line / 2, pg.width - pg.mm(14), h - line * 2);
    // The readings in [from, to): the first at or after from up to the first at or after to.
    const std::size_t first = t.lowerBound(from), last = t.lowerBound(to);
    // Start beyond any level so the first reading replaces both; if no reading has a level, lo
    // stays above hi and the default scale below is taken.
    float lo = 200, hi = -200;
    for (std::size_t i = first; i < last; ++i)
        if (t.hasLevel(i)) {
            lo = std::min(lo, t.level(i));
            hi = std::max(hi, t.level(i));
        }
    // The event threshold widens the scale so its dashed line stays inside the plot.
    if (in.options.eventLevel) {
        lo = std::min(lo, static_cast<float>(*in.options.eventLevel));
        hi = std::max(hi, static_cast<float>(*in.options.eventLevel));
    }
    // A little room below and above the trace.
    double yLo = lo > hi ? 30 : std::floor((lo - 2) / 10.0) * 10;
    // Levels 43.4 to 78.9 give a scale of 40 to 90; with no levels the scale is 30 to 130.
    double yHi = lo > hi ? 130 : std::ceil((hi + 2) / 10.0) * 10;
    // At least 20 dB tall: a flat 55 dB gives 50 to 60, widened to 50 to 70.
    if (yHi - yLo < 20)
        yHi = yLo + 20;
    // The max with 1 keeps an empty span from dividing by zero.
    const auto xOf = [&](Tick v) {
        return plot.left() + plot.width() * static_cast<double>(v - from) /
                                 static_cast<double>(std::max<Tick>(1, to - from));
    };
    const auto yOf = [&](double v) {
        return plot.bottom() - plot.height() * (v - yLo) / (yHi - yLo);
    };
    p.save();
    p.setClipRect(plot);
    // Stretches reaching past the window are clamped to it; the clip rectangle trims the rest.
    const auto shade = [&](Tick a, Tick b, const QColor& c) {
        p.fillRect(QRectF(QPointF(xOf(std::max(a, from)), plot.top()),
                          QPointF(xOf(std::min(b, to)), plot.bottom())),
                   c);
    };
    for (const analysis::Event& e : events)
        if (e.end > from && e.start < to)
            shade(e.start, e.end, QColor(0xf6, 0xc9, 0xbd));
    // Exclusions are filled after the events, so where both overlap the grey covers the red.
    for (const analysis::Stretch& e : selectionOf(in).exclusions)
        if (e.to > from && e.from < to)
            shade(e.from, e.to, QColor(0xd4, 0xd4, 0xd4));
    p.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), pg.mm(0.1)));
    // Grid lines only strictly between the scale's ends; the frame drawn later covers the ends.
    for (double v = yLo + 10; v < yHi; v += 10)
        p.drawLine(QPointF(plot.left(), yOf(v)), QPointF(plot.right(), yOf(v)));
    const Tick step = axisStep(to - from);
    // from rounded up to a multiple of step: from 125'000 with step 60'000 gives 180'000.
    const Tick firstTick = (from + step - 1) / step * step;
    for (Tick v = firstTick; v < to; v += step)
        p.drawLine(QPointF(xOf(v), plot.top()), QPointF(xOf(v), plot.bottom()));
    // The trace from per-column envelopes: millions of readings stay a light page.
    const int columns = std::max(1, static_cast<int>(plot.width() / pg.mm(0.25)));
    // One path for the whole trace, built from the buffered columns and stroked once after the
    // loop.
    QPainterPath path;
    // The readings of one column: where the trace enters, its lowest and highest, where it
    // leaves; four points a column whatever the count of readings.
    struct Column {
        // -1 and open false: no column is buffered before the first reading.
        int index = -1;
        double x = 0, first = 0, top = 0, bottom = 0, last = 0;
        bool joined = false, open = false;
    } col;
    // Writes the buffered column into the path: a line from the previous column when it is joined,
    // else a new subpath, so gaps stay open; top is the smallest y, the highest level.
    const auto flush = [&] {
        if (!col.open)
            return;
        if (col.joined)
            path.lineTo(col.x, col.first);
        else
            path.moveTo(col.x, col.first);
        path.lineTo(col.x, col.top);
        path.lineTo(col.x, col.bottom);
        path.lineTo(col.x, col.last);
        col.open = false;
    };
    // Whether the previous reading runs on into this one; a reading without a level or a gap after
    // the last one breaks the trace.
    bool joined = false;
    for (std::size_t i = first; i < last; ++i) {
        if (!t.hasLevel(i)) {
            joined = false;
            continue;
        }
        const Tick at = t.tick(i);
        // With 700 columns over 0 to 3'600'000, a reading at 1'800'000 falls in column 350.
        const int c = static_cast<int>(static_cast<double>(at - from) * columns /
                                       static_cast<double>(std::max<Tick>(1, to - from)));
        const double y = yOf(t.level(i));
        // Only a reading of the same column that continues the run widens the envelope; after a
        // gap inside one column a new entry starts so the path breaks there.
        if (col.open && c == col.index && joined) {
            col.top = std::min(col.top, y);
            col.bottom = std::max(col.bottom, y);
            col.last = y;
        } else {
            flush();
            // A new column starts at its first reading's x and remembers whether the run reaches
            // it.
            col = {c, xOf(at), y, y, y, y, joined, true};
        }
        joined = !t.gapAfter(i);
    }
    // The last column is still buffered after the loop.
    flush();
    p.setPen(QPen(QColor(0x10, 0x20, 0x40), pg.mm(0.18)));
    p.drawPath(path);
    if (in.options.eventLevel) {
        QPen dashed(QColor(0xa0, 0x10, 0x10), pg.mm(0.25), Qt::DashLine);
        p.setPen(dashed);
        p.drawLine(QPointF(plot.left(), yOf(*in.options.eventLevel)),
                   QPointF(plot.right(), yOf(*in.options.eventLevel)));
    }
    p.setFont(font(6.5));
    p.setPen(QPen(Qt::black, pg.mm(0.2)));
    for (const Annotation& a : in.annotations) {
        // Only annotations inside [from, to) are drawn; one without text is a cross 2 mm wide.
        if (a.at < from || a.at >= to)
            continue;
        const QPointF at(xOf(a.at), yOf(a.level));
        const double r = pg.mm(1);
        if (a.text.isEmpty()) {
            p.drawLine(at + QPointF(-r, -r), at + QPointF(r, r));
            p.drawLine(at + QPointF(-r, r), at + QPointF(r, -r));
        } else {
            p.drawText(at, a.text);
        }
    }
    // Clipping off so the frame and the axis labels outside the plot are drawn.
    p.setClipping(false);
    p.setPen(QPen(Qt::black, pg.mm(0.2)));
    p.drawRect(plot);
    p.setFont(small);
    // The lowest level stands on the axis, above the first time below it.
    for (double v = yLo; v <= yHi; v += 10)
        p.drawText(QRectF(0, v == yLo ? plot.bottom() - line : yOf(v) - line / 2, pg.mm(11), line),
                   Qt::AlignRight | (v == yLo ? Qt::AlignBottom : Qt::AlignVCenter),
                   QString::number(v));
    p.drawText(QRectF(0, plot.top() - line / 2, pg.mm(5), line), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("dB"));
    // Over more than a day the labels carry dates; a whole-day step shows the date alone, else
    // date and time.
    const bool days = to - from > analysis::kTicksPerDay;
    for (Tick v = firstTick; v < to; v += step) {
        // With a timeline the label shows the wall time of the instant.
        const TDateTime d = analysis::toDays(in.timeline ? in.timeline->wallOf(v) : v);
        const QString date = QLocale().toString(tdt::datePart(d), QStringLiteral("d MMM"));
        const QString label =
            !days ? localetext::timeText(d)
            : step % analysis::kTicksPerDay == 0
                ? date
                : date + QLatin1Char(' ') + tdt::timePart(d).toString(QStringLiteral("HH:mm"));
        p.drawText(QRectF(xOf(v) - pg.mm(15), plot.bottom() + pg.mm(0.5), pg.mm(30), line),
                   Qt::AlignHCenter, label);
    }
    QString legend = QStringLiteral("%1 to %2. Trace: the readings (dB)")
                         .arg(timeText(in, from), timeText(in, to));
    if (in.options.eventLevel)
        legend += QStringLiteral("; dashed: %1 dB; red: events")
                      .arg(localetext::fixed1(*in.options.eventLevel));
    legend += QStringLiteral("; grey: excluded.");
    p.drawText(QRectF(0, plot.bottom() + line + pg.mm(0.5), pg.width, line), Qt::AlignLeft, legend);
    p.restore();
    pg.y += h + line * 2;
}

void distributionPlot(Pages& pg, const Input& in) {
    // The distribution of the same selection as the tables; with no classes nothing, not even the
    // heading, takes space in either pass.
    const analysis::DistributionResult d = analysis::distribution(*in.timeline, selectionOf(in));
    if (d.classes.empty())
        return;
    const QFont small = font(7);
    const double line = pg.metrics(small).height();
    const double h = pg.mm(50);
    heading(pg, QStringLiteral("Level distribution"), h + line * 2);
    if (!pg.p) {
        pg.y += h + line * 2;
        return;
    }
    QPainter& p = *pg.p;
    const QRectF plot(pg.mm(12), pg.y + line / 2, pg.width - pg.mm(24), h - line * 2);
    // hi is one past the top class so the last bar has a width: classes 45 to 80 give 36 classes,
    // lo 45, hi 81.
    const int lo = d.classes.front().level, hi = d.classes.back().level + 1;
    double top = 0;
    for (const analysis::ClassRow& c : d.classes)
        top = std::max(top, c.percent);
    // The left scale is rounded up to a multiple of 5, at least 5: a highest class of 12.3 % gives
    // 15.
    top = std::max(5.0, std::ceil(top / 5) * 5);
    const double classW = plot.width() / (hi - lo);
    const auto xOf = [&](double level) { return plot.left() + (level - lo) * classW; };
    // full is the scale's top: the left scale's for the bars, 100 for the exceedance line on the
    // right scale.
    const auto yOf = [&](double percent, double full) {
        return plot.bottom() - plot.height() * percent / full;
    };
    p.save();
    p.setFont(small);
    p.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), pg.mm(0.1)));
    for (double v = 5; v <= top; v += 5)
        p.drawLine(QPointF(plot.left(), yOf(v, top)), QPointF(plot.right(), yOf(v, top)));
    // Each bar is inset by a tenth of the class width on each side, leaving gaps between bars.
    for (const analysis::ClassRow& c : d.classes)
        p.fillRect(QRectF(QPointF(xOf(c.level) + classW * 0.1, yOf(c.percent, top)),
                          QPointF(xOf(c.level + 1) - classW * 0.1, plot.bottom())),
                   QColor(0x5a, 0x6e, 0x8c));
    QPainterPath exceeded;
    for (std::size_t k = 0; k < d.classes.size(); ++k) {
        // Each point sits at its class's lower edge, at the per cent of time at or above that
        // level.
        const QPointF at(xOf(d.classes[k].level), yOf(d.classes[k].exceededPercent, 100));
        if (k == 0)
            exceeded.moveTo(at);
        else
            exceeded.lineTo(at);
    }
    p.setPen(QPen(Qt::black, pg.mm(0.35)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(exceeded);
    p.setPen(QPen(Qt::black, pg.mm(0.2)));
    p.drawRect(plot);
    const double labelW = pg.mm(11);
    // Each scale's 0 stands on the axis, above the class levels below it.
    const auto labelTop = [&](double y, bool lowest) { return lowest ? y - line : y - line / 2; };
    const auto align = [](bool lowest) { return lowest ? Qt::AlignBottom : Qt::AlignVCenter; };
    for (double v = 0; v <= top; v += 5)
        p.drawText(
            QRectF(plot.left() - labelW - pg.mm(1), labelTop(yOf(v, top), v == 0), labelW, line),
            Qt::AlignRight | align(v == 0), QString::number(v));
    for (int v = 0; v <= 100; v += 25)
        p.drawText(QRectF(plot.right() + pg.mm(1), labelTop(yOf(v, 100), v == 0), labelW, line),
                   Qt::AlignLeft | align(v == 0), QString::number(v));
    // Label spacing by range: 36 classes give 5; the first label is lo rounded up to it, 43
    // becoming 45.
    const int step = hi - lo > 40 ? 10 : hi - lo > 15 ? 5 : 1;
    for (int v = (lo + step - 1) / step * step; v <= hi; v += step)
        p.drawText(QRectF(xOf(v) - labelW, plot.bottom() + pg.mm(0.5), labelW * 2, line),
                   Qt::AlignHCenter | Qt::AlignTop, QString::number(v));
    p.drawText(QRectF(0, plot.bottom() + line + pg.mm(0.5), pg.width, line), Qt::AlignLeft,
               QStringLiteral("Bars: % of the measured time in each 1 dB class (left scale); "
                              "line: % of the time at or above the level (right scale); dB."));
    p.restore();
    // The same advance as the measuring pass, whether or not a painter drew.
    pg.y += h + line * 2;
}

}  // namespace report::page
