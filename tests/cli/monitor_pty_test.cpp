#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include "ProcessWait.h"
#include "TestFiles.h"
#include "analysis/Events.h"
#include "analysis/Intervals.h"
#include "cli/MonitorLog.h"
#include "core/TDateTime.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// sonodesk-cli monitor end to end: the simulated meter on a pseudo-terminal, a real broker, the
// process killed and started again. Its files are held against the analysis engine.
namespace {

// Waits until something listens on the local port: a started broker does so a moment later.
bool waitForListener(const QString& port, int ms) {
    return waitFor(
        [&] {
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<quint16>(port.toUInt()));
            const bool accepted = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(s);
            return accepted;
        },
        ms);
}

// Waits until the subscriber hears what goes through the broker: a probe published under topic
// (with the login's options) until sub prints it; what sub printed is added to received.
bool waitForSubscription(QProcess& sub, const QString& port, const QStringList& login,
                         const QString& topic, QByteArray& received, int ms) {
    const QString pub = QStandardPaths::findExecutable(QStringLiteral("mosquitto_pub"));
    const QByteArray heard = topic.toUtf8() + " ready";
    return waitFor(
        [&] {
            QProcess::execute(pub, QStringList{QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                                               QStringLiteral("-p"), port} +
                                       login +
                                       QStringList{QStringLiteral("-t"), topic,
                                                   QStringLiteral("-m"), QStringLiteral("ready")});
            sub.waitForReadyRead(200);
            received += sub.readAllStandardOutput();
            return received.contains(heard);
        },
        ms);
}

struct Readings {
    std::vector<double> times;
    std::vector<float> levels;
    std::vector<analysis::OffsetChange> offsets;  // as the files write them
    // The offsets of the readings from place `from` on, counted from there.
    std::vector<analysis::OffsetChange> offsetsFrom(std::size_t from) const {
        std::vector<analysis::OffsetChange> out;
        for (const analysis::OffsetChange& c : offsets) {
            if (c.from <= from)
                out = {{0, c.seconds}};
            else
                out.push_back({c.from - from, c.seconds});
        }
        return out;
    }
};

// The readings of the daily files, in order; each line whole.
Readings readingsOf(const QStringList& lines) {
    Readings r;
    for (const QString& line : lines.mid(1)) {
        const QStringList cells = line.split(QLatin1Char(','));
        EXPECT_EQ(cells.size(), 6) << line.toStdString();
        const QDateTime t = QDateTime::fromString(cells.value(0), Qt::ISODateWithMs);
        EXPECT_TRUE(t.isValid()) << line.toStdString();
        if (r.offsets.empty() || r.offsets.back().seconds != t.offsetFromUtc())
            r.offsets.push_back({r.times.size(), t.offsetFromUtc()});
        r.times.push_back(tdt::fromDateTime(t.date(), t.time()));
        r.levels.push_back(cells.value(1).toFloat());
    }
    return r;
}

// The engine's row for a summary's interval: its readings and the one after it, as the monitor
// had them; nothing where a silence or a restart lies in or after the interval, where the
// monitor did not see the reading after.
std::optional<QByteArray> engineRow(const Readings& r, analysis::Tick start, analysis::Tick end,
                                    analysis::Tick length) {
    // Instants: the files' times less their offsets.
    const analysis::Timeline whole([&] {
        analysis::Series all{r.times, r.levels};
        all.offsets = r.offsets;
        return all;
    }());
    Readings part;
    std::size_t first = 0;
    analysis::Tick last = analysis::kNoTick;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const analysis::Tick t = whole.tick(i);
        if (t < start)
            continue;
        if (part.times.empty()) {
            // The reading before the interval lasts into it.
            first = i > 0 ? i - 1 : i;
            if (i > 0) {
                part.times.push_back(r.times[i - 1]);
                part.levels.push_back(r.levels[i - 1]);
            }
        } else if (t - last >= 1000)
            return std::nullopt;
        part.times.push_back(r.times[i]);
        part.levels.push_back(r.levels[i]);
        last = t;
        if (t >= end)
            break;
    }
    if (part.times.empty() || last < end)
        return std::nullopt;
    analysis::Selection s;
    s.from = start;
    s.to = end - 1;
    analysis::Series series{part.times, part.levels};
    const std::vector<analysis::OffsetChange> offsets = r.offsetsFrom(first);
    series.offsets = offsets;
    const auto rows = analysis::intervals(analysis::Timeline(series), s, length);
    return rows.size() == 1 ? cli::MonitorLog::summaryLine(rows[0], true) : QByteArray("no row");
}

// The instant of a time the monitor wrote (with its offset).
analysis::Tick tickOf(const QString& iso) {
    return QDateTime::fromString(iso, Qt::ISODateWithMs).toMSecsSinceEpoch() +
           analysis::Tick{25569} * analysis::kTicksPerDay;
}

class MonitorOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        // The cable is pulled for 8 s from 6 s after the meter starts: long enough for the
        // monitor's watchdog (three missed seconds) to see it even when its ticks run late on a
        // busy machine.
        sim.start(QStringLiteral(SONODESK_SIM_PATH),
                  {QStringLiteral("--seconds"), QStringLiteral("900"), QStringLiteral("--silence"),
                   QStringLiteral("6:8")});
        ASSERT_TRUE(sim.waitForReadyRead(60000));
        pty = QString::fromLocal8Bit(sim.readLine()).trimmed();
        ASSERT_TRUE(pty.startsWith(QStringLiteral("/dev/")));
        out = dir.filePath(QStringLiteral("noise"));
    }
    void TearDown() override {
        for (QProcess* p : {&monitor, &sim, &broker, &sub}) {
            p->kill();
            p->waitForFinished();
        }
    }
    void startMonitor(QStringList extra) {
        monitor.start(QStringLiteral(SONODESK_CLI_PATH),
                      QStringList{QStringLiteral("monitor"), QStringLiteral("--port"), pty,
                                  QStringLiteral("--out"), out, QStringLiteral("--summary"),
                                  QStringLiteral("1s")} +
                          extra);
        ASSERT_TRUE(monitor.waitForStarted());
    }
    QString today() const { return QDir(out).filePath(QDate::currentDate().toString(Qt::ISODate)); }
    // The readings so far, the day's file as it stands.
    int readingCount() const { return std::max(0, int(fileLines(today() + ".csv").size()) - 1); }
    QString err() {
        errText += QString::fromUtf8(monitor.readAllStandardError());
        return errText;
    }
    // code: 3 when the stop could not deliver what waited.
    void stopMonitor(int code = 0) {
        monitor.terminate();
        ASSERT_TRUE(monitor.waitForFinished(30000));
        EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(monitor.exitCode(), code) << err().toStdString();
    }
    // Every summary row of the day's file is the engine's figure for the readings of the file.
    void checkSummaries() {
        const Readings r = readingsOf(fileLines(today() + ".csv"));
        QStringList rows = fileLines(today() + "-summary.csv");
        ASSERT_GE(rows.size(), 6);
        EXPECT_EQ(rows[0] + '\n', QLatin1String(cli::MonitorLog::kSummaryColumns));
        // A row cut short by a stop has the mark after it; it is no whole interval's.
        for (qsizetype i = rows.size() - 1; i > 1; --i)
            if (rows[i] == QLatin1String(cli::MonitorLog::kPartialMark))
                rows.remove(--i, 2);
        int checked = 0;
        for (const QString& row : rows.mid(1)) {
            const QStringList c = row.split(QLatin1Char(','));
            const auto want = engineRow(r, tickOf(c[0]), tickOf(c[1]), 1000);
            if (want) {
                EXPECT_EQ(row.toUtf8(), *want);
                ++checked;
            }
        }
        EXPECT_GE(checked, rows.size() - 1 - 4);
    }

    QTemporaryDir dir;
    QProcess sim, monitor, broker, sub;
    QString pty, out, errText;
};

