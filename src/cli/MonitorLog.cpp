#include "cli/MonitorLog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <tuple>

#include "cli/CliOutput.h"
#include "core/CsvText.h"
#include "core/TDateTime.h"
#include "core/TypedTime.h"
#include "graph/AlarmRules.h"
#include "report/AnalysisTables.h"

#include "core/Platform.h"

namespace cli {

AppendFile::AppendFile(QString path, QByteArray header, qsizetype limit)
    : path_(std::move(path)), header_(std::move(header)), limit_(std::max<qsizetype>(limit, 1)) {}

void AppendFile::keepWithinLimit() {
    if (pending_.size() <= limit_)
        return;
    // Whole lines from the oldest: the newest readings are the ones still worth having.
    qsizetype cut = pending_.indexOf('\n', pending_.size() - limit_ - 1);
    cut = cut < 0 ? pending_.size() : cut + 1;
    // The header is no line of the readings; it is written again with a file made anew.
    const bool header = !header_.isEmpty() && pending_.startsWith(header_);
    dropped_ += pending_.left(cut).count('\n') - (header ? header_.count('\n') : 0);
    pending_.remove(0, cut);
}

void AppendFile::append(const QByteArray& lines) {
    pending_ += lines;
    keepWithinLimit();
    // Written at once, so that a killed program loses nothing it had; a file that failed waits
    // for the next sync.
    QString ignored;
    if (file_.isOpen() || (!broken_ && open(&ignored)))
        broken_ = !writePending(&ignored);
}

bool AppendFile::open(QString* error) {
    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("cannot make the folder %1").arg(info.absolutePath());
        return false;
    }
    file_.setFileName(path_);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        *error = file_.errorString();
        return false;
    }
    // A new file (or one made anew) starts with its header; a day's file after a restart goes
    // on where it ended.
    if (file_.size() == 0 && !pending_.startsWith(header_))
        pending_.prepend(header_);
    return true;
}

bool AppendFile::writePending(QString* error) {
    while (!pending_.isEmpty()) {
        const qint64 n = file_.write(pending_);
        if (n <= 0) {
            *error = file_.errorString();
            file_.close();
            return false;
        }
        // What went into the file stays there; the rest of a line follows it later.
        unsynced_ += pending_.left(n);
        pending_.remove(0, n);
    }
    return true;
}

bool AppendFile::sync(QString* error) {
    // A file deleted (or its folder) while open takes the lines written to it along: they are
    // written again into the file made anew.
    if (file_.isOpen() && !QFileInfo::exists(path_)) {
        file_.close();
        pending_.prepend(unsynced_);
        unsynced_.clear();
        keepWithinLimit();
    }
    broken_ = true;
    if (!file_.isOpen()) {
        if (pending_.isEmpty()) {
            broken_ = false;
            return true;
        }
        if (!open(error))
            return false;
    }
    if (!writePending(error))
        return false;
    if (!platform::syncFile(file_.handle(), error)) {
        file_.close();
        pending_.prepend(unsynced_);
        unsynced_.clear();
        keepWithinLimit();
        return false;
    }
    unsynced_.clear();
    broken_ = false;
    return true;
}

const char* const MonitorLog::kReadingColumns = "time,level,weighting,speed,max_min,flags\n";
const char* const MonitorLog::kSummaryColumns =
    "start,end,laeq,lmax,lmin,l10,l50,l90,measured_s,coverage,flags\n";
const char* const MonitorLog::kEventColumns = "start,end,duration_s,lmax,lmax_time,laeq\n";
const char* const MonitorLog::kAlarmColumns =
    "time,stage,severity,rule,value,start,end,duration_s,lmax,laeq,sel\n";
const char* const MonitorLog::kPartialMark =
    "# partial: the monitor stopped before the interval's end";

namespace {
// Cells as one CSV line, without its line end.
QByteArray joined(const std::vector<Cell>& cells) {
    QByteArray line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i)
            line += ',';
        csv::appendCell(line, cells[i].text);
    }
    return line;
}

