#include "survey/Survey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cstring>

#include "survey/Sqlite.h"
#include "survey/SurveySchema.h"

namespace survey {

namespace {

// The tables of a survey but the readings; each is checked whole when a survey is opened, the
// readings when they are read (a check of them all would cost as much as reading them).
const char* const kCheckedTables[] = {"instrument",   "verification", "site",        "position",
                                      "worker_group", "person",       "measurement", "zone_offset",
                                      "mark",         "field_check",  "assignment",  "history",
                                      "holder"};

// A statement waits up to 5 s for another connection's lock before it fails busy.
constexpr int kBusyTimeoutMs = 5000;

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString dateText(const QDate& d) {
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

// Local time with the current UTC offset attached, so the ISO text with milliseconds carries its
// offset.
QString nowText() {
    return QDateTime::currentDateTime()
        .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
        .toString(Qt::ISODateWithMs);
}

// What SQLite's header of every database file begins with.
bool looksLikeSqlite(const QString& path, QString* why) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = f.errorString();
        return false;
    }
    // Every SQLite file begins with a 100-byte header whose first bytes are this magic, including
    // its NUL; a shorter file cannot be a database.
    const QByteArray head = f.read(100);
    if (head.size() < 100 || !head.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        *why = QStringLiteral("it is no SQLite database");
        return false;
    }
    return true;
}

template <class T>
std::span<const std::byte> bytesOf(std::span<const T> v) {
    return std::as_bytes(v);
}

template <class T>
void appendBlob(std::vector<T>& to, std::span<const std::byte> blob, const QString& what) {
    // A blob must hold whole elements: 20 bytes of 8-byte doubles is rejected with SQLITE_CORRUPT,
    // which reading reports as damage.
    if (blob.size() % sizeof(T) != 0)
        throw sqlite::Error(11 /* SQLITE_CORRUPT */, what);
    const std::size_t n = blob.size() / sizeof(T);
    const std::size_t at = to.size();
    // New elements go after the existing ones, so successive blocks join in the order they are
    // read.
    to.resize(at + n);
    // Skipped for an empty blob, whose data pointer may be null.
    if (n > 0)
        std::memcpy(to.data() + at, blob.data(), blob.size());
}

}  // namespace

QString osUser() {
    // USER is tried first, then USERNAME.
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    return user.isEmpty() ? QStringLiteral("unknown user") : user;
}

Survey::Survey(QString path, std::unique_ptr<sqlite::Database> db)
    : path_(std::move(path)), db_(std::move(db)) {}
Survey::~Survey() = default;
Survey::Survey(Survey&&) noexcept = default;
Survey& Survey::operator=(Survey&&) noexcept = default;

Survey Survey::create(const QString& path) {
    // Refusing an existing path means the cleanup below can remove only a file that this call
    // made.
    if (QFileInfo::exists(path))
        throw Error(QStringLiteral("%1 is there already: a new survey is made only where no file "
                                   "is")
                        .arg(native(path)));
    try {
        auto db = std::make_unique<sqlite::Database>(path, sqlite::Database::Mode::Create);
        // foreign_keys holds per connection, so create and open each switch it on.
        db->exec("PRAGMA foreign_keys = ON");
        {
            sqlite::Transaction t(*db);
            // The application id, the schema and the first history row are written in one
            // transaction.
            db->exec(QStringLiteral("PRAGMA application_id = %1")
                         .arg(kApplicationId)
                         .toUtf8()
                         .constData());
            // Migrating from version 0 builds the whole current schema.
            migrate(*db, 0, kSchemaVersion);
            sqlite::Statement h = db->prepare(
                "INSERT INTO history(at, user, what, old_value, new_value) VALUES (?, ?, ?, '', "
                "?)");
            h.bind(1, nowText()).bind(2, osUser()).bind(3, QStringLiteral("create survey"));
            h.bind(4, QFileInfo(path).fileName()).run();
            t.commit();
        }
        // The busy timeout is set only on the finished survey; the creating transaction ran with
        // SQLite's default.
        Survey s(path, std::move(db));
        s.setBusyTimeout(kBusyTimeoutMs);
        return s;
    } catch (const sqlite::Error& e) {
        // Any SQLite failure removes the half-made file, which by the check above did not exist
        // before.
        QFile::remove(path);
        throw Error(QStringLiteral("%1 could not be made: %2").arg(native(path), e.message()));
    }
}

