#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/Alarms.h"
#include "analysis/Events.h"
#include "analysis/Intervals.h"
#include "cli/CliOutput.h"
#include "core/Clock.h"
#include "core/TDateTime.h"

// What `sonodesk-cli monitor` keeps: readings in daily files, interval summaries and events,
// all from the analysis engine. Runs on a Clock so that days and intervals can pass in tests.
namespace cli {

// A file that lines are appended to and that outlives a full disk or a folder taken away. Lines
// that could not be written wait in memory; lines written since the last sync are held too, so
// that a file deleted under us gets them again when it is made anew. As with the recording's
// journal, a failed append loses no reading: it waits in memory and the failure is told with the
// system's reason; only beyond the limit are the oldest dropped, counted and the count told.
class AppendFile {
public:
    // At most limit bytes wait in memory; beyond it the oldest waiting lines are dropped.
    AppendFile(QString path, QByteArray header, qsizetype limit = kDefaultLimit);
    static constexpr qsizetype kDefaultLimit = 8 * 1024 * 1024;
    void append(const QByteArray& lines);
    // Writes what waits and syncs it to the disk; false (and why in error) while lines wait.
    [[nodiscard]] bool sync(QString* error);
    // Nothing waits to be written or synced.
    bool idle() const { return pending_.isEmpty() && unsynced_.isEmpty(); }
    qsizetype waiting() const { return pending_.size() + unsynced_.size(); }
    const QString& path() const { return path_; }
    // Lines dropped since the last call, as the limit wanted.
    qsizetype takeDropped() { return std::exchange(dropped_, 0); }

private:
    bool open(QString* error);
    bool writePending(QString* error);
    void keepWithinLimit();

    QString path_;
    QByteArray header_;
    QFile file_;
    QByteArray pending_;   // not written yet
    QByteArray unsynced_;  // written, not yet known to be on the disk
    bool broken_ = false;  // the last sync failed
    qsizetype limit_;
    qsizetype dropped_ = 0;
};

struct MonitorSettings {
    QString dir;
    analysis::Tick summary = 60 * analysis::kTicksPerSecond;
    std::optional<float> alertLevel;
    analysis::Tick alertMin = 0;
    // Bytes of lines that may wait in memory for each file that cannot be written.
    qsizetype waitingLimit = AppendFile::kDefaultLimit;
    // Warnings and alarms; one ends once its rule has not held for the hold-off.
    std::vector<analysis::AlarmRule> alarms;
    analysis::Tick alarmHoldOff = 0;
};

// A warning or an alarm that began or ended, with its rule; severityOn: whether any rule of its
// severity is on after it (what a light of that severity shows).
struct MonitorAlarm {
    analysis::AlarmChange change;
    analysis::AlarmRule rule;
    bool severityOn = false;
};

// One live reading: its stamp (wall time), the stamp's offset from UTC in seconds (none: a
// clock without a zone), its level (kNullLevel for none) and its line of the live columns
// (without the line end).
struct MonitorReading {
    TDateTime time = 0;
    std::optional<qint32> offsetS;
    float level = analysis::kNullLevel;
    QByteArray line;
};

// Where summaries, events and messages go besides the files: standard output and error, MQTT.
class MonitorSink {
public:
    virtual ~MonitorSink() = default;
    virtual void summary(const analysis::IntervalRow&) {}
    // The interval open at a clean stop, summarised with the readings it had.
    virtual void partialSummary(const analysis::IntervalRow& r) { summary(r); }
    virtual void event(const analysis::Event&) {}
    virtual void alarm(const MonitorAlarm&) {}
    virtual void message(const QString&) {}
};

class MonitorLog {
public:
    static const char* const kReadingColumns;
    static const char* const kSummaryColumns;
    static const char* const kEventColumns;
    static const char* const kAlarmColumns;
    // The line that follows the summary of an interval cut short by a stop. A restart within the
    // interval summarises it again, whole, on a later line.
    static const char* const kPartialMark;

    MonitorLog(Clock& clock, MonitorSettings settings, MonitorSink& sink);
    ~MonitorLog();
    MonitorLog(const MonitorLog&) = delete;
    MonitorLog& operator=(const MonitorLog&) = delete;

    // After a restart: the readings of the last interval in the day's file (or the day's before)
    // that has no summary yet are taken up again; an interval the clock has passed is
    // summarised at once. So is the event that was running: the readings at the file's end at
    // or above the alert level, unless the events file has it already.
    void resume();
    void add(const MonitorReading& r);
    // Now, as an instant (ms since 1970 UTC) on the monotonic clock that follows a step of the
    // wall clock, telling it.
    qint64 utcNow();
    // An instant of the meter's stream, stamped on a monotonic clock that began aligned with
    // ours, moved as ours was by the wall clock's steps since.
    qint64 followedUtc(qint64 streamUtcMs);
    // About once a second: writes and syncs the files; closes the interval and the event the
    // clock has passed while no reading came.
    void tick();
    // At a clean stop: the event open is closed, the interval open summarised as partial, the
    // files synced. True when all is on the disk.
    bool finish();