// The tick of 1970-01-01 00:00, where instants in milliseconds since 1970 begin.
constexpr analysis::Tick kEpochTicks = 25569 * analysis::kTicksPerDay;

Cell timeCellOf(analysis::Tick t, bool zoned) {
    return zoned ? MonitorLog::instantCell(t) : tickCell(t);
}

QString dayText(analysis::Tick day) {
    return tdt::datePart(analysis::toDays(day)).toString(Qt::ISODate);
}

// The row of analyze --intervals, its times as the monitor writes them.
std::vector<Cell> summaryCells(const analysis::IntervalRow& r, bool zoned) {
    std::vector<Cell> cells = tableCells(intervalsDescription(), intervalValues(r));
    cells[0] = timeCellOf(r.start, zoned);
    cells[1] = timeCellOf(r.end, zoned);
    return cells;
}

std::vector<Cell> eventCells(const analysis::Event& e, bool zoned) {
    return {timeCellOf(e.start, zoned), timeCellOf(e.end, zoned),      secondsCell(e.duration()),
            levelCell(e.lmax),          timeCellOf(e.lmaxTime, zoned), figureCell(e.laeq)};
}

std::vector<Cell> alarmCells(const MonitorAlarm& a, bool zoned) {
    const analysis::AlarmChange& c = a.change;
    const Cell value = a.rule.kind == analysis::AlarmKind::Count
                           ? numberCell(std::llround(c.value))
                           : Cell{figureCell(c.value).text, true, true};
    std::vector<Cell> cells{timeCellOf(c.time, zoned),
                            textCell(c.onset ? QStringLiteral("onset") : QStringLiteral("end")),
                            textCell(alarms::severityName(a.rule.severity)),
                            textCell(alarms::ruleText(a.rule)), value};
    if (c.onset) {
        for (int i = 0; i < 6; ++i)
            cells.push_back({{}, false, true});
        return cells;
    }
    cells.insert(cells.end(),
                 {timeCellOf(c.start, zoned), timeCellOf(c.end, zoned), secondsCell(c.duration()),
                  levelCell(c.lmax), figureCell(c.laeq), figureCell(c.sel)});
    return cells;
}

QByteArray json(std::vector<QByteArray> columns, const std::vector<Cell>& cells) {
    QByteArray text;
    {
        RowWriter w([&text](QByteArrayView b) { text.append(b); }, true, std::move(columns));
        w.row(cells);
    }
    return text.trimmed();
}
}  // namespace

QByteArray MonitorLog::summaryLine(const analysis::IntervalRow& r, bool zoned) {
    return joined(summaryCells(r, zoned));
}

QByteArray MonitorLog::eventLine(const analysis::Event& e, bool zoned) {
    return joined(eventCells(e, zoned));
}

QByteArray MonitorLog::summaryOutput(const analysis::IntervalRow& r, bool json, bool partial) {
    if (json)
        return summaryJson(r, true, partial) + '\n';
    QByteArray text = summaryLine(r, true) + '\n';
    if (partial)
        text += QByteArray(kPartialMark) + '\n';
    return text;
}

QByteArray MonitorLog::summaryJson(const analysis::IntervalRow& r, bool zoned, bool partial) {
    std::vector<QByteArray> names;
    for (const TableColumn& c : intervalsDescription().columns)
        names.emplace_back(c.name);
    QByteArray text = json(std::move(names), summaryCells(r, zoned));
    if (partial && text.endsWith('}'))
        text.insert(text.size() - 1, ",\"partial\":true");
    return text;
}

QByteArray MonitorLog::eventJson(const analysis::Event& e, bool zoned) {
    return json({"start", "end", "duration_s", "lmax", "lmax_time", "laeq"}, eventCells(e, zoned));
}

QByteArray MonitorLog::alarmLine(const MonitorAlarm& a, bool zoned) {
    return joined(alarmCells(a, zoned));
}

QByteArray MonitorLog::alarmJson(const MonitorAlarm& a, bool zoned) {
    return json({"time", "stage", "severity", "rule", "value", "start", "end", "duration_s", "lmax",
                 "laeq", "sel"},
                alarmCells(a, zoned));
}

