/*
 * Writes a group's noise report as a PDF and replays a whole survey as command lines. surveyReport
 * takes the group's job assignments and loads each measurement's readings and time line only once.
 * It summarises each sample over its stretch and gathers the group's meters, field checks,
 * positions and verifications into the report titles. It then adds five appendices, one of them
 * the command lines from surveyCommands, and a line that reproduces the report. Last, it renders
 * the PDF in memory and streams it to --out. surveyCommands orders its lines so that each one
 * finds, by serial, name or code, the records made by earlier lines.
 */
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

#include <map>
#include <memory>
#include <set>

#include "analysis/Summary.h"
#include "cli/CliCommands.h"
#include "cli/CliFailure.h"
#include "cli/CliOptions.h"
#include "cli/CliStreams.h"
#include "cli/CliSurvey.h"
#include "report/Report.h"
#include "survey/SurveyExposure.h"

// survey report, and the survey as the commands that make it.
namespace cli {

namespace {

// A word as a POSIX shell takes it.
QString word(const QString& w) {
    // Words made only of these characters need no quoting in a POSIX shell.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:+,=@%-]+$"));
    static const QRegularExpression special(QStringLiteral("[$`\\\\\"!]"));
    // An empty word fails the plain pattern, since it needs at least one character, and comes out
    // as "".
    if (plain.match(w).hasMatch())
        return w;
    // Double quotes where they suffice, which other shells than POSIX ones read too.
    if (!special.match(w).hasMatch())
        return QLatin1Char('"') + w + QLatin1Char('"');
    // Inside single quotes nothing is special, so each ' becomes '\'' (close the quote, add an
    // escaped quote, reopen): it's $5 gives 'it'\''s $5'.
    QString q = w;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// rest holds option/value pairs, and a pair whose value is empty is left out. An odd last element
// is a positional: {--a, x, --b, "", f.rec} gives "sonodesk-cli survey SUB PATH --a x f.rec".
QString line(const QString& sub, const QString& path, const QStringList& rest) {
    QStringList w = {QStringLiteral("sonodesk-cli"), QStringLiteral("survey"), sub, word(path)};
    for (int k = 0; k + 1 < rest.size(); k += 2)
        if (!rest[k + 1].isEmpty())
            w << rest[k] << word(rest[k + 1]);
    // k starts at rest.size() rounded down to even, so only an odd trailing element is written
    // here.
    for (int k = rest.size() - rest.size() % 2; k < rest.size(); ++k)
        w << word(rest[k]);
    return w.join(QLatin1Char(' '));
}

QString number(double v) {
    // Ten significant digits without trailing zeros, so 93.8 prints as "93.8" and the value can be
    // read back.
    return QString::number(v, 'g', 10);
}

// An instant of a time line as the command line takes one: UTC, to the millisecond.
QString instantText(analysis::Tick t) {
    // A tick is taken as milliseconds since 1899-12-30 00:00 UTC, and the result keeps its
    // milliseconds, the form assign reads for --from and --to.
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)
        .addMSecs(t)
        .toString(Qt::ISODateWithMs);
}

// A linear search that returns nullptr when no record has the id; callers check for it before use,
// except where the id was just looked up.
template <class T>
const T* byId(const std::vector<T>& v, survey::Id id) {
    for (const T& x : v)
        if (x.id == id)
            return &x;
    return nullptr;
}

report::NamedTable appendix(const QString& name, const QString& title, const QStringList& header,
                            std::vector<QStringList> rows) {
    report::NamedTable t;
    t.name = name;
    t.title = title;
    t.table.header = header;
    t.table.rows = std::move(rows);
    return t;
}

// An unknown instrument gives an empty serial, and line() then drops the option.
QString serialOf(const survey::Contents& c, survey::Id id) {
    const survey::Instrument* i = byId(c.instruments, id);
    return i ? i->serial : QString();
}

}  // namespace

QStringList surveyCommands(const survey::Survey& s, const QString& path) {
    const survey::Contents c = s.contents();
    // The record kinds follow their dependencies: instruments before the verifications that name
    // their serials, sites before positions, groups before people, and measurements before the
    // checks and the assignments that refer to them.
    QStringList out = {line(QStringLiteral("create"), path, {})};
    for (const auto& i : c.instruments)
        out << line(
            QStringLiteral("add-instrument"), path,
            {QStringLiteral("--kind"), i.kind, QStringLiteral("--model"), i.model,
             QStringLiteral("--serial"), i.serial, QStringLiteral("--class"),
             i.instrumentClass ? QString::number(i.instrumentClass) : QString(),
             QStringLiteral("--level"),
             i.kind == QLatin1String("calibrator") ? number(i.calibratorLevel) : QString()});
    for (const auto& v : c.verifications)
        out << line(QStringLiteral("add-verification"), path,
                    {QStringLiteral("--serial"), serialOf(c, v.instrument),
                     QStringLiteral("--date"), v.date.toString(Qt::ISODate),
                     QStringLiteral("--laboratory"), v.laboratory, QStringLiteral("--certificate"),
                     v.certificate, QStringLiteral("--due"), v.due.toString(Qt::ISODate)});
    for (const auto& x : c.sites)
        out << line(QStringLiteral("add-site"), path,
                    {QStringLiteral("--name"), x.name, QStringLiteral("--address"), x.address,
                     QStringLiteral("--notes"), x.notes});
    for (const auto& p : c.positions) {
        const survey::Site* site = byId(c.sites, p.site);
        out << line(
            QStringLiteral("add-position"), path,
            {QStringLiteral("--site"), site ? site->name : QString(), QStringLiteral("--name"),
             p.name, QStringLiteral("--placement"), p.placement, QStringLiteral("--height"),
             p.heightM > 0 ? number(p.heightM) : QString(), QStringLiteral("--notes"), p.notes});
    }
    for (const auto& g : c.groups)
        out << line(
            QStringLiteral("add-group"), path,
            {QStringLiteral("--name"), g.name, QStringLiteral("--size"), QString::number(g.size)});
    for (const auto& p : c.people) {
        const survey::Group* g = byId(c.groups, p.group);
        out << line(QStringLiteral("add-person"), path,
                    {QStringLiteral("--code"), p.code, QStringLiteral("--name"), p.name,
                     QStringLiteral("--group"), g ? g->name : QString()});
    }
    // Measurements in the order they were added, so that their numbers come out the same.
    std::vector<survey::Measurement> ms = c.measurements;
    // assign refers to measurements by number, so the numbers must come out in the same order for
    // the replayed commands to point at the same measurements.
    std::sort(ms.begin(), ms.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    for (const auto& m : ms) {
        const survey::Position* p = byId(c.positions, m.position);
        const survey::Site* site = p ? byId(c.sites, p->site) : nullptr;
        out << line(
            QStringLiteral("add-measurement"), path,
            {QStringLiteral("--source"), m.source, QStringLiteral("--serial"),
             serialOf(c, m.instrument), QStringLiteral("--site"), site ? site->name : QString(),
             QStringLiteral("--position"), p ? p->name : QString(), m.name});
    }
    for (const auto& k : c.checks)
        out << line(
            QStringLiteral("add-check"), path,
            {QStringLiteral("--serial"), serialOf(c, k.meter), QStringLiteral("--calibrator"),
             serialOf(c, k.calibrator), QStringLiteral("--before"), k.before.toString(Qt::ISODate),
             QStringLiteral("--before-level"), number(k.beforeDb), QStringLiteral("--after"),
             k.after.toString(Qt::ISODate), QStringLiteral("--after-level"), number(k.afterDb)});
    for (const auto& x : c.assignments) {
        const survey::Person* p = byId(c.people, x.person);
        out << line(QStringLiteral("assign"), path,
                    {QStringLiteral("--measurement"), QString::number(x.measurement),
                     QStringLiteral("--person"), p ? p->code : QString(), QStringLiteral("--kind"),
                     x.kind, QStringLiteral("--from"), instantText(x.from), QStringLiteral("--to"),
                     instantText(x.to), QStringLiteral("--task"), x.task, QStringLiteral("--hours"),
                     x.kind == QLatin1String("task") ? number(x.hours) : QString(),
                     QStringLiteral("--day"), x.day.toString(Qt::ISODate)});
    }
    return out;
}

int surveyReport(const Args& a, const Io& io, const survey::Survey& s) {
    if (!a.has("out"))
        throw usage(QStringLiteral("survey report needs --out REPORT.pdf"));
    if (!a.has("group"))
        throw usage(QStringLiteral("survey report needs --group NAME: the report is a group's"));
    const QString out = a.value("out");
    checkTarget(out, {s.path()});
    // Rendering needs a QGuiApplication; a plain QCoreApplication leads to a file failure before
    // any work is done.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw Failure{kExitFile, QStringLiteral("the report needs the program's fonts: run "
                                                "sonodesk-cli survey report as a command of its "
                                                "own")};
    const survey::Contents c = s.contents();
    const QString groupName = a.value("group");
    // groupByName resolves the name, and the dereference below relies on that id being in the
    // contents.
    const survey::Id groupId = s.groupByName(groupName);
    const survey::Group& group = *byId(c.groups, groupId);
    survey::ExposureOptions o;
    if (a.has("te"))
        o.teHours = numberOption(a, "te");

