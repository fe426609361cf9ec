/*
 * Checks the InfluxDB path in four ways. The encoder and time helpers are tested as pure functions
 * over tables of cases. URL parsing is checked by what it accepts and by the text of its errors.
 * InfluxLink is driven through a FakeTransport that keeps each request in a FakeServer until the
 * test answers it, with the test moving a VirtualClock to fire its timers. `export` is run through
 * cli::run, with its standard output and error collected into byte arrays.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include <deque>
#include <optional>

#include "TestFiles.h"
#include "TimeZone.h"
#include "cli/CliCommands.h"
#include "cli/InfluxLink.h"
#include "cli/LineProtocol.h"
#include "core/Clock.h"

// Line protocol and the InfluxDB link without a server: the encoder's escaping, types and
// times; the link's batches, retries and bounded queue on virtual time; export's lines.
namespace {

using namespace cli;
using influx::Decimal;

// Each case pairs a point with the exact line encode must give; an empty expected line means
// encode writes nothing for that point.
TEST(InfluxLineProtocol, EscapesNamesAndTagValuesAndWritesEachFieldType) {
    struct Case {
        const char* what;
        influx::Point point;
        const char* line;
    };
    // Decimal's second number is the count of decimals written. For example, Decimal{61.25, 1}
    // gives 61.3, Decimal{0.0005, 3} gives 0.001, and Decimal{-3.04, 1} gives -3.0. Integers take
    // an `i` suffix, and text fields are quoted with `"` and `\` escaped.
    const std::vector<Case> cases = {
        {"a site with a space, a comma and an equals sign",
         {"sound_level",
          {{"meter", "NX410"}, {"site", "Hall 3, east=1"}, {"weighting", "A"}},
          {{"level", Decimal{61.2, 1}}},
          1'700'000'000'123'000'000},
         R"(sound_level,meter=NX410,site=Hall\ 3\,\ east\=1,weighting=A level=61.2 1700000000123000000)"},
        {"a measurement escapes commas and spaces only; keys equals signs too",
         {"a m,x=y", {{"k ey=", "v"}}, {{"f,1=", qint64{7}}}, 5},
         R"(a\ m\,x=y,k\ ey\==v f\,1\==7i 5)"},
        {"whole numbers, truths and texts with quotes and backslashes",
         {"m",
          {},
          {{"n", qint64{-42}},
           {"ok", true},
           {"no", false},
           {"s", QStringLiteral(R"(say "hi" \ ok)")}},
          0},
         R"(m n=-42i,ok=true,no=false,s="say \"hi\" \\ ok" 0)"},
        {"decimals round as the files do; others as asked",
         {"m",
          {},
          {{"a", Decimal{61.25, 1}}, {"b", Decimal{0.0005, 3}}, {"c", Decimal{-3.04, 1}}},
          1},
         "m a=61.3,b=0.001,c=-3.0 1"},
        {"an empty tag is left out, a line end in one becomes a space, utf-8 stays",
         {"m", {{"site", ""}, {"meter", "Zürich\nN"}}, {{"x", true}}, -1000},
         "m,meter=Zürich\\ N x=true -1000"},
        {"a number that is none is left out",
         {"m", {}, {{"a", Decimal{std::nan(""), 1}}, {"b", Decimal{1, 1}}}, 2},
         "m b=1.0 2"},
        {"without a field there is no line",
         {"m", {{"t", "v"}}, {{"a", Decimal{INFINITY, 1}}}, 2},
         ""},
    };
    // Both sides are turned into QString so that a failure prints readable UTF-8 rather than
    // bytes.
    for (const Case& c : cases)
        EXPECT_EQ(QString::fromUtf8(influx::encode(c.point)), QString::fromUtf8(c.line)) << c.what;
}

TEST(InfluxLineProtocol, RefusesTagValuesItCannotWriteBack) {
    // Spaces, commas, equals signs, quotes and non-ASCII letters are all writable, so this value
    // has no fault.
    EXPECT_EQ(influx::tagValueFault(QStringLiteral("Hall 3, east=1 \"Zürich\"")), std::nullopt);
    // A backslash anywhere, a line end, a tab and a trailing backslash are each refused. This
    // holds even though encode turns a line end into a space.
    for (const char* bad : {"a\\b", "a\nb", "a\tb", "end\\"})
        EXPECT_TRUE(influx::tagValueFault(QString::fromUtf8(bad)).has_value()) << bad;
}

// An instant as the engine's tick: milliseconds since 1899-12-30, 1970 being day 25569.
analysis::Tick tickOf(const char* iso) {
    // 1970-01-01T00:00Z gives 0 ms plus 25569 days of ticks, which nsOfTick maps back to 0 (see
    // below).
    return QDateTime::fromString(QLatin1String(iso), Qt::ISODateWithMs).toMSecsSinceEpoch() +
           analysis::Tick{25569} * analysis::kTicksPerDay;
}

TEST(InfluxLineProtocol, StampsReadingsSummariesAndEventsInNanosecondsUtcAcrossSummerTime) {
    const ZoneForTest berlin;
    const influx::SeriesTags tags{QStringLiteral("m1"), QStringLiteral("park"), 'C'};
    // The hour the clock repeats in autumn: 02:30 summer time, then 02:30 winter time.
    const qint64 first =
        QDateTime::fromString(QStringLiteral("2026-10-25T02:30:00.250+02:00"), Qt::ISODateWithMs)
            .toMSecsSinceEpoch();
    // 02:30:00.250+02:00 is 00:30:00.250Z, and its milliseconds times 10^6 give the nanosecond
    // stamp. The speed is a quoted text field.
    EXPECT_EQ(influx::readingLine(tags, influx::nsOfUtcMs(first), 61.2f, QStringLiteral("FAST")),
              "sound_level,meter=m1,site=park,weighting=C level=61.2,speed=\"FAST\" "
              "1792888200250000000");
    // The same wall time in winter time is one hour later: 1792891800250000000 −
    // 1792888200250000000 = 3600·10^9 ns.
    EXPECT_EQ(influx::nsOfTick(tickOf("2026-10-25T02:30:00.250+01:00")), 1792891800250000000);
    EXPECT_EQ(influx::nsOfTick(tickOf("1970-01-01T00:00:00Z")), 0);
    // A null level leaves the reading with no field, so no line is written.
    EXPECT_TRUE(influx::readingLine(tags, 0, analysis::kNullLevel).isEmpty());

    analysis::IntervalRow r;
    r.start = tickOf("2026-03-29T01:59:00+01:00");
    // 01:59+01:00 is 00:59Z and 03:00+02:00 is 01:00Z, so duration_s is 60.0 although the wall
    // clock moved 61 minutes.
    r.end = tickOf("2026-03-29T03:00:00+02:00");  // a minute across the change
    r.count = 240;
    r.measured = 60'000;
    r.laeq = 55.04;
    r.lmax = 70.2f;
    r.lmin = 40.0f;
    r.l10 = 60.0;
    r.l50 = 54.96;
    r.l90 = analysis::kNone;
    // 55.04 and 54.96 both round to 55.0, l90 (kNone) is left out, measured 60000 ms becomes
    // measured_s=60.0, count is an integer, and the stamp is the interval's start.
    EXPECT_EQ(influx::summaryLine(tags, r),
              "sound_summary,meter=m1,site=park,weighting=C laeq=55.0,lmax=70.2,lmin=40.0,"
              "l10=60.0,l50=55.0,measured_s=60.0,duration_s=60.0,count=240i "
              "1774745940000000000");
    analysis::Event e;
    e.start = tickOf("2026-03-29T01:59:59.500+01:00");
    e.end = tickOf("2026-03-29T03:00:01+02:00");
    e.lmax = 80.0f;
    e.lmaxTime = tickOf("2026-03-29T03:00:00.750+02:00");
    e.laeq = 75.0;
    // The start is 00:59:59.5Z and the end 01:00:01Z, giving 1.5 s. Lmax at 01:00:00.75Z is 1.250
    // s after the start, written with three decimals.
    EXPECT_EQ(influx::eventLine(tags, e),
              "sound_event,meter=m1,site=park,weighting=C duration_s=1.5,lmax=80.0,laeq=75.0,"
              "lmax_offset_s=1.250 1774745999500000000");
}

TEST(InfluxUrl, TakesHttpUrlsOfADatabaseAndRefusesTheRest) {
    QString error;
    // With no port in the URL the link takes 8086; http means no TLS.
    const auto t = parseInfluxUrl(QStringLiteral("http://db.local/noise"), &error);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->port, 8086);
    EXPECT_FALSE(t->tls);
    EXPECT_EQ(t->database, QStringLiteral("noise"));
    // The path is percent-decoded to "a+b&c", and writeUrl encodes it again so that + and & cannot
    // split the query.
    const auto s = parseInfluxUrl(QStringLiteral("https://127.0.0.1:9999/a%2Bb%26c"), &error);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->tls);
    EXPECT_EQ(s->database, QStringLiteral("a+b&c"));
    // The name reaches the server whole.
    EXPECT_EQ(s->writeUrl(),
              QStringLiteral("https://127.0.0.1:9999/write?db=a%2Bb%26c&precision=ns"));
    // Each refused URL is paired with text its error must contain. The cases are: no path, an
    // empty path, two levels of path, another scheme, a query, port 0, and credentials in the URL,
    // which point the user to the environment variable instead.
    const std::vector<std::pair<const char*, const char*>> refused = {
        {"http://h", "http://HOST[:PORT]/DATABASE"},
        {"http://h/", "http://HOST[:PORT]/DATABASE"},
        {"http://h/a/b", "http://HOST[:PORT]/DATABASE"},
        {"mqtt://h/db", "http://HOST[:PORT]/DATABASE"},
        {"http://h/db?u=x", "http://HOST[:PORT]/DATABASE"},
        {"http://h:0/db", "the port is 1 to 65535"},
        {"http://me:secret@h/db", "SONODESK_INFLUX_USER"},
    };
    for (const auto& [url, says] : refused) {
        // Cleared so each check sees only this URL's message.
        error.clear();
        EXPECT_FALSE(parseInfluxUrl(QLatin1String(url), &error)) << url;
        EXPECT_TRUE(error.contains(QLatin1String(says))) << url << ": " << error.toStdString();
    }
}

// The server as the link sees it: each request kept until the test answers it.
struct FakeServer {
    // bodies holds every request body in order, answered or not. waiting holds the reply callbacks
    // of unanswered requests, oldest first. When answerAtOnce is set, post replies at once and
    // nothing waits.
    std::vector<QByteArray> bodies;
    std::deque<std::function<void(const InfluxTransport::Reply&)>> waiting;
    std::optional<InfluxTransport::Reply> answerAtOnce;
    void answer(int status, const char* error = "") {
        // ASSERT inside a void helper only returns from answer; the test itself goes on.
        ASSERT_FALSE(waiting.empty());
        auto done = std::move(waiting.front());
        waiting.pop_front();
        // In these tests status 0 with text stands for a connection that failed.
        done({status, QString::fromLatin1(error)});
    }
    // The lines of every request so far.
    QList<QByteArray> lines(std::size_t from = 0) const {
        QList<QByteArray> all;
        for (std::size_t i = from; i < bodies.size(); ++i)
            all += bodies[i].split('\n').mid(0, bodies[i].count('\n'));
        return all;
    }
};

class FakeTransport final : public InfluxTransport {
public:
    explicit FakeTransport(FakeServer& s) : s_(s) {}
    // The body is recorded before the reply is decided, so bodies.size() counts every request the
    // link made.
    void post(const QByteArray& body, std::function<void(const Reply&)> done) override {
        s_.bodies.push_back(body);
        if (s_.answerAtOnce)
            done(*s_.answerAtOnce);
        else
            s_.waiting.push_back(std::move(done));
    }

private:
    FakeServer& s_;
};

class InfluxLinkQueue : public ::testing::Test {
protected:
    // Calling this again replaces the link, and the old one is destroyed. Every message the link
    // says is appended to `said`.
    void makeLink(std::size_t limit = InfluxLink::kQueueLimit) {
        InfluxTarget t;
        t.host = QStringLiteral("db");
        t.database = QStringLiteral("noise");
        link = std::make_unique<InfluxLink>(
            t, clock, [this](const QString& m) { said << m; },
            std::make_unique<FakeTransport>(server), limit);
    }
    // Each line differs by i, so order and duplicates show in the comparisons.
    static QByteArray line(int i) { return "sound_level level=" + QByteArray::number(i) + " 1"; }
    QString saidText() const { return said.join(QLatin1Char('\n')); }

    VirtualClock clock;
    FakeServer server;
    QStringList said;
    std::unique_ptr<InfluxLink> link;
};

TEST_F(InfluxLinkQueue, SendsFullBatchesAtOnceAndTheRestWithinASecond) {
    makeLink();
    // n is two full batches plus 123 lines. The full batches go without waiting; the 123 wait for
    // the flush timer.
    const int n = 2 * int(InfluxLink::kBatchLines) + 123;
    for (int i = 0; i < n; ++i)
        link->writeReading(line(i));
    // One request at a time.
    ASSERT_EQ(server.bodies.size(), 1u);
    server.answer(204);
    ASSERT_EQ(server.bodies.size(), 2u);
    server.answer(204);
    EXPECT_EQ(server.bodies.size(), 2u);
    // The 123 remaining lines leave only once kFlushMs has passed on the virtual clock.
    clock.advance(InfluxLink::kFlushMs);
    ASSERT_EQ(server.bodies.size(), 3u);
    server.answer(204);
    QList<QByteArray> want;
    for (int i = 0; i < n; ++i)
        want += line(i);
    EXPECT_EQ(server.lines(), want);
    EXPECT_EQ(link->written(), std::size_t(n));
    EXPECT_EQ(link->queued(), 0u);
    // Nothing waits: no request goes out however long nothing comes.
    clock.advance(60'000);
    EXPECT_EQ(server.bodies.size(), 3u);
    EXPECT_EQ(said, QStringList{QStringLiteral("writing to InfluxDB db:8086/noise")});
}

TEST_F(InfluxLinkQueue, KeepsLinesWhileTheServerIsAwayAndSendsThemOnceWithBackOff) {
    makeLink();
    link->writeReading(line(0));
    link->writeFigure("sound_summary laeq=50.0 1");
    clock.advance(InfluxLink::kFlushMs);
    ASSERT_EQ(server.bodies.size(), 1u);
    // A failure keeps the lines queued and starts the back-off.
    server.answer(0, "Connection refused");
    // Tried again after 1 s, 2 s, 4 s: the failure is told once.
    for (const qint64 wait : {1000, 2000, 4000}) {
        const std::size_t before = server.bodies.size();
        clock.advance(wait - InfluxLink::kFlushMs);
        EXPECT_EQ(server.bodies.size(), before) << wait;
        clock.advance(InfluxLink::kFlushMs);
        ASSERT_EQ(server.bodies.size(), before + 1) << wait;
        link->writeReading(line(int(before)));
        server.answer(0, "Connection refused");
    }
    EXPECT_EQ(said.filter(QStringLiteral("Connection refused")).size(), 1)
        << saidText().toStdString();
    EXPECT_EQ(link->queued(), 5u);
    // The next wait doubles to 8 s, and the fifth request carries everything queued.
    clock.advance(8000);
    ASSERT_EQ(server.bodies.size(), 5u);
    server.answer(204);
    // The figures go first; every line once.
    EXPECT_EQ(server.lines(4),
              (QList<QByteArray>{"sound_summary laeq=50.0 1", line(0), line(1), line(2), line(3)}));
    EXPECT_EQ(said.back(), QStringLiteral("writing to InfluxDB db:8086/noise"));
    EXPECT_EQ(link->queued(), 0u);
}

TEST_F(InfluxLinkQueue, AFullQueueDropsTheOldestReadingsFirstCountedAndTold) {
    // The limit is 6 and every request is refused at once, so nothing leaves the queue. Four
    // readings and two figures fill it; line(4) and line(5) then drop line(0) and line(1), giving
    // a count of 2.
    makeLink(6);
    server.answerAtOnce = InfluxTransport::Reply{0, QStringLiteral("Connection refused")};
    for (int i = 0; i < 4; ++i)
        link->writeReading(line(i));
    link->writeFigure("sound_summary a=1.0 1");
    link->writeFigure("sound_summary a=2.0 2");
    link->writeReading(line(4));
    link->writeReading(line(5));
    EXPECT_EQ(link->dropped(), 2u);
    EXPECT_EQ(said.filter(QStringLiteral("queue is full (6 lines)")).size(), 1);
    // Then the figures push the readings out, and with none left the oldest figure goes.
    for (int i = 0; i < 5; ++i)
        link->writeFigure("sound_summary b=" + QByteArray::number(i) + ".0 3");
    EXPECT_EQ(link->dropped(), 7u);
    EXPECT_EQ(said.filter(QStringLiteral("queue is full")).size(), 1);
    server.answerAtOnce.reset();
    // With replies held again, moving the clock lets the pending retry fire. sent is the index of
    // that held request.
    clock.advance(60'000);
    ASSERT_FALSE(server.waiting.empty());
    const std::size_t sent = server.bodies.size() - 1;
    server.answer(204);
    EXPECT_EQ(server.lines(sent),
              (QList<QByteArray>{"sound_summary a=2.0 2", "sound_summary b=0.0 3",
                                 "sound_summary b=1.0 3", "sound_summary b=2.0 3",
                                 "sound_summary b=3.0 3", "sound_summary b=4.0 3"}));
    EXPECT_TRUE(said.contains(
        QStringLiteral("7 lines were dropped for a full queue while InfluxDB was away")))
        << saidText().toStdString();
}

TEST_F(InfluxLinkQueue, BadLinesAreCountedAndTooLargeABatchIsHalved) {
    makeLink();
    for (int i = 0; i < int(InfluxLink::kBatchLines); ++i)
        link->writeReading(line(i));
    ASSERT_EQ(server.bodies.size(), 1u);
    // 413 makes the link send half the batch again at once.
    server.answer(413, "Request Entity Too Large");
    ASSERT_EQ(server.bodies.size(), 2u);
    EXPECT_EQ(server.lines(1).size(), qsizetype(InfluxLink::kBatchLines / 2));
    // 400 counts that half as rejected and does not retry it; the other half waits for the flush
    // timer.
    server.answer(400, "partial write: field type conflict");
    EXPECT_EQ(link->rejected(), InfluxLink::kBatchLines / 2);
    EXPECT_TRUE(saidText().contains(QStringLiteral("field type conflict")));
    clock.advance(InfluxLink::kFlushMs);
    ASSERT_EQ(server.bodies.size(), 3u);
    server.answer(204);
    EXPECT_EQ(link->written(), InfluxLink::kBatchLines / 2);
    // The second half begins at line kBatchLines/2, so the rejected half is not sent again.
    EXPECT_EQ(server.lines(2).front(), line(int(InfluxLink::kBatchLines / 2)));
}

TEST_F(InfluxLinkQueue, CloseSaysWhatWasNotWritten) {
    makeLink();
    // Every request gets 503, so close returns false and reports both lines together with the
    // server's text.
    server.answerAtOnce = InfluxTransport::Reply{503, QStringLiteral("the server is starting")};
    link->writeReading(line(0));
    link->writeFigure("sound_event lmax=80.0 1");
    EXPECT_FALSE(link->close(1000));
    EXPECT_TRUE(said.contains(QStringLiteral(
        "2 lines were not written to InfluxDB db:8086/noise: the server is starting")))
        << saidText().toStdString();

    said.clear();
    // The new link replaces the old one. close sends what is queued before the flush timer would,
    // and returns true once all of it is written.
    makeLink();
    server.answerAtOnce = InfluxTransport::Reply{204, {}};
    link->writeReading(line(0));
    // Written on the way out, before the second's tick.
    EXPECT_TRUE(link->close(1000));
    EXPECT_EQ(server.lines().back(), line(0));
}

// A server that never answers: the stop waits the time it was given on the program's clock, then
// says what was not written; on virtual time the wait passes without waiting.
TEST_F(InfluxLinkQueue, CloseWaitsItsTimeOnTheClockForAServerThatNeverAnswers) {
    makeLink();
    link->writeReading(line(0));
    // close moves the virtual clock by its own waiting: at least the 30 s it was given, and less
    // than a second more.
    const qint64 start = clock.msecs();
    EXPECT_FALSE(link->close(30000));
    EXPECT_GE(clock.msecs() - start, 30000);
    EXPECT_LT(clock.msecs() - start, 31000);
    EXPECT_TRUE(said.contains(QStringLiteral("1 lines were not written to InfluxDB db:8086/noise")))
        << saidText().toStdString();
}

// export --format influx over tables: times with an offset keep it; times without a zone all
// take the zone's offset at the first reading, so summer time opens no gap.
TEST(InfluxExport, WritesEveryReadingOfATableAtItsInstant) {
    const ZoneForTest berlin;
    QTemporaryDir dir;
    // Runs the CLI in-process with an Io whose two writers append to out and err.
    const auto run = [](const QStringList& argv, QByteArray& out, QByteArray& err) {
        const Io io{[&](QByteArrayView b) { out.append(b); },
                    [&](QByteArrayView b) { err.append(b); }};
        return cli::run(argv, io);
    };
    const QString zoned = dir.filePath(QStringLiteral("zoned.csv"));
    // 02:59:59.5+02:00 and 02:00:00+01:00 are 00:59:59.5Z and 01:00:00Z, half a second apart. The
    // third row has no level and is left out.
    writeAll(zoned,
             "time,level\n2026-10-25T02:59:59.500+02:00,60.0\n2026-10-25T02:00:00.000+01:00,61.5\n"
             "2026-10-25T02:00:00.500+01:00,\n");
    QByteArray out, err;
    ASSERT_EQ(
        run({QStringLiteral("export"), zoned, QStringLiteral("--format"), QStringLiteral("influx"),
             QStringLiteral("--site"), QStringLiteral("Hall 3, east=1")},
            out, err),
        0)
        << err.toStdString();
    // The header influx -import needs; a POST to /write reads it as comments.
    EXPECT_EQ(out,
              "# DML\n# CONTEXT-DATABASE: sonodesk\n"
              "sound_level,meter=NX410,site=Hall\\ 3\\,\\ east\\=1,weighting=A level=60.0 "
              "1792889999500000000\n"
              "sound_level,meter=NX410,site=Hall\\ 3\\,\\ east\\=1,weighting=A level=61.5 "
              "1792890000000000000\n");
    EXPECT_TRUE(err.contains("2 readings written as line protocol; 1 without a level left out"))
        << err.toStdString();

#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows takes the local zone from the system, not from TZ";
#endif
    const QString plain = dir.filePath(QStringLiteral("meter.csv"));
    // The wall clock skips 02:00 to 03:00 on this day. All three times take +01:00, the offset at
    // the first reading, so the stamps are one second apart.
    writeAll(plain,
             "time,level\n2026-03-29T01:59:59,50.0\n2026-03-29T02:00:00,50.5\n"
             "2026-03-29T02:00:01,51.0\n");
    const QString lines = dir.filePath(QStringLiteral("meter.lp"));
    out.clear();
    err.clear();
    ASSERT_EQ(run({QStringLiteral("export"), plain, QStringLiteral("--format=influx"),
                   QStringLiteral("--out"), lines, QStringLiteral("--meter"), QStringLiteral("b2"),
                   QStringLiteral("--database"), QStringLiteral("noise")},
                  out, err),
              0)
        << err.toStdString();
#ifndef Q_OS_WIN
    // (Qt takes Windows' own zone for times without one, whatever TZ says.)
    EXPECT_EQ(readAll(lines),
              "# DML\n# CONTEXT-DATABASE: noise\n"
              "sound_level,meter=b2,weighting=A level=50.0 1774745999000000000\n"
              "sound_level,meter=b2,weighting=A level=50.5 1774746000000000000\n"
              "sound_level,meter=b2,weighting=A level=51.0 1774746001000000000\n");
    EXPECT_TRUE(err.contains("taken as UTC+01:00")) << err.toStdString();
#else
    EXPECT_EQ(readAll(lines).count('\n'), 5);
#endif
    out.clear();
    err.clear();
    // 01:59:59 at −05:30 is 07:29:59Z, which is 6.5 h (23400 s) after 00:59:59Z: 1774745999 +
    // 23400 = 1774769399.
    ASSERT_EQ(run({QStringLiteral("export"), plain, QStringLiteral("--format=influx"),
                   QStringLiteral("--utc-offset"), QStringLiteral("-05:30")},
                  out, err),
              0);
    EXPECT_TRUE(
        out.contains("\nsound_level,meter=NX410,weighting=A level=50.0 "
                     "1774769399000000000\n"))
        << out.toStdString();

    // These are refused: a site with a backslash, an offset beyond ±24 h, an empty database, and
    // --database or --site with csv output. Each exits with kExitUsage.
    for (const QStringList& bad :
         {QStringList{"export", plain, "--format=influx", "--site", "a\\b"},
          QStringList{"export", plain, "--format=influx", "--utc-offset", "+25:00"},
          QStringList{"export", plain, "--format=influx", "--database", ""},
          QStringList{"export", plain, "--format=csv", "--database", "x"},
          QStringList{"export", plain, "--format=csv", "--site", "x"}}) {
        err.clear();
        EXPECT_EQ(run(bad, out, err), kExitUsage) << bad.join(' ').toStdString();
    }
}

}  // namespace
