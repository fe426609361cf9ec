#include "report/AnalysisTables.h"

#include <QLocale>

#include "analysis/Distribution.h"
#include "analysis/Events.h"
#include "analysis/Intervals.h"
#include "analysis/Summary.h"
#include "core/LocaleText.h"
#include "core/TDateTime.h"

namespace {

using analysis::Tick;

// How one table writes its cells.
struct Cells {
    TableStyle style;
    bool csv() const { return style == TableStyle::Csv; }
    QString level(double v) const {
        if (!analysis::isSet(v))
            return {};
        return csv() ? QString::number(v, 'f', 1) : localetext::fixed1(v);
    }
    QString number(double v, int decimals) const {
        if (!analysis::isSet(v))
            return {};
        if (csv())
            return QString::number(v, 'f', decimals);
        // As the program writes every number: the locale's decimal sign, no groups.
        QLocale l;
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l.toString(v, 'f', decimals);
    }
    QString seconds(Tick t) const { return number(analysis::seconds(t), 1); }
    QString time(Tick t) const {
        const TDateTime d = analysis::toDays(t);
        if (!csv())
            return localetext::dateTimeText(d);
        const QDateTime dt = tdt::toDateTime(d);
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    QString date(Tick t) const {
        const QDate d = tdt::datePart(analysis::toDays(t));
        return csv() ? d.toString(Qt::ISODate) : QLocale().toString(d, QLocale::ShortFormat);
    }
    // The column name of a CSV file, or the caption on screen.
    QString head(const char* csvName, const char* caption) const {
        return QString::fromUtf8(csv() ? csvName : caption);
    }
};

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

TextTable summaryTable(const analysis::Timeline& t, const analysis::Selection& s,
                       TableStyle style) {
    const Cells c{style};
    const analysis::Summary r = analysis::summarize(t, s);
    const bool any = r.count > 0;
    TextTable out;
    out.header = {c.head("figure", "Figure"), c.head("value", "Value"), c.head("time", "Time")};
    const auto row = [&](const char* name, const QString& value, const QString& when = {}) {
        out.rows.push_back({QString::fromUtf8(name), value, when});
    };
    row("Readings", QString::number(r.count));
    row("Start", any ? c.time(r.start) : QString());
    row("End", any ? c.time(r.end) : QString());
    row("Measured (s)", c.seconds(r.measured));
    row("Excluded (s)", c.seconds(r.excluded));
    row("LAeq", c.level(r.laeq));
    row("Lmax", any ? c.level(r.lmax) : QString(), any ? c.time(r.lmaxTime) : QString());
    row("Lmin", any ? c.level(r.lmin) : QString(), any ? c.time(r.lminTime) : QString());
    row("SEL (LAE)", c.level(r.sel));
    for (const int n : {1, 5, 10, 50, 90, 95, 99})
        out.rows.push_back({QStringLiteral("L%1").arg(n), c.level(r.ln(n)), QString()});
    return out;
}

TextTable intervalsTable(const analysis::Timeline& t, const analysis::Selection& s, qint64 lengthMs,
                         TableStyle style) {
    const Cells c{style};
    TextTable out;
    out.header = {
        c.head("start", "Start"), c.head("end", "End"),   c.head("laeq", "LAeq"),
        c.head("lmax", "Lmax"),   c.head("lmin", "Lmin"), c.head("l10", "L10"),
        c.head("l50", "L50"),     c.head("l90", "L90"),   c.head("measured_s", "Measured (s)")};
    for (const analysis::IntervalRow& r : analysis::intervals(t, s, lengthMs)) {
        const bool any = r.count > 0;
        out.rows.push_back({c.time(r.start), c.time(r.end), c.level(r.laeq),
                            any ? c.level(r.lmax) : QString(), any ? c.level(r.lmin) : QString(),
                            c.level(r.l10), c.level(r.l50), c.level(r.l90), c.seconds(r.measured)});
    }
    return out;
}

TextTable periodsTable(const analysis::Timeline& t, const analysis::Selection& s,
                       const analysis::DenPeriods& p, TableStyle style) {
    const Cells c{style};
    TextTable out;
    out.header = {c.head("date", "Date"),
                  c.head("ld", "Ld"),
                  c.head("le", "Le"),
                  c.head("ln", "Ln"),
                  c.head("lden", "Lden"),
                  c.head("day_s", "Day (s)"),
                  c.head("evening_s", "Evening (s)"),
                  c.head("night_s", "Night (s)")};
    const analysis::DenResult r = analysis::dayEveningNight(t, s, p);
    const auto row = [&](const analysis::DenRow& d, const QString& date) {
        out.rows.push_back({date, c.level(d.level[0]), c.level(d.level[1]), c.level(d.level[2]),
                            c.level(d.lden), c.seconds(d.measured[0]), c.seconds(d.measured[1]),
                            c.seconds(d.measured[2])});
    };
    for (const analysis::DenRow& d : r.days)
        row(d, c.date(d.date));
    row(r.whole, c.csv() ? QStringLiteral("all") : QStringLiteral("All days"));
    return out;
}

TextTable eventsTable(const analysis::Timeline& t, const analysis::Selection& s, double threshold,
                      double minSeconds, TableStyle style) {
    const Cells c{style};
    TextTable out;
    out.header = {c.head("start", "Start"),
                  c.head("end", "End"),
                  c.head("duration_s", "Duration (s)"),
                  c.head("lmax", "Lmax"),
                  c.head("lmax_time", "Lmax at"),
                  c.head("laeq", "LAeq"),
                  c.head("sel", "SEL")};
    const analysis::EventsResult r = analysis::events(
        t, s, static_cast<float>(threshold), std::llround(minSeconds * analysis::kTicksPerSecond));
    for (const analysis::Event& e : r.events)
        out.rows.push_back({c.time(e.start), c.time(e.end), c.seconds(e.duration()),
                            c.level(e.lmax), c.time(e.lmaxTime), c.level(e.laeq), c.level(e.sel)});
    out.note = QStringLiteral("%1 events; %2 s at or above %3 dB of %4 s measured")
                   .arg(r.events.size())
                   .arg(c.seconds(r.above), c.level(threshold), c.seconds(r.measured));
    return out;
}

TextTable exposureTable(const analysis::Timeline& t, const analysis::Selection& s,
                        const std::vector<analysis::Regime>& regimes,
                        const analysis::ExposureSettings& settings, bool cWeighted,
                        TableStyle style) {
    const Cells c{style};
    TextTable out;
    out.header = {c.head("regime", "Regime"),
                  c.head("dose", "Dose (%)"),
                  c.head("projected_dose", "Projected dose (%)"),
                  c.head("twa", "TWA"),
                  c.head("lex8h", "LEX,8h"),
                  c.head("te_h", "Te (h)"),
                  c.head("hours_to_100", "Hours to 100 %"),
                  c.head("action_values", "Action values"),
                  c.head("reached", "Reached")};
    const analysis::ExposureResult r = analysis::exposure(t, s, regimes, settings);
    for (const analysis::ExposureRow& row : r.rows) {
        QStringList values, reached;
        for (const analysis::ActionResult& a : row.actions) {
            const QString v = QString::number(a.value.level);
            values << (c.csv() ? v : QStringLiteral("%1 (%2)").arg(v, text(a.value.name)));
            if (a.reached)
                reached << v;
        }
        out.rows.push_back({c.csv() ? text(row.regime.name) : text(row.regime.title),
                            c.number(row.dose, 1), c.number(row.projectedDose, 1), c.level(row.twa),
                            c.level(row.lex8h), c.number(r.teHours, 2), c.number(row.hoursTo100, 2),
                            values.join(c.csv() ? " " : ", "), reached.join(c.csv() ? " " : ", ")});
    }
    QStringList notes;
    notes
        << QStringLiteral("LAeq %1 over %2 s measured").arg(c.level(r.laeq), c.seconds(r.measured));
    if (!settings.tasks.empty())
        notes << QStringLiteral("task-based: %1 tasks for %2 h")
                     .arg(settings.tasks.size())
                     .arg(c.number(r.teHours, 2));
    if (cWeighted)
        notes << QStringLiteral("the readings are C-weighted: exposure needs A-weighted levels");
    out.note = notes.join(QStringLiteral("; "));
    return out;
}

TextTable distributionTable(const analysis::Timeline& t, const analysis::Selection& s,
                            TableStyle style) {
    const Cells c{style};
    TextTable out;
    out.header = {c.head("level", "Level (dB)"), c.head("percent", "Time (%)"),
                  c.head("exceeded_percent", "At or above (%)")};
    const analysis::DistributionResult r = analysis::distribution(t, s);
    for (const analysis::ClassRow& k : r.classes)
        out.rows.push_back(
            {QString::number(k.level), c.number(k.percent, 2), c.number(k.exceededPercent, 2)});
    return out;
}

TextTable exclusionsTable(const analysis::Timeline& t, const std::vector<analysis::Stretch>& e,
                          TableStyle style) {
    const Cells c{style};
    TextTable out;
    out.header = {c.head("from", "From"), c.head("to", "To"), c.head("reason", "Reason"),
                  c.head("excluded_s", "Excluded (s)")};
    for (const analysis::Stretch& x : e) {
        analysis::Selection only;
        only.from = x.from;
        only.to = x.to - 1;
        out.rows.push_back({c.time(x.from), c.time(x.to), text(x.reason),
                            c.seconds(analysis::summarize(t, only).measured)});
    }
    return out;
}

TextTable tasksTable(const analysis::Timeline& t, const analysis::Selection& s,
                     const std::vector<analysis::Task>& tasks, TableStyle style) {
    const Cells c{style};
    TextTable out;
    out.header = {c.head("task", "Task"),
                  c.head("from", "From"),
                  c.head("to", "To"),
                  c.head("hours", "Hours a day"),
                  c.head("measured_s", "Measured (s)"),
                  c.head("laeq", "LAeq")};
    analysis::ExposureSettings settings;
    settings.tasks = tasks;
    const analysis::ExposureResult r = analysis::exposure(t, s, {}, settings);
    for (const analysis::TaskRow& row : r.tasks)
        out.rows.push_back({text(row.task.name), c.time(row.task.from), c.time(row.task.to),
                            c.number(row.task.hours, 2), c.seconds(row.measured),
                            c.level(row.laeq)});
    return out;
}

QString tabText(const TextTable& t) {
    QString s = t.header.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const QStringList& r : t.rows)
        s += r.join(QLatin1Char('\t')) + QLatin1Char('\n');
    return s;
}

QByteArray csvBytes(const TextTable& t) {
    const auto field = [](const QString& f) {
        QByteArray b = f.toUtf8();
        if (b.contains(',') || b.contains('"') || b.contains('\n') || b.contains('\r')) {
            b.replace('"', "\"\"");
            b = '"' + b + '"';
        }
        return b;
    };
    const auto line = [&](const QStringList& cells) {
        QByteArray l;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i)
                l += ',';
            l += field(cells[i]);
        }
        return l + '\n';
    };
    QByteArray out = line(t.header);
    for (const QStringList& r : t.rows)
        out += line(r);
    return out;
}
