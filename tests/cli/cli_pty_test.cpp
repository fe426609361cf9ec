#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

#include "TestFiles.h"
#include "logger/ImageBuilder.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

// sonodesk-cli end to end through the real serial stack: sonodesk-meter-sim serves a used meter
// on a pseudo-terminal at the line's pace. Each run is bounded by the tool's own time limits.
namespace {

struct CliRun {
    int code = -1;
    QString out, err;
};

CliRun cli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(SONODESK_CLI_PATH), args);
    EXPECT_TRUE(p.waitForFinished(60000)) << args.join(' ').toStdString();
    CliRun r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QStringList lines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A pseudo-terminal whose far end the test plays: the program under test opens path.
struct OwnLine {
    OwnLine() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        path = QString::fromLocal8Bit(::ptsname(master));
        // Held open, so what the program wrote stays readable after it ended.
        keep = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
        termios t{};
        ::tcgetattr(keep, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(keep, TCSANOW, &t);
    }
    ~OwnLine() {
        ::close(keep);
        ::close(master);
    }
    bool ok() const { return master >= 0 && keep >= 0; }
    // What came on the line until it holds needle: each wait ends when bytes arrive (the minute
    // only keeps a program that never writes from hanging the suite).
    bool readUntil(const QByteArray& needle) {
        while (!heard.contains(needle)) {
            pollfd pf{master, POLLIN, 0};
            if (::poll(&pf, 1, 60000) <= 0 || !drainOnce())
                return false;
        }
        return true;
    }
    // Whatever is left on the line.
    void drain() {
        pollfd pf{master, POLLIN, 0};
        while (::poll(&pf, 1, 0) > 0 && drainOnce()) {
        }
    }
    bool drainOnce() {
        char b[256];
        const auto n = ::read(master, b, sizeof b);
        if (n <= 0)
            return false;
        heard.append(b, static_cast<qsizetype>(n));
        return true;
    }
    int master = -1, keep = -1;
    QString path;
    QByteArray heard;
};

class CliOnPty : public ::testing::Test {
protected:
    // The simulated meter with its demo data sets, or erased.
    void serve(const QStringList& extra, bool demoData = true) {
        // The meter's lifetime is only a safety net: TearDown ends it.
        QStringList args{QStringLiteral("--seconds"), QStringLiteral("900"),
                         QStringLiteral("--log"), log()};
        if (demoData)
            args << QStringLiteral("--demo-data");
        sim.start(QStringLiteral(SONODESK_SIM_PATH), args + extra);
        ASSERT_TRUE(sim.waitForReadyRead(60000));
        pty = QString::fromLocal8Bit(sim.readLine()).trimmed();
        ASSERT_TRUE(pty.startsWith(QStringLiteral("/dev/")));
    }
    void TearDown() override {
        sim.kill();
        sim.waitForFinished();
    }
    QString log() const { return dir.filePath(QStringLiteral("sim.log")); }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QStringList on(QStringList args) const { return args << QStringLiteral("--port") << pty; }

    QTemporaryDir dir;
    QProcess sim;
    QString pty;
};

