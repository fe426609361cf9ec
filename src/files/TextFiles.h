#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

class GraphDocument;
class ListGridModel;

// Called after each line with the number of lines so far; false stops the loop.
using LineProgress = std::function<bool(int lines)>;

// A range of points or rows, 1-based, both ends included; empty when last < first.
struct LineRange {
    int first = 1;
    int last = 0;
    bool empty() const { return last < first; }
    int size() const { return empty() ? 0 : last - first + 1; }
};

// The range dialog's rule: all, or from..to as absolute integers, swapped when reversed, the
// last lowered to count and a first of 0 raised to 1. Nothing when a text is not an integer.
// Any integer the user types is clamped without overflow; a range past the count is empty.
std::optional<LineRange> rangeFromTexts(bool all, const QString& from, const QString& to,
                                        int count);

// Points first..last of the graph as "date<sep>hh:mm:ss<sep>level" lines ended by CR LF, the
// level as a table keeps it, and "<sep>C" after it when the graph's levels are C-weighted. A place
// without a time (X 0: a row that did not convert) is skipped; the places after the last point
// with a time were never written and end the export. The file appears whole when done (also
// after a stop), or not at all; returns the lines written, or -1 when the file could not be
// written (also a CSV that csvRefusalText refuses), with why in *error ("Cannot create file ...",
// "Stream write error. ...") when the file could not be made or written.
int exportGraphText(const GraphDocument& doc, const QString& path, char separator, LineRange range,
                    const LineProgress& progress, QString* error = nullptr);

// A comma-separated file reads back as written only when no field holds a comma: not where the
// locale writes levels with a decimal comma ("63,4" would read back as 63 and 4) or dates with
// a comma. Why a graph's CSV cannot be written here, or empty when it can.
QString csvRefusalText(const QLocale& locale = QLocale());
// Why a list's rows cannot go into a CSV file (a cell of the range holds a comma), or empty.
QString gridCsvRefusalText(const ListGridModel& grid, LineRange range);

// What a text export of a number of lines holds of its graph. A text keeps whole seconds only,
// so points less than a second apart in one second are no longer told apart.
enum class TextCoverage { Whole, Part, SecondsMerged };
TextCoverage textCoverage(const GraphDocument& doc, int lines);
// What a save of such a text tells (TextCoverage::SecondsMerged): the graph's interval, say
// "times to the second: a 0.25 s recording will not read back whole; ...".
QString secondsMergedText(const GraphDocument& doc);
// The points of subset 0 that have a time: all a text export can write.
int timedPoints(const GraphDocument& doc);

// Rows first..last of a list grid, cells 1..last each followed by the separator. A cell that
// holds the separator would not read back: nothing is written and -1 returned. A file that
// cannot be made or written gives -1 and why in *error.
int exportGridText(const ListGridModel& grid, const QString& path, char separator, LineRange range,
                   const LineProgress& progress, QString* error = nullptr);
// Comma when the name ends in "csv", else tab.
char gridSeparatorFor(const QString& path);

// Reads a text file into a list grid: every line a row whatever its length, its fields (cut as
// the table reader cuts them) into columns 1..6. The separator is the given one, or with
// detectSeparator the one of the table's first reading (files/TableReader). progress is asked
// before each line is stored. Returns false when the file cannot be opened.
struct ImportResult {
    bool opened = false;
    int rows = 0;
};
ImportResult importText(const QString& path, char separator, ListGridModel& grid,
                        const LineProgress& progress, bool detectSeparator = true);

// Length in bytes of the first n characters of [p, end) as its bytes decode as UTF-8 (a byte
// that is no part of a valid sequence counts as one character); -1 when there are no more
// than n characters.
qsizetype bytesOfChars(const char* p, const char* end, int n);