// Killed and started again, with a pulled cable on the way: every reading is in the day's file
// once, in order, the summaries and events are the engine's.
TEST_F(MonitorOnPty, KeepsEveryReadingAcrossASilenceAndAKill) {
    // The event reaches the user's command in its environment only.
    const QString alerts = dir.filePath(QStringLiteral("alerts.txt"));
    const QStringList alert{QStringLiteral("--alert"), QStringLiteral("40"),
                            QStringLiteral("--on-alert"),
                            QStringLiteral("printf '%s,%s\\n' \"$SONODESK_EVENT_START\" "
                                           "\"$SONODESK_EVENT_LMAX\" >> '") +
                                alerts + QLatin1Char('\'')};
    startMonitor(alert);
    // The cable is pulled 6 s in for 4 s; the link comes back by itself.
    ASSERT_TRUE(
        waitFor([&] { return err().count(QStringLiteral("the meter is connected")) >= 2; }, 90000))
        << err().toStdString();
    EXPECT_TRUE(err().contains(QStringLiteral("no live frames from the meter")))
        << err().toStdString();
    ASSERT_TRUE(waitFor([&] { return readingCount() >= 40; }, 60000));
    monitor.kill();
    ASSERT_TRUE(monitor.waitForFinished(30000));
    const QStringList before = fileLines(today() + ".csv");

    errText.clear();
    startMonitor(alert);
    ASSERT_TRUE(waitFor([&] { return readingCount() >= before.size() + 20; }, 60000))
        << err().toStdString();
    stopMonitor();
    const QByteArray stdoutText = monitor.readAllStandardOutput();

    const QStringList after = fileLines(today() + ".csv");
    EXPECT_EQ(after.mid(0, before.size()), before);
    EXPECT_EQ(after.filter(QStringLiteral("time,")).size(), 1);
    const Readings r = readingsOf(after);
    for (std::size_t i = 1; i < r.times.size(); ++i)
        EXPECT_GT(r.times[i], r.times[i - 1]) << i;
    checkSummaries();
    // The second run's summaries on standard output too.
    const QStringList printed =
        QString::fromUtf8(stdoutText).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(printed.size(), 2);
    EXPECT_TRUE(fileLines(today() + "-summary.csv").join('\n').endsWith(printed.mid(1).join('\n')));

    // Events: the engine's over each run's readings (the silence and the restart end a run).
    analysis::Series series{r.times, r.levels};
    series.offsets = r.offsets;
    const analysis::EventsResult want = analysis::events(analysis::Timeline(series), {}, 40, 0);
    const QStringList events = fileLines(today() + "-events.csv");
    ASSERT_FALSE(want.events.empty());
    ASSERT_GE(events.size(), 2);
    QStringList told;
    for (const QString& e : events.mid(1))
        told << e.section(QLatin1Char(','), 0, 0) + QLatin1Char(',') +
                    e.section(QLatin1Char(','), 3, 3);
    EXPECT_TRUE(waitFor([&] { return fileLines(alerts).size() >= told.size(); }, 60000));
    QStringList ran = fileLines(alerts);
    ran.sort();
    told.sort();
    EXPECT_EQ(ran, told);
    for (const QString& e : events.mid(1)) {
        bool found = false;
        // The run's end closes the last event without the reading after it: its last reading
        // stands for the spacing the monitor knew, a millisecond or two off the whole file's.
        const QStringList c = e.split(QLatin1Char(','));
        for (const analysis::Event& w : want.events) {
            const QStringList wc =
                QString::fromUtf8(cli::MonitorLog::eventLine(w, true)).split(',');
            found = found || wc == c ||
                    (wc[0] == c[0] && wc[3] == c[3] && wc[4] == c[4] &&
                     std::abs(tickOf(wc[1]) - tickOf(c[1])) <= 5);
        }
        QByteArray all;
        for (const analysis::Event& w : want.events)
            all += cli::MonitorLog::eventLine(w, true) + '\n';
        EXPECT_TRUE(found) << e.toStdString() << "\nengine:\n" << all.toStdString();
    }
}