QByteArray MonitorLog::isoInstant(qint64 utcMs) {
    const WallTime w = wallTimeOf(utcMs);
    const QDateTime wall =
        QDateTime::fromMSecsSinceEpoch(utcMs + qint64{w.offsetS} * 1000, Qt::UTC);
    const int off = std::abs(w.offsetS);
    return wall.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1() +
           (w.offsetS < 0 ? '-' : '+') + QByteArray::number(off / 3600).rightJustified(2, '0') +
           ':' + QByteArray::number(off % 3600 / 60).rightJustified(2, '0');
}

Cell MonitorLog::instantCell(analysis::Tick instant) {
    return {isoInstant(instant - kEpochTicks), false};
}

analysis::Tick MonitorLog::instantOf(TDateTime wall, std::optional<qint32> offset) {
    return analysis::toTick(wall) - analysis::Tick{offset.value_or(0)} * analysis::kTicksPerSecond;
}

std::pair<analysis::Tick, analysis::Tick> MonitorLog::intervalOf(
    TDateTime wall, std::optional<qint32> offset) const {
    // Clock intervals as the engine aligns them: from midnight, the last one cut there.
    const analysis::Tick w = analysis::toTick(wall);
    const analysis::Tick day = analysis::dayOf(w);
    const analysis::Tick startWall = day + (w - day) / settings_.summary * settings_.summary;
    const analysis::Tick endWall =
        std::min(startWall + settings_.summary, day + analysis::kTicksPerDay);
    if (!offset)
        return {startWall, endWall};
    // The end is where the wall clock reaches it in the offset in force just before: an hour
    // of a summer-time change ends as the clock shows it, a day of one has 23 or 25 hours.
    analysis::Tick end = endWall - analysis::Tick{*offset} * analysis::kTicksPerSecond;
    for (int pass = 0; pass < 2; ++pass)
        end = endWall -
              analysis::Tick{wallTimeOf(end - 1 - kEpochTicks).offsetS} * analysis::kTicksPerSecond;
    return {startWall - analysis::Tick{*offset} * analysis::kTicksPerSecond, end};
}

analysis::Tick MonitorLog::nowTick() const {
    return zoned_ ? anchor_.utcOf(clock_.msecs()) + kEpochTicks : analysis::toTick(clock_.now());
}

QByteArray MonitorLog::readingJson(const std::vector<Cell>& liveCells) {
    return json({"time", "level", "weighting", "speed", "max_min", "flags"}, liveCells);
}

MonitorLog::MonitorLog(Clock& clock, MonitorSettings settings, MonitorSink& sink)
    : clock_(clock),
      settings_(std::move(settings)),
      sink_(sink),
      anchor_(clock),
      alarms_(settings_.alarms, settings_.alarmHoldOff) {
    settings_.summary =
        std::clamp(settings_.summary, analysis::kTicksPerSecond, analysis::kTicksPerDay);
}

MonitorLog::~MonitorLog() {
    syncFiles();
}

QString MonitorLog::readingsPath(analysis::Tick day) const {
    return QDir(settings_.dir).filePath(dayText(day) + QStringLiteral(".csv"));
}

QString MonitorLog::summaryPath(analysis::Tick day) const {
    return QDir(settings_.dir).filePath(dayText(day) + QStringLiteral("-summary.csv"));
}

QString MonitorLog::eventsPath(analysis::Tick day) const {
    return QDir(settings_.dir).filePath(dayText(day) + QStringLiteral("-events.csv"));
}

QString MonitorLog::alarmsPath(analysis::Tick day) const {
    return QDir(settings_.dir).filePath(dayText(day) + QStringLiteral("-alarms.csv"));
}

qsizetype MonitorLog::waiting() const {
    qsizetype n = 0;
    for (const auto& [path, f] : files_)
        n += f->waiting();
    return n;
}

void MonitorLog::write(const QString& path, const char* header, const QByteArray& line) {
    auto& f = files_[path];
    if (!f)
        f = std::make_unique<AppendFile>(path, QByteArray(header), settings_.waitingLimit);
    f->append(line + '\n');
}

