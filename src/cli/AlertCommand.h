#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>

#include <utility>
#include <vector>

// The user's --on-alert command, run with /bin/sh -c and not waited for. Its output goes to the
// monitor's standard error as the descriptor it is (a socket under systemd, a file, a
// terminal), never reopened by name; the broker's user and password stay out of its
// environment. At most a limit of commands run at once; the monitor's stop ends those still
// running, each with the processes it started.
class Clock;

namespace cli {

// A burst of events is one alarm: an event that begins less than the hold-off after the end of
// the alarm's last event joins it and runs no command. Instants in ms.
class AlertHoldOff {
public:
    explicit AlertHoldOff(long long holdOffMs) : holdOffMs_(holdOffMs) {}
    // True when the event begins a new alarm; false when it joins the running one.
    bool begins(long long startMs, long long endMs) {
        const bool fresh = !any_ || startMs - lastEndMs_ >= holdOffMs_;
        any_ = true;
        lastEndMs_ = fresh ? endMs : std::max(lastEndMs_, endMs);
        merged_ += fresh ? 0 : 1;
        return fresh;
    }
    std::size_t merged() const { return merged_; }

private:
    long long holdOffMs_;
    long long lastEndMs_ = 0;
    bool any_ = false;
    std::size_t merged_ = 0;
};

class AlertCommand {
public:
    static constexpr int kDefaultLimit = 4;
    static constexpr int kStopGraceMs = 5000;
    explicit AlertCommand(QString command, int limit = kDefaultLimit)
        : command_(std::move(command)), limit_(limit) {}
    ~AlertCommand();
    AlertCommand(const AlertCommand&) = delete;
    AlertCommand& operator=(const AlertCommand&) = delete;

    bool isEmpty() const { return command_.isEmpty(); }
    // Starts the command with these variables added to the environment; empty, or why not (the
    // limit reached: counted in skipped()).
    QString run(const std::vector<std::pair<QByteArray, QByteArray>>& variables);
    // Collects the commands that ended (no zombies over weeks of events).
    void reap();
    std::size_t running() const { return running_.size(); }
    // Commands started so far.
    std::size_t started() const { return started_; }
    std::size_t skipped() const { return skipped_; }
    // Asks the commands still running to end (SIGTERM to each one's process group), waits up to
    // graceMs on the clock, then kills what is left. The newest commands (those the stop itself
    // started: the end of an alarm it ended) are first given half the grace to finish on their
    // own. Returns how many were running.
    std::size_t stop(Clock& clock, int graceMs = kStopGraceMs, std::size_t newest = 0);

    // Never handed on to the command.
    static bool isSecret(const QByteArray& name);

private:
    QString command_;
    int limit_;
    std::size_t skipped_ = 0;
    std::vector<long long> running_;
    std::size_t started_ = 0;
};

}  // namespace cli