    // The group's job samples over every day, each on its measurement's own time line.
    std::vector<const survey::Assignment*> samples;
    // Only "job" assignments of people in the group count; an assignment whose person is missing
    // is skipped.
    for (const auto& x : c.assignments) {
        const survey::Person* p = byId(c.people, x.person);
        if (x.kind == QLatin1String("job") && p && p->group == groupId)
            samples.push_back(&x);
    }
    if (samples.empty())
        throw Failure{
            kExitFile,
            QStringLiteral("group %1 has no job samples: no report written").arg(groupName)};
    // Both maps are keyed by measurement, so a measurement with several samples is loaded once.
    // unique_ptr keeps each time line at a fixed address, since in.fileSamples and in.timeline
    // hold pointers to it until reportPdf returns.
    std::map<survey::Id, std::unique_ptr<survey::Readings>> readings;
    std::map<survey::Id, std::unique_ptr<analysis::Timeline>> timelines;
    report::Input in;
    std::set<survey::Id> meters, positions;
    for (const survey::Assignment* x : samples) {
        auto& r = readings[x->measurement];
        if (!r) {
            r = std::make_unique<survey::Readings>(s.readings(x->measurement));
            timelines[x->measurement] = std::make_unique<analysis::Timeline>(r->timeline());
        }
        const analysis::Timeline& t = *timelines[x->measurement];
        analysis::Selection sel;
        sel.from = x->from;
        // The selection ends one tick before the assignment's to, while the file sample keeps
        // x->to itself.
        sel.to = x->to - 1;
        sel.exclusions = r->exclusions;
        const analysis::Summary sum = analysis::summarize(t, sel);
        const survey::Measurement& m = *byId(c.measurements, x->measurement);
        meters.insert(m.instrument);
        positions.insert(m.position);
        in.fileSamples.push_back({m.name,
                                  m.sha256,
                                  {{x->from, x->to, m.name.toStdString()}, sum.measured, sum.laeq},
                                  t.wallOf(sum.start),
                                  &t,
                                  sel});
        // Each sample's levels are added to the one pool the report works from.
        analysis::addLevels(in.fileLevels, t, sel);
        // The first sample's time line serves as the report's time line.
        if (!in.timeline)
            in.timeline = &t;
    }
    // The meters and the checks of the group's series; the class the worst of the meters'.
    QStringList models, serials, placements, sites, checkRows;
    int worstClass = 1;
    QDate meterVerified, calibratorVerified;
    for (survey::Id id : meters) {
        const survey::Instrument* i = byId(c.instruments, id);
        if (!i)
            continue;
        models << i->model;
        serials << i->serial;
        // A meter whose class is not given counts as class 2, so a class 1 meter together with one
        // whose class is unset gives 2.
        worstClass = std::max(worstClass, i->instrumentClass ? i->instrumentClass : 2);
        for (const auto& v : c.verifications)
            if (v.instrument == id && (!meterVerified.isValid() || v.date < meterVerified))
                meterVerified = v.date;  // the oldest verification of the meters
    }
    std::optional<double> before, after;
    const survey::Instrument* calibrator = nullptr;
    // calibrator is reset on each check of a group meter, so it ends as the calibrator of the last
    // such check in the list.
    for (const auto& k : c.checks)
        if (meters.count(k.meter)) {
            calibrator = byId(c.instruments, k.calibrator);
            // The check that moved most stands for the group's series.
            if (!before || std::abs(k.drift()) > std::abs(*after - *before)) {
                before = k.beforeDb;
                after = k.afterDb;
            }
        }
    // For the calibrator the latest verification is kept, while for the meters the oldest is kept.
    if (calibrator)
        for (const auto& v : c.verifications)
            if (v.instrument == calibrator->id &&
                (!calibratorVerified.isValid() || v.date > calibratorVerified))
                calibratorVerified = v.date;
    for (survey::Id id : positions)
        if (const survey::Position* p = byId(c.positions, id)) {
            placements << QStringLiteral("%1: %2").arg(p->name, p->placement);
            // Site names are listed once each, in the order their positions come.
            if (const survey::Site* site = byId(c.sites, p->site);
                site && !sites.contains(site->name))
                sites << site->name;
        }
    // Model names are deduplicated but serials are not, so each meter's serial appears.
    models.removeDuplicates();
    in.titles.title = QStringLiteral("Noise exposure of group %1").arg(groupName);
    in.titles.site = sites.join(QStringLiteral(", "));
    in.titles.client = a.value("client");
    in.titles.responsible = a.value("responsible");
    in.titles.made = QDateTime::currentDateTime();
    in.titles.workplace = sites.join(QStringLiteral(", "));
    in.titles.worker = QStringLiteral("group %1 (%2 workers)").arg(groupName).arg(group.size);
    in.titles.instrument = models.join(QStringLiteral(", "));
    in.titles.serial = serials.join(QStringLiteral(", "));
    in.titles.microphone = placements.join(QStringLiteral("; "));
    in.titles.calibrationBefore = before;
    in.titles.calibrationAfter = after;
    if (calibrator) {
        in.titles.calibrator = calibrator->model;
        in.titles.calibratorSerial = calibrator->serial;
        in.titles.calibratorClass = calibrator->instrumentClass;
        in.titles.calibratorLevel = calibrator->calibratorLevel;
    }
    in.titles.meterVerified = meterVerified;
    in.titles.calibratorVerified = calibratorVerified;
    // The report uses the ISO 9612 job strategy with the group's size and the worst meter class
    // found above.
    in.options.regimes = {analysis::iso9612()};
    in.options.strategy = analysis::Strategy::Job;
    in.options.teHours = o.teHours;
    in.options.groupSize = group.size;
    in.options.instrumentClass = worstClass;
    in.source.fileName = QStringLiteral("%1 (%2 samples of group %3)")
                             .arg(QFileInfo(s.path()).fileName())
                             .arg(samples.size())
                             .arg(groupName);

