#include "cli/MonitorLog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "cli/CliOutput.h"
#include "core/TDateTime.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace cli {

AppendFile::AppendFile(QString path, QByteArray header)
    : path_(std::move(path)), header_(std::move(header)) {}

void AppendFile::append(const QByteArray& lines) {
    pending_ += lines;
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
#ifdef Q_OS_UNIX
    if (::fsync(file_.handle()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        file_.close();
        pending_.prepend(unsynced_);
        unsynced_.clear();
        return false;
    }
#else
    file_.flush();
#endif
    unsynced_.clear();
    broken_ = false;
    return true;
}

const char* const MonitorLog::kReadingColumns = "time,level,weighting,speed,max_min,flags\n";
const char* const MonitorLog::kSummaryColumns = "start,end,laeq,lmax,lmin,l10,l50,l90,measured_s\n";
const char* const MonitorLog::kEventColumns = "start,end,duration_s,lmax,lmax_time,laeq\n";

namespace {
// Cells as one CSV line: none of ours holds a comma or a quote.
QByteArray joined(const std::vector<Cell>& cells) {
    QByteArray line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i)
            line += ',';
        line += cells[i].text;
    }
    return line;
}

QString dayText(analysis::Tick day) {
    return tdt::datePart(analysis::toDays(day)).toString(Qt::ISODate);
}

std::vector<Cell> summaryCells(const analysis::IntervalRow& r) {
    const bool any = r.count > 0;
    return {tickCell(r.start),      tickCell(r.end),        figureCell(r.laeq),
            levelCell(r.lmax, any), levelCell(r.lmin, any), figureCell(r.l10),
            figureCell(r.l50),      figureCell(r.l90),      secondsCell(r.measured)};
}

std::vector<Cell> eventCells(const analysis::Event& e) {
    return {tickCell(e.start), tickCell(e.end),      secondsCell(e.duration()),
            levelCell(e.lmax), tickCell(e.lmaxTime), figureCell(e.laeq)};
}

QByteArray json(std::initializer_list<const char*> columns, const std::vector<Cell>& cells) {
    QByteArray text;
    {
        RowWriter w([&text](QByteArrayView b) { text.append(b); }, true, columns);
        w.row(cells);
    }
    return text.trimmed();
}
}  // namespace

QByteArray MonitorLog::summaryLine(const analysis::IntervalRow& r) {
    return joined(summaryCells(r));
}

QByteArray MonitorLog::eventLine(const analysis::Event& e) {
    return joined(eventCells(e));
}

QByteArray MonitorLog::summaryJson(const analysis::IntervalRow& r) {
    return json({"start", "end", "laeq", "lmax", "lmin", "l10", "l50", "l90", "measured_s"},
                summaryCells(r));
}

QByteArray MonitorLog::eventJson(const analysis::Event& e) {
    return json({"start", "end", "duration_s", "lmax", "lmax_time", "laeq"}, eventCells(e));
}

QByteArray MonitorLog::readingJson(const std::vector<Cell>& liveCells) {
    return json({"time", "level", "weighting", "speed", "max_min", "flags"}, liveCells);
}

