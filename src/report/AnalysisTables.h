#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "analysis/DayEveningNight.h"
#include "analysis/Exposure.h"
#include "analysis/Intervals.h"
#include "analysis/Timeline.h"

// The analysis tables, each described once: its columns with the command line's name, the
// caption on screen and the kind of value, from which the Analysis view, the report and the
// command line's CSV and JSON all write it.

// What a column holds, which decides how it is written: on screen in the user's locale, in CSV
// and JSON with a point and ISO times (JSON: a number, or null when there is none; text and
// times as strings).
enum class ColumnType {
    Count,    // a whole number
    Text,     // words; the screen may have its own (a regime's title)
    Time,     // a stamp
    Date,     // the day of a stamp, or words ("all")
    Level,    // dB, one decimal
    Seconds,  // a length of time in seconds, one decimal
    Percent,  // with the column's decimals
    Hours,    // with the column's decimals
};

struct TableColumn {
    const char* name;     // the CSV header and JSON key: "lmax_time"
    const char* caption;  // the heading on screen: "Lmax at"
    ColumnType type;
    int decimals = 1;              // of Percent and Hours
    bool beside = false;           // a time shown beside the figure before it (figure tables)
    const char* remark = nullptr;  // said after the name in the column lists of the help
};

struct TableDescription {
    const char* name;  // the report's CSV file: "summary", "events"
    std::vector<TableColumn> columns;
    // One row of figures, which the screen lists as figure, value and time.
    bool figures = false;
};

const TableDescription& summaryDescription();
const TableDescription& intervalsDescription();
const TableDescription& periodsDescription();
const TableDescription& eventsDescription();
const TableDescription& exposureDescription();
const TableDescription& distributionDescription();
const TableDescription& exclusionsDescription();
const TableDescription& tasksDescription();

// "start, end, duration_s, ...", with each column's remark, for the help. minCoverage: how the
// remarks name the coverage a flag is given under, for a command without --min-coverage.
QString columnList(const TableDescription& d,
                   const QString& minCoverage = QStringLiteral("--min-coverage"));

// One value of a table: none (an empty cell), a number, a stamp or words.
struct TableValue {
    enum class Is { None, Number, Stamp, Words };
    Is is = Is::None;
    double number = 0;
    analysis::Tick stamp = 0;  // a wall time
    QString words;
    QString screenWords;  // the screen's own wording, when it has one
    bool zoned = false;   // the stamp has an offset from UTC
    analysis::Tick offsetMs = 0;
    bool ms = false;  // written with milliseconds
    // JSON of its own (an array), written as it stands; the CSV and the screen take the words.
    QString json{};
    static TableValue none() { return {}; }
    static TableValue of(double v) { return {Is::Number, v, 0, {}, {}}; }
    // A wall time without a zone, with milliseconds when it has some.
    static TableValue at(analysis::Tick t) {
        TableValue v{Is::Stamp, 0, t, {}, {}};
        v.ms = t % analysis::kTicksPerSecond != 0;
        return v;
    }
    static TableValue text(QString w, QString screen = {}) {
        return {Is::Words, 0, 0, std::move(w), std::move(screen)};
    }
};

// The times of one timeline as a table writes them: the wall time, with the offset from UTC
// where the readings carry one, and milliseconds in every time or in none.
struct Stamps {
    const analysis::Timeline* timeline = nullptr;
    bool ms = false;
    TableValue operator()(analysis::Tick instant) const;
};
// Milliseconds when a reading's time or the nominal interval has some.
Stamps stampsOf(const analysis::Timeline& t);

// The rows of one table as values, and the line under it: counts, totals, warnings.
struct TableData {
    const TableDescription* description = nullptr;
    std::vector<std::vector<TableValue>> rows;
    // The note's text with %1.. for its values, each written as a cell of its type.
    QString noteText;
    std::vector<std::pair<ColumnType, TableValue>> noteValues;
};

enum class TableStyle { Screen, Csv };

// A value as the column's kind writes it: Screen in the user's locale, Csv with a point and ISO
// times (JSON takes the same text).
QString cellText(const TableColumn& c, const TableValue& v, TableStyle style);
// The number columns, which JSON writes unquoted.
bool isNumberColumn(const TableColumn& c);
QString noteOf(const TableData& d, TableStyle style);

// An interval, a period or a day measured for less than this share (per cent) of its length is
// flagged: its figures stand on too little.
inline constexpr double kDefaultMinCoverage = 50;

TableData summaryData(const analysis::Timeline& t, const analysis::Selection& s);
TableData intervalsData(const analysis::Timeline& t, const analysis::Selection& s, qint64 lengthMs,
                        double minCoverage = kDefaultMinCoverage);