Survey Survey::open(const QString& path, bool forChanges) {
    QString why;
    // These checks run before SQLite opens the file, so a missing or foreign file gets its own
    // message.
    if (!QFileInfo::exists(path))
        throw Error(QStringLiteral("%1: no such survey").arg(native(path)));
    if (!looksLikeSqlite(path, &why))
        throw Error(QStringLiteral("%1 is not a survey: %2").arg(native(path), why));
    std::unique_ptr<sqlite::Database> db;
    try {
        // Read-write where the file may be written, even only to read it: a change that a kill
        // cut short is rolled back from its journal by the first connection that may write.
        const bool writable = forChanges || QFileInfo(path).isWritable();
        db = std::make_unique<sqlite::Database>(
            path, writable ? sqlite::Database::Mode::ReadWrite : sqlite::Database::Mode::ReadOnly);
        db->setBusyTimeout(kBusyTimeoutMs);
        // The application id marks a survey; an SQLite file of another program is refused before
        // anything is written.
        if (db->scalar("PRAGMA application_id") != kApplicationId)
            throw Error(QStringLiteral("%1 is not a survey: it is an SQLite database of another "
                                       "program; it was not changed")
                            .arg(native(path)));
        // user_version holds the schema version: one above kSchemaVersion is refused, and one
        // below 1 means no survey tables.
        const auto version = db->scalar("PRAGMA user_version");
        if (version > kSchemaVersion)
            throw Error(QStringLiteral("%1 was made by a newer SonoDesk (survey version %2; this "
                                       "one reads up to %3): open it with that SonoDesk or a "
                                       "later one; it was not changed")
                            .arg(native(path))
                            .arg(version)
                            .arg(kSchemaVersion));
        if (version < 1)
            throw Error(QStringLiteral("%1 is not a survey: it holds no survey's tables; it was "
                                       "not changed")
                            .arg(native(path)));
        // Each checked table gets a quick_check; the first result row other than "ok" throws,
        // naming the table and SQLite's text.
        for (const char* table : kCheckedTables) {
            sqlite::Statement check = db->prepare(
                QStringLiteral("PRAGMA quick_check(%1)").arg(QLatin1String(table)).toUtf8());
            while (check.step())
                if (check.text(0) != QLatin1String("ok"))
                    throw Error(QStringLiteral("%1 is damaged (%2: %3); it was not changed")
                                    .arg(native(path), QLatin1String(table), check.text(0)));
        }
        db->exec("PRAGMA foreign_keys = ON");
        // Migration happens only when the survey is opened for changes, in a single transaction; a
        // survey of an older version opened only to read is left unmigrated.
        if (forChanges && version < kSchemaVersion) {
            sqlite::Transaction t(*db);
            migrate(*db, static_cast<int>(version), kSchemaVersion);
            t.commit();
        }
    } catch (const sqlite::Error& e) {
        // A damaged file is tested first, then a busy one; any other failure is reported with
        // SQLite's message.
        if (e.damaged())
            throw Error(QStringLiteral("%1 is damaged or no survey (%2); it was not changed")
                            .arg(native(path), e.message()));
        if (e.busy())
            throw Error(QStringLiteral("%1 is held by another process: try again when it is done")
                            .arg(native(path)));
        throw Error(QStringLiteral("%1 could not be opened: %2").arg(native(path), e.message()));
    }
    return Survey(path, std::move(db));
}

void Survey::setBusyTimeout(int ms) {
    db_->setBusyTimeout(ms);
}