// The user's alert command writes to the monitor's standard error as the descriptor it is: a
// file it is redirected to keeps everything said before; a socket (journald's way under
// systemd) takes it too. The broker's user and password stay out of its environment.
TEST_F(MonitorOnPty, TheAlertCommandWritesToStandardErrorAsItIs) {
    for (const bool socket : {true, false}) {
        SCOPED_TRACE(socket ? "standard error a socket" : "standard error a file");
        const QString errFile = dir.filePath(QStringLiteral("monitor.err"));
        int pair[2] = {-1, -1};
        QByteArray fromSocket;
        if (socket) {
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
            ::fcntl(pair[0], F_SETFL, O_NONBLOCK);
            const int childEnd = pair[1];
            monitor.setChildProcessModifier([childEnd] { ::dup2(childEnd, 2); });
        } else {
            monitor.setStandardErrorFile(errFile, QIODevice::Append);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SONODESK_MQTT_USER"), QStringLiteral("meter-user"));
        env.insert(QStringLiteral("SONODESK_MQTT_PASSWORD"), QStringLiteral("hunter2"));
        monitor.setProcessEnvironment(env);
        // The pulled cable ends the run above 40 dB: an event, and the command runs.
        startMonitor({QStringLiteral("--alert"), QStringLiteral("40"), QStringLiteral("--on-alert"),
                      QStringLiteral("echo alert-ran; env | grep SONODESK_ >&2")});
        if (socket)
            ::close(pair[1]);
        const auto said = [&] {
            if (socket) {
                char buffer[4096];
                for (ssize_t n; (n = ::read(pair[0], buffer, sizeof buffer)) > 0;)
                    fromSocket.append(buffer, n);
                return fromSocket;
            }
            QFile f(errFile);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        ASSERT_TRUE(waitFor(
            [&] {
                return said().count("the meter is connected") >= 2 &&
                       said().contains("SONODESK_ALERT_LEVEL=");
            },
            90000))
            << said().toStdString();
        monitor.terminate();
        ASSERT_TRUE(monitor.waitForFinished(30000));
        const QByteArray text = said();
        if (socket)
            ::close(pair[0]);
        EXPECT_TRUE(text.contains("alert-ran")) << text.toStdString();
        EXPECT_TRUE(text.contains("event: start")) << text.toStdString();
        EXPECT_TRUE(text.contains("SONODESK_EVENT_LMAX=")) << text.toStdString();
        EXPECT_FALSE(text.contains("hunter2")) << text.toStdString();
        EXPECT_FALSE(text.contains("SONODESK_MQTT_USER")) << text.toStdString();
        EXPECT_FALSE(text.contains("Could not open")) << text.toStdString();
        EXPECT_FALSE(text.contains('\0'));
        EXPECT_EQ(text.count("the meter is connected"), 2) << text.toStdString();
        EXPECT_TRUE(monitor.readAllStandardOutput().indexOf("alert-ran") < 0);
        // The next round starts on a fresh meter and folder.
        TearDown();
        QDir(out).removeRecursively();
        monitor.setChildProcessModifier({});
        SetUp();
    }
}

// A database and a broker away at the stop: what waited for them is lost, and the exit status
// says so besides the message.
TEST_F(MonitorOnPty, AStopThatCouldNotDeliverFails) {
    const struct {
        const char* option;
        const char* url;
        const char* says;
    } cases[] = {{"--influx", "http://127.0.0.1:%1/noise", "lines were not written to InfluxDB"},
                 {"--mqtt", "mqtt://127.0.0.1:%1/noise", "MQTT messages were not sent"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        errText.clear();
        const int before = readingCount();
        startMonitor({QLatin1String(c.option), QString::fromLatin1(c.url).arg(freePort())});
        ASSERT_TRUE(waitFor([&] { return readingCount() >= before + 8; }, 60000))
            << err().toStdString();
        monitor.terminate();
        ASSERT_TRUE(monitor.waitForFinished(30000));
        EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(monitor.exitCode(), 3) << err().toStdString();
        EXPECT_TRUE(err().contains(QLatin1String(c.says))) << err().toStdString();
    }
}

// The broker stopped and started again midway: every summary reaches a subscriber, the link
// state ends "offline".
TEST_F(MonitorOnPty, EverySummaryReachesTheBrokerThroughARestart) {
    const QString mosquitto = QStandardPaths::findExecutable(
        QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    const QString mosquittoSub = QStandardPaths::findExecutable(QStringLiteral("mosquitto_sub"));
    ASSERT_FALSE(mosquitto.isEmpty()) << "mosquitto is missing: run scripts/setup.sh";
    ASSERT_FALSE(mosquittoSub.isEmpty()) << "mosquitto_sub is missing: run scripts/setup.sh";
    const QString port = QString::number(freePort());
    QByteArray received;
    const auto startBroker = [&] {
        broker.start(mosquitto, {QStringLiteral("-p"), port});
        ASSERT_TRUE(broker.waitForStarted());
        ASSERT_TRUE(waitForListener(port, 60000));
        sub.start(
            mosquittoSub,
            {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), port,
             QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-v"), QStringLiteral("-t"),
             QStringLiteral("room/#"), QStringLiteral("-t"), QStringLiteral("homeassistant/#")});
        ASSERT_TRUE(sub.waitForStarted());
        ASSERT_TRUE(
            waitForSubscription(sub, port, {}, QStringLiteral("room/probe"), received, 60000));
    };
    const auto collect = [&] {
        sub.waitForReadyRead(50);
        received += sub.readAllStandardOutput();
    };
    startBroker();
    startMonitor({QStringLiteral("--mqtt"), QStringLiteral("mqtt://127.0.0.1:%1/room").arg(port),
                  QStringLiteral("--home-assistant"), QStringLiteral("--alert"),
                  QStringLiteral("40")});
    ASSERT_TRUE(waitFor(
        [&] {
            collect();
            return received.count("room/summary ") >= 4;
        },
        60000))
        << err().toStdString() << received.toStdString();
    EXPECT_TRUE(received.contains("room/state online")) << received.toStdString();
    EXPECT_TRUE(received.contains("room/level {\"time\":")) << received.toStdString();
    EXPECT_TRUE(received.contains("homeassistant/sensor/room/laeq/config {"))
        << received.toStdString();
    EXPECT_TRUE(received.contains("room/meter connected")) << received.toStdString();
    EXPECT_TRUE(received.contains(R"("unit_of_measurement":"dBA")")) << received.toStdString();
    // The last summary is retained: a subscriber that comes later has it at once.
    {
        QProcess late;
        late.start(mosquittoSub,
                   {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), port,
                    QStringLiteral("-C"), QStringLiteral("1"), QStringLiteral("-t"),
                    QStringLiteral("room/summary")});
        ASSERT_TRUE(late.waitForFinished(60000));
        EXPECT_TRUE(late.readAllStandardOutput().startsWith("{\"start\":"));
    }
    // Home Assistant back online is answered with the announcement.
    const qsizetype announced = received.count("homeassistant/sensor/room/level/config {");
    QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("mosquitto_pub")),
                      {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                       port, QStringLiteral("-t"), QStringLiteral("homeassistant/status"),
                       QStringLiteral("-m"), QStringLiteral("online")});
    EXPECT_TRUE(waitFor(
        [&] {
            collect();
            return received.count("homeassistant/sensor/room/level/config {") > announced;
        },
        60000))
        << received.right(500).toStdString();

    broker.terminate();
    ASSERT_TRUE(broker.waitForFinished(30000));
    collect();
    sub.kill();
    sub.waitForFinished();
    // The monitor finds the broker gone, and summaries are written while it is away.
    ASSERT_TRUE(waitFor([&] { return err().contains(QStringLiteral("is gone")); }, 60000))
        << err().toStdString();
    const int summariesAway = fileLines(today() + "-summary.csv").size();
    ASSERT_TRUE(waitFor(
        [&] { return fileLines(today() + "-summary.csv").size() >= summariesAway + 2; }, 60000));
    startBroker();
    ASSERT_TRUE(waitFor([&] { return err().contains(QStringLiteral("connected again")); }, 120000))
        << err().toStdString();
    const int summariesNow = fileLines(today() + "-summary.csv").size();
    ASSERT_TRUE(waitFor(
        [&] {
            collect();
            return fileLines(today() + "-summary.csv").size() >= summariesNow + 3;
        },
        60000));
    stopMonitor();
    // Its last words reach the subscriber: the stop waited for the broker to take every one.
    EXPECT_FALSE(err().contains(QStringLiteral("MQTT messages were not sent")))
        << err().toStdString();
    EXPECT_TRUE(waitFor(
        [&] {
            collect();
            return received.trimmed().endsWith("room/state offline") &&
                   received.lastIndexOf("room/meter lost") >
                       received.lastIndexOf("room/meter connected");
        },
        30000))
        << received.right(300).toStdString();

    // Each summary of the file came through the broker once at least, with the same figures:
    // every column of the file under its name, and the interval the stop cut short says so.
    std::vector<QJsonObject> published;
    for (const QByteArray& line : received.split('\n'))
        if (line.startsWith("room/summary "))
            published.push_back(QJsonDocument::fromJson(line.mid(13)).object());
    const QStringList rows = fileLines(today() + "-summary.csv");
    ASSERT_FALSE(rows.isEmpty());
    const QStringList head = rows[0].split(QLatin1Char(','));
    const auto sameAs = [&head](const QJsonObject& o, const QStringList& c, bool partial) {
        if (o.value(QStringLiteral("partial")).toBool() != partial)
            return false;
        for (qsizetype k = 0; k < head.size(); ++k) {
            const QJsonValue v = o.value(head[k]);
            const bool same = v.isDouble()   ? std::abs(v.toDouble() - c[k].toDouble()) < 1e-9
                              : v.isString() ? v.toString() == c[k]
                                             : (v.isNull() && c[k].isEmpty());
            if (!same)
                return false;
        }
        return true;
    };
    for (qsizetype i = 1; i < rows.size(); ++i) {
        if (rows[i] == QLatin1String(cli::MonitorLog::kPartialMark))
            continue;
        const QStringList c = rows[i].split(QLatin1Char(','));
        ASSERT_EQ(c.size(), head.size()) << rows[i].toStdString();
        const bool partial = rows.value(i + 1) == QLatin1String(cli::MonitorLog::kPartialMark);
        EXPECT_TRUE(std::any_of(published.begin(), published.end(), [&](const QJsonObject& o) {
            return sameAs(o, c, partial);
        })) << rows[i].toStdString();
    }
    EXPECT_EQ(rows.last(), QLatin1String(cli::MonitorLog::kPartialMark));
    // And each event.
    const QStringList events = fileLines(today() + "-events.csv");
    ASSERT_GE(events.size(), 2);
    for (const QString& row : events.mid(1)) {
        const QStringList c = row.split(QLatin1Char(','));
        const QByteArray json =
            QStringLiteral(R"(room/event {"start":"%1","end":"%2","duration_s":%3,"lmax":%4,)"
                           R"("lmax_time":"%5","laeq":%6})")
                .arg(c[0], c[1], c[2], c[3], c[4], c[5])
                .toUtf8();
        EXPECT_TRUE(received.contains(json)) << json.toStdString();
    }
    // The meter's state is retained anew on the restarted broker, and not left "connected".
    EXPECT_GE(received.count("room/meter connected"), 2) << received.toStdString();
    // Its last state is "lost" (a queued event may still be delivered between the two).
    EXPECT_GT(received.lastIndexOf("room/meter lost"), received.lastIndexOf("room/meter connected"))
        << received.right(300).toStdString();
    EXPECT_TRUE(received.trimmed().endsWith("room/state offline"))
        << received.right(300).toStdString();
    checkSummaries();
}

