#include "files/ImportMapping.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>

#include "files/DateTimeText.h"
#include "files/TableColumns.h"
#include "files/TableLayouts.h"

namespace {
using Use = ImportMapping::Use;
constexpr const char* kUseNames[] = {"ignore", "time", "date", "level", "max", "duration"};
constexpr int kMaxColumns = 64;

Use useOf(table::Role r) {
    switch (r) {
        case table::Role::Time:
        case table::Role::Year:
        case table::Role::Month:
        case table::Role::Day:
        case table::Role::Hour:
        case table::Role::Minute:
        case table::Role::Second:
            return Use::Time;
        case table::Role::Date:
            return Use::Date;
        case table::Role::Level:
            return Use::Level;
        case table::Role::Max:
            return Use::Max;
        case table::Role::Duration:
            return Use::Duration;
        default:
            return Use::Ignore;
    }
}
}  // namespace

const char* ImportMapping::useName(Use u) {
    const int i = static_cast<int>(u);
    return i >= 0 && i < 6 ? kUseNames[i] : "";
}

void ImportMapping::setText(const QByteArray& head) {
    cells_.clear();
    uses_.clear();
    headerRow_ = -1;
    columns_ = 0;
    QList<QByteArray> lines;
    for (const QByteArray& line : head.split('\n')) {
        QByteArray l = line;
        if (l.endsWith('\r'))
            l.chop(1);
        if (lines.isEmpty() && l.startsWith("\xEF\xBB\xBF"))
            l.remove(0, 3);
        if (!l.trimmed().isEmpty())
            lines << l;
        if (lines.size() >= kPreviewLines)
            break;
    }
    // The separator that cuts most of the first lines into the most fields (a stray line of
    // words, a comment, does not decide).
    int bestFields = 1;
    separator_ = ',';
    for (const char sep : {',', ';', '\t'}) {
        std::vector<int> fields;
        for (qsizetype i = 0; i < lines.size() && i < 10; ++i)
            fields.push_back(static_cast<int>(lines[i].count(sep)) + 1);
        if (fields.empty())
            break;
        std::sort(fields.begin(), fields.end());
        const int median = fields[fields.size() / 2];
        if (median > bestFields) {
            bestFields = median;
            separator_ = sep;
        }
    }
    std::vector<QByteArrayView> f(kMaxColumns);
    QByteArray scratch;
    for (const QByteArray& l : lines) {
        const int n = std::min(table::splitFields(l, separator_, f, scratch), kMaxColumns);
        QStringList row;
        for (int i = 0; i < n; ++i)
            row << QString::fromUtf8(f[static_cast<std::size_t>(i)]).trimmed();
        if (headerRow_ < 0 && cells_.size() < 10 && !l.startsWith('#') &&
            table::knownColumns(std::span(f).first(static_cast<std::size_t>(n))) > 0)
            headerRow_ = static_cast<int>(cells_.size());
        columns_ = std::max(columns_, n);
        cells_.push_back(row);
    }
    uses_.assign(static_cast<std::size_t>(columns_), Use::Ignore);
    if (headerRow_ >= 0) {
        const QStringList& names = cells_[static_cast<std::size_t>(headerRow_)];
        std::vector<QByteArray> bytes;
        std::vector<QByteArrayView> views;
        for (const QString& n : names)
            bytes.push_back(n.toUtf8());
        for (const QByteArray& b : bytes)
            views.push_back(b);
        const table::ColumnsOrRefusal c = table::resolveColumns(views, {});
        if (c.columns) {
            const table::Columns& k = *c.columns;
            for (std::size_t i = 0; i < k.time.size(); ++i)
                setUse(k.time[i], k.time.size() == 2 && i == 0 ? Use::Date : Use::Time);
            setUse(k.level, Use::Level);
            setUse(k.max, Use::Max);
            setUse(k.duration, Use::Duration);
        } else {
            // Left as the names say, the guess the user settles.
            for (int i = 0; i < names.size(); ++i)
                setUse(i, useOf(table::roleOf(bytes[static_cast<std::size_t>(i)])));
        }
        return;
    }
    // No header: a time (or a date and a time), then the level.
    const QStringList first = cells_.empty() ? QStringList() : cells_.front();
    const bool dateThenTime = first.size() >= 3 && !first[0].contains(QLatin1Char(':')) &&
                              first[1].contains(QLatin1Char(':'));
    if (dateThenTime) {
        setUse(0, Use::Date);
        setUse(1, Use::Time);
        setUse(2, Use::Level);
    } else {
        setUse(0, Use::Time);
        setUse(1, Use::Level);
    }
}

QString ImportMapping::cell(int row, int column) const {
    if (row < 0 || row >= rows())
        return {};
    const QStringList& r = cells_[static_cast<std::size_t>(row)];
    return column >= 0 && column < r.size() ? r[column] : QString();
}

QString ImportMapping::columnName(int column) const {
    const QString name = headerRow_ >= 0 ? cell(headerRow_, column) : QString();
    return name.isEmpty() ? QStringLiteral("column %1").arg(column + 1) : name;
}