QString Survey::holder() const {
    try {
        // Row 1 is the only holder row, which claim writes.
        sqlite::Statement s =
            db_->prepare("SELECT user, host, pid, since FROM holder WHERE id = 1");
        if (s.step())
            return QStringLiteral("%1 on %2, process %3, changing it since %4")
                .arg(s.text(0), s.text(1))
                .arg(s.integer(2))
                .arg(s.text(3));
    } catch (const sqlite::Error&) {
        // Held for its commit: not even the holder's row can be read.
    }
    return QStringLiteral("its holder could not be read");
}

// Who changes the survey, written before each change, so that a second process is told who
// holds it.
void Survey::claim() {
    // The claim is committed in its own transaction before the change begins, so the holder row
    // can be read by others while the change's own transaction is under way.
    sqlite::Transaction t(*db_);
    sqlite::Statement s = db_->prepare(
        "INSERT OR REPLACE INTO holder(id, user, host, pid, since) VALUES (1, ?, ?, ?, ?)");
    s.bind(1, osUser())
        .bind(2, QSysInfo::machineHostName())
        .bind(3, static_cast<std::int64_t>(QCoreApplication::applicationPid()))
        .bind(4, nowText())
        .run();
    t.commit();
}

// Runs f with its history row in one transaction and returns f's result. If f or the history
// insert throws, the transaction rolls back both, but the claim stays committed. A busy failure
// names the holder, which may itself read as could-not-be-read; a full disk is tested before
// damage.
template <class F>
auto Survey::change(const QString& what, const QString& newValue, F&& f) {
    try {
        claim();
        sqlite::Transaction t(*db_);
        // f runs inside the transaction, so its inserts and the history row commit or roll back
        // together.
        auto result = f();
        sqlite::Statement h = db_->prepare(
            "INSERT INTO history(at, user, what, old_value, new_value) VALUES (?, ?, ?, '', ?)");
        h.bind(1, nowText()).bind(2, osUser()).bind(3, what).bind(4, newValue).run();
        t.commit();
        return result;
    } catch (const sqlite::Error& e) {
        const QString file = native(path_);
        if (e.busy())
            throw Error(QStringLiteral("%1 is held by another process (%2): nothing was changed; "
                                       "try again when it is done")
                            .arg(file, holder()));
        if (e.primary() == 13 /* SQLITE_FULL */)
            throw Error(
                QStringLiteral("the disk is full: %1 was not changed (%2)").arg(file, e.message()));
        if (e.damaged())
            throw Error(
                QStringLiteral("%1 is damaged (%2): nothing was changed").arg(file, e.message()));
        throw Error(QStringLiteral("%1 was not changed: %2").arg(file, e.message()));
    }
}

Id Survey::addInstrument(const Instrument& i) {
    // This text is stored as the history row's new value.
    const QString text = QStringLiteral("%1 %2 serial %3 class %4 level %5")
                             .arg(i.kind, i.model, i.serial)
                             .arg(i.instrumentClass)
                             .arg(i.calibratorLevel);
    return change(QStringLiteral("add instrument"), text, [&] {
        sqlite::Statement s = db_->prepare(
            "INSERT INTO instrument(kind, model, serial, class, level) VALUES (?, ?, ?, ?, ?)");
        s.bind(1, i.kind).bind(2, i.model).bind(3, i.serial).bind(4, i.instrumentClass);
        s.bind(5, i.calibratorLevel).run();
        return db_->lastInsertId();
    });
}

Id Survey::addVerification(const Verification& v) {
    const QString text = QStringLiteral("instrument %1 verified %2 by %3 certificate %4 due %5")
                             .arg(v.instrument)
                             .arg(dateText(v.date), v.laboratory, v.certificate, dateText(v.due));
    return change(QStringLiteral("add verification"), text, [&] {
        sqlite::Statement s = db_->prepare(
            "INSERT INTO verification(instrument, date, laboratory, "
            "certificate, due) VALUES (?, ?, ?, ?, ?)");
        s.bind(1, v.instrument).bind(2, dateText(v.date)).bind(3, v.laboratory);
        s.bind(4, v.certificate).bind(5, dateText(v.due)).run();
        return db_->lastInsertId();
    });
}

