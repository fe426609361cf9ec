#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "analysis/Timeline.h"
#include "core/TDateTime.h"

class DateTimeReader;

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
    Tally noLevel;  // readings with a time and no level: kept, standing for no measured time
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
    char weighting = 0;  // 'A' or 'C' from a weighting column; 0: none given
};

// Splits a line into at most out.size() fields at sep. A field that starts with '"' runs to the
// closing quote, "" standing for one quote; the quotes are not part of the field, and an
// unclosed quote runs to the end of the line. scratch holds unquoted fields that needed a copy.
// Returns the number of fields the line has (it may be more than out.size()).
int splitFields(QByteArrayView line, char sep, std::span<QByteArrayView> out, QByteArray& scratch);

// A zone at the end of a time: 'Z' (UTC) or +hh:mm, +hhmm, +hh (or '-'). The text before it
// and the offset in seconds; nothing when the text ends in no zone.
struct ZoneSplit {
    QByteArrayView time;
    std::optional<std::int32_t> offsetS;
    bool bad = false;  // a zone that is out of range
};
ZoneSplit splitZone(QByteArrayView text, qsizetype notBefore);

// A level: a decimal point or comma whatever the locale (levels have no thousands), optional
// sign, blanks around; nothing for no finite number.
std::optional<double> parseLevel(QByteArrayView text);

// Turns lines into readings. The separator is the preferred one, or the first of tab, ';' and
// ',' that gives the first reading; it stays for the rest of the table.
class Parser {
public:
    Parser(DateTimeReader& dates, char preferredSeparator);
    // One line without its line end; number counts from 1.
    std::optional<Reading> line(QByteArrayView text, std::int64_t number);
    // A line already cut into fields (the list window's cells).
    std::optional<Reading> fields(std::span<const QByteArrayView> cells, std::int64_t number);
    const LineCounts& counts() const { return counts_; }
    // The separator found, or the preferred one before the first reading.
    char separator() const { return separator_ ? separator_ : preferred_; }
    bool separatorFound() const { return separator_ != 0; }
    // The last line before the first reading that was no reading (not blank, no comment); 0: none.
    std::int64_t lastPreambleLine() const { return lastPreamble_; }
    // 'C' when a reading named C weighting (a table that mixes them gives no exposure figures
    // either), 'A' when they named only A, 0 when none named one: A, as ever.
    char weighting() const { return weighting_; }

private:
    std::optional<Reading> reading(std::span<const QByteArrayView> f, int n);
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
};

// Cuts a stream of bytes into lines: a byte order mark at the start is dropped, a line ends at
// LF (a CR before it is dropped), the last line needs no end. A line longer than kMaxHeld is
// judged by its first kMaxHeld bytes; the rest is not held.
class LineCutter {
public:
    static constexpr qsizetype kMaxHeld = 64 * 1024;
    using Sink = std::function<void(QByteArrayView line, std::int64_t number)>;
    explicit LineCutter(Sink sink) : sink_(std::move(sink)) {}
    void feed(QByteArrayView chunk);
    void finish();

private:
    void deliver(QByteArrayView line);
    Sink sink_;
    QByteArray carry_;
    bool carrying_ = false;
    bool started_ = false;
    std::int64_t number_ = 0;
};

}  // namespace table
