/*
 * Runs the survey subcommand of the command-line tool, where each change to a survey file is its
 * own command. cmdSurvey checks the subcommand and the number of positional arguments, then opens
 * the survey file. The three commands that take the survey as const (list, exposure, report) open
 * it with a false second argument. Every other subcommand goes through change, which builds one
 * record from the options, hands it to the survey and prints the number the survey gives back. The
 * option helpers throw usage errors, and any survey::Error is turned into a file failure.
 */
#include <QCryptographicHash>
#include <QFileInfo>

#include <cmath>

#include "cli/CliCommands.h"
#include "cli/CliFailure.h"
#include "cli/CliOptions.h"
#include "cli/CliReaders.h"
#include "cli/CliStreams.h"
#include "cli/CliSurvey.h"
#include "survey/SurveyExposure.h"

// sonodesk-cli survey: a measurement job in one survey file, a subcommand for each change.
namespace cli {

namespace {

// Turns a survey error into a Failure that carries the file exit code and the error's own message;
// cmdSurvey throws it for every survey::Error.
Failure surveyFailure(const survey::Error& e) {
    return Failure{kExitFile, e.message()};
}

// An option that is given but empty counts as missing, so `--model ""` fails just as an absent
// `--model` does.
QString required(const Args& a, const char* name, const QString& sub) {
    if (!a.has(name) || a.value(name).isEmpty())
        throw usage(QStringLiteral("survey %1 needs --%2").arg(sub, QLatin1String(name)));
    return a.value(name);
}

// The fallback is used only when the option is absent. An empty result goes to required, which
// throws the "needs --NAME" message instead of the "give" message.
QString oneOf(const Args& a, const char* name, const QString& sub, const QStringList& allowed,
              const QString& fallback = {}) {
    const QString v = a.has(name) ? a.value(name) : fallback;
    if (v.isEmpty())
        return required(a, name, sub);
    // The message lists the allowed values joined by '|', e.g. "--kind gauge: give
    // meter|calibrator".
    if (!allowed.contains(v))
        throw usage(QStringLiteral("--%1 %2: give %3")
                        .arg(QLatin1String(name), v, allowed.join(QLatin1Char('|'))));
    return v;
}

QDateTime checkTime(const Args& a, const char* name, const QString& sub) {
    const QString text = required(a, name, sub);
    // ISODateWithMs takes both local times and times with an offset, as the message shows; any
    // other text gives an invalid QDateTime and a usage error.
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        throw usage(QStringLiteral("--%1 %2 is no time: give 2026-03-02T07:55:00 (or with its "
                                   "offset, +01:00)")
                        .arg(QLatin1String(name), text));
    return t;
}

// required only enforces presence here and its value is discarded; numberOption does the parsing.
double levelOf(const Args& a, const char* name, const QString& sub) {
    required(a, name, sub);
    return numberOption(a, name);
}

// The kind of source a file's suffix says: a collection file is the logger's download, a graph
// file a recording's or an opened graph's, any other a table.
QString sourceOf(const Args& a, const QString& path) {
    // An explicit --source overrides the suffix and must be one of survey::sourceKinds(); the
    // message names add-measurement, its only caller.
    if (a.has("source"))
        return oneOf(a, "source", QStringLiteral("add-measurement"), survey::sourceKinds());
    const QString s = suffixOf(path);
    if (s == QLatin1String("rec"))
        return QStringLiteral("logger");
    if (s == QLatin1String("ghf"))
        return QStringLiteral("graph");
    return QStringLiteral("table");
}

// Counts whole days from 1899-12-30. floor, unlike truncation, keeps values before that epoch on
// the earlier day: -0.5 days gives 1899-12-29, not 1899-12-30.
QDate dateOfTick(analysis::Tick wall) {
    return QDate(1899, 12, 30)
        .addDays(static_cast<qint64>(std::floor(static_cast<double>(analysis::dayOf(wall)) /
                                                static_cast<double>(analysis::kTicksPerDay))));
}

// The positionals are the subcommand, the survey path and the file, so exactly three are needed.
int addMeasurement(const Args& a, const Io& io, survey::Survey& s) {
    if (a.positional.size() != 3)
        throw usage(QStringLiteral("survey add-measurement takes SURVEY FILE"));
    const QString path = a.positional[2];
    survey::Measurement m;
    m.name = QFileInfo(path).fileName();
    m.source = sourceOf(a, path);
    if (a.has("serial"))
        m.instrument = s.instrumentBySerial(a.value("serial"));
    // A position's name is looked up within a site, so --position also needs --site.
    if (a.has("position"))
        m.position =
            s.positionByName(s.siteByName(required(a, "site", QStringLiteral("add-measurement"))),
                             a.value("position"));
    // readReadings feeds the hash as it reads, so the digest covers the bytes the readings came
    // from.
    QCryptographicHash sha(QCryptographicHash::Sha256);
    FileReadings f = readReadings(a, path, &sha);
    // Reached after the file is read and before the survey is touched, so the message given here
    // holds.
    stopPoint(QStringLiteral("the survey was not changed"));
    // toHex gives the 32-byte SHA-256 digest as 64 lowercase hex characters.
    m.sha256 = QString::fromLatin1(sha.result().toHex());
    survey::Readings r;
    // times and levels are moved because they may be large; f is not used afterwards.
    r.times = std::move(f.times);
    r.levels = std::move(f.levels);
    r.offsets = f.offsets;
    r.intervalS = f.intervalS;
    r.weighting = f.weighting;
    r.exclusions = f.exclusions;
    r.tasks = f.tasks;
    // The callback ignores the count it gets and offers the same stop point while the survey adds
    // the readings.
    const survey::Id id = s.addMeasurement(
        m, r, [](std::size_t) { stopPoint(QStringLiteral("the survey was not changed")); });
    io.out(QStringLiteral("%1\n").arg(id).toUtf8());
    return kExitOk;
}

int assign(const Args& a, const Io& io, survey::Survey& s) {
    const QString sub = QStringLiteral("assign");
    bool ok = false;
    // toLongLong fails on text such as "abc"; the check also rejects "0" and "-3", so only
    // positive numbers get through.
    const survey::Id measurement = required(a, "measurement", sub).toLongLong(&ok);
    if (!ok || measurement <= 0)
        throw usage(QStringLiteral("--measurement takes the number survey list gives"));
    survey::Assignment x;
    x.measurement = measurement;
    x.person = s.personByCode(required(a, "person", sub));
    x.kind = oneOf(a, "kind", sub, survey::assignmentKinds());
    // Presence is enforced first, so the kNoTick and kLastTick defaults of tickOption are never
    // used here.
    required(a, "from", sub);
    required(a, "to", sub);
    const analysis::Tick from = tickOption(a, "from", analysis::kNoTick);
    const analysis::Tick to = tickOption(a, "to", analysis::kLastTick);
    if (emptyRange(from, to))
        throw usage(
            QStringLiteral("--from %1 is not before --to %2").arg(a.value("from"), a.value("to")));
    // Only a task assignment carries a task name and hours; any other kind that is given --task or
    // --hours is rejected, not silently ignored.
    if (x.kind == QLatin1String("task")) {
        x.task = required(a, "task", sub);
        required(a, "hours", sub);
        x.hours = numberOption(a, "hours");
    } else if (a.has("task") || a.has("hours"))
        throw usage(QStringLiteral("--task and --hours go with --kind task"));
    // The stretch's ends as instants of the measurement's own time line.
    const survey::Readings r = s.readings(measurement);
    // The ticks the user gave become instants of the measurement's own time line, so the
    // assignment needs the stored readings of that measurement.
    const analysis::Timeline t = r.timeline();
    x.from = instantOf(from, t);
    x.to = instantOf(to, t);
    // Without --day, the day is the calendar date of the wall time at the stretch's start.
    x.day = a.has("day") ? dateOption(a, "day") : dateOfTick(t.wallOf(x.from));
    io.out(QStringLiteral("%1\n").arg(s.addAssignment(x)).toUtf8());
    return kExitOk;
}

int list(const Args& a, const Io& io, const survey::Survey& s) {
    const survey::Contents c = s.contents();
    // Writes JSON rows with --json and a table otherwise. The record kinds come one after another,
    // instruments first and assignments last.
    RowWriter w(io.out, a.has("json"), {"table", "id", "name", "details"});
    const auto row = [&](const char* table, survey::Id id, const QString& name,
                         const QString& details) {
        w.row({textCell(QLatin1String(table)), numberCell(id), textCell(name), textCell(details)});
    };
    const QDate today = QDate::currentDate();
    for (const auto& i : c.instruments) {
        QString d = QStringLiteral("%1 %2").arg(i.kind, i.model);
        if (i.instrumentClass)
            d += QStringLiteral(", class %1").arg(i.instrumentClass);
        if (i.kind == QLatin1String("calibrator"))
            d += QStringLiteral(", %1 dB").arg(i.calibratorLevel, 0, 'f', 1);
        // A default QDate is invalid. Only valid due dates count, and the latest one is kept: dues
        // of 2025-01-01 and 2026-06-01 keep 2026-06-01. The note appears only when that latest
        // date is already past, so a newer current verification hides an older lapsed one.
        QDate due;
        for (const auto& v : c.verifications)
            if (v.instrument == i.id && v.due.isValid())
                due = std::max(due, v.due);
        if (due.isValid() && due < today)
            d += QStringLiteral(", verification due since %1").arg(due.toString(Qt::ISODate));
        row("instrument", i.id, i.serial, d);
    }
    for (const auto& v : c.verifications)
        row("verification", v.id, v.certificate,
            QStringLiteral("instrument %1 verified %2 by %3, due %4")
                .arg(v.instrument)
                .arg(v.date.toString(Qt::ISODate), v.laboratory, v.due.toString(Qt::ISODate)));
    for (const auto& x : c.sites)
        row("site", x.id, x.name, x.address);
    for (const auto& p : c.positions)
        row("position", p.id, p.name,
            QStringLiteral("site %1, %2, %3 m").arg(p.site).arg(p.placement).arg(p.heightM));
    for (const auto& g : c.groups)
        row("group", g.id, g.name, QStringLiteral("%1 workers").arg(g.size));
    for (const auto& p : c.people)
        row("person", p.id, p.code, QStringLiteral("%1, group %2").arg(p.name).arg(p.group));
    for (const auto& m : c.measurements) {
        bool failed = false;
        // The check note is appended after "; " only when it is not empty.
        const QString note = survey::checkNote(c, m, &failed);
        row("measurement", m.id, m.name,
            QStringLiteral("%1, %2 readings from %3 to %4, instrument %5, SHA-256 %6%7")
                .arg(m.source)
                .arg(m.count)
                .arg(QString::fromLatin1(isoTime(m.first)), QString::fromLatin1(isoTime(m.last)))
                .arg(m.instrument)
                .arg(m.sha256, note.isEmpty() ? QString() : QStringLiteral("; ") + note));
    }
    for (const auto& k : c.checks)
        row("check", k.id, {},
            QStringLiteral("meter %1, calibrator %2: %3 dB at %4, %5 dB at %6%7")
                .arg(k.meter)
                .arg(k.calibrator)
                .arg(k.beforeDb, 0, 'f', 2)
                .arg(k.before.toString(Qt::ISODate))
                .arg(k.afterDb, 0, 'f', 2)
                .arg(k.after.toString(Qt::ISODate),
                     k.failed() ? QStringLiteral(", failed") : QString()));
    for (const auto& x : c.assignments)
        row("assignment", x.id, x.task,
            QStringLiteral("measurement %1, person %2, %3 on %4")
                .arg(x.measurement)
                .arg(x.person)
                .arg(x.kind, x.day.toString(Qt::ISODate)));
    return kExitOk;
}

int exposure(const Args& a, const Io& io, const survey::Survey& s) {
    survey::ExposureOptions o;
    // --te replaces the teHours default of ExposureOptions.
    if (a.has("te"))
        o.teHours = numberOption(a, "te");
    RowWriter w(io.out, a.has("json"),
                {"scope", "person", "group", "day", "strategy", "samples", "measured_s", "laeq",
                 "lex8h", "u", "U", "discarded", "measurements", "flags"});
    for (const survey::ExposureFigure& f : survey::surveyExposure(s, o)) {
        QStringList ids;
        for (survey::Id id : f.measurements)
            ids << QString::number(id);
        // A figure with an invalid day covers every day and is shown as "all"; unset levels go to
        // levelCell with a false flag instead of a number.
        w.row({textCell(f.scope == survey::ExposureFigure::Scope::Person ? QStringLiteral("person")
                                                                         : QStringLiteral("group")),
               textCell(f.person), textCell(f.group),
               textCell(f.day.isValid() ? f.day.toString(Qt::ISODate) : QStringLiteral("all")),
               textCell(QLatin1String(analysis::strategyName(f.iso.strategy))),
               numberCell(f.iso.samples), secondsCell(f.measured),
               levelCell(f.laeq, analysis::isSet(f.laeq)),
               levelCell(f.iso.lex8h, analysis::isSet(f.iso.lex8h)),
               levelCell(f.iso.u, analysis::isSet(f.iso.u)),
               levelCell(f.iso.U, analysis::isSet(f.iso.U)),
               textCell(f.discarded ? QStringLiteral("yes") : QStringLiteral("no")),
               textCell(ids.join(QLatin1Char(' '))), textCell(f.flags.join(QStringLiteral("; ")))});
    }
    return kExitOk;
}

// A change that prints the new row's number.
int added(const Io& io, survey::Id id) {
    io.out(QStringLiteral("%1\n").arg(id).toUtf8());
    return kExitOk;
}

// cmdSurvey has already handled create, list, exposure and report, so the final throw is reached
// only for a listed name that has no branch here.
int change(const QString& sub, const Args& a, const Io& io, survey::Survey& s) {
    if (sub == QLatin1String("add-instrument")) {
        survey::Instrument i;
        i.kind = oneOf(a, "kind", sub, {QStringLiteral("meter"), QStringLiteral("calibrator")});
        i.model = required(a, "model", sub);
        i.serial = required(a, "serial", sub);
        // A class of 0 stands for "not given"; list and surveyCommands leave it out on that value.
        i.instrumentClass = a.has("class") ? wholeOption(a, "class") : 0;
        // A calibrator must have its reference level, and a meter must not be given one.
        if (i.kind == QLatin1String("calibrator"))
            i.calibratorLevel = levelOf(a, "level", sub);
        else if (a.has("level"))
            throw usage(QStringLiteral("--level is a calibrator's"));
        return added(io, s.addInstrument(i));
    }
    if (sub == QLatin1String("add-verification")) {
        survey::Verification v;
        // The instrument is found by serial, so add-instrument must come first.
        v.instrument = s.instrumentBySerial(required(a, "serial", sub));
        required(a, "date", sub);
        v.date = dateOption(a, "date");
        v.due = dateOption(a, "due");
        v.laboratory = required(a, "laboratory", sub);
        v.certificate = required(a, "certificate", sub);
        return added(io, s.addVerification(v));
    }
    if (sub == QLatin1String("add-site"))
        return added(
            io, s.addSite({0, required(a, "name", sub), a.value("address"), a.value("notes")}));
    if (sub == QLatin1String("add-position")) {
        survey::Position p;
        p.site = s.siteByName(required(a, "site", sub));
        p.name = required(a, "name", sub);
        p.placement =
            oneOf(a, "placement", sub,
                  {QStringLiteral("worn"), QStringLiteral("hand-held"), QStringLiteral("fixed")});
        // A height of 0 means none was given; surveyCommands writes --height only when it is above
        // 0.
        p.heightM = a.has("height") ? numberOption(a, "height") : 0;
        p.notes = a.value("notes");
        return added(io, s.addPosition(p));
    }
    if (sub == QLatin1String("add-group")) {
        required(a, "size", sub);
        return added(io, s.addGroup({0, required(a, "name", sub), wholeOption(a, "size")}));
    }
    if (sub == QLatin1String("add-person"))
        return added(io, s.addPerson({0, required(a, "code", sub), a.value("name"),
                                      a.has("group") ? s.groupByName(a.value("group")) : 0}));
    if (sub == QLatin1String("add-check")) {
        survey::FieldCheck k;
        k.meter = s.instrumentBySerial(required(a, "serial", sub));
        k.calibrator = s.instrumentBySerial(required(a, "calibrator", sub));
        k.before = checkTime(a, "before", sub);
        k.after = checkTime(a, "after", sub);
        // The before time must be strictly earlier; equal times are rejected as well.
        if (!(k.before < k.after))
            throw usage(QStringLiteral("--before %1 is not before --after %2")
                            .arg(a.value("before"), a.value("after")));
        k.beforeDb = levelOf(a, "before-level", sub);
        k.afterDb = levelOf(a, "after-level", sub);
        return added(io, s.addCheck(k));
    }
    if (sub == QLatin1String("add-measurement"))
        return addMeasurement(a, io, s);
    if (sub == QLatin1String("assign"))
        return assign(a, io, s);
    throw usage(QStringLiteral("unknown survey subcommand '%1' (try survey --help)").arg(sub));
}

}  // namespace

const QStringList& surveySubcommands() {
    static const QStringList subs = {QStringLiteral("create"),
                                     QStringLiteral("add-instrument"),
                                     QStringLiteral("add-verification"),
                                     QStringLiteral("add-site"),
                                     QStringLiteral("add-position"),
                                     QStringLiteral("add-group"),
                                     QStringLiteral("add-person"),
                                     QStringLiteral("add-measurement"),
                                     QStringLiteral("add-check"),
                                     QStringLiteral("assign"),
                                     QStringLiteral("list"),
                                     QStringLiteral("exposure"),
                                     QStringLiteral("report")};
    return subs;
}

int cmdSurvey(const Args& a, const Io& io) {
    // positional[0] is the subcommand and positional[1] the survey file.
    const QString sub = a.positional[0];
    if (!surveySubcommands().contains(sub))
        throw usage(QStringLiteral("unknown survey subcommand '%1': give one of %2")
                        .arg(sub, surveySubcommands().join(QStringLiteral(", "))));
    if (a.positional.size() < 2)
        throw usage(QStringLiteral("survey %1 needs the survey file").arg(sub));
    // Only add-measurement takes a third positional, the measurement file.
    if (sub != QLatin1String("add-measurement") && a.positional.size() > 2)
        throw usage(QStringLiteral("unexpected argument '%1'").arg(a.positional[2]));
    const QString path = a.positional[1];
    // Only survey::Error is converted here; usage errors and other failures pass through
    // unchanged.
    try {
        if (sub == QLatin1String("create")) {
            survey::Survey::create(path);
            return kExitOk;
        }
        if (sub == QLatin1String("report"))
            return surveyReport(a, io, survey::Survey::open(path, false));
        if (sub == QLatin1String("list"))
            return list(a, io, survey::Survey::open(path, false));
        if (sub == QLatin1String("exposure"))
            return exposure(a, io, survey::Survey::open(path, false));
        survey::Survey s = survey::Survey::open(path);
        return change(sub, a, io, s);
    } catch (const survey::Error& e) {
        throw surveyFailure(e);
    }
}

}  // namespace cli
