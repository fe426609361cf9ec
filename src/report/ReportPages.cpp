#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "analysis/Distribution.h"
#include "analysis/Events.h"
#include "analysis/Summary.h"
#include "core/LocaleText.h"
#include "core/TDateTime.h"
#include "report/Report.h"
#include "report/ReportPages.h"

namespace report {

namespace page {

using analysis::Tick;

QFont font(double points, bool bold) {
    // The system's sans serif. Where nothing resolves that name (Windows, drawing offscreen as
    // sonodesk-cli does, would take the first font of its folder) the named faces follow:
    // Linux's usual answer, then the face every Windows has.
    QFont f;
    f.setFamilies(
        {QStringLiteral("Sans Serif"), QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")});
    f.setPointSizeF(points);
    f.setBold(bold);
    // No ligatures: the text read back from the PDF is the text written.
    f.setStyleStrategy(QFont::PreferNoShaping);
    // The font's own advances, not those hinted for a screen: a page is laid out the same on
    // every system.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The wall time of an instant of the readings, with the offset from UTC where they carry one.
QString timeText(const Input& in, Tick t) {
    const analysis::Timeline* tl = in.timeline;
    if (!tl || !tl->zoned())
        return localetext::dateTimeText(analysis::toDays(t));
    const Tick offset = tl->offsetAt(t);
    const Tick minutes = std::abs(offset) / 60000;
    return localetext::dateTimeText(analysis::toDays(t + offset)) +
           QStringLiteral(" (UTC%1%2:%3)")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// A heading keeps at least a line of what it heads on its page (keepWith, when more).
void heading(Pages& pg, const QString& title, double keepWith) {
    const QFont f = font(11, true);
    const double h = pg.metrics(f).height();
    const double line = pg.metrics(font(8.5)).height() + pg.mm(0.6);
    pg.need(pg.mm(4) + h + pg.mm(1.5) + std::max(keepWith, line));
    if (pg.y > 0)
        pg.y += pg.mm(4);
    pg.text(QRectF(0, pg.y, pg.width, h), f, title);
    pg.y += h + pg.mm(1.5);
}

}  // namespace page

namespace {

using analysis::Tick;
using namespace page;

// One decimal, more where the interval has them (0.25 s is not 0.3 s).
QString intervalSecondsText(double seconds) {
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = loc.toString(seconds, 'f', 3);
    while (text.endsWith(QLatin1Char('0')) && !text.chopped(1).endsWith(loc.decimalPoint()))
        text.chop(1);
    return text;
}

QString durationText(Tick t) {
    const qint64 s = t / analysis::kTicksPerSecond;
    return QStringLiteral("%1:%2:%3 (%4 s)")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'))
        .arg(localetext::fixed1(analysis::seconds(t)));
}

// Label and value pairs; values wrap.
void fields(Pages& pg, const std::vector<std::pair<QString, QString>>& rows) {
    const QFont label = font(8.5, true), value = font(8.5);
    const double labelW = pg.mm(38), valueW = pg.width - labelW;
    for (const auto& [name, text] : rows) {
        const double h = std::max(pg.textHeight(value, valueW, text), pg.metrics(label).height());
        pg.need(h);
        pg.text(QRectF(0, pg.y, labelW, h), label, name);
        pg.text(QRectF(labelW, pg.y, valueW, h), value, text);
        pg.y += h + pg.mm(0.6);
    }
}

void paragraph(Pages& pg, const QString& text, double points = 8) {
    const QFont f = font(points);
    const double h = pg.textHeight(f, pg.width, text);
    pg.need(h);
    pg.text(QRectF(0, pg.y, pg.width, h), f, text);
    pg.y += h + pg.mm(1);
}

// Whether a caption names a level column of the description, as C-weighted readings rename it.
bool isLevelCaption(const TableDescription& d, const QString& caption) {
    for (const TableColumn& c : d.columns) {
        if (c.type != ColumnType::Level)
            continue;
        QString named = QString::fromUtf8(c.caption);
        if (caption == named)
            return true;
        named.replace(QLatin1String("LAeq"), QLatin1String("LCeq"))
            .replace(QLatin1String("(LAE)"), QLatin1String("(LCE)"));
        if (caption == named)
            return true;
    }
    return false;
}

// The unit of every level on the page: a column's caption says (dB), a figure's value dB.
TextTable withUnits(TextTable t, const TableDescription* d) {
    if (!d)
        return t;
    if (d->figures) {
        for (QStringList& row : t.rows)
            if (row.size() > 1 && !row[1].isEmpty() && isLevelCaption(*d, row[0]))
                row[1] += QStringLiteral(" dB");
    } else {
        for (QString& h : t.header)
            if (isLevelCaption(*d, h))
                h += QStringLiteral(" (dB)");
    }
    return t;
}

// The widths of a table's columns on the page: each its natural width when they all fit, else
// no narrower than its header and its cells' widest word, the widest columns giving way first.
// Empty when even those do not fit side by side.
std::vector<double> columnWidths(Pages& pg, const TextTable& t, double pad, bool force = false) {
    const QFont body = font(7.5), head = font(7.5, true);
    const QFontMetricsF bm = pg.metrics(body), hm = pg.metrics(head);
    // The painter may lay a text out a hair wider than measured: a cell of exactly the measured
    // width would break its last word onto a line of its own.
    const auto advance = [&pg](const QFontMetricsF& m, const QString& text) {
        return text.isEmpty() ? 0.0 : m.horizontalAdvance(text) * 1.02 + pg.mm(0.3);
    };
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const auto widestWord = [&](const QFontMetricsF& m, const QString& text) {
        double w = 0;
        for (const QString& word : text.split(space))
            w = std::max(w, advance(m, word));
        return w;
    };
    const auto columns = static_cast<std::size_t>(t.header.size());
    std::vector<double> natural(columns, 0), least(columns, 0);
    for (std::size_t c = 0; c < columns; ++c) {
        const QString& h = t.header[static_cast<qsizetype>(c)];
        // A header stays on one line: a heading cut between a level's name and its unit reads
        // badly, and a table too wide for that goes on in parts instead.
        natural[c] = advance(hm, h) + pad;
        least[c] = natural[c];
        for (const QStringList& r : t.rows) {
            const QString cell = r.value(static_cast<qsizetype>(c));
            natural[c] = std::max(natural[c], advance(bm, cell) + pad);
            least[c] = std::max(least[c], widestWord(bm, cell) + pad);
        }
    }
    double total = 0, floor = 0;
    for (std::size_t c = 0; c < columns; ++c) {
        total += natural[c];
        floor += least[c];
    }
    if (total <= pg.width)
        return natural;
    if (floor > pg.width && !force)
        return {};
    if (floor > pg.width) {
        // A part of one column beside the first still too wide: each gives way alike.
        for (double& v : least)
            v *= pg.width / floor;
        return least;
    }
    // The widest columns give way first, down to a common width, their cells wrapping between
    // words; no word is cut.
    const auto capped = [&](double cap) {
        std::vector<double> w(columns);
        for (std::size_t c = 0; c < columns; ++c)
            w[c] = std::min(natural[c], std::max(least[c], cap));
        return w;
    };
    const auto sum = [](const std::vector<double>& w) {
        double v = 0;
        for (const double x : w)
            v += x;
        return v;
    };
    double lo = 0, hi = pg.width;
    for (int k = 0; k < 40; ++k) {
        const double mid = (lo + hi) / 2;
        (sum(capped(mid)) > pg.width ? hi : lo) = mid;
    }
    return capped(lo);
}

// The columns of a table too wide for the page, in parts that fit: each part keeps the first
// column, which names the row.
std::vector<TextTable> columnParts(Pages& pg, const TextTable& t, double pad) {
    const auto columns = t.header.size();
    const auto pick = [&t](const std::vector<qsizetype>& shown) {
        TextTable part;
        for (const qsizetype c : shown)
            part.header << t.header[c];
        for (const QStringList& r : t.rows) {
            QStringList cells;
            for (const qsizetype c : shown)
                cells << r.value(c);
            part.rows.push_back(cells);
        }
        return part;
    };
    std::vector<TextTable> parts;
    std::vector<qsizetype> shown{0};
    for (qsizetype c = 1; c < columns; ++c) {
        std::vector<qsizetype> wider = shown;
        wider.push_back(c);
        if (shown.size() > 1 && columnWidths(pg, pick(wider), pad).empty()) {
            parts.push_back(pick(shown));
            shown = {0, c};
        } else {
            shown = std::move(wider);
        }
    }
    parts.push_back(pick(shown));
    return parts;
}

// A table that flows over pages with its header on each. A table wider than the page goes on
// in parts of its columns below it: no text is cut.
void table(Pages& pg, const NamedTable& t) {
    const QFont body = font(7.5), head = font(7.5, true);
    const double pad = pg.mm(2.4);
    std::vector<double> w = columnWidths(pg, t.table, pad);
    if (w.empty() && t.table.header.size() > 1) {
        const std::vector<TextTable> parts = columnParts(pg, t.table, pad);
        for (std::size_t k = 0; k < parts.size(); ++k) {
            NamedTable part{t.name, k == 0 ? t.title : t.title + QStringLiteral(" (more columns)"),
                            parts[k]};
            if (k + 1 == parts.size())
                part.table.note = t.table.note;
            table(pg, part);
        }
        return;
    }
    const auto columns = static_cast<std::size_t>(t.table.header.size());
    if (w.empty())
        w = columnWidths(pg, t.table, pad, true);
    const auto rowHeight = [&](const QStringList& cells, const QFont& f) {
        double h = 0;
        for (std::size_t c = 0; c < columns; ++c)
            h = std::max(h, pg.textHeight(f, w[c] - pad, cells.value(static_cast<qsizetype>(c))));
        return h + pg.mm(0.8);
    };
    const double headH = rowHeight(t.table.header, head);
    const auto drawRow = [&](const QStringList& cells, const QFont& f, double h) {
        double x = 0;
        for (std::size_t c = 0; c < columns; ++c) {
            pg.text(QRectF(x, pg.y + pg.mm(0.4), w[c] - pad, h), f,
                    cells.value(static_cast<qsizetype>(c)));
            x += w[c];
        }
        pg.y += h;
    };
    const auto drawHeader = [&] {
        if (pg.p) {
            pg.p->fillRect(QRectF(0, pg.y, pg.width, headH), QColor(0xe8, 0xe8, 0xe8));
        }
        drawRow(t.table.header, head, headH);
    };
    const double firstRow = t.table.rows.empty() ? 0 : rowHeight(t.table.rows.front(), body);
    heading(pg, t.title, headH + firstRow);
    drawHeader();
    for (const QStringList& r : t.table.rows) {
        const double h = rowHeight(r, body);
        const int before = pg.page;
        pg.need(h);
        if (pg.page != before) {
            heading(pg, t.title + QStringLiteral(" (continued)"), headH + h);
            drawHeader();
        }
        drawRow(r, body, h);
    }
    if (t.table.rows.empty())
        paragraph(pg, QStringLiteral("No rows."));
    if (!t.table.note.isEmpty()) {
        pg.y += pg.mm(1);
        paragraph(pg, t.table.note, 7.5);
    }
}

// What ISO 9612 asks a report of the exposure to state, before the exposure's table.
void exposureSection(Pages& pg, const Input& in) {
    const ExposureStatement st = exposureStatement(in);
    heading(pg, QStringLiteral("Noise exposure under ISO 9612"), pg.metrics(font(8.5)).height());
    fields(pg, st.fields);
    if (!st.tasks.rows.empty()) {
        table(pg, {QStringLiteral("tasks"), QStringLiteral("Tasks of the nominal day"),
                   withUnits(st.tasks, &exposureDescription())});
        pg.y += pg.mm(1);
    }
    for (const QString& s : st.sentences)
        paragraph(pg, s, 8);
}

void paintAll(Pages& pg, const Input& in, const std::vector<NamedTable>& tables) {
    const analysis::Timeline& t = *in.timeline;
    const analysis::Selection sel = selectionOf(in);
    const analysis::Summary s = analysis::summarize(t, sel);
    const QFont titleFont = font(17, true);
    const QString title =
        in.titles.title.isEmpty() ? QStringLiteral("Sound level measurement") : in.titles.title;
    const double th = pg.textHeight(titleFont, pg.width, title);
    pg.text(QRectF(0, 0, pg.width, th), titleFont, title);
    pg.y = th + pg.mm(3);
    std::vector<std::pair<QString, QString>> head;
    if (!in.titles.site.isEmpty())
        head.push_back({QStringLiteral("Site"), in.titles.site});
    if (!in.titles.operatorName.isEmpty())
        head.push_back({QStringLiteral("Operator"), in.titles.operatorName});
    head.push_back({QStringLiteral("Report made"),
                    localetext::dateTimeText(tdt::fromDateTime(in.titles.made))});
    head.push_back({QStringLiteral("Program"), QStringLiteral("SonoDesk " SONODESK_VERSION)});
    if (!in.titles.notes.isEmpty())
        head.push_back({QStringLiteral("Notes"), in.titles.notes});
    fields(pg, head);

    // Of several files, the first's: each file's own figures follow in its summary.
    heading(
        pg,
        in.fileSamples.empty()
            ? QStringLiteral("Measurement")
            : QStringLiteral("Measurement of sample 1, %1").arg(in.fileSamples.front().fileName));
    std::vector<std::pair<QString, QString>> m;
    const Source& src = in.source;
    m.push_back({QStringLiteral("Source"), !src.fileName.isEmpty() ? src.fileName
                                           : src.origin.isEmpty() ? QStringLiteral("live recording")
                                                                  : src.origin});
    if (!src.journal.isEmpty())
        m.push_back({QStringLiteral("Journal"), src.journal});
    if (!src.sha256.isEmpty())
        m.push_back({QStringLiteral("SHA-256"), src.sha256});
    for (const QString& note : src.notes)
        m.push_back({QStringLiteral("Input"), note});
    if (src.set > 0)
        m.push_back({QStringLiteral("Data set"), QString::number(src.set)});
    if (!src.meter.isEmpty())
        m.push_back({QStringLiteral("Meter"), src.meter});
    if (!src.firmware.isEmpty())
        m.push_back({QStringLiteral("Firmware"), src.firmware});
    if (src.clockAheadS) {
        const qint64 d = *src.clockAheadS;
        m.push_back(
            {QStringLiteral("Meter clock"),
             d == 0  ? QStringLiteral("agrees with the computer's (read this session)")
             : d > 0 ? QStringLiteral("%1 s ahead of the computer's (read this session)").arg(d)
                     : QStringLiteral("%1 s behind the computer's (read this session)").arg(-d)});
    }
    const bool any = s.count > 0;
    // Start, End and Duration are those of the readings looked at, the excluded ones among them,
    // so that the duration holds the excluded time, at the ends too.
    analysis::Selection looked = sel;
    looked.exclusions.clear();
    const analysis::Summary span = analysis::summarize(t, looked);
    m.push_back({QStringLiteral("Start"), any ? timeText(in, span.start) : QString()});
    m.push_back({QStringLiteral("End"), any ? timeText(in, span.end) : QString()});
    m.push_back(
        {QStringLiteral("Duration"), any ? durationText(span.end - span.start) : QString()});
    m.push_back({QStringLiteral("Measured time"), durationText(s.measured)});
    m.push_back({QStringLiteral("Excluded time"), durationText(s.excluded)});
    m.push_back({QStringLiteral("Interval"),
                 QStringLiteral("%1 s%2")
                     .arg(intervalSecondsText(src.intervalS > 0 ? src.intervalS
                                                                : analysis::seconds(t.nominal())))
                     .arg(src.intervalS > 0 ? QString() : QStringLiteral(" (median spacing)"))});
    m.push_back({QStringLiteral("Weighting"), weightingText(in)});
    if (!src.speed.isEmpty())
        m.push_back({QStringLiteral("Speed"), src.speed});
    m.push_back({QStringLiteral("Readings"), QString::number(s.count)});
    fields(pg, m);
    paragraph(pg,
              QStringLiteral(
                  "The levels are the meter's sampled FAST/SLOW readings, one a logging interval; "
                  "the meter gives no peak levels, so Lmax and Lmin are the highest and lowest "
                  "readings, not peaks. %1, SEL and the percentile levels LN are computed from "
                  "the readings, each standing for the time to the next one (a spacing longer "
                  "than the interval by more than a quarter of it is a gap), over the measured "
                  "time: gaps, readings without a level and excluded stretches are left out. "
                  "Intervals and the day, evening and night follow the wall clock; on a day the "
                  "clock changes, the period that holds the change is an hour shorter or longer "
                  "and Lden weighs each period by its true length.")
                  .arg(in.cWeighted ? QStringLiteral("LCeq") : QStringLiteral("LAeq")),
              7.5);

    for (std::size_t k = 0; k < tables.size() && k < 1; ++k)
        table(pg, {tables[k].name, tables[k].title,
                   withUnits(tables[k].table, tables[k].table.data.description)});

    if (in.options.chart && any) {
        const analysis::EventsResult ev =
            in.options.eventLevel
                ? analysis::events(t, sel, static_cast<float>(*in.options.eventLevel),
                                   std::llround(in.options.eventMinS * analysis::kTicksPerSecond))
                : analysis::EventsResult{};
        chart(pg, in, span.start, span.end,
              in.fileSamples.empty() ? QStringLiteral("Time history")
                                     : QStringLiteral("Time history of sample 1, %1")
                                           .arg(in.fileSamples.front().fileName),
              ev.events);
        const Tick firstDay = analysis::dayOf(span.start), lastDay = analysis::dayOf(span.end - 1);
        if (lastDay > firstDay)
            for (Tick d = firstDay; d <= lastDay; d += analysis::kTicksPerDay)
                chart(pg, in, d, d + analysis::kTicksPerDay,
                      QStringLiteral("Time history of %1")
                          .arg(QLocale().toString(tdt::datePart(analysis::toDays(d)),
                                                  QLocale::LongFormat)),
                      ev.events);
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        if (tables[k].name == QLatin1String("distribution") && in.options.chart)
            distributionPlot(pg, in);
        if (tables[k].name == QLatin1String("exposure")) {
            exposureSection(pg, in);
            table(pg, {tables[k].name, tables[k].title,
                       withUnits(exposurePageTable(tables[k].table, in), &exposureDescription())});
            continue;
        }
        table(pg, {tables[k].name, tables[k].title,
                   withUnits(tables[k].table, tables[k].table.data.description)});
    }
    for (const NamedTable& a : in.appendices)
        table(pg, a);
    pg.finish();
}

}  // namespace

int paintReport(QPagedPaintDevice& device, const Input& in, bool ownPageLayout) {
    if (!hasReadings(in))
        return 0;
    if (ownPageLayout)
        device.setPageLayout(QPageLayout(QPageSize(pageSizeFor(QLocale())), QPageLayout::Portrait,
                                         QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                         QPageLayout::Millimeter));
    const std::vector<NamedTable> tables = reportTables(in, TableStyle::Screen);
    QString footer = QStringLiteral("SonoDesk report");
    QString from = QStringLiteral("The same figures from the same file:");
    if (in.fileSamples.empty()) {
        if (!in.source.fileName.isEmpty())
            footer += QStringLiteral(" of ") + in.source.fileName;
        if (!in.source.sha256.isEmpty())
            footer += QStringLiteral(", SHA-256 ") + in.source.sha256.left(16);
    } else {
        // The samples of a job: each file named with its hash before the command that reads
        // them all; so many that their hashes would crowd out the page are left to the list of
        // samples, which has each in full.
        constexpr std::size_t kFooterFiles = 20;
        footer += QStringLiteral(" of %1 files, the samples of one job").arg(in.fileSamples.size());
        QStringList files;
        for (const FileSample& f : in.fileSamples)
            files << QStringLiteral("%1, SHA-256 %2").arg(f.fileName, f.sha256.left(16));
        from = in.fileSamples.size() <= kFooterFiles
                   ? QStringLiteral("The same figures from the same files (%1):")
                         .arg(files.join(QStringLiteral("; ")))
                   : QStringLiteral(
                         "The same figures from the same %1 files (each with its "
                         "SHA-256 in the list of samples):")
                         .arg(in.fileSamples.size());
    }
    const QStringList command = !in.reproducing.isEmpty()
                                    ? in.reproducing
                                    : from.split(QLatin1Char(' ')) + reproducingWords(in);
    Pages dry(device, nullptr, 0, footer, command);
    paintAll(dry, in, tables);
    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    Pages pages(device, &painter, dry.page, footer, command);
    paintAll(pages, in, tables);
    painter.end();
    return pages.page;
}

}  // namespace report