// One row of the intervals table, as the monitor writes each interval it closes.
std::vector<TableValue> intervalValues(const analysis::IntervalRow& r,
                                       double minCoverage = kDefaultMinCoverage);
std::vector<TableValue> intervalValues(const analysis::IntervalRow& r, const Stamps& at,
                                       double minCoverage = kDefaultMinCoverage);
// Each day with its periods' coverage and flags; the row of all days counts the days covered.
TableData periodsData(const analysis::Timeline& t, const analysis::Selection& s,
                      const analysis::DenPeriods& p, double minCoverage = kDefaultMinCoverage);
TableData eventsData(const analysis::Timeline& t, const analysis::Selection& s, double threshold,
                     double minSeconds);
// Every exposure table says the first; the second is why C-weighted readings have no figures.
extern const char* const kPeakStatement;
extern const char* const kCWeightedReason;
// cWeighted: the readings are C-weighted: no exposure figures, and the table says why. A day
// whose measured time is less than minCoverage per cent of its Te is flagged.
TableData exposureData(const analysis::Timeline& t, const analysis::Selection& s,
                       const std::vector<analysis::Regime>& regimes,
                       const analysis::ExposureSettings& settings, bool cWeighted,
                       double minCoverage = kDefaultMinCoverage);
// The same of figures made already (the job-based samples of several files).
TableData exposureData(const analysis::ExposureResult& r,
                       const analysis::ExposureSettings& settings,
                       double minCoverage = kDefaultMinCoverage);
TableData distributionData(const analysis::Timeline& t, const analysis::Selection& s);
// The excluded stretches with the measured time each takes out; the tasks with their LAeq.
TableData exclusionsData(const analysis::Timeline& t, const std::vector<analysis::Stretch>& e);
TableData tasksData(const analysis::Timeline& t, const analysis::Selection& s,
                    const std::vector<analysis::Task>& tasks);

// The tables of the Analysis view as text: for the screen and the clipboard in the user's
// locale, for a CSV file with a point, ISO times and the command line's column names. A table
// of figures is a list of figure, value and time.
struct TextTable {
    QStringList header;
    std::vector<QStringList> rows;
    QString note;    // a line under the table: counts, totals, warnings
    TableData data;  // what it shows, for writers of their own (the command line's)
};

// Hours with their unit as te_h writes them ("8.00 h"; "0.00833 h (30.0 s)" on screen).
QString hoursUnitText(double hours, bool inLocale);
// A day's time flag in words, its hours as te_h writes them.
QString timeFlagText(const analysis::TimeFlag& f, bool inLocale);
// The time flags of a row: the one day's, and over several days how many were flagged.
QStringList timeFlagTexts(const std::optional<analysis::TimeFlag>& oneDay, std::size_t flagged,
                          std::size_t days, bool inLocale);

TextTable textTable(TableData data, TableStyle style);
// C-weighted levels give LCeq and LCE: a table for the screen says so in its captions, cells and
// note (a CSV keeps its column names). Not for the exposure table, which is defined on
// A-weighted levels and says so itself.
void nameCWeighted(TextTable& t);

TextTable summaryTable(const analysis::Timeline& t, const analysis::Selection& s, TableStyle style);
TextTable intervalsTable(const analysis::Timeline& t, const analysis::Selection& s, qint64 lengthMs,
                         TableStyle style, double minCoverage = kDefaultMinCoverage);
TextTable periodsTable(const analysis::Timeline& t, const analysis::Selection& s,
                       const analysis::DenPeriods& p, TableStyle style,
                       double minCoverage = kDefaultMinCoverage);
TextTable eventsTable(const analysis::Timeline& t, const analysis::Selection& s, double threshold,
                      double minSeconds, TableStyle style);
TextTable exposureTable(const analysis::Timeline& t, const analysis::Selection& s,
                        const std::vector<analysis::Regime>& regimes,
                        const analysis::ExposureSettings& settings, bool cWeighted,
                        TableStyle style, double minCoverage = kDefaultMinCoverage);
TextTable distributionTable(const analysis::Timeline& t, const analysis::Selection& s,
                            TableStyle style);
TextTable exclusionsTable(const analysis::Timeline& t, const std::vector<analysis::Stretch>& e,
                          TableStyle style);
TextTable tasksTable(const analysis::Timeline& t, const analysis::Selection& s,
                     const std::vector<analysis::Task>& tasks, TableStyle style);

// Tab-separated lines for the clipboard (a spreadsheet takes them as they are).
QString tabText(const TextTable& t);
// CSV with a header line; fields quoted where they hold a comma, a quote or a line break.
QByteArray csvBytes(const TextTable& t);
