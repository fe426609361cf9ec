#pragma once

#include <QString>
#include <QStringList>

#include "core/Clock.h"
#include "core/TDateTime.h"

class GraphDocument;

// A real-time recording: the rate asked for, whether it runs, and what it took so far.
struct RecordingState {
    // A monotonic time so far back that any interval since it has passed.
    static constexpr qint64 kLongAgoMs = -(qint64(1) << 60);

    float rate = 0.2f;  // the sampling interval asked for, in seconds
    bool running = false;
    int sampleCount = 0;
    qint64 lastSampleMs = kLongAgoMs;  // monotonic time of the last sample
    // The highest and lowest level taken, for the figures shown while it runs.
    float maxLevel = 0;
    float minLevel = 0;
    // Samples taken that no file holds yet.
    bool unsaved = false;
};

// The meter sends a live frame every 0.25 s: a recording takes every frame, every second
// frame and so on, nothing in between.
inline constexpr double kFrameIntervalS = 0.25;
// The rate a recording asked for rate takes: the next multiple of the frame interval, at
// least one frame interval.
double recordedRate(double rate);

// The sampling intervals offered, in seconds: what the meter's frames give.
inline constexpr double kRealTimeRates[] = {0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 30.0};

// The list entry of the rate a recording asked for rate takes, or -1 when none is.
int rateEntry(double rate);
// A rate as the locale writes it: one decimal, two where a quarter needs them ("0.25", "0.5",
// "1.0"; "0,25" under a decimal comma).
QString rateText(double rate);
// The list as the locale writes it: "0.25" ... "30.0".
QStringList rateListTexts();
// What Run tells when the meter cannot give the rate asked: empty when it can.
QString rateTakenText(double asked);
// trunc(n x rate + 0.5) seconds.
int periodSeconds(int samples, double rate);
// "0:6:40" (plain numbers) or "0:06:40" (two-digit minutes and seconds).
QString periodText(int seconds, bool twoDigits);

// What one frame did to a running recording.
struct SampleResult {
    bool taken = false;
    bool newMax = false;
    bool newMin = false;
    bool redraw = false;
    bool full = false;  // the capacity is reached: the recording must stop
};

// One decoded frame while recording: takes it as the next sample once the recorded rate has
// passed since the last one (less half a frame interval, as arrivals vary by a few
// milliseconds); at the frame interval every frame. arrivalMs is the frame's arrival on the
// monotonic clock (a wall clock set back must not stop the recording), stamp its wall time and
// offset from UTC.
SampleResult recordSample(RecordingState& rec, GraphDocument& doc, qint64 arrivalMs, WallTime stamp,
                          float level, bool fastestEntry);

// A stretch from..to (monotonic ms) in which the program itself held the line (a logger
// download, a RECALL) and no frame could be sampled: each sample the rate would have taken in
// it becomes a null reading at its place in time, stamped through the recording's anchor, so
// the graph shows a gap there and no level counts for it. The capacity bounds the gap as it
// bounds samples (full when reached). taken: a null was written.
SampleResult recordGap(RecordingState& rec, GraphDocument& doc, const StampAnchor& anchor,
                       qint64 fromMs, qint64 toMs);

// Prepares the graph for a recording of n samples starting at start (wall time): no offsets
// yet, the nominal interval the recorded rate.
void startRecording(RecordingState& rec, GraphDocument& doc, int n, TDateTime start);

// Ends a recording at end: the graph keeps exactly the samples taken, its X range ends at end.
// Returns the arithmetic mean of the levels taken (0 when there is none).
double stopRecording(RecordingState& rec, GraphDocument& doc, TDateTime end);