namespace {
// The time of a line: its wall time, and its offset when written with one.
struct LineTime {
    TDateTime wall = 0;
    std::optional<qint32> offset;
};
std::optional<LineTime> lineTime(const QByteArray& line) {
    const qsizetype comma = line.indexOf(',');
    if (comma < 0)
        return std::nullopt;
    const auto t = typedtime::isoZonedTime(QByteArrayView(line).first(comma), true);
    if (!t)
        return std::nullopt;
    return LineTime{t->wall, t->offsetS};
}

QByteArray lastLine(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    f.seek(std::max<qint64>(0, f.size() - 4096));
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (!it->trimmed().isEmpty())
            return it->trimmed();
    return {};
}
}  // namespace

std::pair<analysis::Tick, QList<QByteArray>> MonitorLog::lastReadings() const {
    const analysis::Tick today = analysis::dayOf(analysis::toTick(clock_.now()));
    for (const analysis::Tick day : {today, today - analysis::kTicksPerDay}) {
        QFile f(readingsPath(day));
        if (f.open(QIODevice::ReadOnly))
            return {day, f.readAll().split('\n')};
    }
    return {today, {}};
}

void MonitorLog::resume() {
    resumeInterval();
    resumeEvent();
}

void MonitorLog::resumeEvent() {
    if (!settings_.alertLevel)
        return;
    const auto [day, lines] = lastReadings();
    // The run at the file's end at or above the level, read from the end.
    std::vector<MonitorReading> run;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const std::optional<LineTime> t = lineTime(*it);
        if (!t)
            continue;
        bool ok = false;
        const float level = it->split(',').value(1).toFloat(&ok);
        if (!ok || level < *settings_.alertLevel)
            break;
        run.push_back({t->wall, t->offset, level, {}});
    }
    if (run.empty())
        return;
    const analysis::Tick first = instantOf(run.back().time, run.back().offsetS);
    // Told already when the events file ends with it (closed by a silence before the kill).
    const QByteArray last = lastLine(eventsPath(day));
    if (const std::optional<LineTime> end = lineTime(last.mid(last.indexOf(',') + 1));
        end && instantOf(end->wall, end->offset) >= first)
        return;
    for (auto it = run.rbegin(); it != run.rend(); ++it) {
        zoned_ = zoned_ || it->offsetS.has_value();
        event_.add(*it);
    }
    eventLastTick_ = instantOf(run.front().time, run.front().offsetS);
}

void MonitorLog::resumeInterval() {
    const auto [day, lines] = lastReadings();
    // The readings of the last interval, read from the end.
    std::vector<MonitorReading> taken;
    analysis::Tick start = 0, end = 0;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const std::optional<LineTime> t = lineTime(*it);
        if (!t)
            continue;
        if (taken.empty())
            std::tie(start, end) = intervalOf(t->wall, t->offset);
        if (instantOf(t->wall, t->offset) < start)
            break;
        bool ok = false;
        const float level = it->split(',').value(1).toFloat(&ok);
        taken.push_back({t->wall, t->offset, ok ? level : analysis::kNullLevel, {}});
    }
    if (taken.empty())
        return;
    // Summarised already when the summary file ends with it.
    if (const std::optional<LineTime> summarised = lineTime(lastLine(summaryPath(day)));
        summarised && instantOf(summarised->wall, summarised->offset) >= start)
        return;
    intervalStart_ = start;
    intervalEnd_ = end;
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        const analysis::Tick tick = instantOf(it->time, it->offsetS);
        if (lastTick_ != analysis::kNoTick && tick > lastTick_)
            spacings_.push_back(tick - lastTick_);
        lastTick_ = tick;
        zoned_ = zoned_ || it->offsetS.has_value();
        interval_.add(*it);
    }
    while (spacings_.size() > 63)
        spacings_.pop_front();
    if (nowTick() >= end)
        closeInterval(nullptr);
}

