#pragma once

// The page layout the report's sections share, and the sections drawn as pictures
// (ReportCharts.cpp); for the report's own sources only.

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

#include "analysis/Events.h"
#include "report/Report.h"

namespace report::page {

constexpr double kMarginMm = 15;
constexpr double kFooterMm = 16;

QFont font(double points, bool bold = false);
// The wall time of an instant of the readings, with the offset from UTC where they carry one.
QString timeText(const Input& in, analysis::Tick t);

// The pages as they fill, top to bottom. Without a painter it only counts them, so that the
// footer can say "page n of N" on the real run.
class Pages {
    QPagedPaintDevice& device_;

public:
    Pages(QPagedPaintDevice& device, QPainter* painter, int total, QString footer,
          const QStringList& command)
        : device_(device), p(painter), total_(total), footer_(std::move(footer)) {
        const QPageLayout layout = device.pageLayout();
        const QRect r = layout.paintRectPixels(device.logicalDpiX());
        width = r.width();
        height_ = r.height();
        // Some room to spare: the painter's layout may come out a hair wider than measured.
        command_ = wordLines(command, metrics(font(6)), width * 0.97);
        // A long command takes room from the page rather than running off it.
        const double needed = mm(6) + metrics(font(7)).height() +
                              metrics(font(6)).height() * static_cast<double>(command_.size());
        bottom_ = height_ - std::max(mm(kFooterMm), needed);
    }

    double mm(double v) const { return v * device_.logicalDpiX() / 25.4; }
    QFontMetricsF metrics(const QFont& f) const { return QFontMetricsF(f, &device_); }
    double textHeight(const QFont& f, double w, const QString& text) const {
        return metrics(f)
            .boundingRect(QRectF(0, 0, w, 1e9), Qt::TextWordWrap | Qt::AlignLeft, text)
            .height();
    }
    // Room for h more, or a new page.
    void need(double h) {
        if (y + h > bottom_ && y > 0)
            breakPage();
    }
    void breakPage() {
        footer();
        if (p)
            device_.newPage();
        ++page;
        y = 0;
    }
    void finish() { footer(); }
    void text(const QRectF& r, const QFont& f, const QString& s, int flags = Qt::AlignLeft) {
        if (!p)
            return;
        p->setFont(f);
        p->drawText(r, flags | Qt::TextWordWrap, s);
    }

    double width = 0;
    double y = 0;
    int page = 1;
    QPainter* p;

private:
    void footer() {
        if (!p)
            return;
        const double top = bottom_ + mm(4);
        p->save();
        p->setPen(QPen(Qt::black, mm(0.2)));
        p->drawLine(QPointF(0, top), QPointF(width, top));
        const QFont f = font(7);
        const double line = metrics(f).height();
        text(QRectF(0, top + mm(1), width, line), f, footer_);
        text(QRectF(0, top + mm(1), width, line), f,
             QStringLiteral("page %1 of %2").arg(page).arg(total_), Qt::AlignRight);
        const QFont small = font(6);
        const double smallLine = metrics(small).height();
        double y = top + mm(1) + line;
        for (const QString& l : command_) {
            text(QRectF(0, y, width, smallLine), small, l);
            y += smallLine;
        }
        p->restore();
    }

    // Lines of whole words: a command copied from the page must keep each argument whole. A
    // word wider than the line stands on a line of its own.
    static QStringList wordLines(const QStringList& words, const QFontMetricsF& m, double width) {
        QStringList lines;
        QString line;
        for (const QString& word : words) {
            // A quoted line break (notes of several lines) breaks the footer's line too, as the
            // shell takes it.
            const QStringList parts = word.split(QLatin1Char('\n'));
            for (qsizetype k = 0; k < parts.size(); ++k) {
                const QString& w = parts[k];
                if (k > 0) {
                    lines << line;
                    line = w;
                    continue;
                }
                const QString longer = line.isEmpty() ? w : line + QLatin1Char(' ') + w;
                if (!line.isEmpty() && m.horizontalAdvance(longer) > width) {
                    lines << line;
                    line = w;
                } else {
                    line = longer;
                }
            }
        }
        if (!line.isEmpty())
            lines << line;
        return lines;
    }

    int total_;
    QString footer_;
    QStringList command_;
    double height_ = 0, bottom_ = 0;
};

// A heading keeps at least a line of what it heads on its page (keepWith, when more).
void heading(Pages& pg, const QString& title, double keepWith = 0);

// The time history from..to in a print look: white ground, a dark trace, events and exclusions
// shaded, the threshold dashed.
void chart(Pages& pg, const Input& in, analysis::Tick from, analysis::Tick to, const QString& title,
           const std::vector<analysis::Event>& events);
// The time share of each 1 dB class as bars, and the share of time at or above each class's
// lower level as a line over them (right-hand scale, 0 to 100 %).
void distributionPlot(Pages& pg, const Input& in);

}  // namespace report::page
