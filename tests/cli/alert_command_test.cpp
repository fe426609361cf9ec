#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "ProcessWait.h"
#include "TestFiles.h"
#include "cli/AlertCommand.h"
#include "core/Clock.h"

// The --on-alert command through a real /bin/sh: what it can reach of the monitor.
namespace {

// Sets an environment variable for the test's time.
struct EnvFor {
    EnvFor(const char* name, const char* value) : name_(name) { qputenv(name, value); }
    ~EnvFor() { qunsetenv(name_); }
    EnvFor(const EnvFor&) = delete;
    EnvFor& operator=(const EnvFor&) = delete;
    const char* name_;
};

}  // namespace

// A descriptor the monitor holds open (the broker's socket is one, opened without
// close-on-exec by its library) is closed in the command: a PUBLISH written into it would speak
// for the monitor. The passwords and systemd's folder of them are not in its environment; the
// event's variables are.
TEST(AlertCommand, TheCommandHoldsNoDescriptorAndNoCredentialOfTheMonitor) {
    QTemporaryDir dir;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    const EnvFor credentials("CREDENTIALS_DIRECTORY", "/run/credentials/sonodesk-monitor@x");
    const EnvFor password("SONODESK_MQTT_PASSWORD", "secret");
    const EnvFor influx("SONODESK_INFLUX_PASSWORD", "secret2");
    const QString env = dir.filePath(QStringLiteral("env"));
    const QString done = dir.filePath(QStringLiteral("done"));
    {
        cli::AlertCommand command(QStringLiteral("echo PUBLISH >&%1 2>/dev/null; env > '%2'; "
                                                 "echo > '%3'")
                                      .arg(ends[1])
                                      .arg(env, done));
        ASSERT_EQ(command.run({{"SONODESK_EVENT_LMAX", "81.2"}}), QString());
        ASSERT_TRUE(waitFor([&] { return QFile::exists(done); }, 20000));
    }
    char buf[16];
    EXPECT_EQ(::read(ends[0], buf, sizeof buf), -1) << "the command wrote into our descriptor";
    ::close(ends[0]);
    ::close(ends[1]);
    const QString seen = QString::fromUtf8(readAll(env));
    EXPECT_TRUE(seen.contains(QStringLiteral("SONODESK_EVENT_LMAX=81.2")));
    for (const char* secret : {"CREDENTIALS_DIRECTORY", "SONODESK_MQTT_PASSWORD", "secret"})
        EXPECT_FALSE(seen.contains(QLatin1String(secret))) << secret;
}

// A burst of events finds the limit of commands running: the rest are not run, counted and told.
// At the stop the commands still running end with what they started (a `sleep` under the shell
// too), none orphaned.
TEST(AlertCommand, AtMostTheLimitRunAndNoneOutlivesTheStop) {
    RealClock clock;
    cli::AlertCommand command(QStringLiteral("sleep 120; echo late"), 2);
    std::vector<QString> said;
    for (int i = 0; i < 4; ++i)
        said.push_back(command.run({}));
    EXPECT_EQ(said[0], QString());
    EXPECT_EQ(said[1], QString());
    EXPECT_EQ(said[3],
              QStringLiteral("2 commands still run (at most 2 at once); 2 not run so far"));
    EXPECT_EQ(command.running(), 2u);
    EXPECT_EQ(command.skipped(), 2u);
    // The groups of the shells (once they run the shell: a child just spawned may still show
    // our own command line): the sleeps in them keep a group alive.
    std::vector<pid_t> groups;
    const bool found = waitFor(
        [&] {
            groups.clear();
            for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                bool number = false;
                const pid_t pid = entry.toInt(&number);
                // Ours: "pid (comm) state ppid ..." names this test as the parent.
                const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
                const QList<QByteArray> after = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
                if (number && after.size() > 1 && after[1].toInt() == ::getpid() &&
                    ::getpgid(pid) == pid &&
                    readAll(QStringLiteral("/proc/%1/cmdline").arg(pid))
                        .contains("sleep 120; echo late"))
                    groups.push_back(pid);
            }
            return groups.size() == 2;
        },
        20000);
    EXPECT_EQ(command.stop(clock), 2u);
    EXPECT_EQ(command.running(), 0u);
    ASSERT_TRUE(found) << groups.size();
    for (const pid_t group : groups) {
        // A sleep left in the group would still be there.
        ASSERT_TRUE(waitFor([&] { return ::kill(-group, 0) != 0; }, 10000)) << group;
    }
}

// Events closer than the hold-off to the end of the alarm's last one join it: a burst runs one
// command. Each case: the events' (start, end) in s, and which begin an alarm.
TEST(AlertCommand, AHoldOffMergesABurstIntoOneAlarm) {
    const struct {
        long long holdOffS;
        std::vector<std::pair<long long, long long>> events;
        std::vector<bool> begins;
    } cases[] = {
        {0, {{0, 10}, {15, 20}, {20, 21}}, {true, true, true}},
        // One noise split into two events 5 s apart is one alarm.
        {30, {{0, 10}, {15, 20}}, {true, false}},
        // The alarm goes on while its events keep coming: measured from the last one's end.
        {30,
         {{0, 10}, {35, 40}, {69, 80}, {109, 120}, {150, 160}},
         {true, false, false, false, true}},
        {30, {{0, 10}, {40, 50}}, {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holdOffS);
        cli::AlertHoldOff holdOff(c.holdOffS * 1000);
        std::vector<bool> begins;
        for (const auto& [start, end] : c.events)
            begins.push_back(holdOff.begins(start * 1000, end * 1000));
        EXPECT_EQ(begins, c.begins);
        EXPECT_EQ(holdOff.merged(), std::size_t(std::count(begins.begin(), begins.end(), false)));
    }
}

// The end of an alarm the stop itself ended runs its command to the end within the grace, while
// a command of before is ended at once.
TEST(AlertCommand, TheStopsOwnCommandFinishesWhileAnOldOneIsEnded) {
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("old"));
    const QString young = dir.filePath(QStringLiteral("young"));
    RealClock clock;
    cli::AlertCommand command(QStringLiteral("sleep 0.3; echo end > \"$FILE\""));
    ASSERT_TRUE(command.run({{"FILE", old.toLocal8Bit()}}).isEmpty());
    ASSERT_TRUE(command.run({{"FILE", young.toLocal8Bit()}}).isEmpty());
    EXPECT_EQ(command.started(), 2u);
    EXPECT_EQ(command.stop(clock, cli::AlertCommand::kStopGraceMs, 1), 2u);
    EXPECT_EQ(command.running(), 0u);
    EXPECT_EQ(readAll(young), "end\n");
    EXPECT_FALSE(QFile::exists(old));
}
