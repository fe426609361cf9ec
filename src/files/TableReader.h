#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>

#include "analysis/Timeline.h"
#include "core/TDateTime.h"
#include "core/TypedTime.h"
#include "files/TableColumns.h"

class DateTimeReader;
class QTimeZone;

// The one reader of text tables of readings, for the windows and the command line: lines of any
// length, blank and comment lines, lines before a header, NUL bytes, a byte order mark, CR LF,
// ',' ';' or tab between fields (found from the first reading), quoted fields, ISO 8601 times
// with or without a zone, and the locale's date and time columns the program has always
// written. Every line that is no reading is counted by its kind with the number of its first
// line.
namespace table {

// Why a line gave no reading.
enum class Skip : int {
    Blank,     // nothing but blanks and separators
    Comment,   // starts with '#'
    Nul,       // nothing but NUL bytes (the zeros a crash leaves in a file)
    Preamble,  // a line before the header that is no reading
    NoTime,    // after the first reading, no date and time that convert
    Mark,      // a row that marks a start, stop or pause of the recording (a record-type column)
    Invalid,   // a row the instrument flagged invalid
    Kinds
};
inline constexpr int kSkipKinds = static_cast<int>(Skip::Kinds);

// How many of something, and the number of the first line (1-based) where it was.
struct Tally {
    std::int64_t count = 0;
    std::int64_t firstLine = 0;
    void add(std::int64_t line) {
        if (count++ == 0 || line < firstLine)
            firstLine = line;
    }
    bool operator==(const Tally&) const = default;
};

struct LineCounts {
    std::int64_t lines = 0;     // lines seen
    std::int64_t readings = 0;  // lines that gave a reading
    std::int64_t headerLine = 0;
    std::array<Tally, kSkipKinds> skipped{};
    Tally noLevel;         // readings with a time and no level: kept, standing for no measured time
    Tally extraFields;     // readings with more fields than the header names
    int headerFields = 0;  // the header's fields, where it names its columns
    const Tally& operator[](Skip k) const { return skipped[static_cast<std::size_t>(k)]; }
    std::int64_t skippedTotal() const;
};

// "blank", "comment", "of NUL bytes", ...: what a kind is called where counts are told.
const char* skipName(Skip k);
// The key of a kind in JSON ("blank", "nul_bytes", "no_time", ...).
const char* skipKey(Skip k);
// "lines skipped: 3 (2 blank, first at line 5; 1 without a time, line 17)" and, when readings
// had no level, a second line; nothing when every line was a reading.
QStringList countsText(const LineCounts& c);

// What the analysis found odd in the readings, each kind with where its first one is: "line L"
// through lineOf (a table's readings), or "reading N" without it.
QStringList anomaliesText(const analysis::Anomalies& a,
                          const std::function<std::int64_t(std::size_t place)>& lineOf = {});

// One reading of a line. offsetS is the zone's offset from UTC when the time carried one.
struct Reading {
    TDateTime time = 0;
    float level = 0;
    bool hasLevel = false;
    std::optional<std::int32_t> offsetS;
    char weighting = 0;        // 'A' or 'C' from a weighting column; 0: none given
    std::optional<float> max;  // the row's maximum, from a max column
    double durationS = 0;      // the time the row stands for, from a duration column; 0: none
    std::optional<Skip> skip;  // a row that is no reading though its fields read (a mark)
};

// An epoch column's unit (--time-unit): seconds, milliseconds or microseconds since 1970 UTC.
enum class EpochUnit { None, Seconds, Milliseconds, Microseconds };

// How a table is read beyond what it says itself: the columns the user chose, an epoch column's
// unit and zone, a start and interval for rows without a time, comment marks.
struct ReadOptions {
    ColumnChoice columns;
    EpochUnit epoch = EpochUnit::None;
    // The offset from UTC at an instant (ms since 1970) of the zone epoch times are shown in;
    // none: UTC.
    std::function<std::int32_t(qint64 msUtc)> epochOffset;
    // Rows without a time: the first reading at start, each next one interval later.
    std::optional<TDateTime> start;
    std::optional<std::int32_t> startOffsetS;
    double intervalS = 0;
    // A line starting with one of these is a comment.
    QByteArray comments = "#";
    // The header names its columns even where they are the places a table without one has.
    bool byName = false;
};

// Splits a line into at most out.size() fields at sep. A field that starts with '"' runs to the
// closing quote, "" standing for one quote; the quotes are not part of the field, and an
// unclosed quote runs to the end of the line. scratch holds unquoted fields that needed a copy.
// Returns the number of fields the line has (it may be more than out.size()).
int splitFields(QByteArrayView line, char sep, std::span<QByteArrayView> out, QByteArray& scratch);

// A zone at the end of a time, as every typed time reads it.
using typedtime::splitZone;
using typedtime::ZoneSplit;

// A level: a decimal point or comma whatever the locale (levels have no thousands), optional
// sign and exponent, blanks around, a unit after it ("65.3 dB", "65.3 dB(C)"); nothing for no
// finite number. weighting, when given, takes 'A' or 'C' where the unit names one.
std::optional<double> parseLevel(QByteArrayView text, char* weighting = nullptr);

// Turns lines into readings. The separator is the preferred one, or the first of tab, ';' and
// ',' that gives the first reading; it stays for the rest of the table.
class Parser {
public:
    Parser(DateTimeReader& dates, char preferredSeparator, ReadOptions options = {});
    // One line without its line end; number counts from 1.
    std::optional<Reading> line(QByteArrayView text, std::int64_t number);
    // A line already cut into fields (the list window's cells).
    std::optional<Reading> fields(std::span<const QByteArrayView> cells, std::int64_t number);
    const LineCounts& counts() const { return counts_; }
    // The separator found, or the preferred one before the first reading.
    char separator() const { return separator_ ? separator_ : preferred_; }
    // The last line before the first reading that was no reading (not blank, no comment); 0: none.
    std::int64_t lastPreambleLine() const { return lastPreamble_; }
    // 'C' when a reading named C weighting (a table that mixes them gives no exposure figures
    // either), 'A' when they named only A, 0 when none named one: A, as ever.
    char weighting() const { return weighting_; }
    // The columns the header named and the reader takes, where it reads by name; nullptr when
    // the fields are read by their places (a table without a header).
    const Columns* columns() const { return byName_ ? &*columns_ : nullptr; }
    // Why the table is not read (the header leaves the level or time to a guess); empty when
    // read. Once refused no line gives a reading.
    // What would read a table of which no line was a reading; empty when nothing is known.
    const QString& hint() const { return hint_; }
    QString refusal() const {
        return refusal_.isEmpty() && counts_.readings == 0 ? pendingRefusal_ : refusal_;
    }

private:
    std::optional<Reading> reading(std::span<const QByteArrayView> f, int n);
    std::optional<Reading> positional(std::span<const QByteArrayView> f, int n);
    std::optional<Reading> mapped(std::span<const QByteArrayView> f, int n);
    std::optional<TDateTime> timeOf(std::span<const QByteArrayView> f, int n, ZoneSplit& zone);
    void considerHeader(QByteArrayView text, std::span<const QByteArrayView> cells,
                        std::int64_t number);
    void takeHeader(std::span<const QByteArrayView> header, char sep, std::int64_t number);
    std::span<QByteArrayView> fieldSpace();
    std::optional<TDateTime> dateAndTimeInOneField(QByteArrayView field, ZoneSplit& zone);
    std::optional<Reading> classify(std::optional<Reading> r, QByteArrayView text, bool cells,
                                    std::int64_t number);
    void notReading(Skip k, std::int64_t number);