void MonitorLog::add(const MonitorReading& r) {
    write(readingsPath(analysis::dayOf(analysis::toTick(r.time))), kReadingColumns, r.line);
    zoned_ = zoned_ || r.offsetS.has_value();
    // Readings of the computer's clock are ordered and spaced by their instants: the hour the
    // clock goes back in autumn follows the hour before it.
    const analysis::Tick tick = instantOf(r.time, r.offsetS);
    // The clock set back: what is open ends with the readings it has, and the readings from here
    // go into the intervals of their own time.
    if (lastTick_ != analysis::kNoTick && tick < lastTick_ - StampAnchor::kStepMs) {
        if (!event_.empty())
            closeEvent(nullptr);
        if (!interval_.empty())
            closeInterval(nullptr);
        before_.clear();
        spacings_.clear();
    }
    if (lastTick_ != analysis::kNoTick && tick > lastTick_) {
        spacings_.push_back(tick - lastTick_);
        if (spacings_.size() > 63)
            spacings_.pop_front();
    }
    lastTick_ = tick;

    if (!interval_.empty() && tick >= intervalEnd_)
        closeInterval(&r);
    if (interval_.empty())
        std::tie(intervalStart_, intervalEnd_) = intervalOf(r.time, r.offsetS);
    interval_.add(r);

    if (!settings_.alarms.empty())
        tellAlarms(alarms_.add({tick, analysis::toTick(r.time), r.level, usualSpacing()}));

    if (settings_.alertLevel) {
        const bool above = r.level != analysis::kNullLevel && r.level >= *settings_.alertLevel;
        if (above) {
            event_.add(r);
            eventLastTick_ = tick;
        } else if (!event_.empty()) {
            closeEvent(&r);
        }
    }
}

void MonitorLog::closeInterval(const MonitorReading* next, bool partial) {
    // The reading before the interval lasts into it, and the reading after it gives its last
    // reading's time, as in the whole record.
    Buffer b = before_;
    for (std::size_t i = 0; i < interval_.times.size(); ++i)
        b.addFrom(interval_, i);
    if (next)
        b.add(*next);
    const analysis::Timeline t = timelineOf(b);
    analysis::Selection s;
    s.from = intervalStart_;
    s.to = intervalEnd_ - 1;
    for (const analysis::IntervalRow& row : analysis::intervals(t, s, settings_.summary)) {
        const QString path = summaryPath(analysis::dayOf(t.wallOf(row.start)));
        write(path, kSummaryColumns, summaryLine(row, zoned_));
        if (partial) {
            write(path, kSummaryColumns, kPartialMark);
            sink_.partialSummary(row);
        } else {
            sink_.summary(row);
        }
    }
    before_.clear();
    before_.addFrom(interval_, interval_.times.size() - 1);
    interval_.clear();
}

void MonitorLog::closeEvent(const MonitorReading* next) {
    Buffer b = event_;
    if (next)
        b.add(*next);
    const analysis::Timeline t = timelineOf(b);
    const analysis::EventsResult r =
        analysis::events(t, analysis::Selection{}, *settings_.alertLevel, settings_.alertMin);
    for (const analysis::Event& e : r.events) {
        write(eventsPath(analysis::dayOf(t.wallOf(e.start))), kEventColumns, eventLine(e, zoned_));
        sink_.event(e);
    }
    event_.clear();
}

analysis::Timeline MonitorLog::timelineOf(const Buffer& b) const {
    analysis::Series series{b.times, b.levels};
    series.offsets = b.offsets;
    if (!spacings_.empty()) {
        std::vector<analysis::Tick> sorted(spacings_.begin(), spacings_.end());
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const analysis::Tick usual = sorted[sorted.size() / 2];
        if (b.times.size() == 1)
            series.intervalS = analysis::seconds(usual);
    }
    return analysis::Timeline(series);
}

analysis::Tick MonitorLog::usualSpacing() const {
    // The meter's frames come every 250 ms; the stream's own spacing once it is known.
    constexpr analysis::Tick kFrameTicks = 250;
    if (spacings_.empty())
        return kFrameTicks;
    std::vector<analysis::Tick> sorted(spacings_.begin(), spacings_.end());
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    return sorted[sorted.size() / 2];
}