// A broker that wants a user and password: the password from a file, the user from the
// environment; a wrong password is said on standard error.
TEST_F(MonitorOnPty, LogsInToTheBrokerWithTheUsersPassword) {
    const QString mosquitto = QStandardPaths::findExecutable(
        QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    const QString passwd = QStandardPaths::findExecutable(QStringLiteral("mosquitto_passwd"));
    ASSERT_FALSE(mosquitto.isEmpty()) << "mosquitto is missing: run scripts/setup.sh";
    ASSERT_FALSE(passwd.isEmpty()) << "mosquitto_passwd is missing: run scripts/setup.sh";
    const QString users = dir.filePath(QStringLiteral("users"));
    ASSERT_EQ(QProcess::execute(passwd, {QStringLiteral("-b"), QStringLiteral("-c"), users,
                                         QStringLiteral("meter"), QStringLiteral("s3cret word")}),
              0);
    const QString port = QString::number(freePort());
    writeAll(dir.filePath(QStringLiteral("broker.conf")),
             QStringLiteral("listener %1 127.0.0.1\nallow_anonymous false\npassword_file %2\n"
                            "user root\n")
                 .arg(port, users)
                 .toUtf8());
    broker.start(mosquitto, {QStringLiteral("-c"), dir.filePath(QStringLiteral("broker.conf"))});
    ASSERT_TRUE(broker.waitForStarted());
    ASSERT_TRUE(waitForListener(port, 60000));
    sub.start(QStandardPaths::findExecutable(QStringLiteral("mosquitto_sub")),
              {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), port,
               QStringLiteral("-u"), QStringLiteral("meter"), QStringLiteral("-P"),
               QStringLiteral("s3cret word"), QStringLiteral("-v"), QStringLiteral("-t"),
               QStringLiteral("locked/#")});
    ASSERT_TRUE(sub.waitForStarted());
    QByteArray probe;
    ASSERT_TRUE(waitForSubscription(sub, port,
                                    {QStringLiteral("-u"), QStringLiteral("meter"),
                                     QStringLiteral("-P"), QStringLiteral("s3cret word")},
                                    QStringLiteral("locked/probe"), probe, 60000));

    const QString password = dir.filePath(QStringLiteral("password"));
    const QStringList mqtt{QStringLiteral("--mqtt"),
                           QStringLiteral("mqtt://127.0.0.1:%1/locked").arg(port),
                           QStringLiteral("--mqtt-password-file"), password};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SONODESK_MQTT_USER"), QStringLiteral("meter"));
    env.remove(QStringLiteral("SONODESK_MQTT_PASSWORD"));
    monitor.setProcessEnvironment(env);

    // A password file every user can read is warned about.
    writeAll(password, "wrong\n");
    QFile(password).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ReadOther);
    startMonitor(mqtt);
    ASSERT_TRUE(waitFor([&] { return err().contains(QStringLiteral("refused")); }, 60000))
        << err().toStdString();
    // The broker never took the summaries.
    stopMonitor(3);
    EXPECT_TRUE(err().contains(QStringLiteral("every user of this computer can read")))
        << err().toStdString();
    // A refusal is one line, told again only a minute later.
    EXPECT_EQ(err().count(QStringLiteral("refused")), 1) << err().toStdString();
    EXPECT_FALSE(err().contains(QStringLiteral("cannot reach"))) << err().toStdString();

    writeAll(password, "s3cret word\n");
    QFile(password).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    errText.clear();
    startMonitor(mqtt);
    QByteArray received;
    EXPECT_TRUE(waitFor(
        [&] {
            received += sub.readAllStandardOutput();
            return received.contains("locked/summary {");
        },
        60000))
        << err().toStdString();
    stopMonitor();
    EXPECT_FALSE(err().contains(QStringLiteral("can read"))) << err().toStdString();
}