    // The day's files in the folder.
    QString readingsPath(analysis::Tick day) const;
    QString summaryPath(analysis::Tick day) const;
    QString eventsPath(analysis::Tick day) const;
    QString alarmsPath(analysis::Tick day) const;
    // The bytes waiting in memory for a file that cannot be written.
    qsizetype waiting() const;

    // The rows as the files and standard output have them (without the line end), and as JSON
    // objects with the columns as keys. Zoned: the rows' ticks are instants, written as the
    // local zone shows them, with their offset.
    static QByteArray summaryLine(const analysis::IntervalRow& r, bool zoned = false);
    static QByteArray eventLine(const analysis::Event& e, bool zoned = false);
    // A partial summary's JSON says so: "partial":true.
    static QByteArray summaryJson(const analysis::IntervalRow& r, bool zoned = false,
                                  bool partial = false);
    static QByteArray eventJson(const analysis::Event& e, bool zoned = false);
    // A line of the alarms file: an onset with the figure that crossed the limit, an end with
    // the alarm's figures.
    static QByteArray alarmLine(const MonitorAlarm& a, bool zoned = false);
    static QByteArray alarmJson(const MonitorAlarm& a, bool zoned = false);
    // A summary as standard output has it, line ends and all: the CSV row (a partial one with
    // the mark after it) or, with --json, its JSON object.
    static QByteArray summaryOutput(const analysis::IntervalRow& r, bool json,
                                    bool partial = false);
    static QByteArray readingJson(const std::vector<Cell>& liveCells);
    // An instant (ms since 1970 UTC) as the local zone shows it, to the millisecond and with the
    // offset: "2026-10-25T02:30:00.000+01:00".
    static QByteArray isoInstant(qint64 utcMs);
    // A tick of the analysis engine (an instant) in that form.
    static Cell instantCell(analysis::Tick instant);

private:
    struct Buffer {
        std::vector<double> times;
        std::vector<float> levels;
        std::vector<analysis::OffsetChange> offsets;
        void add(TDateTime t, float level, std::optional<qint32> offset) {
            if (offset && (offsets.empty() || offsets.back().seconds != *offset))
                offsets.push_back({times.size(), *offset});
            times.push_back(t);
            levels.push_back(level);
        }
        void add(const MonitorReading& r) { add(r.time, r.level, r.offsetS); }
        void clear() {
            times.clear();
            levels.clear();
            offsets.clear();
        }
        bool empty() const { return times.empty(); }
        // Reading i of other, with its offset.
        void addFrom(const Buffer& other, std::size_t i) {
            std::optional<qint32> offset;
            for (const analysis::OffsetChange& c : other.offsets)
                if (c.from <= i)
                    offset = c.seconds;
            add(other.times[i], other.levels[i], offset);
        }
    };
    // The instant of a reading: its wall time less its offset.
    static analysis::Tick instantOf(TDateTime wall, std::optional<qint32> offset);
    // The clock interval that holds a reading, as instants [start, end): aligned to the wall
    // clock from midnight, ending where the wall clock reaches its end (the offset may change
    // within it).
    std::pair<analysis::Tick, analysis::Tick> intervalOf(TDateTime wall,
                                                         std::optional<qint32> offset) const;
    // Now, as the readings are stamped: an instant when they carry offsets, else the wall time.
    analysis::Tick nowTick() const;
    void write(const QString& path, const char* header, const QByteArray& line);
    // The day and the lines of the newest readings file, today's or the day's before.
    std::pair<analysis::Tick, QList<QByteArray>> lastReadings() const;
    void resumeInterval();
    void resumeEvent();
    void closeInterval(const MonitorReading* next, bool partial = false);
    void closeEvent(const MonitorReading* next);
    void syncFiles();
    void followClock();
    void tellAlarms(const std::vector<analysis::AlarmChange>& changes);
    // The time a reading stands for: the stream's usual spacing.
    analysis::Tick usualSpacing() const;
    // The timeline of readings: with one reading alone, the stream's recent spacing stands for
    // the one the timeline cannot tell; the gap tolerance follows the stream's spacing.
    analysis::Timeline timelineOf(const Buffer& b) const;

    Clock& clock_;
    MonitorSettings settings_;
    MonitorSink& sink_;
    std::map<QString, std::unique_ptr<AppendFile>> files_;
    std::map<QString, bool> failing_;
    std::map<QString, qsizetype> dropped_;  // lines dropped while the file fails
    Buffer interval_;
    // The last reading of the interval closed before: its time may reach into the next one.
    Buffer before_;
    analysis::Tick intervalStart_ = 0, intervalEnd_ = 0;
    Buffer event_;
    std::deque<analysis::Tick> spacings_;  // the stream's last ones
    analysis::Tick lastTick_ = analysis::kNoTick;
    analysis::Tick eventLastTick_ = analysis::kNoTick;
    bool zoned_ = false;  // the readings carry offsets from UTC
    StampAnchor anchor_;
    qint64 streamShiftMs_ = 0;
    analysis::AlarmWatch alarms_;
};

}  // namespace cli
