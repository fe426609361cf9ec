/*
 * Starts a real InfluxDB 1.x server as a child process in a temporary folder and checks what the
 * command line sends to it. InfluxServer writes the server's configuration, starts and stops it,
 * and talks to its HTTP port synchronously, turning query answers into rows. One test runs monitor
 * against the server, stops and restarts the server midway, then compares the database's readings,
 * summaries, events and alarms with the day's files and with the analysis engine. The other test
 * checks that an influx export is accepted by the influx shell's import.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <functional>
#include <map>

#include "ProcessWait.h"
#include "TestFiles.h"
#include "analysis/Intervals.h"
#include "cli/MonitorLog.h"
#include "core/LocaleText.h"
#include "core/TDateTime.h"
#include "files/DateTimeText.h"

// monitor --influx against a real InfluxDB 1.x server, stopped and started again midway: every
// reading is in the database once, each summary's LAeq is the engine's.
namespace {

// Epoch milliseconds of an ISO time with milliseconds, the same unit the queries request with
// epoch=ms, so file times and database times compare as integers.
qint64 msOf(const QString& iso) {
    return QDateTime::fromString(iso, Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// Turns a database double into the one-decimal level text, so it compares with a level as the
// files write it rather than as a float.
QByteArray tenths(double v) {
    return localetext::levelText(v, 1);
}

// influxd as a plain process: its own configuration, folders and free localhost ports.
class InfluxServer {
public:
    // The HTTP port is chosen once here, so it stays the same across stop and start and the URL
    // given to monitor still works after a restart.
    explicit InfluxServer(const QString& dir) : dir_(dir), port_(freePort()) {}
    ~InfluxServer() { stop(); }
    int port() const { return port_; }
    // Each start rewrites the configuration with the same folders, so a restarted server finds the
    // database and the points written before it stopped; the second freePort fills the server's
    // other bind address.
    void start() {
        const QString influxd = QStandardPaths::findExecutable(
            QStringLiteral("influxd"), {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin")});
        ASSERT_FALSE(influxd.isEmpty()) << "influxd is missing: run scripts/setup.sh";
        const QString conf = dir_ + QStringLiteral("/influxdb.conf");
        writeAll(conf, QStringLiteral("reporting-disabled = true\n"
                                      "bind-address = \"127.0.0.1:%1\"\n"
                                      "[meta]\n  dir = \"%2/meta\"\n"
                                      "[data]\n  dir = \"%2/data\"\n  wal-dir = \"%2/wal\"\n"
                                      "  query-log-enabled = false\n"
                                      "[http]\n  bind-address = \"127.0.0.1:%3\"\n"
                                      "  log-enabled = false\n")
                           .arg(freePort())
                           .arg(dir_)
                           .arg(port_)
                           .toUtf8());
        // Its log is kept beside its folders, for a failure to be looked into.
        process_.setStandardOutputFile(QProcess::nullDevice());
        // Append mode keeps the log of the run before a restart in the same file.
        process_.setStandardErrorFile(dir_ + QStringLiteral("/influxd.log"), QIODevice::Append);
        process_.start(influxd, {QStringLiteral("-config"), conf});
        ASSERT_TRUE(process_.waitForStarted());
        // An ASSERT here only leaves start(), so callers check HasFatalFailure afterwards. A
        // refused request gives a missing status attribute, whose toInt is 0, so /ping is simply
        // retried until it answers 204 or 60 s pass.
        ASSERT_TRUE(waitFor([&] { return get("/ping").first == 204; }, 60000))
            << "influxd does not answer on port " << port_;
    }
    // Asks the server to end and waits up to 30 s before killing it; a call when it is not
    // running, such as the destructor's after the test's own stop, does nothing.
    void stop() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(30000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // A query; the JSON answer.
    QJsonObject query(const QString& q, const QString& db = {}) {
        QUrlQuery args;
        args.addQueryItem(QStringLiteral("q"), q);
        // epoch=ms makes the server return times as integer milliseconds instead of text.
        args.addQueryItem(QStringLiteral("epoch"), QStringLiteral("ms"));
        // CREATE DATABASE is sent with no database.
        if (!db.isEmpty())
            args.addQueryItem(QStringLiteral("db"), db);
        const auto [status, body] =
            request("/query", args.query(QUrl::FullyEncoded).toUtf8(), true);
        EXPECT_EQ(status, 200) << body.toStdString();
        return QJsonDocument::fromJson(body).object();
    }
    // The rows of one series of a query's answer: (time in ms, the other columns).
    std::vector<QJsonArray> rows(const QString& q, const QString& db) {
        std::vector<QJsonArray> out;
        // Only the first result is read, and the values of all its series are concatenated in the
        // order the server gives them.
        const QJsonArray series = query(q, db)[QStringLiteral("results")]
                                      .toArray()
                                      .at(0)[QStringLiteral("series")]
                                      .toArray();
        for (const QJsonValue& s : series)
            for (const QJsonValue& v : s[QStringLiteral("values")].toArray())
                out.push_back(v.toArray());
        return out;
    }

private:
    std::pair<int, QByteArray> get(const char* path) { return request(path, {}, false); }
    // Blocks on a local event loop until the reply finishes. The 10 s transfer timeout ends a
    // request to a stopped server with an error, leaving status 0. deleteLater frees the reply
    // only when control returns to an event loop, so it can still be read below.
    std::pair<int, QByteArray> request(const char* path, const QByteArray& form, bool post) {
        QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path)));
        req.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArray("application/x-www-form-urlencoded"));
        req.setTransferTimeout(10000);
        QNetworkReply* reply = post ? nam_.post(req, form) : nam_.get(req);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->readAll()};
    }

    QString dir_;
    int port_;
    QProcess process_;
    QNetworkAccessManager nam_;
};

TEST(InfluxServer, EveryReadingAndSummaryReachesTheDatabaseThroughARestart) {
    QTemporaryDir dir;
    InfluxServer server(dir.path());
    server.start();
    // start() can only report its failed assertion, so the test has to stop here itself.
    if (HasFatalFailure())
        return;
    server.query(QStringLiteral("CREATE DATABASE noise"));

    const QString out = dir.filePath(QStringLiteral("noise"));
    QProcess monitor;
    // The site holds a comma and an equals sign and the meter a space; the WHERE clauses below
    // select by these exact tag values, so they must reach the database unchanged.
    monitor.start(
        QStringLiteral(SONODESK_CLI_PATH),
        {QStringLiteral("monitor"), QStringLiteral("--demo"), QStringLiteral("--out"), out,
         QStringLiteral("--summary"), QStringLiteral("1s"), QStringLiteral("--alert"),
         QStringLiteral("40"), QStringLiteral("--influx"),
         QStringLiteral("http://127.0.0.1:%1/noise").arg(server.port()), QStringLiteral("--site"),
         QStringLiteral("Hall 3, east=1"), QStringLiteral("--meter"), QStringLiteral("bench 2"),
         QStringLiteral("--alarm"), QStringLiteral("20")});
    ASSERT_TRUE(monitor.waitForStarted());
    QString err;
    // Standard error is read incrementally and kept in err, because each read drains the pipe and
    // later checks need everything said so far.
    const auto said = [&] {
        err += QString::fromUtf8(monitor.readAllStandardError());
        return err;
    };
    const QString day = QDir(out).filePath(QDate::currentDate().toString(Qt::ISODate));
    // Rows of the day's reading file less its header, clamped at zero so a missing or empty file
    // counts as none.
    const auto readings = [&] { return std::max(0, int(fileLines(day + ".csv").size()) - 1); };

    ASSERT_TRUE(
        waitFor([&] { return said().contains(QStringLiteral("writing to InfluxDB")); }, 60000))
        << said().toStdString();
    ASSERT_TRUE(waitFor([&] { return readings() >= 12; }, 60000));
    // The server is stopped only after 12 readings, and the 12 more made while it is away must
    // later arrive as well.
    server.stop();
    // Readings, summaries and events made while the server is away wait for it.
    ASSERT_TRUE(
        waitFor([&] { return said().contains(QStringLiteral("cannot write to InfluxDB")); }, 60000))
        << said().toStdString();
    const int away = readings();
    ASSERT_TRUE(waitFor([&] { return readings() >= away + 12; }, 60000));
    server.start();
    if (HasFatalFailure())
        return;
    // Up to two minutes, since the restarted server must come up and monitor must notice it before
    // saying so.
    ASSERT_TRUE(
        waitFor([&] { return said().contains(QStringLiteral("takes lines again")); }, 120000))
        << said().toStdString();
    const int back = readings();
    ASSERT_TRUE(waitFor([&] { return readings() >= back + 8; }, 60000));
    // Even when terminated, monitor must end with exit code 0, and its standard error must never
    // say that something was not written.
    monitor.terminate();
    ASSERT_TRUE(monitor.waitForFinished(30000));
    EXPECT_EQ(monitor.exitCode(), 0) << said().toStdString();
    EXPECT_FALSE(said().contains(QStringLiteral("not written"))) << said().toStdString();

    // Every reading of the day's file once, at its instant, with its level.
    const QString series = QStringLiteral(" WHERE site = 'Hall 3, east=1' AND meter = 'bench 2'");
    std::vector<std::pair<qint64, QByteArray>> want, got;
    for (const QString& line : fileLines(day + ".csv").mid(1)) {
        const QStringList c = line.split(QLatin1Char(','));
        want.emplace_back(msOf(c[0]), c[1].toUtf8());
    }
    for (const QJsonArray& r :
         server.rows(QStringLiteral("SELECT level FROM sound_level") + series, "noise"))
        got.emplace_back(qint64(r[0].toDouble()), tenths(r[1].toDouble()));
    // 32 is the sum of the three waits, 12 + 12 + 8, so the file holds readings from before,
    // during and after the outage.
    EXPECT_GE(want.size(), 32u);
    // Order and count must match as well, so a reading sent twice after the restart, or lost
    // during the outage, fails here.
    EXPECT_EQ(got, want);

    // Each summary of the file, with the LAeq the engine gives for the file's readings.
    // The partial mark after a stop's summary is no row.
    QStringList rows = fileLines(day + "-summary.csv").mid(1);
    // Lines starting with '#' are marks, not summaries, and the database has no point for them.
    rows.removeIf([](const QString& l) { return l.startsWith(QLatin1Char('#')); });
    std::map<qint64, QByteArray> laeq;
    for (const QJsonArray& r :
         server.rows(QStringLiteral("SELECT laeq FROM sound_summary") + series, "noise"))
        laeq[qint64(r[0].toDouble())] = tenths(r[1].toDouble());
    ASSERT_GE(rows.size(), 6);
    // Each summary row must be exactly one database point, keyed by its start in ms.
    EXPECT_EQ(laeq.size(), std::size_t(rows.size()));
    std::vector<double> times;
    std::vector<float> levels;
    std::vector<analysis::OffsetChange> offsets;
    for (const QString& line : fileLines(day + ".csv").mid(1)) {
        const QDateTime t =
            QDateTime::fromString(line.section(QLatin1Char(','), 0, 0), Qt::ISODateWithMs);
        // An OffsetChange is recorded at the index of the first reading whose UTC offset differs
        // from the one before, for example where daylight saving starts mid-file; the first
        // reading always opens one.
        if (offsets.empty() || offsets.back().seconds != t.offsetFromUtc())
            offsets.push_back({times.size(), t.offsetFromUtc()});
        times.push_back(tdt::fromDateTime(t.date(), t.time()));
        levels.push_back(line.section(QLatin1Char(','), 1, 1).toFloat());
    }
    analysis::Series s{times, levels};
    s.offsets = offsets;
    std::map<qint64, QByteArray> engine;
    for (const analysis::IntervalRow& r : analysis::intervals(analysis::Timeline(s), {}, 1000))
        engine[r.start - analysis::Tick{25569} * analysis::kTicksPerDay] = tenths(r.laeq);
    int same = 0;
    for (const QString& row : rows) {
        const QStringList c = row.split(QLatin1Char(','));
        const qint64 start = msOf(c[0]);
        // Every database LAeq must equal the third column of its summary row, while agreement with
        // the engine is only counted.
        EXPECT_EQ(laeq[start], c[2].toUtf8()) << row.toStdString();
        same += engine[start] == laeq[start];
    }
    // The last interval's reading after it never came.
    EXPECT_GE(same, rows.size() - 1);
    // One event point per row of the events file, header excluded.
    EXPECT_EQ(server.rows(QStringLiteral("SELECT lmax FROM sound_event") + series, "noise").size(),
              std::size_t(fileLines(day + "-events.csv").size() - 1));
    // The alarm on from the first reading, ended by the stop: its onset and its end, at their
    // times, the end with the file's LAeq.
    const QStringList alarms = fileLines(day + "-alarms.csv").mid(1);
    const std::vector<QJsonArray> points =
        server.rows(QStringLiteral("SELECT \"on\", laeq FROM sound_alarm") + series +
                        QStringLiteral(" AND severity = 'alarm' AND rule = '20'"),
                    "noise");
    ASSERT_EQ(alarms.size(), 2);
    ASSERT_EQ(points.size(), 2u);
    // Row 0 is the onset, with "on" true, and row 1 is the end, with "on" false; each point's time
    // must be its file row's first column in ms.
    for (int i = 0; i < 2; ++i) {
        const QStringList c = alarms[i].split(QLatin1Char(','));
        EXPECT_EQ(qint64(points[std::size_t(i)][0].toDouble()), msOf(c[0]));
        EXPECT_EQ(points[std::size_t(i)][1].toBool(), i == 0);
    }
    // Column 2 of a point is laeq, after time and "on"; the end's value must match the tenth
    // column of the file's end row.
    EXPECT_EQ(tenths(points[1][2].toDouble()), alarms[1].split(QLatin1Char(','))[9].toUtf8());
}

// The export is a file influx -import takes as it is: its header names the database.
TEST(InfluxServer, AnExportIsTakenByInfluxImport) {
    // With no paths given, findExecutable searches PATH only, unlike start's extra /usr/bin and
    // /usr/sbin.
    const QString influx = QStandardPaths::findExecutable(QStringLiteral("influx"));
    ASSERT_FALSE(influx.isEmpty()) << "influx (the InfluxDB 1.x shell) is missing";
    QTemporaryDir dir;
    InfluxServer server(dir.path());
    server.start();
    if (HasFatalFailure())
        return;
    server.query(QStringLiteral("CREATE DATABASE imported"));
    const QString table = dir.filePath(QStringLiteral("t.csv"));
    writeAll(table,
             "time,level\n2026-06-01T12:00:00.000+02:00,50.0\n"
             "2026-06-01T12:00:01.000+02:00,51.5\n2026-06-01T12:00:02.000+02:00,49.0\n");
    const QString lines = dir.filePath(QStringLiteral("t.lp"));
    // No database is passed to influx below, so the export by itself has to direct its lines into
    // "imported".
    ASSERT_EQ(QProcess::execute(QStringLiteral(SONODESK_CLI_PATH),
                                {QStringLiteral("export"), table, QStringLiteral("--format"),
                                 QStringLiteral("influx"), QStringLiteral("--database"),
                                 QStringLiteral("imported"), QStringLiteral("--out"), lines}),
              0);
    QProcess import;
    import.start(
        influx, {QStringLiteral("-host"), QStringLiteral("127.0.0.1"), QStringLiteral("-port"),
                 QString::number(server.port()), QStringLiteral("-import"), QStringLiteral("-path"),
                 lines, QStringLiteral("-precision"), QStringLiteral("ns")});
    ASSERT_TRUE(import.waitForFinished(60000));
    const QByteArray said = import.readAllStandardOutput() + import.readAllStandardError();
    EXPECT_EQ(import.exitCode(), 0) << said.toStdString();
    // Besides the exit code, the shell's own summary must report that no insert failed.
    EXPECT_TRUE(said.contains("Failed 0 inserts")) << said.toStdString();
    std::vector<QByteArray> levels;
    for (const QJsonArray& r :
         server.rows(QStringLiteral("SELECT level FROM sound_level"), QStringLiteral("imported")))
        levels.push_back(tenths(r[1].toDouble()));
    // The levels must come back in the table's order, each as one-decimal text.
    EXPECT_EQ(levels, (std::vector<QByteArray>{"50.0", "51.5", "49.0"}));
}

}  // namespace