Id Survey::addSite(const Site& site) {
    return change(QStringLiteral("add site"), site.name, [&] {
        sqlite::Statement s =
            db_->prepare("INSERT INTO site(name, address, notes) VALUES (?, ?, ?)");
        s.bind(1, site.name).bind(2, site.address).bind(3, site.notes).run();
        return db_->lastInsertId();
    });
}

Id Survey::addPosition(const Position& p) {
    const QString text = QStringLiteral("site %1 position %2 %3 height %4 m")
                             .arg(p.site)
                             .arg(p.name, p.placement)
                             .arg(p.heightM);
    return change(QStringLiteral("add position"), text, [&] {
        sqlite::Statement s = db_->prepare(
            "INSERT INTO position(site, name, placement, height, notes) VALUES (?, ?, ?, ?, ?)");
        s.bind(1, p.site).bind(2, p.name).bind(3, p.placement).bind(4, p.heightM);
        s.bind(5, p.notes).run();
        return db_->lastInsertId();
    });
}

Id Survey::addGroup(const Group& g) {
    return change(QStringLiteral("add group"), QStringLiteral("%1 of %2").arg(g.name).arg(g.size),
                  [&] {
                      sqlite::Statement s =
                          db_->prepare("INSERT INTO worker_group(name, size) VALUES (?, ?)");
                      s.bind(1, g.name).bind(2, g.size).run();
                      return db_->lastInsertId();
                  });
}

Id Survey::addPerson(const Person& p) {
    const QString text = QStringLiteral("%1 (%2) group %3").arg(p.code, p.name).arg(p.group);
    return change(QStringLiteral("add person"), text, [&] {
        sqlite::Statement s =
            db_->prepare("INSERT INTO person(code, name, worker_group) VALUES (?, ?, ?)");
        s.bind(1, p.code).bind(2, p.name);
        // A group of 0 leaves parameter 3 unbound, so the person's group is stored as NULL.
        if (p.group)
            s.bind(3, p.group);
        s.run();
        return db_->lastInsertId();
    });
}

Id Survey::addCheck(const FieldCheck& c) {
    const QString text = QStringLiteral("meter %1 calibrator %2: %3 dB at %4, %5 dB at %6")
                             .arg(c.meter)
                             .arg(c.calibrator)
                             .arg(c.beforeDb)
                             .arg(c.before.toString(Qt::ISODate))
                             .arg(c.afterDb)
                             .arg(c.after.toString(Qt::ISODate));
    return change(QStringLiteral("add field check"), text, [&] {
        sqlite::Statement s = db_->prepare(
            "INSERT INTO field_check(meter, calibrator, before_at, before_db, after_at, after_db) "
            "VALUES (?, ?, ?, ?, ?, ?)");
        s.bind(1, c.meter).bind(2, c.calibrator).bind(3, c.before.toString(Qt::ISODateWithMs));
        s.bind(4, c.beforeDb).bind(5, c.after.toString(Qt::ISODateWithMs)).bind(6, c.afterDb);
        s.run();
        return db_->lastInsertId();
    });
}

