#include "cli/CliConvert.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <functional>
#include <optional>

#include "analysis/Timeline.h"
#include "cli/CliFailure.h"
#include "cli/CliReaders.h"
#include "cli/CliStreams.h"
#include "core/LocaleText.h"
#include "core/TDateTime.h"
#include "files/DateTimeText.h"
#include "files/TableReader.h"

namespace cli {

namespace {

// Every reading of the table in file order, with its line, read in chunks.
void eachReading(const QString& path, char separator, DateTimeReader& reader,
                 const std::function<void(const table::Reading&, std::int64_t line)>& take,
                 table::LineCounts* counts, char* weighting = nullptr) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Failure{kExitFile,
                      QStringLiteral("cannot open %1: %2").arg(native(path), f.errorString())};
    table::Parser parser(reader, separator);
    table::LineCutter cutter([&](QByteArrayView text, std::int64_t number) {
        if (const auto r = parser.line(text, number))
            take(*r, number);
    });
    readChunks(f, path, QStringLiteral("nothing was written"),
               [&cutter](QByteArrayView bytes) { cutter.feed(bytes); });
    cutter.finish();
    if (counts)
        *counts = parser.counts();
    if (weighting)
        *weighting = parser.weighting();
}

// What the first pass learns.
struct Survey {
    std::size_t readings = 0;
    bool ordered = true;  // every reading has a time, each later than the one before
    bool ms = false;      // a time with milliseconds: every time gets them
    bool anyLevel = false;
    std::optional<std::int32_t> firstZone;
    analysis::Anomalies anomalies;  // only out-of-range levels can be found in ordered readings
    std::int64_t overLine = 0, underLine = 0;
    table::LineCounts counts;
    char weighting = 0;  // the table's, as a graph of it would keep it
};

Survey survey(const QString& path, char separator, DateTimeReader& reader) {
    Survey s;
    std::optional<std::int32_t> zone;
    analysis::Tick before = analysis::kNoTick;
    eachReading(
        path, separator, reader,
        [&](const table::Reading& r, std::int64_t line) {
            const std::size_t place = s.readings++;
            if (r.offsetS && !s.firstZone && s.readings > 1)
                s.ordered = false;  // readings without a zone before the first with one
            if (r.offsetS && !s.firstZone)
                s.firstZone = r.offsetS;
            if (r.offsetS)
                zone = r.offsetS;
            if (!s.ms && tdt::timePart(r.time).msec() != 0)
                s.ms = true;
            if (r.time == 0 || !std::isfinite(r.time)) {
                s.ordered = false;
                return;
            }
            // Ordered as instants: the timeline's own order and its test of repeats.
            const analysis::Tick t =
                analysis::toTick(r.time) - static_cast<analysis::Tick>(zone.value_or(0)) * 1000;
            if (before != analysis::kNoTick && t <= before)
                s.ordered = false;
            before = t;
            if (!r.hasLevel || r.level == analysis::kNullLevel)
                return;
            s.anyLevel = true;
            if (r.level > analysis::kHighestLevel) {
                if (s.anomalies.overRange.count == 0)
                    s.overLine = line;
                s.anomalies.overRange.add(place);
            } else if (r.level < analysis::kLowestLevel) {
                if (s.anomalies.underRange.count == 0)
                    s.underLine = line;
                s.anomalies.underRange.add(place);
            }
        },
        &s.counts, &s.weighting);
    return s;
}

}  // namespace

bool convertOrderedTable(const QString& source, char inSeparator, const QString& out,
                         char outSeparator, const Io& io, DateTimeReader dates) {
    // What cannot be read twice, or at all, goes the graph's way, which says why.
    const QFileInfo info(source);
    if (!info.isFile() || !info.isReadable())
        return false;
    Survey s = survey(source, inSeparator, dates);
    if (dates.otherOrderDecides()) {
        // As the graph's way reads it: the table's own dates put the day the other way.
        dates.swapDayAndMonth();
        s = survey(source, inSeparator, dates);
    }
    const DateTimeReader::DateOrder order = dates.dateOrder();
    // A zone first met after readings without one applies to them too, which an instant order
    // taken on the way cannot know: such a table goes through the graph, as does a table
    // without a level, which it refuses.
    if (!s.ordered || s.readings == 0 || !s.anyLevel)
        return false;
    // What the conversion through a graph tells of its input, told the same.
    QStringList notes;
    if (const QString o = DateTimeReader::dateOrderText(order); !o.isEmpty())
        notes << o;
    notes << table::countsText(s.counts);
    notes << table::anomaliesText(s.anomalies, [&s](std::size_t place) {
        return place == s.anomalies.overRange.first ? s.overLine : s.underLine;
    });
    for (const QString& note : notes)
        io.message(QStringLiteral("%1: %2").arg(native(source), note));
    std::int64_t lines = 0;
    streamTarget(out, io, [&](const Put& put) {
        // C-weighted levels keep their weighting column, as the conversion through a graph
        // writes it; a reading that named its own weighting keeps that.
        const bool cWeighted = s.weighting == 'C';
        QByteArray text = QByteArray("time") + outSeparator + "level";
        if (cWeighted)
            text += QByteArray(1, outSeparator) + "weighting";
        text += '\n';
        const auto flush = [&] {
            put(text);
            text.clear();
        };
        std::optional<qint64> offset;
        if (s.firstZone)
            offset = qint64{*s.firstZone} * 1000;
        eachReading(
            source, inSeparator, dates,
            [&](const table::Reading& r, std::int64_t) {
                if (r.offsetS)
                    offset = qint64{*r.offsetS} * 1000;
                text += tdt::isoText(r.time, s.ms, offset).toLatin1();
                text += outSeparator;
                // As a graph keeps a level: a double of the float read.
                const double level = r.hasLevel ? r.level : analysis::kNullLevel;
                if (level != analysis::kNullLevel && std::isfinite(level))
                    appendTableLevel(text, level, '.');
                if (cWeighted)
                    text += QByteArray(1, outSeparator) + (r.weighting ? r.weighting : 'C');
                text += '\n';
                ++lines;
                if (text.size() >= (1 << 16))
                    flush();
            },
            nullptr);
        flush();
    });
    io.message(QStringLiteral("%1 lines written to %2").arg(lines).arg(targetName(out)));
    return true;
}

}  // namespace cli