void MonitorLog::tellAlarms(const std::vector<analysis::AlarmChange>& changes) {
    for (const analysis::AlarmChange& c : changes) {
        MonitorAlarm a{c, settings_.alarms[c.rule], alarms_.any(settings_.alarms[c.rule].severity)};
        // The day of the alarm's time as the local clock shows it.
        const analysis::Tick wall =
            zoned_ ? c.time + analysis::Tick{wallTimeOf(c.time - kEpochTicks).offsetS} *
                                  analysis::kTicksPerSecond
                   : c.time;
        write(alarmsPath(analysis::dayOf(wall)), kAlarmColumns, alarmLine(a, zoned_));
        sink_.alarm(a);
    }
}

void MonitorLog::followClock() {
    if (const qint64 step = anchor_.follow(clock_))
        sink_.message(
            QStringLiteral("the system clock moved by %1 s; the times follow it from here")
                .arg(QString::fromLatin1(
                    secondsCell(step * analysis::kTicksPerSecond / 1000).text)));
}

qint64 MonitorLog::utcNow() {
    followClock();
    return anchor_.utcOf(clock_.msecs());
}

qint64 MonitorLog::followedUtc(qint64 streamUtcMs) {
    const qint64 now = utcNow();
    if (std::abs(streamUtcMs + streamShiftMs_ - now) > StampAnchor::kStepMs)
        streamShiftMs_ = now - streamUtcMs;
    return streamUtcMs + streamShiftMs_;
}

void MonitorLog::tick() {
    followClock();
    const analysis::Tick now = nowTick();
    // A meter gone quiet: the interval is closed a few seconds after its end, the event a few
    // seconds after its last reading, each with what it holds.
    constexpr analysis::Tick kGrace = 3 * analysis::kTicksPerSecond;
    if (!interval_.empty() && now >= intervalEnd_ + kGrace)
        closeInterval(nullptr);
    if (!event_.empty() && now >= eventLastTick_ + kGrace)
        closeEvent(nullptr);
    if (!settings_.alarms.empty())
        tellAlarms(alarms_.idle(now));
    syncFiles();
}

void MonitorLog::syncFiles() {
    const analysis::Tick today = analysis::dayOf(analysis::toTick(clock_.now()));
    for (auto it = files_.begin(); it != files_.end();) {
        AppendFile& f = *it->second;
        QString error;
        const bool ok = f.sync(&error);
        bool& failing = failing_[f.path()];
        if (!ok && !failing)
            sink_.message(QStringLiteral("cannot write %1: %2; %3 bytes wait in memory, trying "
                                         "again every second")
                              .arg(f.path(), error)
                              .arg(f.waiting()));
        else if (ok && failing)
            sink_.message(QStringLiteral("%1 is written again").arg(f.path()));
        // Said once when the limit is reached, and once more with the count when it is over.
        const qsizetype dropped = f.takeDropped();
        qsizetype& total = dropped_[f.path()];
        if (dropped && total == 0)
            sink_.message(QStringLiteral("%1 bytes wait in memory for %2, the most kept: its "
                                         "oldest waiting lines are dropped from now on")
                              .arg(settings_.waitingLimit)
                              .arg(f.path()));
        total += dropped;
        if (ok && total) {
            sink_.message(QStringLiteral("%1 lines for %2 were dropped while it could not be "
                                         "written")
                              .arg(total)
                              .arg(f.path()));
            total = 0;
        }
        failing = !ok;
        // Files of the days before, all written, are let go.
        if (ok && f.idle() && !f.path().contains(dayText(today))) {
            failing_.erase(f.path());
            dropped_.erase(f.path());
            it = files_.erase(it);
        } else {
            ++it;
        }
    }
}

bool MonitorLog::finish() {
    if (!event_.empty())
        closeEvent(nullptr);
    tellAlarms(alarms_.finish());
    if (!interval_.empty())
        closeInterval(nullptr, true);
    syncFiles();
    return waiting() == 0;
}

}  // namespace cli
