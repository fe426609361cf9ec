#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// The user's --on-alert command, run with /bin/sh -c and not waited for. Its output goes to the
// monitor's standard error as the descriptor it is (a socket under systemd, a file, a
// terminal), never reopened by name; the broker's user and password stay out of its
// environment.
namespace cli {

class AlertCommand {
public:
    explicit AlertCommand(QString command) : command_(std::move(command)) {}
    ~AlertCommand();
    AlertCommand(const AlertCommand&) = delete;
    AlertCommand& operator=(const AlertCommand&) = delete;

    bool isEmpty() const { return command_.isEmpty(); }
    // Starts the command with these variables added to the environment; empty, or why not.
    QString run(const std::vector<std::pair<QByteArray, QByteArray>>& variables);
    // Collects the commands that ended (no zombies over weeks of events).
    void reap();

    // Never handed on to the command.
    static bool isSecret(const QByteArray& name);

private:
    QString command_;
    std::vector<long long> running_;
};

}  // namespace cli