ImportMapping::Use ImportMapping::use(int column) const {
    return column >= 0 && column < columns_ ? uses_[static_cast<std::size_t>(column)] : Use::Ignore;
}

void ImportMapping::setUse(int column, Use u) {
    if (column >= 0 && column < columns_)
        uses_[static_cast<std::size_t>(column)] = u;
}

QString ImportMapping::named(int column) const {
    const QString name = headerRow_ >= 0 ? cell(headerRow_, column) : QString();
    // A name the options could mistake for a list or a number goes by its number.
    bool number = false;
    name.toInt(&number);
    return name.isEmpty() || number || name.contains(QLatin1Char(',')) ? QString::number(column + 1)
                                                                       : name;
}

table::ReadOptions ImportMapping::options() const {
    table::ReadOptions o;
    if (const table::Layout* l = table::findLayout(layout))
        table::applyLayout(*l, o);
    QStringList dates, times;
    for (int i = 0; i < columns_; ++i) {
        switch (use(i)) {
            case Use::Level:
                if (o.columns.level.isEmpty())
                    o.columns.level = named(i);
                break;
            case Use::Max:
                if (o.columns.max.isEmpty())
                    o.columns.max = named(i);
                break;
            case Use::Duration:
                if (o.columns.duration.isEmpty())
                    o.columns.duration = named(i);
                break;
            case Use::Date:
                dates << named(i);
                break;
            case Use::Time:
                times << named(i);
                break;
            case Use::Ignore:
                break;
        }
    }
    if (!dates.isEmpty() || !times.isEmpty())
        o.columns.time = dates + times;
    // Epoch times are instants: shown in the zone's wall time, as the command line's --zone.
    if (o.epoch != table::EpochUnit::None && !zone.isEmpty())
        if (const QTimeZone z(zone.toUtf8()); z.isValid())
            o.epochOffset = [z](qint64 ms) {
                return static_cast<std::int32_t>(
                    z.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())));
            };
    if (start) {
        o.start = start;
        o.intervalS = intervalS;
        o.columns.time.clear();
    }
    return o;
}

QStringList ImportMapping::cliOptions() const {
    const table::ReadOptions o = options();
    QStringList out;
    if (!layout.isEmpty())
        out << QStringLiteral("--layout") << layout;
    if (!o.columns.level.isEmpty())
        out << QStringLiteral("--level") << o.columns.level;
    if (!o.columns.max.isEmpty())
        out << QStringLiteral("--max") << o.columns.max;
    if (!o.columns.time.isEmpty())
        out << QStringLiteral("--time") << o.columns.time.join(QLatin1Char(','));
    if (!o.columns.duration.isEmpty())
        out << QStringLiteral("--duration") << o.columns.duration;
    if (!dateFormat.isEmpty())
        out << QStringLiteral("--date-format") << dateFormat;
    if (!zone.isEmpty())
        out << QStringLiteral("--zone") << zone;
    if (start)
        out << QStringLiteral("--start") << tdt::isoText(*start, true)
            << QStringLiteral("--interval") << QString::number(intervalS);
    return out;
}

ImportMapping::Count ImportMapping::count(const QByteArray& text) const {
    return read(text, {});
}

ImportMapping::Count ImportMapping::read(
    const QByteArray& text, const std::function<void(const table::Reading&)>& take) const {
    Count c;
    const auto levels = std::count(uses_.begin(), uses_.end(), Use::Level);
    if (levels != 1) {
        c.refusal = levels == 0 ? QStringLiteral("no column is given the level")
                                : QStringLiteral("several columns are given the level: give one");
        return c;
    }
    DateTimeReader dates =
        dateFormat.isEmpty() ? DateTimeReader::forTable() : DateTimeReader(QLocale(), dateFormat);
    table::Parser parser(dates, separator_, options());
    table::LineCutter cutter([&](QByteArrayView line, std::int64_t number) {
        const std::optional<table::Reading> r = parser.line(line, number);
        if (r && take)
            take(*r);
    });
    cutter.feed(text);
    cutter.finish();
    c.readings = parser.counts().readings;
    c.skipped = parser.counts().skippedTotal();
    c.refusal = parser.refusal();
    return c;
}

QString ImportMapping::saved() const {
    QStringList out;
    for (const Use u : uses_)
        out << QLatin1String(useName(u));
    return out.join(QLatin1Char(','));
}

bool ImportMapping::restore(const QString& line) {
    const QStringList parts = line.split(QLatin1Char(','));
    if (parts.size() != columns_)
        return false;
    std::vector<Use> uses;
    for (const QString& p : parts) {
        const auto* it = std::find_if(std::begin(kUseNames), std::end(kUseNames),
                                      [&](const char* n) { return p == QLatin1String(n); });
        if (it == std::end(kUseNames))
            return false;
        uses.push_back(static_cast<Use>(it - std::begin(kUseNames)));
    }
    uses_ = std::move(uses);
    return true;
}