Id Survey::addAssignment(const Assignment& a) {
    const QString text = QStringLiteral("measurement %1 person %2 day %3 %4 %5 ms..%6 ms %7")
                             .arg(a.measurement)
                             .arg(a.person)
                             .arg(dateText(a.day), a.kind)
                             .arg(a.from)
                             .arg(a.to)
                             .arg(a.task);
    return change(QStringLiteral("assign"), text, [&] {
        sqlite::Statement s = db_->prepare(
            "INSERT INTO assignment(measurement, person, day, from_tick, to_tick, "
            "kind, task, hours) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, a.measurement).bind(2, a.person).bind(3, dateText(a.day)).bind(4, a.from);
        s.bind(5, a.to).bind(6, a.kind).bind(7, a.task).bind(8, a.hours).run();
        return db_->lastInsertId();
    });
}

Id Survey::addMeasurement(const Measurement& m, const Readings& r,
                          const std::function<void(std::size_t)>& progress) {
    // times and levels must be of equal, non-zero length, since first and last come from
    // times.front() and times.back().
    if (r.times.size() != r.levels.size() || r.times.empty())
        throw Error(QStringLiteral("%1 holds no readings: not added").arg(m.name));
    const QString text = QStringLiteral("%1 (%2, %3 readings, SHA-256 %4)")
                             .arg(m.name, m.source)
                             .arg(r.times.size())
                             .arg(m.sha256);
    return change(QStringLiteral("add measurement"), text, [&] {
        sqlite::Statement s = db_->prepare(
            "INSERT INTO measurement(name, source, sha256, instrument, position, count, first, "
            "last, interval_s, weighting) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, m.name).bind(2, m.source).bind(3, m.sha256);
        // An instrument or position of 0 leaves its parameter unbound, and so NULL.
        if (m.instrument)
            s.bind(4, m.instrument);
        if (m.position)
            s.bind(5, m.position);
        s.bind(6, static_cast<std::int64_t>(r.times.size())).bind(7, r.times.front());
        s.bind(8, r.times.back()).bind(9, r.intervalS);
        // A weighting of 0 is stored as an empty string, which contents and readings read back as
        // 0.
        s.bind(10, r.weighting ? QString(QLatin1Char(r.weighting)) : QString()).run();
        const Id id = db_->lastInsertId();
        sqlite::Statement block = db_->prepare(
            "INSERT INTO reading_block(measurement, block, times, levels) VALUES (?, ?, ?, ?)");
        // Readings are split into numbered blocks. If kBlockReadings were 4 and there were 10
        // readings, blocks 0, 1 and 2 would hold 4, 4 and 2, and progress would report 4, 8 and
        // 10.
        for (std::size_t at = 0, n = 0; at < r.times.size(); at += kBlockReadings, ++n) {
            const std::size_t count = std::min(kBlockReadings, r.times.size() - at);
            block.bind(1, id).bind(2, static_cast<std::int64_t>(n));
            // The blobs are bound without a copy; the spans point into r, which outlives the run
            // on the next line.
            block.bindBlob(3, bytesOf(std::span<const double>(r.times).subspan(at, count)));
            block.bindBlob(4, bytesOf(std::span<const float>(r.levels).subspan(at, count)));
            block.run();
            if (progress)
                progress(at + count);
        }
        sqlite::Statement zone = db_->prepare(
            "INSERT INTO zone_offset(measurement, from_reading, seconds) VALUES (?, ?, ?)");
        for (const analysis::OffsetChange& o : r.offsets)
            zone.bind(1, id).bind(2, static_cast<std::int64_t>(o.from)).bind(3, o.seconds).run();
        sqlite::Statement mark = db_->prepare(
            "INSERT INTO mark(measurement, kind, from_tick, to_tick, name, hours, "
            "min_hours, max_hours) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        // Exclusions and tasks share the mark table, told apart by kind; exclusions store 0 for
        // all three hour columns.
        for (const analysis::Stretch& e : r.exclusions) {
            mark.bind(1, id).bind(2, QStringLiteral("exclusion")).bind(3, e.from).bind(4, e.to);
            mark.bind(5, QString::fromStdString(e.reason)).bind(6, 0.0).bind(7, 0.0);
            mark.bind(8, 0.0).run();
        }
        for (const analysis::Task& t : r.tasks) {
            mark.bind(1, id).bind(2, QStringLiteral("task")).bind(3, t.from).bind(4, t.to);
            mark.bind(5, QString::fromStdString(t.name)).bind(6, t.hours).bind(7, t.minHours);
            mark.bind(8, t.maxHours).run();
        }
        return id;
    });
}

namespace {

// A read's failure in the user's words: a damaged page shows first when it is read.
template <class F>
auto reading(const QString& path, F&& f) {
    try {
        return f();
    } catch (const sqlite::Error& e) {
        if (e.damaged())
            throw Error(QStringLiteral("%1 is damaged (%2)").arg(native(path), e.message()));
        if (e.busy())
            throw Error(QStringLiteral("%1 is held by another process: try again when it is done")
                            .arg(native(path)));
        throw Error(QStringLiteral("%1 could not be read: %2").arg(native(path), e.message()));
    }
}

QDate dateOf(const QString& s) {
    return QDate::fromString(s, Qt::ISODate);
}

QDateTime instantOf(const QString& s) {
    return QDateTime::fromString(s, Qt::ISODateWithMs);
}

}  // namespace

Contents Survey::contents() const {
    // One Statement variable is reassigned for each table; move assignment finalizes the previous
    // query first.
    return reading(path_, [this] {
        Contents c;
        sqlite::Statement s = db_->prepare(
            "SELECT id, kind, model, serial, class, level FROM instrument ORDER BY id");
        while (s.step())
            c.instruments.push_back({s.integer(0), s.text(1), s.text(2), s.text(3),
                                     static_cast<int>(s.integer(4)), s.real(5)});
        s = db_->prepare(
            "SELECT id, instrument, date, due, laboratory, certificate FROM "
            "verification ORDER BY instrument, date, id");
        while (s.step())
            c.verifications.push_back({s.integer(0), s.integer(1), dateOf(s.text(2)),
                                       dateOf(s.text(3)), s.text(4), s.text(5)});
        s = db_->prepare("SELECT id, name, address, notes FROM site ORDER BY id");
        while (s.step())
            c.sites.push_back({s.integer(0), s.text(1), s.text(2), s.text(3)});
        s = db_->prepare(
            "SELECT id, site, name, placement, height, notes FROM position ORDER BY site, id");
        while (s.step())
            c.positions.push_back(
                {s.integer(0), s.integer(1), s.text(2), s.text(3), s.real(4), s.text(5)});
        s = db_->prepare("SELECT id, name, size FROM worker_group ORDER BY id");
        while (s.step())
            c.groups.push_back({s.integer(0), s.text(1), static_cast<int>(s.integer(2))});
        s = db_->prepare("SELECT id, code, name, worker_group FROM person ORDER BY id");
        // A NULL group reads as 0 through integer, matching how addPerson stores a group of 0.
        while (s.step())
            c.people.push_back({s.integer(0), s.text(1), s.text(2), s.integer(3)});
        s = db_->prepare(
            "SELECT id, name, source, sha256, instrument, position, count, first, "
            "last, interval_s, weighting FROM measurement ORDER BY first, id");
        while (s.step()) {
            const QString w = s.text(10);
            c.measurements.push_back({s.integer(0), s.text(1), s.text(2), s.text(3), s.integer(4),
                                      s.integer(5), s.integer(6), s.real(7), s.real(8), s.real(9),
                                      w.isEmpty() ? char(0) : w.at(0).toLatin1()});
        }
        s = db_->prepare(
            "SELECT id, meter, calibrator, before_at, after_at, before_db, after_db "
            "FROM field_check ORDER BY before_at, id");
        while (s.step())
            c.checks.push_back({s.integer(0), s.integer(1), s.integer(2), instantOf(s.text(3)),
                                instantOf(s.text(4)), s.real(5), s.real(6)});
        s = db_->prepare(
            "SELECT id, measurement, person, day, from_tick, to_tick, kind, task, "
            "hours FROM assignment ORDER BY day, person, from_tick, id");
        while (s.step())
            c.assignments.push_back({s.integer(0), s.integer(1), s.integer(2), dateOf(s.text(3)),
                                     s.integer(4), s.integer(5), s.text(6), s.text(7), s.real(8)});
        return c;
    });
}

Readings Survey::readings(Id measurement) const {
    return reading(path_, [&] {
        Readings r;
        sqlite::Statement m =
            db_->prepare("SELECT count, interval_s, weighting FROM measurement WHERE id = ?");
        m.bind(1, measurement);
        if (!m.step())
            throw Error(
                QStringLiteral("%1 holds no measurement %2").arg(native(path_)).arg(measurement));
        // The stored count serves both to reserve space and to check the blocks afterwards.
        const auto count = static_cast<std::size_t>(m.integer(0));
        r.intervalS = m.real(1);
        const QString w = m.text(2);
        r.weighting = w.isEmpty() ? char(0) : w.at(0).toLatin1();
        const QString what = QStringLiteral("measurement %1's readings").arg(measurement);
        r.times.reserve(count);
        r.levels.reserve(count);
        sqlite::Statement b = db_->prepare(
            "SELECT times, levels FROM reading_block WHERE measurement = ? ORDER BY block");
        b.bind(1, measurement);
        // Blocks are joined in their block number order, which restores the readings' original
        // order.
        while (b.step()) {
            appendBlob(r.times, b.blob(0), what);
            appendBlob(r.levels, b.blob(1), what);
        }
        // Blocks that fall short of or exceed the stored count are reported as damage, with the
        // count found and the count expected.
        if (r.times.size() != count || r.levels.size() != count)
            throw Error(QStringLiteral("%1 is damaged: %2 do not add up (%3 of %4)")
                            .arg(native(path_), what)
                            .arg(r.times.size())
                            .arg(count));
        sqlite::Statement z = db_->prepare(
            "SELECT from_reading, seconds FROM zone_offset WHERE "
            "measurement = ? ORDER BY from_reading");
        z.bind(1, measurement);
        while (z.step())
            r.offsets.push_back(
                {static_cast<std::size_t>(z.integer(0)), static_cast<std::int32_t>(z.integer(1))});
        sqlite::Statement k = db_->prepare(
            "SELECT kind, from_tick, to_tick, name, hours, "
            "min_hours, max_hours FROM mark WHERE measurement = ? "
            "ORDER BY id");
        k.bind(1, measurement);
        while (k.step()) {
            // Any kind other than "exclusion" is read as a task.
            if (k.text(0) == QLatin1String("exclusion"))
                r.exclusions.push_back({k.integer(1), k.integer(2), k.text(3).toStdString()});
            else
                r.tasks.push_back({k.text(3).toStdString(), k.integer(1), k.integer(2), k.real(4),
                                   k.real(5), k.real(6)});
        }
        return r;
    });
}

std::vector<HistoryEntry> Survey::history() const {
    return reading(path_, [this] {
        std::vector<HistoryEntry> h;
        sqlite::Statement s = db_->prepare(
            "SELECT id, at, user, what, old_value, new_value FROM history ORDER BY id");
        while (s.step())
            h.push_back({s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5)});
        return h;
    });
}

namespace {
// The id of the row sql finds by key (and other), or an Error naming what is missing.
Id idOf(const QString& path, sqlite::Database& db, const char* sql, const QString& what,
        const QString& key, Id other = 0) {
    // A row id of 0 is treated as not found, and leads to the Error below.
    const Id id = reading(path, [&] {
        sqlite::Statement s = db.prepare(sql);
        s.bind(1, key);
        // An other of 0 leaves parameter 2 NULL, and "= NULL" matches no row, so positionByName
        // with site 0 always reports the position missing.
        if (other)
            s.bind(2, other);
        return s.step() ? s.integer(0) : Id(0);
    });
    if (!id)
        throw Error(QStringLiteral("%1 holds no %2 '%3'").arg(native(path), what, key));
    return id;
}
}  // namespace

Id Survey::instrumentBySerial(const QString& serial) const {
    return idOf(path_, *db_, "SELECT id FROM instrument WHERE serial = ?",
                QStringLiteral("instrument of serial number"), serial);
}

Id Survey::siteByName(const QString& name) const {
    return idOf(path_, *db_, "SELECT id FROM site WHERE name = ?", QStringLiteral("site"), name);
}

Id Survey::positionByName(Id site, const QString& name) const {
    // The name is bound to the first placeholder and the site to the second, in the order the SQL
    // names them.
    return idOf(path_, *db_, "SELECT id FROM position WHERE name = ? AND site = ?",
                QStringLiteral("position"), name, site);
}

Id Survey::groupByName(const QString& name) const {
    return idOf(path_, *db_, "SELECT id FROM worker_group WHERE name = ?", QStringLiteral("group"),
                name);
}

Id Survey::personByCode(const QString& code) const {
    return idOf(path_, *db_, "SELECT id FROM person WHERE code = ?", QStringLiteral("person"),
                code);
}

}  // namespace survey
