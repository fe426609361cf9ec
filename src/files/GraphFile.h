#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

#include "analysis/Timeline.h"
#include "core/SaveFile.h"

class GraphDocument;

// A graph file: the chart's state block behind its length, 4 bytes little-endian. Errors come
// back as the texts the standard error box shows.

// What the analysis keeps of a graph beside its chart: the excluded stretches and the tasks.
// A graph file holds them after the block, only when there are any, so a graph without them
// is written byte for byte as before and every program that reads only the block still reads
// the file. Layout, little-endian: "SDAN", u16 version (1), u16 0, u32 byte count of the rest;
// i32 n, then n stretches: i64 from, i64 to (milliseconds since 1899-12-30, local time), str
// reason; i32 n, then n tasks: str name, i64 from, i64 to, f64 hours. A str is an i32 byte
// count and that many bytes of UTF-8.
//
// The offsets from UTC of a graph's points (a live recording's) follow in a trailer of their
// own, only when there are any, after the marks: "SDTZ", u16 version (1), u16 0, u32 byte
// count of the rest; f64 nominal interval in seconds (0: the median spacing); i32 n, then n
// changes: i64 from place, i32 seconds east of UTC (places rising, offsets within a day).
// A trailer that is not exactly one of ours is skipped.
//
// The weighting of the levels, when known, follows in a trailer of its own: "SDWT", u16
// version (1), u16 0, u32 byte count of the rest (1); u8 'A' or 'C'. Older readers skip it as
// a trailer that is not theirs; a file without it is of a weighting not known.
struct GraphMarks {
    std::vector<analysis::Stretch> exclusions;
    std::vector<analysis::Task> tasks;
    std::vector<analysis::OffsetChange> offsets{};
    double intervalS = 0;  // read with the offsets
    char weighting = 0;    // 'A', 'C'; 0: not known
    bool empty() const { return exclusions.empty() && tasks.empty(); }
};
QByteArray marksTrailer(const GraphMarks& marks);
QByteArray zoneTrailer(const GraphMarks& marks);
QByteArray weightingTrailer(char weighting);
// The weighting of one weighting trailer; nothing when it is not ours.
std::optional<char> readWeightingTrailer(const QByteArray& bytes);
// The marks of the bytes after a block; nothing when they are no trailer of ours (bytes after
// the block that are anything else are ignored, as ever).
std::optional<GraphMarks> readMarksTrailer(const QByteArray& bytes);
// The offsets (and the nominal interval) of one zone trailer; nothing when it is not ours.
std::optional<GraphMarks> readZoneTrailer(const QByteArray& bytes);
// Everything the trailers after a block hold: each trailer that reads adds its part.
GraphMarks readTrailers(const QByteArray& bytes);
// Gives the document what a file kept beside its block.
void takeMarks(GraphDocument& doc, GraphMarks&& marks);

// Writes through a temporary file, so a failed save leaves an existing file as it was. With
// marks the document's exclusions, tasks and offsets follow the block (a template has none).
[[nodiscard]] bool writeGraphFile(const GraphDocument& doc, const QString& path, QString* error,
                                  bool withMarks = true);

// The state block of a graph file; nothing when the file cannot be read or is shorter than its
// length field says. Bytes after the block are ignored, but for the marks of the analysis,
// given to marks when asked.
[[nodiscard]] std::optional<QByteArray> readGraphBlock(const QString& path, QString* error,
                                                       GraphMarks* marks = nullptr);
