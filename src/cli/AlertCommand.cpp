#include "cli/AlertCommand.h"

#include <algorithm>

#include <QProcess>
#include <QProcessEnvironment>

#include "core/Clock.h"
#include "core/Platform.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
extern char** environ;
#endif

namespace cli {

bool AlertCommand::isSecret(const QByteArray& name) {
    // CREDENTIALS_DIRECTORY: systemd's folder of the passwords.
    return name == "SONODESK_MQTT_PASSWORD" || name == "SONODESK_MQTT_USER" ||
           name == "SONODESK_INFLUX_PASSWORD" || name == "SONODESK_INFLUX_USER" ||
           name == "CREDENTIALS_DIRECTORY";
}

AlertCommand::~AlertCommand() {
    reap();
}

#ifdef Q_OS_UNIX

QString AlertCommand::run(const std::vector<std::pair<QByteArray, QByteArray>>& variables) {
    reap();
    // A burst of events must not start a burst of commands that outlive their purpose.
    if (running_.size() >= std::size_t(limit_))
        return QStringLiteral("%1 commands still run (at most %1 at once); %2 not run so far")
            .arg(limit_)
            .arg(++skipped_);
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('='));
        bool ours = isSecret(name);
        for (const auto& [n, v] : variables)
            ours = ours || n == name;
        if (!ours)
            env.push_back(entry);
    }
    for (const auto& [n, v] : variables)
        env.push_back(n + '=' + v);
    std::vector<char*> envp;
    for (QByteArray& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    QByteArray command = command_.toLocal8Bit();
    char sh[] = "/bin/sh";
    char dashC[] = "-c";
    char* argv[] = {sh, dashC, command.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output joins standard error: it must not mix with the summaries.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Nothing of ours past the standard three: not the broker's socket (a PUBLISH written into
    // it would speak for us), not the serial port, not the day's files.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // A group of its own: the stop ends the command with whatever it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, sh, &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0)
        return QString::fromLocal8Bit(std::strerror(rc));
    running_.push_back(pid);
    ++started_;
    return {};
}

void AlertCommand::reap() {
    std::erase_if(running_, [](long long pid) {
        int status = 0;
        return ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG) != 0;
    });
}

std::size_t AlertCommand::stop(Clock& clock, int graceMs, std::size_t newest) {
    reap();
    const std::size_t were = running_.size();
    const qint64 deadline = clock.msecs() + graceMs;
    newest = std::min(newest, running_.size());
    for (std::size_t i = 0; i < running_.size() - newest; ++i)
        ::kill(-static_cast<pid_t>(running_[i]), SIGTERM);
    if (newest > 0) {
        const std::vector<long long> young(running_.end() - static_cast<std::ptrdiff_t>(newest),
                                           running_.end());
        const auto youngRunning = [&] {
            return std::any_of(young.begin(), young.end(), [&](long long pid) {
                return std::find(running_.begin(), running_.end(), pid) != running_.end();
            });
        };
        while (youngRunning() && clock.msecs() < deadline - graceMs / 2) {
            clock.delay(20);
            reap();
        }
        for (const long long pid : young)
            if (std::find(running_.begin(), running_.end(), pid) != running_.end())
                ::kill(-static_cast<pid_t>(pid), SIGTERM);
    }
    while (!running_.empty() && clock.msecs() < deadline) {
        clock.delay(20);
        reap();
    }
    for (const long long pid : running_) {
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
        int status = 0;
        ::waitpid(static_cast<pid_t>(pid), &status, 0);
    }
    running_.clear();
    return were;
}

#else

QString AlertCommand::run(const std::vector<std::pair<QByteArray, QByteArray>>& variables) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
        if (isSecret(name.toLocal8Bit()))
            env.remove(name);
    for (const auto& [n, v] : variables)
        env.insert(QString::fromLocal8Bit(n), QString::fromLocal8Bit(v));
    (void)limit_;
    QProcess p;
    platform::runThroughShell(p, command_);
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    if (!p.startDetached())
        return p.errorString();
    return {};
}

void AlertCommand::reap() {}

std::size_t AlertCommand::stop(Clock&, int, std::size_t) {
    return 0;
}

#endif

}  // namespace cli
