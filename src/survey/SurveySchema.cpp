/*
 * Builds and upgrades the tables of a survey file. Each entry of kSteps is the SQL that takes a
 * file from the schema of its index to the next, and migrate runs the needed entries in order,
 * then records the reached version in the file's user_version. The first step makes every table:
 * instruments with verifications, sites with positions, groups and people, measurements with their
 * reading blocks, zone offsets and marks, field checks, assignments, history and holder. Two
 * triggers refuse any update or delete of history, so it only grows, and holder's CHECK (id = 1)
 * allows at most one row.
 */
#include "survey/SurveySchema.h"

#include <QString>

#include <array>

#include "survey/Sqlite.h"
#include "survey/Survey.h"

namespace survey {

namespace {

// Each step takes the schema from its place in the list to the next version. A step, once
// released, is never changed: files made with it are out there.
constexpr std::array<const char*, kSchemaVersion> kSteps = {
    // 0 -> 1: the first survey.
    R"sql(
CREATE TABLE instrument(
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('meter', 'calibrator')),
  model TEXT NOT NULL,
  serial TEXT NOT NULL UNIQUE CHECK (serial <> ''),
  class INTEGER NOT NULL DEFAULT 0 CHECK (class IN (0, 1, 2)),
  level REAL NOT NULL DEFAULT 0);
CREATE TABLE verification(
  id INTEGER PRIMARY KEY,
  instrument INTEGER NOT NULL REFERENCES instrument(id),
  date TEXT NOT NULL,
  laboratory TEXT NOT NULL,
  certificate TEXT NOT NULL,
  due TEXT NOT NULL DEFAULT '');
CREATE TABLE site(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE CHECK (name <> ''),
  address TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT '');
CREATE TABLE position(
  id INTEGER PRIMARY KEY,
  site INTEGER NOT NULL REFERENCES site(id),
  name TEXT NOT NULL CHECK (name <> ''),
  placement TEXT NOT NULL CHECK (placement IN ('worn', 'hand-held', 'fixed')),
  height REAL NOT NULL DEFAULT 0,
  notes TEXT NOT NULL DEFAULT '',
  UNIQUE (site, name));
CREATE TABLE worker_group(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE CHECK (name <> ''),
  size INTEGER NOT NULL DEFAULT 0 CHECK (size >= 0));
CREATE TABLE person(
  id INTEGER PRIMARY KEY,
  code TEXT NOT NULL UNIQUE CHECK (code <> ''),
  name TEXT NOT NULL DEFAULT '',
  worker_group INTEGER REFERENCES worker_group(id));
CREATE TABLE measurement(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  source TEXT NOT NULL CHECK (source IN ('live', 'logger', 'graph', 'table')),
  sha256 TEXT NOT NULL,
  instrument INTEGER REFERENCES instrument(id),
  position INTEGER REFERENCES position(id),
  count INTEGER NOT NULL,
  first REAL NOT NULL,
  last REAL NOT NULL,
  interval_s REAL NOT NULL,
  weighting TEXT NOT NULL DEFAULT '');
CREATE TABLE reading_block(
  measurement INTEGER NOT NULL REFERENCES measurement(id),
  block INTEGER NOT NULL,
  times BLOB NOT NULL,
  levels BLOB NOT NULL,
  PRIMARY KEY (measurement, block));
CREATE TABLE zone_offset(
  measurement INTEGER NOT NULL REFERENCES measurement(id),
  from_reading INTEGER NOT NULL,
  seconds INTEGER NOT NULL);
CREATE TABLE mark(
  id INTEGER PRIMARY KEY,
  measurement INTEGER NOT NULL REFERENCES measurement(id),
  kind TEXT NOT NULL CHECK (kind IN ('exclusion', 'task')),
  from_tick INTEGER NOT NULL,
  to_tick INTEGER NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  hours REAL NOT NULL DEFAULT 0,
  min_hours REAL NOT NULL DEFAULT 0,
  max_hours REAL NOT NULL DEFAULT 0);
CREATE TABLE field_check(
  id INTEGER PRIMARY KEY,
  meter INTEGER NOT NULL REFERENCES instrument(id),
  calibrator INTEGER NOT NULL REFERENCES instrument(id),
  before_at TEXT NOT NULL,
  before_db REAL NOT NULL,
  after_at TEXT NOT NULL,
  after_db REAL NOT NULL);
CREATE TABLE assignment(
  id INTEGER PRIMARY KEY,
  measurement INTEGER NOT NULL REFERENCES measurement(id),
  person INTEGER NOT NULL REFERENCES person(id),
  day TEXT NOT NULL,
  from_tick INTEGER NOT NULL,
  to_tick INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('task', 'job', 'day')),
  task TEXT NOT NULL DEFAULT '',
  hours REAL NOT NULL DEFAULT 0,
  CHECK (from_tick < to_tick));
CREATE TABLE history(
  id INTEGER PRIMARY KEY,
  at TEXT NOT NULL,
  user TEXT NOT NULL,
  what TEXT NOT NULL,
  old_value TEXT NOT NULL,
  new_value TEXT NOT NULL);
CREATE TRIGGER history_kept_on_update BEFORE UPDATE ON history
  BEGIN SELECT RAISE(ABORT, 'the history is kept as it was written'); END;
CREATE TRIGGER history_kept_on_delete BEFORE DELETE ON history
  BEGIN SELECT RAISE(ABORT, 'the history is kept as it was written'); END;
CREATE TABLE holder(
  id INTEGER PRIMARY KEY CHECK (id = 1),
  user TEXT NOT NULL,
  host TEXT NOT NULL,
  pid INTEGER NOT NULL,
  since TEXT NOT NULL);
)sql",
};

}  // namespace

// Runs one step per version, from through to − 1, so going from 0 to 1 runs kSteps[0] alone; with
// from equal to to no step runs and only the version is rewritten.
void migrate(sqlite::Database& db, int from, int to) {
    // kSteps.at throws std::out_of_range when v reaches a version with no step, after the steps
    // before it have run.
    for (int v = from; v < to; ++v)
        db.exec(kSteps.at(static_cast<std::size_t>(v)));
    // Reached only when no step threw, so the recorded version moves only after every needed step
    // has been executed.
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(to).toUtf8().constData());
}

}  // namespace survey