MonitorLog::MonitorLog(Clock& clock, MonitorSettings settings, MonitorSink& sink)
    : clock_(clock), settings_(std::move(settings)), sink_(sink) {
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

qsizetype MonitorLog::waiting() const {
    qsizetype n = 0;
    for (const auto& [path, f] : files_)
        n += f->waiting();
    return n;
}

void MonitorLog::write(const QString& path, const char* header, const QByteArray& line) {
    auto& f = files_[path];
    if (!f)
        f = std::make_unique<AppendFile>(path, QByteArray(header));
    f->append(line + '\n');
}

namespace {
std::optional<analysis::Tick> lineTick(const QByteArray& line) {
    const qsizetype comma = line.indexOf(',');
    const QDateTime t =
        QDateTime::fromString(QString::fromLatin1(line.left(comma)), Qt::ISODateWithMs);
    if (comma < 0 || !t.isValid())
        return std::nullopt;
    return analysis::toTick(tdt::fromDateTime(t));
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

void MonitorLog::resume() {
    const analysis::Tick today = analysis::dayOf(analysis::toTick(clock_.now()));
    for (const analysis::Tick day : {today, today - analysis::kTicksPerDay}) {
        QFile f(readingsPath(day));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = f.readAll().split('\n');
        // The readings of the last interval, read from the end.
        std::vector<std::pair<analysis::Tick, float>> taken;
        analysis::Tick start = 0, end = 0;
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            const std::optional<analysis::Tick> t = lineTick(*it);
            if (!t)
                continue;
            if (taken.empty()) {
                const analysis::Tick d = analysis::dayOf(*t);
                start = d + (*t - d) / settings_.summary * settings_.summary;
                end = std::min(start + settings_.summary, d + analysis::kTicksPerDay);
            }
            if (*t < start)
                break;
            bool ok = false;
            const float level = it->split(',').value(1).toFloat(&ok);
            taken.emplace_back(*t, ok ? level : analysis::kNullLevel);
        }
        if (taken.empty())
            return;
        // Summarised already when the summary file ends with it.
        const std::optional<analysis::Tick> summarised = lineTick(lastLine(summaryPath(day)));
        if (summarised && *summarised >= start)
            return;
        intervalStart_ = start;
        intervalEnd_ = end;
        for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
            if (lastTick_ != analysis::kNoTick && it->first > lastTick_)
                spacings_.push_back(it->first - lastTick_);
            lastTick_ = it->first;
            interval_.add(analysis::toDays(it->first), it->second);
        }
        while (spacings_.size() > 63)
            spacings_.pop_front();
        if (analysis::toTick(clock_.now()) >= end)
            closeInterval(nullptr);
        return;
    }
}

void MonitorLog::add(const MonitorReading& r) {
    const analysis::Tick tick = analysis::toTick(r.time);
    const analysis::Tick day = analysis::dayOf(tick);
    write(readingsPath(day), kReadingColumns, r.line);
    if (lastTick_ != analysis::kNoTick && tick > lastTick_) {
        spacings_.push_back(tick - lastTick_);
        if (spacings_.size() > 63)
            spacings_.pop_front();
    }
    lastTick_ = tick;

    if (!interval_.empty() && tick >= intervalEnd_)
        closeInterval(&r);
    if (interval_.empty()) {
        // Clock intervals as the engine aligns them: from midnight, the last one cut there.
        intervalStart_ = day + (tick - day) / settings_.summary * settings_.summary;
        intervalEnd_ = std::min(intervalStart_ + settings_.summary, day + analysis::kTicksPerDay);
    }
    interval_.add(r.time, r.level);

    if (settings_.alertLevel) {
        const bool above = r.level != analysis::kNullLevel && r.level >= *settings_.alertLevel;
        if (above)
            event_.add(r.time, r.level);
        else if (!event_.empty())
            closeEvent(&r);
    }
}

void MonitorLog::closeInterval(const MonitorReading* next) {
    // The reading after the interval gives its last reading's time, as in the whole record.
    Buffer b = interval_;
    if (next)
        b.add(next->time, next->level);
    const analysis::Timeline t = timelineOf(b);
    analysis::Selection s;
    s.from = intervalStart_;
    s.to = intervalEnd_ - 1;
    for (const analysis::IntervalRow& row : analysis::intervals(t, s, settings_.summary)) {
        write(summaryPath(analysis::dayOf(row.start)), kSummaryColumns, summaryLine(row));
        sink_.summary(row);
    }
    interval_.clear();
}

void MonitorLog::closeEvent(const MonitorReading* next) {
    Buffer b = event_;
    if (next)
        b.add(next->time, next->level);
    const analysis::Timeline t = timelineOf(b);
    const analysis::EventsResult r =
        analysis::events(t, analysis::Selection{}, *settings_.alertLevel, settings_.alertMin);
    for (const analysis::Event& e : r.events) {
        write(eventsPath(analysis::dayOf(e.start)), kEventColumns, eventLine(e));
        sink_.event(e);
    }
    event_.clear();
}

analysis::Timeline MonitorLog::timelineOf(const Buffer& b) const {
    analysis::Series series{b.times, b.levels};
    if (!spacings_.empty()) {
        std::vector<analysis::Tick> sorted(spacings_.begin(), spacings_.end());
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const analysis::Tick usual = sorted[sorted.size() / 2];
        if (b.times.size() == 1)
            series.intervalS = analysis::seconds(usual);
    }
    return analysis::Timeline(series);
}

void MonitorLog::tick() {
    const analysis::Tick now = analysis::toTick(clock_.now());
    // A meter gone quiet: the interval is closed a few seconds after its end, the event a few
    // seconds after its last reading, each with what it holds.
    constexpr analysis::Tick kGrace = 3 * analysis::kTicksPerSecond;
    if (!interval_.empty() && now >= intervalEnd_ + kGrace)
        closeInterval(nullptr);
    if (!event_.empty() && now >= analysis::toTick(event_.times.back()) + kGrace)
        closeEvent(nullptr);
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
        failing = !ok;
        // Files of the days before, all written, are let go.
        if (ok && f.idle() && !f.path().contains(dayText(today))) {
            failing_.erase(f.path());
            it = files_.erase(it);
        } else {
            ++it;
        }
    }
}

bool MonitorLog::finish() {
    if (!event_.empty())
        closeEvent(nullptr);
    syncFiles();
    return waiting() == 0;
}

}  // namespace cli
