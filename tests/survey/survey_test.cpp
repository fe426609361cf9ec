/*
 * Tests that a survey file keeps what is added across openings, keeps a history that cannot be
 * edited, and refuses bad input with the file unchanged. Each test builds a `Filled` survey in a
 * temporary directory, then reopens its path. Most tests compare `dump` and the history count
 * before and after a failed change, so a refusal must write neither rows nor history entries.
 * Other tests cover a simulated full disk, a progress callback that throws, a second writer,
 * foreign, damaged or newer files, and the upgrade of every older schema version.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>


#include "survey/Sqlite.h"
#include "survey/Survey.h"
#include "survey/SurveyFixture.h"
#include "survey/SurveySchema.h"

using namespace survey;
using survey_test::dump;
using survey_test::sha256Of;
using survey_test::steadyReadings;

namespace {

const QDateTime kMonday(QDate(2026, 3, 2), QTime(7, 0));

// A survey with one of everything and one measurement of two and a half blocks.
struct Filled {
    // Members are built in declaration order, so `dir` exists before `path` asks it for a file
    // name; the directory and the file go away with the fixture.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("job.sdsurvey"));
    // Ids returned by the add calls, kept so tests can point at the same rows.
    Id meter = 0, calibrator = 0, person = 0, measurement = 0;
    // With N readings per block this is 5N/2 readings; the multiplication comes first, so the
    // division drops a half only when N is odd.
    Readings readings = steadyReadings(kMonday, kBlockReadings * 5 / 2, 80);

    // The `Survey` is a local, so it goes out of scope before any test opens the path again.
    Filled() {
        Survey s = Survey::create(path);
        // The meter's id is used by the verification, the measurement and the check below.
        meter = s.addInstrument(
            {0, QStringLiteral("meter"), QStringLiteral("NX410"), QStringLiteral("M-1"), 1, 0});
        // This is `instruments[1]`; the round-trip test reads its last field back.
        calibrator = s.addInstrument(
            {0, QStringLiteral("calibrator"), QStringLiteral("CAL"), QStringLiteral("C-1"), 1, 94});
        s.addVerification({0, meter, QDate(2025, 5, 1), QDate(2027, 5, 1), QStringLiteral("Lab"),
                           QStringLiteral("K-17")});
        // The add calls run in this order because each one takes an id returned by an earlier one:
        // site, then position, then group, then person.
        const Id site = s.addSite({0, QStringLiteral("Factory"), QStringLiteral("Road 1"), {}});
        const Id position =
            s.addPosition({0, site, QStringLiteral("Hall 1"), QStringLiteral("worn"), 0, {}});
        const Id group = s.addGroup({0, QStringLiteral("Press"), 6});
        person = s.addPerson({0, QStringLiteral("W01"), QStringLiteral("Worker one"), group});
        // The exclusion and task are added after `steadyReadings` so that the round trip also
        // covers these fields.
        readings.exclusions.push_back({100'000, 200'000, "talk"});
        readings.tasks.push_back({"grind", 300'000, 400'000, 2, 1, 3});
        measurement = s.addMeasurement({0, QStringLiteral("day1.csv"), QStringLiteral("table"),
                                        QStringLiteral("ab12"), meter, position},
                                       readings);
        // The check's window starts a minute before the readings and ends a day after them; it is
        // the ninth addition, so it is last in the history.
        s.addCheck(
            {0, meter, calibrator, kMonday.addSecs(-60), kMonday.addSecs(86400), 94.0, 94.1});
    }
};

// The nine additions are two instruments plus one each of verification, site, position, group,
// person, measurement and check.
TEST(Survey, KeepsEverythingAddedAcrossOpenings) {
    Filled f;
    const Survey s = Survey::open(f.path);
    const Contents c = s.contents();
    ASSERT_EQ(c.instruments.size(), 2u);
    EXPECT_EQ(c.instruments[1].calibratorLevel, 94);
    ASSERT_EQ(c.measurements.size(), 1u);
    // The stored count is the number of reading times.
    EXPECT_EQ(c.measurements[0].count, static_cast<std::int64_t>(f.readings.times.size()));
    const Readings r = s.readings(f.measurement);
    EXPECT_EQ(r.times, f.readings.times);
    EXPECT_EQ(r.levels, f.readings.levels);
    EXPECT_EQ(r.offsets, f.readings.offsets);
    EXPECT_EQ(r.exclusions, f.readings.exclusions);
    EXPECT_EQ(r.tasks, f.readings.tasks);
    // No weighting is passed to `addMeasurement`, yet 'A' is read back.
    EXPECT_EQ(r.weighting, 'A');
    // Every change is in the history under the system's user.
    const auto h = s.history();
    ASSERT_EQ(h.size(), 10u);  // the creation and nine additions
    EXPECT_EQ(h.back().what, QStringLiteral("add field check"));
    EXPECT_EQ(h.back().user, osUser());
}

// Raw SQL through `database()` is refused with `sqlite::Error`, not the survey's `Error`, and the
// count stays at the fixture's ten.
TEST(Survey, HistoryCannotBeChangedOrDeleted) {
    Filled f;
    Survey s = Survey::open(f.path);
    EXPECT_THROW(s.database().exec("UPDATE history SET user = 'someone else'"), sqlite::Error);
    EXPECT_THROW(s.database().exec("DELETE FROM history"), sqlite::Error);
    EXPECT_EQ(s.history().size(), 10u);
}

TEST(Survey, RefusesWhatBreaksItsRulesAndKeepsTheSurveyAsItWas) {
    Filled f;
    Survey s = Survey::open(f.path);
    const QString before = dump(s);
    const auto historyBefore = s.history().size();
    // A serial given twice, a person of a group that is not there, a stretch that ends first,
    // an unknown placement.
    EXPECT_THROW(s.addInstrument({0, QStringLiteral("meter"), QStringLiteral("X"),
                                  QStringLiteral("M-1"), 1, 0}),
                 Error);
    EXPECT_THROW(s.addPerson({0, QStringLiteral("W99"), {}, 777}), Error);
    // Start and end are both 5000, so a stretch of zero length is refused too, not only one that
    // ends before it starts.
    EXPECT_THROW(s.addAssignment({0,
                                  f.measurement,
                                  f.person,
                                  QDate(2026, 3, 2),
                                  5000,
                                  5000,
                                  QStringLiteral("job"),
                                  {},
                                  0}),
                 Error);
    // "worn" is accepted in the fixture, so only the placement text differs from a valid call.
    EXPECT_THROW(s.addPosition({0, 1, QStringLiteral("P"), QStringLiteral("floating"), 0, {}}),
                 Error);
    EXPECT_EQ(dump(s), before);
    EXPECT_EQ(s.history().size(), historyBefore);
}

// A full disk halfway through a large measurement: SQLite's page limit stands for the disk.
TEST(Survey, AFullDiskHalfwayLeavesTheSurveyAsItWas) {
    Filled f;
    Survey s = Survey::open(f.path);
    const QString before = dump(s);
    // The limit allows only 200 pages beyond the current size, which the eight-block measurement
    // outgrows.
    const auto pages = s.database().scalar("PRAGMA page_count");
    s.database().exec(
        QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 200).toUtf8().constData());
    const Readings big = steadyReadings(kMonday.addDays(1), kBlockReadings * 8, 70);
    try {
        s.addMeasurement({0, QStringLiteral("big.csv"), QStringLiteral("table"), {}, f.meter, 0},
                         big);
        FAIL() << "a measurement larger than the room was added";
    } catch (const Error& e) {
        // SQLite's own full-database message contains this phrase.
        EXPECT_TRUE(e.message().contains(QStringLiteral("disk is full"))) << e.what();
    }
    EXPECT_EQ(dump(s), before);
    EXPECT_EQ(s.history().size(), 10u);
    EXPECT_EQ(s.readings(f.measurement).levels, f.readings.levels);
    // The fixture's measurement is assumed to have id 1; no block of any other measurement may
    // survive.
    EXPECT_EQ(s.database().scalar("SELECT count(*) FROM reading_block WHERE measurement <> 1"), 0);
}

// The callback gets the number of readings written so far and throws during the third of four
// blocks.
TEST(Survey, AStopHalfwayThroughAMeasurementKeepsNothingOfIt) {
    Filled f;
    Survey s = Survey::open(f.path);
    const QString before = dump(s);
    const Readings big = steadyReadings(kMonday.addDays(1), kBlockReadings * 4, 70);
    struct Stopped {};
    // `EXPECT_THROW` names `Stopped`, so the exception must leave `addMeasurement` as thrown, not
    // wrapped in the survey's `Error`.
    EXPECT_THROW(s.addMeasurement(
                     {0, QStringLiteral("big.csv"), QStringLiteral("table"), {}, f.meter, 0}, big,
                     [](std::size_t written) {
                         if (written > 2 * kBlockReadings)
                             throw Stopped{};
                     }),
                 Stopped);
    EXPECT_EQ(dump(s), before);
    // And the survey takes the next change as ever.
    s.addSite({0, QStringLiteral("Second"), {}, {}});
    // Two sites: Factory and Second, read through a fresh opening.
    EXPECT_EQ(Survey::open(f.path).contents().sites.size(), 2u);
}

TEST(Survey, ASecondWriterIsToldWhoHoldsTheSurvey) {
    Filled f;
    Survey first = Survey::open(f.path);
    Survey second = Survey::open(f.path);
    // A zero busy timeout makes the second writer fail at once instead of waiting for the lock.
    second.setBusyTimeout(0);
    first.addSite({0, QStringLiteral("Claimed"), {}, {}});  // the holder's row: this process
    // `BEGIN IMMEDIATE` takes the write lock without changing anything, so only the lock blocks
    // `second`.
    first.database().exec("BEGIN IMMEDIATE");
    try {
        second.addSite({0, QStringLiteral("Other"), {}, {}});
        FAIL() << "two writers at once";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("held by another process"))) << e.what();
        // Both handles belong to this process, so the holder named is the system user.
        EXPECT_TRUE(e.message().contains(osUser())) << e.what();
    }
    // Once the lock is released the same call succeeds, giving three sites: Factory, Claimed and
    // Other.
    first.database().exec("ROLLBACK");
    second.addSite({0, QStringLiteral("Other"), {}, {}});
    EXPECT_EQ(Survey::open(f.path).contents().sites.size(), 3u);
}

TEST(Survey, RefusesAFileThatIsThereWhenMakingOne) {
    Filled f;
    const QByteArray before = sha256Of(f.path);
    // The unchanged hash shows the refusal happens before anything is written.
    EXPECT_THROW(Survey::create(f.path), Error);
    EXPECT_EQ(sha256Of(f.path), before);
}

// Files that are no survey of this program, each refused with its reason and left as it was.
TEST(Survey, RefusesForeignDamagedAndNewerFilesWithoutWritingThem) {
    struct Case {
        const char* name;
        // `make` builds the file at the given path; `reason` is a substring expected in the error
        // message.
        std::function<void(const QString&)> make;
        const char* reason;
    };
    const auto writeBytes = [](const QString& path, const QByteArray& bytes) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    // The fixture's own directory is deleted when the lambda returns, so its file is copied out
    // first.
    const auto filled = [](const QString& path) {
        Filled f;
        QFile::copy(f.path, path);
    };
    const std::vector<Case> cases = {
        {"text", [&](const QString& p) { writeBytes(p, "time,level\n1,2\n"); },
         "no SQLite database"},
        {"empty", [&](const QString& p) { writeBytes(p, {}); }, "no SQLite database"},
        {"foreign database",
         [](const QString& p) {
             sqlite::Database db(p, sqlite::Database::Mode::Create);
             db.exec("CREATE TABLE notes(x); INSERT INTO notes VALUES (1)");
         },
         "another program"},
        {"newer",
         [&](const QString& p) {
             filled(p);
             sqlite::Database db(p, sqlite::Database::Mode::ReadWrite);
             // One version above the schema this code knows.
             db.exec(QStringLiteral("PRAGMA user_version = %1")
                         .arg(kSchemaVersion + 1)
                         .toUtf8()
                         .constData());
         },
         "newer SonoDesk"},
        {"damaged pages",
         [&](const QString& p) {
             filled(p);
             QFile io(p);
             ASSERT_TRUE(io.open(QIODevice::ReadWrite));
             // Page 2 onwards: the tables' first pages.
             const qint64 page = 4096;
             // A page size of 4096 is assumed; the first page is left intact and the next three
             // are overwritten.
             io.seek(page);
             io.write(QByteArray(static_cast<int>(3 * page), '\xA5'));
         },
         "damaged"},
        {"cut short",
         [&](const QString& p) {
             filled(p);
             QFile io(p);
             // The file is cut to the first page plus 100 bytes.
             ASSERT_TRUE(io.resize(4096 + 100));
         },
         "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.sdsurvey"));
        c.make(path);
        const QByteArray before = sha256Of(path);
        try {
            Survey::open(path);
            ADD_FAILURE() << "opened";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.reason))) << e.what();
        }
        EXPECT_EQ(sha256Of(path), before);
        // No journal is left, so opening did not begin a write transaction before refusing.
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
    }
}

// A survey of each older schema version is brought up to this one when opened for changes,
// keeping what it held.
TEST(Survey, OpensEveryOlderVersionAndBringsItUpToDate) {
    // Each older version is built from an empty database by `migrate`, with the application id set
    // as the program's own files have it.
    for (int version = 1; version < kSchemaVersion; ++version) {
        SCOPED_TRACE(version);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.sdsurvey"));
        {
            sqlite::Database db(path, sqlite::Database::Mode::Create);
            db.exec(QStringLiteral("PRAGMA application_id = %1")
                        .arg(kApplicationId)
                        .toUtf8()
                        .constData());
            migrate(db, 0, version);
            // The row is inserted with the old schema; it must survive the upgrade.
            db.exec("INSERT INTO site(name) VALUES ('Old site')");
        }
        Survey s = Survey::open(path);
        // Opening for changes has raised the stored version to the current one.
        EXPECT_EQ(s.database().scalar("PRAGMA user_version"), kSchemaVersion);
        ASSERT_EQ(s.contents().sites.size(), 1u);
        // A new site can be added, so the upgraded schema takes writes.
        s.addSite({0, QStringLiteral("New site"), {}, {}});
    }
    // This version's own file opens as it is.
    Filled f;
    EXPECT_EQ(Survey::open(f.path).database().scalar("PRAGMA user_version"), kSchemaVersion);
}

}  // namespace