    DateTimeReader& dates_;
    char preferred_;
    char separator_ = 0;
    LineCounts counts_;
    std::int64_t lastPreamble_ = 0;
    char weighting_ = 0;
    QByteArray lastPreambleText_;
    bool lastPreambleCells_ = false;
    QByteArray scratch_;
    QByteArray clean_;
    ReadOptions options_;
    std::optional<Columns> columns_;  // the header's, or the user's choice without one
    bool byName_ = false;             // the fields are read by columns_
    int headerKnown_ = 0;             // the known columns of the header taken
    std::int64_t headerLine_ = 0;
    int lastFields_ = 0;  // the fields of the line read last
    QString hint_;
    QString pendingRefusal_;  // the header's, told once a reading would follow it
    QString refusal_;
    std::vector<QByteArrayView> fieldSpace_;
};

// The offsets of wall times without one, in a named zone. A wall time the clock showed twice
// (the hour repeated when summer time ends) is placed by the order of the readings: the first of
// its instants not before the reading before it, so a table running through the repeated hour
// gives each reading its own instant. A wall time the clock never showed (the hour skipped in
// spring) takes the offset before the change.
class WallZone {
public:
    explicit WallZone(const QTimeZone& zone);
    ~WallZone();
    std::int32_t offsetOf(TDateTime wall);
    // The next time is the first of a table read again.
    void restart() { last_ = std::numeric_limits<qint64>::min(); }

private:
    std::unique_ptr<QTimeZone> zone_;
    qint64 last_ = std::numeric_limits<qint64>::min();  // the last instant given, ms since 1970
    // Instants [from_, to_) hold one change of offset, at change_: before_ before it, after_
    // from it on (ms since 1970, offsets in seconds). Nothing known at first.
    qint64 from_ = 0, change_ = 0, to_ = 0;
    std::int32_t before_ = 0, after_ = 0;
};

// Where a record of a table ends: at a line end outside quotes. A field that starts with '"'
// (after blanks) holds the line ends up to its closing quote, as RFC 4180 quotes them. Fed the
// bytes of one record in pieces; reset before the next.
struct RecordScan {
    enum class Quote { Outside, Inside, Closing };
    Quote quote = Quote::Outside;
    bool fieldStart = true;
    bool quotedBreak = false;  // the record holds a quoted line end
    bool ignoreQuotes = false;
    // The line end that ends the record in [p, end), or nullptr when it goes on past end.
    const char* end(const char* p, const char* end);
    void reset() { *this = RecordScan{}; }
};

// Cuts a stream of bytes into lines: a byte order mark at the start is dropped, UTF-16 text
// with its mark (a spreadsheet's "Unicode text") is read as UTF-8, a line ends at LF (a CR
// before it is dropped), the last line needs no end. A field that starts with '"' holds the line
// ends up to its closing quote, as RFC 4180 quotes them: the record is one line, numbered by its
// first. A quote still open after kMaxHeld bytes or at the end is a stray one: its line is taken
// alone and the lines after it are read again. A line longer than kMaxHeld is judged by its first
// kMaxHeld bytes; the rest is not held.
class LineCutter {
public:
    static constexpr qsizetype kMaxHeld = 64 * 1024;
    using Sink = std::function<void(QByteArrayView line, std::int64_t number)>;
    explicit LineCutter(Sink sink);
    ~LineCutter();
    LineCutter(const LineCutter&) = delete;
    LineCutter& operator=(const LineCutter&) = delete;
    void feed(QByteArrayView chunk);
    void finish();

private:
    void cut(QByteArrayView chunk);
    void hold(QByteArrayView part);
    void startRecord();
    QByteArray strayQuote(QByteArrayView rest);
    void deliver(QByteArrayView line);
    Sink sink_;
    QByteArray carry_;
    bool carrying_ = false;
    bool started_ = false;
    std::int64_t number_ = 0;
    RecordScan scan_;  // its quotes stop counting once a line is cut at kMaxHeld
    struct Utf16;
    std::unique_ptr<Utf16> utf16_;
};

}  // namespace table
