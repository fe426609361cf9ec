#include "cli/LineProtocol.h"

#include <cmath>

#include "core/LocaleText.h"
#include "files/DateTimeText.h"

namespace cli::influx {

namespace {

// Measurements escape commas and spaces; keys and tag values equal signs too.
QByteArray escaped(const QByteArray& text, bool equals) {
    QByteArray out;
    out.reserve(text.size());
    for (char c : text) {
        // A line end would end the point: no name of ours holds one, a user's value is refused
        // before, and anything that slips through becomes a space.
        if (c == '\n' || c == '\r')
            c = ' ';
        if (c == ',' || c == ' ' || (equals && c == '='))
            out += '\\';
        out += c;
    }
    return out;
}

QByteArray quoted(const QString& text) {
    QByteArray out = "\"";
    for (char c : text.toUtf8()) {
        // Nor can a text field hold a line end.
        if (c == '\n' || c == '\r')
            c = ' ';
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// An empty text for a number that is no finite number: the field is left out.
QByteArray fieldText(const FieldValue& v) {
    if (const auto* d = std::get_if<Decimal>(&v)) {
        if (!std::isfinite(d->value))
            return {};
        if (d->decimals != 1)
            return QByteArray::number(d->value, 'f', d->decimals);
        // Rounded as the files and standard output round, so the database holds their figures.
        return localetext::levelText(d->value, 1);
    }
    if (const auto* i = std::get_if<qint64>(&v))
        return QByteArray::number(*i) + 'i';
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? "true" : "false";
    return quoted(std::get<QString>(v));
}

}  // namespace

QByteArray encode(const Point& p) {
    QByteArray fields;
    for (const Field& f : p.fields) {
        const QByteArray text = fieldText(f.value);
        if (text.isEmpty())
            continue;
        if (!fields.isEmpty())
            fields += ',';
        fields += escaped(f.key, true) + '=' + text;
    }
    if (fields.isEmpty())
        return {};
    QByteArray line = escaped(p.measurement, false);
    for (const Tag& t : p.tags)
        if (!t.value.isEmpty())
            line += ',' + escaped(t.key, true) + '=' + escaped(t.value.toUtf8(), true);
    return line + ' ' + fields + ' ' + QByteArray::number(p.ns);
}

std::optional<QString> tagValueFault(const QString& value) {
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            return QStringLiteral("a backslash");
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("a control character");
    }
    return std::nullopt;
}

qint64 nsOfTick(analysis::Tick instant) {
    // 1970-01-01 is day 25569 of the engine's days.
    return nsOfUtcMs(instant - analysis::Tick{25569} * analysis::kTicksPerDay);
}

std::vector<Tag> SeriesTags::tags() const {
    return {{"meter", meter}, {"site", site}, {"weighting", QString(QLatin1Char(weighting))}};
}

QByteArray readingLine(const SeriesTags& s, qint64 ns, float level, const QString& speed) {
    if (level == analysis::kNullLevel)
        return {};
    Point p{kReadings, s.tags(), {{"level", Decimal{level, 1}}}, ns};
    if (!speed.isEmpty())
        p.fields.push_back({"speed", speed});
    return encode(p);
}

QByteArray summaryLine(const SeriesTags& s, const analysis::IntervalRow& r) {
    std::vector<Field> f;
    const auto figure = [&f](const char* key, double v) {
        if (analysis::isSet(v))
            f.push_back({key, Decimal{v, 1}});
    };
    figure("laeq", r.laeq);
    if (r.count > 0) {
        f.push_back({"lmax", Decimal{r.lmax, 1}});
        f.push_back({"lmin", Decimal{r.lmin, 1}});
    }
    figure("l10", r.l10);
    figure("l50", r.l50);
    figure("l90", r.l90);
    f.push_back({"measured_s", Decimal{analysis::seconds(r.measured), 1}});
    f.push_back({"duration_s", Decimal{analysis::seconds(r.end - r.start), 1}});
    f.push_back({"count", qint64{r.count}});
    return encode({kSummaries, s.tags(), std::move(f), nsOfTick(r.start)});
}

QByteArray eventLine(const SeriesTags& s, const analysis::Event& e) {
    std::vector<Field> f{{"duration_s", Decimal{analysis::seconds(e.duration()), 1}},
                         {"lmax", Decimal{e.lmax, 1}}};
    if (analysis::isSet(e.laeq))
        f.push_back({"laeq", Decimal{e.laeq, 1}});
    if (analysis::isSet(e.sel))
        f.push_back({"sel", Decimal{e.sel, 1}});
    f.push_back({"lmax_offset_s", Decimal{analysis::seconds(e.lmaxTime - e.start), 3}});
    return encode({kEvents, s.tags(), std::move(f), nsOfTick(e.start)});
}

QByteArray alarmLine(const SeriesTags& s, const QString& severity, const QString& rule,
                     const analysis::AlarmChange& c) {
    std::vector<Tag> tags = s.tags();
    tags.push_back({"severity", severity});
    tags.push_back({"rule", rule});
    std::vector<Field> f{{"on", c.onset}};
    if (analysis::isSet(c.value))
        f.push_back({"value", Decimal{c.value, 1}});
    if (!c.onset) {
        f.push_back({"duration_s", Decimal{analysis::seconds(c.duration()), 1}});
        f.push_back({"lmax", Decimal{c.lmax, 1}});
        if (analysis::isSet(c.laeq))
            f.push_back({"laeq", Decimal{c.laeq, 1}});
        if (analysis::isSet(c.sel))
            f.push_back({"sel", Decimal{c.sel, 1}});
    }
    return encode({kAlarms, std::move(tags), std::move(f), nsOfTick(c.time)});
}

}  // namespace cli::influx