// Warnings and alarms end to end: each onset and end in the day's alarms file, through the user's
// command (the stop's own end too) and the broker, where Home Assistant's binary sensor of each
// severity is announced and its state ends OFF. The pulled cable ends them; the stop again.
TEST_F(MonitorOnPty, AlarmsReachTheFileTheCommandAndTheBroker) {
    const QString mosquitto = QStandardPaths::findExecutable(
        QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    const QString mosquittoSub = QStandardPaths::findExecutable(QStringLiteral("mosquitto_sub"));
    ASSERT_FALSE(mosquitto.isEmpty()) << "mosquitto is missing: run scripts/setup.sh";
    const QString port = QString::number(freePort());
    broker.start(mosquitto, {QStringLiteral("-p"), port});
    ASSERT_TRUE(broker.waitForStarted());
    ASSERT_TRUE(waitForListener(port, 60000));
    sub.start(mosquittoSub, {QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("-p"), port, QStringLiteral("-q"), QStringLiteral("1"),
                             QStringLiteral("-v"), QStringLiteral("-t"), QStringLiteral("room/#"),
                             QStringLiteral("-t"), QStringLiteral("homeassistant/#")});
    ASSERT_TRUE(sub.waitForStarted());
    QByteArray received;
    ASSERT_TRUE(waitForSubscription(sub, port, {}, QStringLiteral("room/probe"), received, 60000));

    const QString ran = dir.filePath(QStringLiteral("ran.txt"));
    startMonitor({QStringLiteral("--mqtt"), QStringLiteral("mqtt://127.0.0.1:%1/room").arg(port),
                  QStringLiteral("--home-assistant"), QStringLiteral("--alarm"),
                  QStringLiteral("20"), QStringLiteral("--warning"), QStringLiteral("count:1/4:20"),
                  QStringLiteral("--on-alert"),
                  QStringLiteral("printf '%s,%s,%s,%s\\n' \"$SONODESK_ALARM_STAGE\" "
                                 "\"$SONODESK_ALARM_SEVERITY\" \"$SONODESK_ALARM_RULE\" "
                                 "\"$SONODESK_ALARM_LAEQ\" >> '") +
                      ran + QLatin1Char('\'')});
    const QString alarmsFile = today() + QStringLiteral("-alarms.csv");
    // The pulled cable ends both; the meter back begins them again.
    ASSERT_TRUE(waitFor(
        [&] {
            return err().count(QStringLiteral("the meter is connected")) >= 2 &&
                   fileLines(alarmsFile).filter(QStringLiteral(",onset,")).size() >= 4;
        },
        90000))
        << err().toStdString();
    stopMonitor();
    ASSERT_TRUE(waitFor(
        [&] {
            sub.waitForReadyRead(50);
            received += sub.readAllStandardOutput();
            return received.contains("room/state offline");
        },
        30000));

    const QStringList rows = fileLines(alarmsFile);
    ASSERT_GE(rows.size(), 9);
    EXPECT_EQ(rows[0] + '\n', QLatin1String(cli::MonitorLog::kAlarmColumns));
    QStringList told;
    for (const char* severity : {"alarm", "warning"}) {
        // Each rule's lines go onset, end, onset, end: the stop ended the last.
        QStringList stages;
        for (const QString& row : rows.mid(1))
            if (row.section(QLatin1Char(','), 2, 2) == QLatin1String(severity))
                stages << row.section(QLatin1Char(','), 1, 1);
        ASSERT_GE(stages.size(), 4) << severity;
        for (qsizetype i = 0; i < stages.size(); ++i)
            EXPECT_EQ(stages[i], i % 2 ? QStringLiteral("end") : QStringLiteral("onset"))
                << severity << i;
    }
    for (const QString& row : rows.mid(1)) {
        const QStringList c = row.split(QLatin1Char(','));
        told << QStringList{c[1], c[2], c[3], c[1] == QLatin1String("end") ? c[9] : QString()}.join(
            QLatin1Char(','));
    }
    // The command ran at every onset and end, the stop's own included, with the alarm's LAeq.
    QStringList commands = fileLines(ran);
    commands.sort();
    told.sort();
    EXPECT_EQ(commands, told) << err().toStdString();

    EXPECT_TRUE(received.contains("homeassistant/binary_sensor/room/alarm_alarm/config {"))
        << received.toStdString();
    EXPECT_TRUE(received.contains("homeassistant/binary_sensor/room/alarm_warning/config {"));
    EXPECT_TRUE(received.contains("room/alarm {\"time\":")) << received.toStdString();
    EXPECT_TRUE(received.contains("\"stage\":\"end\",\"severity\":\"warning\""));
    EXPECT_GE(received.count("room/alarm/alarm ON"), 2);
    EXPECT_TRUE(received.trimmed().contains("room/alarm/alarm OFF"));
    QProcess late;
    late.start(mosquittoSub, {QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                              QStringLiteral("-p"), port, QStringLiteral("-C"), QStringLiteral("1"),
                              QStringLiteral("-t"), QStringLiteral("room/alarm/alarm")});
    ASSERT_TRUE(late.waitForFinished(60000));
    EXPECT_EQ(late.readAllStandardOutput().trimmed(), "OFF");
}

// Between frames the monitor sleeps in the event loop, its broker's socket and the serial port
// watched: the waits it makes are counted by strace while readings come, a few per reading, not
// thousands.
TEST_F(MonitorOnPty, WaitsForItsInputsInsteadOfPolling) {
    const QString mosquitto = QStandardPaths::findExecutable(
        QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    ASSERT_FALSE(mosquitto.isEmpty()) << "mosquitto is missing: run scripts/setup.sh";
    ASSERT_FALSE(strace.isEmpty()) << "strace is missing: run scripts/setup.sh";
    const QString port = QString::number(freePort());
    broker.start(mosquitto, {QStringLiteral("-p"), port});
    ASSERT_TRUE(broker.waitForStarted());
    ASSERT_TRUE(waitForListener(port, 60000));
    startMonitor({QStringLiteral("--mqtt"), QStringLiteral("mqtt://127.0.0.1:%1/idle").arg(port)});
    // After the pulled cable, while frames come steadily.
    ASSERT_TRUE(waitFor(
        [&] {
            return err().count(QStringLiteral("the meter is connected")) >= 2 &&
                   err().contains(QStringLiteral("connected to the MQTT broker"));
        },
        90000))
        << err().toStdString();
    QProcess trace;
    trace.start(strace, {QStringLiteral("-f"), QStringLiteral("-c"), QStringLiteral("-e"),
                         QStringLiteral("trace=poll,ppoll,select,pselect6,epoll_wait,epoll_pwait"),
                         QStringLiteral("-p"), QString::number(monitor.processId())});
    ASSERT_TRUE(trace.waitForStarted());
    QByteArray traceText;
    ASSERT_TRUE(waitFor(
        [&] {
            traceText += trace.readAllStandardError();
            return traceText.contains("attached");
        },
        30000))
        << traceText.toStdString();
    const int from = readingCount();
    ASSERT_TRUE(waitFor([&] { return readingCount() >= from + 20; }, 60000));
    trace.terminate();
    ASSERT_TRUE(trace.waitForFinished(30000));
    const int readings = readingCount() - from;
    traceText += trace.readAllStandardError();
    // strace -c ends with "100.00 seconds usecs/call calls [errors] total".
    const QRegularExpressionMatch total =
        QRegularExpression(QStringLiteral(R"(\n\s*100\.00\s+\S+\s+\S+\s+(\d+)\s+(?:\d+\s+)?total)"))
            .match(QString::fromUtf8(traceText));
    ASSERT_TRUE(total.hasMatch()) << traceText.toStdString();
    const int waits = total.captured(1).toInt();
    // The serial bytes of a frame come one by one at 9600 baud, each a wake-up or two; a loop
    // that polls makes thousands a reading.
    EXPECT_LT(waits, 150 * readings) << traceText.toStdString();
    stopMonitor();
}

// A broker that wants TLS and a client certificate, signed by a CA of its own: --mqtt-ca trusts
// it, --mqtt-cert and --mqtt-key log in.
TEST_F(MonitorOnPty, PublishesOverTlsWithItsOwnCaAndAClientCertificate) {
    const QString mosquitto = QStandardPaths::findExecutable(
        QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    ASSERT_FALSE(mosquitto.isEmpty()) << "mosquitto is missing: run scripts/setup.sh";
    ASSERT_FALSE(openssl.isEmpty()) << "openssl is missing: run scripts/setup.sh";
    const auto file = [&](const char* name) { return dir.filePath(QLatin1String(name)); };
    const auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(openssl, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    writeAll(file("server.ext"), "subjectAltName=IP:127.0.0.1\n");
    run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", file("ca.key"), "-out",
         file("ca.crt"), "-days", "2", "-subj", "/CN=SonoDesk test CA"});
    for (const char* who : {"server", "client"}) {
        const QString name = QLatin1String(who);
        run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", dir.filePath(name + ".key"), "-out",
             dir.filePath(name + ".csr"), "-subj", "/CN=" + name});
        QStringList sign{"x509",
                         "-req",
                         "-in",
                         dir.filePath(name + ".csr"),
                         "-CA",
                         file("ca.crt"),
                         "-CAkey",
                         file("ca.key"),
                         "-CAcreateserial",
                         "-days",
                         "2",
                         "-out",
                         dir.filePath(name + ".crt")};
        if (name == QLatin1String("server"))
            sign << "-extfile" << file("server.ext");
        run(sign);
    }
    const QString port = QString::number(freePort());
    writeAll(file("tls.conf"),
             QStringLiteral("listener %1 127.0.0.1\ncafile %2\ncertfile %3\nkeyfile %4\n"
                            "require_certificate true\nallow_anonymous true\nuser root\n")
                 .arg(port, file("ca.crt"), file("server.crt"), file("server.key"))
                 .toUtf8());
    broker.start(mosquitto, {QStringLiteral("-c"), file("tls.conf")});
    ASSERT_TRUE(broker.waitForStarted());
    ASSERT_TRUE(waitForListener(port, 60000));
    const QStringList tls{QStringLiteral("--cafile"), file("ca.crt"),
                          QStringLiteral("--cert"),   file("client.crt"),
                          QStringLiteral("--key"),    file("client.key")};
    sub.start(
        QStandardPaths::findExecutable(QStringLiteral("mosquitto_sub")),
        QStringList{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), port,
                    QStringLiteral("-v"), QStringLiteral("-t"), QStringLiteral("tls/#")} +
            tls);
    ASSERT_TRUE(sub.waitForStarted());
    QByteArray received;
    ASSERT_TRUE(waitForSubscription(sub, port, tls, QStringLiteral("tls/probe"), received, 60000))
        << sub.readAllStandardError().toStdString();

    startMonitor({QStringLiteral("--mqtt"), QStringLiteral("mqtts://127.0.0.1:%1/tls").arg(port),
                  QStringLiteral("--mqtt-ca"), file("ca.crt"), QStringLiteral("--mqtt-cert"),
                  file("client.crt"), QStringLiteral("--mqtt-key"), file("client.key")});
    EXPECT_TRUE(waitFor(
        [&] {
            sub.waitForReadyRead(50);
            received += sub.readAllStandardOutput();
            return received.contains("tls/summary {");
        },
        60000))
        << err().toStdString();
    stopMonitor();
    EXPECT_TRUE(waitFor(
        [&] {
            sub.waitForReadyRead(50);
            received += sub.readAllStandardOutput();
            return received.trimmed().endsWith("tls/state offline");
        },
        30000))
        << received.right(300).toStdString();
}

}  // namespace