    // The appendices: what the survey holds of the group, and how it was made.
    std::vector<QStringList> rows;
    // This appendix lists every instrument in the survey, and each takes the last of its
    // verifications in list order.
    for (const auto& i : c.instruments) {
        QString verified, due;
        for (const auto& v : c.verifications)
            if (v.instrument == i.id) {
                verified = v.date.toString(Qt::ISODate) + QStringLiteral(" ") + v.laboratory +
                           QStringLiteral(" ") + v.certificate;
                due = v.due.toString(Qt::ISODate);
            }
        rows.push_back({i.serial, i.kind, i.model,
                        i.instrumentClass ? QString::number(i.instrumentClass) : QString(),
                        verified, due});
    }
    in.appendices.push_back(
        appendix(QStringLiteral("instruments"), QStringLiteral("Instruments"),
                 {QStringLiteral("serial"), QStringLiteral("kind"), QStringLiteral("model"),
                  QStringLiteral("class"), QStringLiteral("verified"), QStringLiteral("due")},
                 std::move(rows)));
    rows.clear();
    // Only checks on the group's meters are listed; failed() decides whether a check's series is
    // marked discarded.
    for (const auto& k : c.checks)
        if (meters.count(k.meter))
            rows.push_back(
                {serialOf(c, k.meter), serialOf(c, k.calibrator), k.before.toString(Qt::ISODate),
                 number(k.beforeDb), k.after.toString(Qt::ISODate), number(k.afterDb),
                 QString::number(k.drift(), 'f', 1),
                 k.failed() ? QStringLiteral("series discarded") : QStringLiteral("held")});
    in.appendices.push_back(
        appendix(QStringLiteral("checks"), QStringLiteral("Field checks"),
                 {QStringLiteral("meter"), QStringLiteral("calibrator"), QStringLiteral("before"),
                  QStringLiteral("dB"), QStringLiteral("after"), QStringLiteral("dB"),
                  QStringLiteral("drift"), QStringLiteral("verdict")},
                 std::move(rows)));
    rows.clear();
    // Only the person-scope figures of this group are shown, one row per person and day.
    for (const survey::ExposureFigure& f : survey::surveyExposure(s, o))
        if (f.group == groupName && f.scope == survey::ExposureFigure::Scope::Person)
            rows.push_back(
                {f.person, f.day.toString(Qt::ISODate),
                 analysis::isSet(f.iso.lex8h) ? QString::number(f.iso.lex8h, 'f', 1) : QString(),
                 analysis::isSet(f.iso.U) ? QString::number(f.iso.U, 'f', 1) : QString(),
                 f.discarded ? QStringLiteral("discarded") : QString(),
                 f.flags.join(QStringLiteral("; "))});
    in.appendices.push_back(
        appendix(QStringLiteral("people"), QStringLiteral("Each person's working days"),
                 {QStringLiteral("person"), QStringLiteral("day"), QStringLiteral("LEX,8h"),
                  QStringLiteral("U"), QStringLiteral("check"), QStringLiteral("notes")},
                 std::move(rows)));
    rows.clear();
    // The commands name the survey by its file name alone, so they are run from the survey's
    // folder.
    for (const QString& command : surveyCommands(s, QFileInfo(s.path()).fileName()))
        rows.push_back({command});
    in.appendices.push_back(appendix(QStringLiteral("commands"),
                                     QStringLiteral("The commands that make the survey"),
                                     {QStringLiteral("command")}, std::move(rows)));
    rows.clear();
    for (const survey::HistoryEntry& h : s.history())
        rows.push_back({h.at, h.user, h.what, h.newValue});
    in.appendices.push_back(appendix(QStringLiteral("history"), QStringLiteral("History"),
                                     {QStringLiteral("when"), QStringLiteral("who"),
                                      QStringLiteral("what"), QStringLiteral("value")},
                                     std::move(rows)));
    // The reproducing line names the survey and the output by file name and quotes them with
    // word(); client, responsible and te are appended only when given.
    in.reproducing = QStringList{QStringLiteral("The same report:"),
                                 QStringLiteral("sonodesk-cli"),
                                 QStringLiteral("survey"),
                                 QStringLiteral("report"),
                                 word(QFileInfo(s.path()).fileName()),
                                 QStringLiteral("--group"),
                                 word(groupName),
                                 QStringLiteral("--out"),
                                 word(QFileInfo(out).fileName())};
    for (const char* option : {"client", "responsible", "te"})
        if (a.has(option))
            in.reproducing << QStringLiteral("--") + QLatin1String(option) << word(a.value(option));
    in.reproducing << QStringList{QStringLiteral("(the survey: the commands of its appendix)")};
    QString error;
    // The PDF is built in memory, so a rendering error leaves --out untouched.
    const std::optional<QByteArray> pdf = report::reportPdf(in, &error);
    if (!pdf)
        throw writeFailure(targetName(out), error);
    // Reached after rendering and before writing, so its message "nothing was written" holds here.
    stopPoint(QStringLiteral("nothing was written"));
    streamTarget(out, io, [&pdf](const Put& put) { put(*pdf); });
    return kExitOk;
}

}  // namespace cli
