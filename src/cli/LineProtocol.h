#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

#include "analysis/Alarms.h"
#include "analysis/Events.h"
#include "analysis/Intervals.h"

// InfluxDB line protocol: what the monitor and export write into a time-series database. Pure
// logic; every name and value that reaches a line is escaped here.
namespace cli::influx {

// The measurements, documented in the README.
inline constexpr char kReadings[] = "sound_level";
inline constexpr char kSummaries[] = "sound_summary";
inline constexpr char kEvents[] = "sound_event";
inline constexpr char kAlarms[] = "sound_alarm";

struct Tag {
    QByteArray key;
    QString value;  // an empty value leaves the tag out (the server refuses one)
};

// A number with its decimals (written as a float field), a whole number (an integer field), a
// truth or a text.
struct Decimal {
    double value = 0;
    int decimals = 1;
};
using FieldValue = std::variant<Decimal, qint64, bool, QString>;
struct Field {
    QByteArray key;
    FieldValue value;
};

struct Point {
    QByteArray measurement;
    std::vector<Tag> tags;
    std::vector<Field> fields;
    qint64 ns = 0;  // nanoseconds since 1970-01-01 UTC
};

// One line without its line end; empty when no field is left to write (a number that is no
// finite number is left out).
QByteArray encode(const Point& p);

// What a tag value of the user's cannot hold: a control character (a line end would end the
// point) or a backslash, which the server's reader cannot take back whole. Nothing when fine.
std::optional<QString> tagValueFault(const QString& value);

// The instant of a tick of the analysis engine (milliseconds since 1899-12-30, an instant) and
// of milliseconds since 1970, in nanoseconds since 1970.
qint64 nsOfTick(analysis::Tick instant);
inline qint64 nsOfUtcMs(qint64 utcMs) {
    return utcMs * 1'000'000;
}

// The series a line belongs to: which meter, where, and its weighting ('A' or 'C').
struct SeriesTags {
    QString meter = QStringLiteral("NX410");
    QString site;
    char weighting = 'A';
    std::vector<Tag> tags() const;
};

// A reading (its level in dB to a tenth; speed "FAST"/"SLOW" when known); empty without a
// level.
QByteArray readingLine(const SeriesTags& s, qint64 ns, float level, const QString& speed = {});
// An interval summary, stamped with its start; an event, stamped with its first reading.
QByteArray summaryLine(const SeriesTags& s, const analysis::IntervalRow& r);
QByteArray eventLine(const SeriesTags& s, const analysis::Event& e);
// A warning's or alarm's onset (on true, the figure that crossed) or end (on false, with the
// alarm's figures), stamped with its time, tagged with its severity and rule.
QByteArray alarmLine(const SeriesTags& s, const QString& severity, const QString& rule,
                     const analysis::AlarmChange& c);

}  // namespace cli::influx
