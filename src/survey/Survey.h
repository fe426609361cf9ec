#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cmath>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "analysis/Timeline.h"

namespace sqlite {
class Database;
}

// A survey: one file (SQLite) that holds a whole measurement job: instruments with their
// verifications, sites and positions, people and groups, the measurements with their readings,
// field checks, assignments and the history of every change.
namespace survey {

using Id = std::int64_t;

// The schema this program writes; a file of a higher one was made by a newer SonoDesk.
inline constexpr int kSchemaVersion = 1;
// PRAGMA application_id of a survey: "SDSV".
inline constexpr std::int32_t kApplicationId = 0x53445356;
// Readings are kept in blocks of this many, so that no change holds a whole measurement twice.
inline constexpr std::size_t kBlockReadings = 65536;
// A field check whose readings before and after differ by more than this discards its series.
inline constexpr double kCheckLimitDb = 0.5;

// Why a survey cannot be opened or changed, in words for its user.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

struct Instrument {
    Id id = 0;
    QString kind;  // "meter" or "calibrator"
    QString model, serial;
    int instrumentClass = 0;     // 1 or 2; 0: not given
    double calibratorLevel = 0;  // dB, a calibrator's
};

struct Verification {
    Id id = 0;
    Id instrument = 0;
    QDate date, due;
    QString laboratory, certificate;
};

struct Site {
    Id id = 0;
    QString name, address, notes;
};

struct Position {
    Id id = 0;
    Id site = 0;
    QString name;
    QString placement;  // "worn", "hand-held" or "fixed"
    double heightM = 0;
    QString notes;
};

struct Group {
    Id id = 0;
    QString name;
    int size = 0;  // the workers of the similar-exposure group
};

struct Person {
    Id id = 0;
    QString code, name;
    Id group = 0;  // 0: none
};

// Where a measurement's readings came from.
inline const QStringList& sourceKinds() {
    static const QStringList kinds = {QStringLiteral("live"), QStringLiteral("logger"),
                                      QStringLiteral("graph"), QStringLiteral("table")};
    return kinds;
}

// A measurement as the survey lists it: its readings stay in the file until asked for.
struct Measurement {
    Id id = 0;
    QString name;  // the source file's name
    QString source;
    QString sha256;  // of the source bytes
    Id instrument = 0, position = 0;
    std::int64_t count = 0;
    double first = 0, last = 0;  // wall times (TDateTime) of the first and last reading
    double intervalS = 0;
    char weighting = 0;  // 'A', 'C' or 0: not said
};

// A measurement's readings with what was marked on them.
struct Readings {
    std::vector<double> times;
    std::vector<float> levels;
    std::vector<analysis::OffsetChange> offsets;
    double intervalS = 0;
    char weighting = 0;
    std::vector<analysis::Stretch> exclusions;
    std::vector<analysis::Task> tasks;
    analysis::Timeline timeline() const {
        return analysis::Timeline(
            analysis::Series{times, levels, analysis::kNullLevel, intervalS, offsets});
    }
};

// A calibrator's reading on a meter before and after a series: the series is the meter's
// measurements between the two.
struct FieldCheck {
    Id id = 0;
    Id meter = 0, calibrator = 0;
    QDateTime before, after;
    double beforeDb = 0, afterDb = 0;
    double drift() const { return afterDb - beforeDb; }
    bool failed() const { return std::abs(drift()) > kCheckLimitDb + 1e-9; }
};

// How an assigned stretch counts for its person.
inline const QStringList& assignmentKinds() {
    static const QStringList kinds = {QStringLiteral("task"), QStringLiteral("job"),
                                      QStringLiteral("day")};
    return kinds;
}

// A stretch of a measurement as a person's task sample, job sample or full day, on a working
// day.
struct Assignment {
    Id id = 0;
    Id measurement = 0, person = 0;
    QDate day;
    analysis::Tick from = 0, to = 0;  // instants of the measurement's time line
    QString kind;
    QString task;      // a task sample's task
    double hours = 0;  // the task's daily duration
};

struct HistoryEntry {
    Id id = 0;
    QString at, user, what, oldValue, newValue;
};

struct Contents {
    std::vector<Instrument> instruments;
    std::vector<Verification> verifications;
    std::vector<Site> sites;
    std::vector<Position> positions;
    std::vector<Group> groups;
    std::vector<Person> people;
    std::vector<Measurement> measurements;
    std::vector<FieldCheck> checks;
    std::vector<Assignment> assignments;
};

class Survey {
public:
    // Makes a new survey at path; refused when a file is there.
    static Survey create(const QString& path);
    // Opens a survey; a file that is no survey, damaged or of a newer SonoDesk is refused with
    // the reason and not written. Older ones are brought up to this schema when opened for
    // changes.
    static Survey open(const QString& path, bool forChanges = true);
    ~Survey();
    Survey(Survey&&) noexcept;
    Survey& operator=(Survey&&) noexcept;

    const QString& path() const { return path_; }
    // How long a change waits for another process that holds the survey.
    void setBusyTimeout(int ms);
    sqlite::Database& database() { return *db_; }

    Id addInstrument(const Instrument& i);
    Id addVerification(const Verification& v);
    Id addSite(const Site& s);
    Id addPosition(const Position& p);
    Id addGroup(const Group& g);
    Id addPerson(const Person& p);
    Id addCheck(const FieldCheck& c);
    Id addAssignment(const Assignment& a);
    // Copies the readings in, with their source; progress(readings written) is called after each
    // block and may throw to stop: nothing of the measurement is then kept.
    Id addMeasurement(const Measurement& m, const Readings& r,
                      const std::function<void(std::size_t)>& progress = {});

    Contents contents() const;
    Readings readings(Id measurement) const;
    std::vector<HistoryEntry> history() const;

    // Look-ups by the names the command line gives; an Error naming what is missing.
    Id instrumentBySerial(const QString& serial) const;
    Id siteByName(const QString& name) const;
    Id positionByName(Id site, const QString& name) const;
    Id groupByName(const QString& name) const;
    Id personByCode(const QString& code) const;

private:
    Survey(QString path, std::unique_ptr<sqlite::Database> db);
    // Runs change in one transaction with its line of history; a failure leaves the survey as
    // it was and is told in the user's words.
    template <class F>
    auto change(const QString& what, const QString& newValue, F&& f);
    QString holder() const;
    void claim();

    QString path_;
    std::unique_ptr<sqlite::Database> db_;
};

// The operating-system user that changes are recorded under.
QString osUser();

}  // namespace survey
