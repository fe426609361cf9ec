#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <vector>

// The columns of a table with a header, found by their names: which holds the level, the time
// (in one, two or six columns), the interval a row stands for and its maximum. Other meters'
// logs name their columns in many ways (LAeq, "LAeq,1s", "dB(A) F", noise_LAeq, [hh:mm:ss]);
// a header that leaves the level or the time to a guess between columns is refused, naming
// them and the option that chooses.
namespace table {

// What a column holds, as its name says.
enum class Role {
    Other,  // nothing the reader takes
    Index,  // a sample's number
    Time,   // a time, or a date and time in one
    Date,   // a date beside a time column
    Year,   // the six columns of a date and time
    Month,
    Day,
    Hour,
    Minute,
    Second,
    Level,      // a sound level: LAeq, Leq, LAS, LAF, dB(A), level
    Max,        // a row's maximum: LAFmax, LASmax, LCpeak
    Min,        // a row's minimum
    Statistic,  // a level exceeded for a share of the row's time: LA10, LA90
    Duration,   // the interval a row stands for
    Weighting,  // the letter A or C
    Kind,       // a record's type: data rows among start, stop and pause marks
    Invalid,    // a flag the instrument sets on a row it holds invalid
    Kinds
};

// The role a header's column name says; Other for a name the reader does not know.
Role roleOf(QByteArrayView name);
// "level", "max", "time", ...: a role as the notes and the import name it.
const char* roleName(Role r);
// 'A' or 'C' where a level's name says its weighting (LCeq, dB(C)), else 0.
char weightingOfName(QByteArrayView name);
// Seconds in a unit a duration column's name gives ("duration_min", "Interval (ms)"); 1 else.
double durationUnitOf(QByteArrayView name);

// Columns the user named (--level, --time, --duration): names of the header or 1-based numbers.
struct ColumnChoice {
    QString level;
    QStringList time;
    QString duration;
    QString weighting;  // a column of the letters A and C
    QString max;        // the row's maximum
    bool empty() const {
        return level.isEmpty() && time.isEmpty() && duration.isEmpty() && weighting.isEmpty() &&
               max.isEmpty();
    }
};

// Where a row's figures are, as 0-based field numbers; -1 (or no time columns): the field where
// a table without a header has it.
struct Columns {
    std::vector<int> time;  // 1: a date and time in one (or a time of an epoch), 2: date and
                            // time, 6: year, month, day, hour, minute, second
    int level = -1;
    int max = -1;
    int duration = -1;
    int weighting = -1;
    int kind = -1;
    int invalid = -1;
    double durationUnitS = 1;
    char levelWeighting = 0;  // from the level's name
    int headerFields = 0;     // 0: no header
    QStringList names;        // the header's names, for the notes
    // The largest field number used, -1 for none.
    int lastUsed() const;
    // "time 'Date' + 'Time', level 'LAeq', max 'LAFmax'": what the reader takes, for the notes.
    QString describe() const;
    bool operator==(const Columns&) const = default;
};

// The columns of a header (its fields, cut) and the user's choice; nothing and the reason when
// the header leaves the level, the time or the duration to a guess between columns, or the
// choice names a column the header does not have.
struct ColumnsOrRefusal {
    std::optional<Columns> columns;
    QString refusal;
};
ColumnsOrRefusal resolveColumns(std::span<const QByteArrayView> header, const ColumnChoice& choice);

// How many of a header's fields have a role the reader knows.
int knownColumns(std::span<const QByteArrayView> header);

}  // namespace table