TEST_F(CliOnPty, EveryMeterCommandAgainstTheSimulatedMeter) {
    serve({});
    CliRun r = cli(on({QStringLiteral("live"), QStringLiteral("--count"), QStringLiteral("5")}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QStringList l = lines(r.out);
    ASSERT_EQ(l.size(), 6) << r.out.toStdString();
    EXPECT_EQ(l[0], QStringLiteral("time,level,weighting,speed,max_min,flags"));
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3},\d+\.\d,A,FAST,,$)"))
                    .match(l[5])
                    .hasMatch())
        << l[5].toStdString();

    r = cli(on({QStringLiteral("recall"), QStringLiteral("--json")}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    l = lines(r.out);
    ASSERT_EQ(l.size(), 3) << r.out.toStdString();
    EXPECT_TRUE(l[0].startsWith(QLatin1String(R"({"no":1,"level":62.3,"time":")")))
        << l[0].toStdString();

    r = cli(on({QStringLiteral("download"), QStringLiteral("--out"), path("meter.rec")}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("2 data sets written"))) << r.err.toStdString();
    r = cli({QStringLiteral("sets"), path("meter.rec")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    l = lines(r.out);
    ASSERT_EQ(l.size(), 3);
    EXPECT_TRUE(l[1].startsWith(QLatin1String("1,"))) << l[1].toStdString();
    EXPECT_TRUE(l[2].contains(QLatin1String(",2,900,C,"))) << l[2].toStdString();

    r = cli(on({QStringLiteral("set-clock")}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = cli(on({QStringLiteral("info")}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(lines(r.out).value(1).startsWith(QLatin1String("1.23,"))) << r.out.toStdString();
    r = cli(on({QStringLiteral("set-interval"), QStringLiteral("00:05")}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(lines(r.out).value(1), QStringLiteral("5"));

    r = cli({QStringLiteral("ports"), QStringLiteral("--probe"), QStringLiteral("--port"), pty});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(pty + QStringLiteral(",,yes\n"))) << r.out.toStdString();

    r = cli(on({QStringLiteral("erase"), QStringLiteral("--yes")}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = cli(on({QStringLiteral("info"), QStringLiteral("--json")}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String(R"("data_sets":0,)"))) << r.out.toStdString();

    // The meter heard the clock frame ("rtc", then the six BCD bytes) and the interval ("int").
    const QByteArray heard = readAll(log());
    EXPECT_TRUE(heard.contains(" 02 72 74 63 ")) << heard.right(2000).toStdString();
    EXPECT_TRUE(heard.contains(" 02 69 6e 74 00 05 00 03")) << heard.right(2000).toStdString();
}

// Ctrl-C (or a service manager's SIGTERM) ends live cleanly: whole lines, exit status 0, and the
// meter still streaming for the next program.
TEST_F(CliOnPty, LiveEndsCleanlyOnASignal) {
    serve({});
    QProcess live;
    live.start(QStringLiteral(SONODESK_CLI_PATH), on({QStringLiteral("live")}));
    QByteArray out;
    while (out.count('\n') < 3 && live.waitForReadyRead(60000))
        out += live.readAllStandardOutput();
    ASSERT_GE(out.count('\n'), 3) << out.toStdString();
    live.terminate();
    ASSERT_TRUE(live.waitForFinished(60000));
    EXPECT_EQ(live.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(live.exitCode(), 0) << live.readAllStandardError().toStdString();
    out += live.readAllStandardOutput();
    EXPECT_TRUE(out.endsWith('\n'));
    const CliRun again =
        cli(on({QStringLiteral("live"), QStringLiteral("--count"), QStringLiteral("2")}));
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(lines(again.out).size(), 3);
}

// A stream that stops for a while, too short for the silence limit, leaves live with fewer rows
// than the time asked for: that is a failure, said so, with the rows it had.
TEST_F(CliOnPty, LiveFailsWhenFewerRowsCameThanAskedFor) {
    serve({QStringLiteral("--silence"), QStringLiteral("2:3")});
    const CliRun r =
        cli(on({QStringLiteral("live"), QStringLiteral("--seconds"), QStringLiteral("5")}));
    EXPECT_EQ(r.code, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("of the 20 live frames due in 5 s")))
        << r.err.toStdString();
    EXPECT_GE(lines(r.out).size(), 2) << r.out.toStdString();
}

// A damaged set: the sets before it go into a collection that reads, the meter is left as it
// is, and the exit status says the download was not whole.
TEST_F(CliOnPty, ADamagedSetWritesTheSetsBeforeItAsACollection) {
    serve({QStringLiteral("--cut-off-last-set")});
    CliRun r = cli(on({QStringLiteral("download"), QStringLiteral("--out"), path("cut.rec")}));
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains(QLatin1String("damaged data set 2 at address")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("the data set before it written to ")))
        << r.err.toStdString();
    EXPECT_EQ(lines(r.err).filter(QStringLiteral("sonodesk-cli")).size(), 1);
    r = cli({QStringLiteral("sets"), path("cut.rec")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList l = lines(r.out);
    ASSERT_EQ(l.size(), 2) << r.out.toStdString();
    EXPECT_TRUE(l[1].startsWith(QLatin1String("1,"))) << l[1].toStdString();
    // The meter still holds both sets: nothing was written to it.
    r = cli(on({QStringLiteral("info"), QStringLiteral("--json")}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String(R"("data_sets":2,)"))) << r.out.toStdString();
}

// A meter without data sets, or whose only set is damaged, replaces no collection and writes no
// empty one.
TEST_F(CliOnPty, NothingReadableWritesNothing) {
    ImageBuilder one;
    one.add(30);
    writeAll(path("one.rec"), one.finish());
    const struct {
        QStringList meter;
        bool demoData;
        const char* says;
    } meters[] = {
        {{}, false, "the meter holds no data sets; nothing written"},
        {{QStringLiteral("--memory"), path("one.rec"), QStringLiteral("--cut-off-last-set")},
         false,
         "damaged data set 1 at address 1024; no set before it reads, nothing written"},
    };
    writeAll(path("survey.rec"), "a collection kept before");
    for (const auto& m : meters) {
        SCOPED_TRACE(m.says);
        serve(m.meter, m.demoData);
        for (const char* out : {"survey.rec", "new.rec"}) {
            const CliRun r =
                cli(on({QStringLiteral("download"), QStringLiteral("--out"), path(out)}));
            EXPECT_EQ(r.code, 3);
            EXPECT_TRUE(r.err.contains(QLatin1String(m.says))) << r.err.toStdString();
        }
        EXPECT_EQ(readAll(path("survey.rec")), QByteArray("a collection kept before"));
        EXPECT_FALSE(QFile::exists(path("new.rec")));
        sim.kill();
        sim.waitForFinished();
    }
}

// A stored reading the meter shows as "----" (over range) is told apart from a missing level.
TEST_F(CliOnPty, RecallSaysOverRange) {
    QByteArray image(1024, '\0');
    image[20] = 2;  // two stored readings
    const char first[10] = {0x18, 0x26, 0x12, 0x10, 0x09, 0x30, 0x00, 0x07, 0x25, 0};
    const char over[10] = {0x18, 0x26, 0x12, 0x10, 0x09, 0x31, 0x00, 0x15, 0x01, 0};
    image.replace(26, 10, QByteArray(first, 10));
    image.replace(36, 10, QByteArray(over, 10));
    writeAll(path("stored.img"), image);
    serve({QStringLiteral("--memory"), path("stored.img")});
    CliRun r = cli(on({QStringLiteral("recall")}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QStringList l = lines(r.out);
    ASSERT_EQ(l.size(), 3) << r.out.toStdString();
    EXPECT_TRUE(l[1].startsWith(QLatin1String("1,72.5,2026-12-10T09:30:00,")))
        << l[1].toStdString();
    EXPECT_TRUE(l[2].startsWith(QLatin1String("2,over,2026-12-10T09:31:00,")))
        << l[2].toStdString();
    r = cli(on({QStringLiteral("recall"), QStringLiteral("--json")}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    l = lines(r.out);
    ASSERT_EQ(l.size(), 2) << r.out.toStdString();
    EXPECT_TRUE(l[0].contains(QLatin1String(R"("level":72.5,)"))) << l[0].toStdString();
    EXPECT_TRUE(l[0].endsWith(QLatin1String(R"("over_range":false})"))) << l[0].toStdString();
    EXPECT_TRUE(l[1].contains(QLatin1String(R"("level":null,)"))) << l[1].toStdString();
    EXPECT_TRUE(l[1].endsWith(QLatin1String(R"("over_range":true})"))) << l[1].toStdString();
}

namespace {
// Presses a key of the meter from outside, as its owner would at the meter itself: the key's
// frame written on the line, its echo taken off again.
void pressKey(const QString& pty, char letter) {
    const int fd = ::open(QFile::encodeName(pty).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const char frame[8] = {0x02, letter, 0, 0, 0, 0, 0, 0x03};
    ASSERT_EQ(::write(fd, frame, 8), 8);
    char echo[64];
    int got = 0;
    // Each wait ends when bytes arrive; the minute only keeps a silent meter from hanging.
    while (got < 8) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0)
            break;
        const auto n = ::read(fd, echo + got, sizeof echo - static_cast<std::size_t>(got));
        if (n > 0)
            got += static_cast<int>(n);
    }
    EXPECT_GE(got, 8);
    ::tcflush(fd, TCIOFLUSH);
    ::close(fd);
}
}  // namespace

// The meter's REC state reaches erase, download and recall: each refuses while the meter
// records, and nothing is erased.
TEST_F(CliOnPty, EraseDownloadAndRecallRefuseWhileTheMeterRecords) {
    serve({});
    pressKey(pty, 'E');  // REC
    CliRun r = cli(on({QStringLiteral("live"), QStringLiteral("--count"), QStringLiteral("2")}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_TRUE(lines(r.out).value(2).endsWith(QLatin1String("REC"))) << r.out.toStdString();
    for (const QStringList& command :
         {QStringList{QStringLiteral("erase"), QStringLiteral("--yes")},
          QStringList{QStringLiteral("download"), QStringLiteral("--out"), path("rec.rec")},
          QStringList{QStringLiteral("recall")}}) {
        SCOPED_TRACE(command.join(' ').toStdString());
        r = cli(on(command));
        EXPECT_EQ(r.code, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("the meter is recording data")))
            << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QLatin1String("erased")));
    }
    EXPECT_FALSE(QFile::exists(path("rec.rec")));
    // The meter never heard the erase key.
    EXPECT_FALSE(readAll(log()).contains(" 02 65 00 00 00 00 00 03"));
}

// A meter that answers the search but sends no live frame cannot tell whether it records:
// erase does nothing.
TEST(CliProcess, EraseRefusesWhenNoFrameTellsWhetherTheMeterRecords) {
    OwnLine line;
    ASSERT_TRUE(line.ok());
    QProcess p;
    p.start(QStringLiteral(SONODESK_CLI_PATH), {QStringLiteral("erase"), QStringLiteral("--yes"),
                                                QStringLiteral("--port"), line.path});
    // The search's 'K' gets the model; nothing else is answered, no live frame sent.
    const bool answered = line.readUntil(QByteArray("\x02K", 2));
    if (answered) {
        ASSERT_EQ(::write(line.master, "410\r", 4), 4);
    }
    ASSERT_TRUE(p.waitForFinished(60000));
    line.drain();
    EXPECT_TRUE(answered);
    EXPECT_EQ(p.exitCode(), 2) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError())
                    .contains(QLatin1String("no live frame told whether the meter is recording")));
    EXPECT_FALSE(
        line.heard.contains(QByteArray("\x02"
                                       "e",
                                       2)));
}

TEST(CliProcess, ExitStatusesForAMissingPortAndAWrongCommandLine) {
    CliRun r = cli(
        {QStringLiteral("live"), QStringLiteral("--port"), QStringLiteral("/dev/sonodesk-none")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QLatin1String("cannot open /dev/sonodesk-none")))
        << r.err.toStdString();
    // With the ports that are there.
    EXPECT_TRUE(r.err.contains(QRegularExpression(
        QStringLiteral(R"(\((the serial ports here: /dev/|there are no serial ports here\)))"))))
        << r.err.toStdString();
    r = cli({QStringLiteral("live"), QStringLiteral("--frobnicate")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("'live' has no option --frobnicate")));
    EXPECT_TRUE(r.out.isEmpty());
}

// Ctrl-C while the meter is being found: erase stops there, sends nothing more and exits 130;
// the meter keeps its data sets. The test stands on the line between the two, so the signal
// comes while the search's 'K' waits for its answer, however slow the machine.
TEST_F(CliOnPty, CtrlCStopsEraseBeforeItErases) {
    serve({});
    OwnLine line;
    ASSERT_TRUE(line.ok());
    QProcess erase;
    erase.start(
        QStringLiteral(SONODESK_CLI_PATH),
        {QStringLiteral("erase"), QStringLiteral("--yes"), QStringLiteral("--port"), line.path});
    ASSERT_TRUE(erase.waitForStarted());
    // The search's 'K' is on the line, unanswered: the command is under way.
    ASSERT_TRUE(line.readUntil(QByteArray("\x02K", 2)));
    ::kill(static_cast<pid_t>(erase.processId()), SIGINT);
    ASSERT_TRUE(erase.waitForFinished(60000));
    line.drain();
    EXPECT_EQ(erase.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(erase.exitCode(), 130);
    const QString err = QString::fromUtf8(erase.readAllStandardError());
    EXPECT_TRUE(err.contains(QLatin1String("sonodesk-cli erase: stopped; "))) << err.toStdString();
    EXPECT_FALSE(
        line.heard.contains(QByteArray("\x02"
                                       "e",
                                       2)))
        << line.heard.toHex(' ').toStdString();
    // The line led nowhere else: the meter heard no erase and keeps its sets.
    EXPECT_FALSE(readAll(log()).contains(" 02 65 00 00 00 00 00 03"));  // no 'e'
    const CliRun r = cli(on({QStringLiteral("info"), QStringLiteral("--json")}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String(R"("data_sets":2,)"))) << r.out.toStdString();
}

// Run by cron or a service there is no XDG_RUNTIME_DIR: the report says nothing of it, so
// standard error keeps to what the command tells.
TEST(CliProcess, AReportWithoutARuntimeFolderWritesNothingOnStandardError) {
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("t.csv"));
    writeAll(table, "time,level\r\n2026-12-10T10:00:00,60.0\r\n2026-12-10T10:00:01,70.0\r\n");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SONODESK_CLI_PATH),
            {QStringLiteral("report"), table, QStringLiteral("--out"),
             dir.filePath(QStringLiteral("r.pdf"))});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardError(), QByteArray());
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("r.pdf"))));
}

// Results that do not reach standard output fail the command, as they fail the system's tools.
TEST(CliProcess, AFailedWriteOnStandardOutputIsAnError) {
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("t.csv"));
    writeAll(table, "time,level\r\n2026-12-10T10:00:00,60.0\r\n2026-12-10T10:00:01,70.0\r\n");
    QProcess p;
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(QStringLiteral(SONODESK_CLI_PATH), {QStringLiteral("stats"), table});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 3);
    EXPECT_TRUE(p.readAllStandardError().contains("write error on standard output"));
    // The same command to a working output succeeds: the file itself is fine.
    EXPECT_EQ(cli({QStringLiteral("stats"), table}).code, 0);
}

}  // namespace
