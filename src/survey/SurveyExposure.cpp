/*
 * Turns a survey's assignments into daily noise-exposure figures for people and groups.
 * surveyExposure sorts every assignment by person and day, by group and day, and by group. It then
 * has one Gatherer, which keeps a single snapshot of the survey's contents and reads each
 * measurement's readings at most once, turn each stretch into a sample. jobFigure, taskFigure and
 * dayFigures pass those samples to the analysis engine's job-based, task-based and full-day
 * calculations, and checkNote adds what the meter's field checks say of each series used. Figures
 * come out as persons by person and day, then groups by day, then groups over all their days.
 */
#include "survey/SurveyExposure.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "analysis/Summary.h"
#include "core/TDateTime.h"

namespace survey {

namespace {

// A measurement's readings as the engine reads them, loaded once when first asked for.
struct Loaded {
    // Declared before timeline because members are built in declaration order, and the constructor
    // makes timeline from readings.
    Readings readings;
    analysis::Timeline timeline;
    explicit Loaded(Readings r) : readings(std::move(r)), timeline(readings.timeline()) {}
};

// A sample: one assigned stretch with what it measured.
struct Sample {
    // Points into the Contents held by the Gatherer, so a Sample must not outlive it.
    const Assignment* assignment;
    analysis::SampleRow row;
};

// Every figure of one surveyExposure call goes through the same Gatherer, so a measurement shared
// by several assignments is read from the file once.
class Gatherer {
public:
    explicit Gatherer(const Survey& s) : survey_(s), contents_(s.contents()) {}
    const Contents& contents() const { return contents_; }

    // A linear search of the listed measurements; the id is expected to be among them.
    const Measurement& measurement(Id id) const {
        return *std::find_if(contents_.measurements.begin(), contents_.measurements.end(),
                             [id](const Measurement& m) { return m.id == id; });
    }

    const Loaded& load(Id id) {
        // operator[] inserts an empty slot for a new id, which the next line fills. std::map keeps
        // its elements in place and each Loaded sits behind its unique_ptr, so returned references
        // stay valid while later loads add entries.
        auto& slot = loaded_[id];
        if (!slot)
            slot = std::make_unique<Loaded>(survey_.readings(id));
        return *slot;
    }

    // The stretch's readings, less the measurement's exclusions.
    analysis::Selection selectionOf(const Assignment& a) {
        analysis::Selection s;
        // An assignment's to is the first instant after its stretch (the schema requires from <
        // to), so a stretch from 1000 to 2000 ms becomes a selection keeping 1000 through 1999.
        s.from = a.from;
        s.to = a.to - 1;  // the selection's end is a millisecond it keeps
        s.exclusions = load(a.measurement).readings.exclusions;
        return s;
    }

    // Summarizes one stretch. With pooled non-null, its levels also go into that distribution so
    // callers can combine several stretches; the row keeps the assignment's own exclusive end, not
    // the selection's.
    Sample sample(const Assignment& a, analysis::LevelDistribution* pooled) {
        const Loaded& l = load(a.measurement);
        const analysis::Selection sel = selectionOf(a);
        const analysis::Summary sum = analysis::summarize(l.timeline, sel);
        if (pooled)
            analysis::addLevels(*pooled, l.timeline, sel);
        return {&a,
                {{a.from, a.to, measurement(a.measurement).name.toStdString()},
                 sum.measured,
                 sum.laeq}};
    }

    // The worst class of the meters that took the samples (class 2 when not given).
    int instrumentClass(const std::vector<const Assignment*>& as) const {
        // Starting at 1 makes an empty list class 1, and a meter that is unlisted or has class 0
        // counts as 2; e.g. samples on a class-1 meter and on one with no class give 2.
        int worst = 1;
        for (const Assignment* a : as) {
            const Id meter = measurement(a->measurement).instrument;
            int c = 2;
            for (const Instrument& i : contents_.instruments)
                if (i.id == meter && i.instrumentClass > 0)
                    c = i.instrumentClass;
            worst = std::max(worst, c);
        }
        return worst;
    }

    // The series' check notes and whether one discards the figure.
    void addChecks(ExposureFigure& f, const std::vector<const Assignment*>& as) const {
        // A measurement used by several stretches is listed and checked once; f.measurements keeps
        // the order of first use, and one failed check discards the whole figure.
        std::set<Id> seen;
        for (const Assignment* a : as) {
            if (!seen.insert(a->measurement).second)
                continue;
            f.measurements.push_back(a->measurement);
            bool failed = false;
            const QString note = checkNote(contents_, measurement(a->measurement), &failed);
            if (!note.isEmpty())
                f.flags << note;
            f.discarded = f.discarded || failed;
        }
    }

private:
    const Survey& survey_;
    Contents contents_;
    std::map<Id, std::unique_ptr<Loaded>> loaded_;
};

ExposureFigure jobFigure(Gatherer& g, const std::vector<const Assignment*>& as, int groupSize,
                         const ExposureOptions& o) {
    // Receives the levels of every sample and goes to jobExposure together with the per-sample
    // rows.
    analysis::LevelDistribution pooled;
    std::vector<analysis::SampleRow> rows;
    for (const Assignment* a : as)
        rows.push_back(g.sample(*a, &pooled).row);
    analysis::ExposureSettings settings;
    settings.teHours = o.teHours;
    settings.strategy = analysis::Strategy::Job;
    settings.instrumentClass = g.instrumentClass(as);
    // 0 when the job samples are a person's own, outside any group.
    settings.groupSize = groupSize;
    const analysis::ExposureResult r =
        analysis::jobExposure(std::move(rows), pooled, {analysis::iso9612()}, settings);
    ExposureFigure f;
    f.iso = r.iso;
    f.measured = r.measured;
    f.laeq = r.laeq;
    g.addChecks(f, as);
    return f;
}

ExposureFigure taskFigure(Gatherer& g, const std::vector<const Assignment*>& as) {
    // Keyed by task name, so samples of one task are gathered together and tasks reach the engine
    // in name order.
    std::map<QString, analysis::TaskSamples> tasks;
    analysis::LevelDistribution pooled;
    for (const Assignment* a : as) {
        analysis::TaskSamples& t = tasks[a->task];
        t.name = a->task.toStdString();
        // Samples of one task may state different daily hours; the largest is used, e.g. 2 h and 3
        // h give 3 h.
        t.hours = std::max(t.hours, a->hours);
        const Sample s = g.sample(*a, &pooled);
        // A stretch with no measured time adds no level to its task, though sample has still
        // pooled its readings; a task whose samples all measured nothing is still listed, with no
        // levels.
        if (s.row.measured > 0)
            t.levels.push_back(s.row.laeq);
    }
    std::vector<analysis::TaskSamples> list;
    for (auto& [name, t] : tasks)
        list.push_back(std::move(t));
    ExposureFigure f;
    f.iso = analysis::taskBased(list, analysis::instrumentU2(g.instrumentClass(as)));
    f.measured = pooled.total();
    f.laeq = pooled.laeq();
    g.addChecks(f, as);
    return f;
}

// A person's full days: each day one sample of all its stretches; the uncertainty that of all
// the days together.
std::map<QDate, ExposureFigure> dayFigures(Gatherer& g, const std::vector<const Assignment*>& as,
                                           const ExposureOptions& o) {
    // QDate keys keep the days in calendar order in the result.
    std::map<QDate, std::vector<const Assignment*>> byDay;
    for (const Assignment* a : as)
        byDay[a->day].push_back(a);
    std::vector<double> levels;
    std::map<QDate, ExposureFigure> out;
    for (const auto& [day, list] : byDay) {
        analysis::LevelDistribution pooled;
        for (const Assignment* a : list)
            g.sample(*a, &pooled);
        ExposureFigure& f = out[day];
        f.measured = pooled.total();
        f.laeq = pooled.laeq();
        // A day with no usable level still gets its figure but adds nothing to the spread of the
        // days.
        if (analysis::isSet(f.laeq))
            levels.push_back(f.laeq);
        g.addChecks(f, list);
    }
    // One uncertainty from the spread of all the days' levels, then handed to every day.
    const analysis::Iso9612Result all = analysis::sampleBased(
        analysis::Strategy::Day, levels, o.teHours, analysis::instrumentU2(g.instrumentClass(as)));
    for (auto& [day, f] : out) {
        f.iso = all;
        // Each day keeps its own level, LEX,8h = LAeq + 10·log10(Te/8); e.g. 85 dB with Te = 4 h
        // gives 85 − 3.01 = 81.99 dB, and an unset level gives kNone.
        f.iso.laeq = f.laeq;
        f.iso.lex8h =
            analysis::isSet(f.laeq) ? f.laeq + 10 * std::log10(o.teHours / 8) : analysis::kNone;
    }
    return out;
}

}  // namespace

// *failed is written first so every return leaves it defined; the meter is named by its serial, or
// by ? when the measurement's instrument is not listed.
QString checkNote(const Contents& c, const Measurement& m, bool* failed) {
    *failed = false;
    QString meter = QStringLiteral("?");
    for (const Instrument& i : c.instruments)
        if (i.id == m.instrument)
            meter = i.serial;
    // Checks are written in the site's wall time, as are the readings.
    const auto wall = [](const QDateTime& t) { return tdt::fromDateTime(t.date(), t.time()); };
    // A check brackets the series when it is on the same meter and was taken at or before the
    // first reading and at or after the last, with 1e-9 of slack. The first bracketing check is
    // kept unless a failing one turns up, so a failing bracket wins: a held and a failed check
    // around one series give the failed note.
    const FieldCheck* found = nullptr;
    for (const FieldCheck& k : c.checks)
        if (k.meter == m.instrument && wall(k.before) <= m.first + 1e-9 &&
            wall(k.after) >= m.last - 1e-9 && (!found || k.failed()))
            found = &k;
    if (!found)
        return QStringLiteral("no field check brackets %1 (meter %2)").arg(m.name, meter);
    if (!found->failed())
        return {};
    *failed = true;
    return QStringLiteral(
               "the field check of meter %1 around %2 drifted %3 dB, more than "
               "0.5 dB: the series is discarded")
        .arg(meter, m.name)
        .arg(found->drift(), 0, 'f', 1);
}

std::vector<ExposureFigure> surveyExposure(const Survey& s, const ExposureOptions& o) {
    Gatherer g(s);
    const Contents& c = g.contents();
    // Pointers into c, which the Gatherer keeps alive for the whole call.
    std::map<Id, const Person*> people;
    for (const Person& p : c.people)
        people[p.id] = &p;
    std::map<Id, const Group*> groups;
    for (const Group& gr : c.groups)
        groups[gr.id] = &gr;
    const auto groupName = [&](Id id) {
        // A person with no group (0) or an unlisted one gets an empty group name.
        return id && groups.count(id) ? groups[id]->name : QString();
    };

    // By person and day, by kind; and the job samples of each group by day.
    std::map<std::pair<Id, QDate>, std::map<QString, std::vector<const Assignment*>>> byPersonDay;
    std::map<std::pair<Id, QDate>, std::vector<const Assignment*>> jobByGroupDay;
    std::map<Id, std::vector<const Assignment*>> jobByGroup, fullDaysByPerson;
    for (const Assignment& a : c.assignments) {
        // Every assignment counts for its person's day. Job samples of a grouped person also go to
        // their group's day and to the group over all days, while an ungrouped person's job
        // samples serve only that person.
        byPersonDay[{a.person, a.day}][a.kind].push_back(&a);
        const Id group = people.count(a.person) ? people[a.person]->group : 0;
        if (a.kind == QLatin1String("job") && group) {
            jobByGroupDay[{group, a.day}].push_back(&a);
            jobByGroup[group].push_back(&a);
        }
        if (a.kind == QLatin1String("day"))
            fullDaysByPerson[a.person].push_back(&a);
    }
    // Every member of a group with job samples on a day has that day.
    for (const auto& [key, list] : jobByGroupDay)
        for (const Person& p : c.people)
            if (p.group == key.first)
                byPersonDay[{p.id, key.second}];

    // Made once per group and day, then copied into each member's day.
    std::map<std::pair<Id, QDate>, ExposureFigure> groupDay;
    for (const auto& [key, list] : jobByGroupDay) {
        ExposureFigure f = jobFigure(g, list, groups[key.first]->size, o);
        f.scope = ExposureFigure::Scope::Group;
        f.group = groups[key.first]->name;
        f.day = key.second;
        groupDay[key] = f;
    }
    std::map<Id, std::map<QDate, ExposureFigure>> fullDays;
    for (const auto& [person, list] : fullDaysByPerson)
        fullDays[person] = dayFigures(g, list, o);

    std::vector<ExposureFigure> out;
    // Per person and day: the person's task samples; else the group's job figure for that day;
    // else the person's own ungrouped job samples; else their full-day figure for that day; else
    // the day is skipped.
    for (const auto& [key, kinds] : byPersonDay) {
        const Person& p = *people[key.first];
        ExposureFigure f;
        const auto tasks = kinds.find(QStringLiteral("task"));
        const auto jobs = kinds.find(QStringLiteral("job"));
        if (tasks != kinds.end())
            f = taskFigure(g, tasks->second);
        else if (groupDay.count({p.group, key.second}))
            f = groupDay[{p.group, key.second}];
        else if (jobs != kinds.end())
            f = jobFigure(g, jobs->second, 0, o);
        else if (fullDays[p.id].count(key.second))
            f = fullDays[p.id][key.second];
        else
            continue;
        // Scope, person, group and day are set over whatever the chosen figure carried, since a
        // copied group figure arrives with group scope and no person.
        f.scope = ExposureFigure::Scope::Person;
        f.person = p.code;
        f.group = groupName(p.group);
        f.day = key.second;
        // Added after the group figure was copied, so a person's figure gets the engine's flags
        // once.
        for (const std::string& t : analysis::flagTexts(f.iso))
            f.flags << QString::fromStdString(t);
        out.push_back(std::move(f));
    }
    // Group-day flags are appended only now, after every member has copied its figure; earlier,
    // members would carry them twice.
    for (auto& [key, f] : groupDay) {
        for (const std::string& t : analysis::flagTexts(f.iso))
            f.flags << QString::fromStdString(t);
        out.push_back(f);
    }
    // A group's job samples of every day pooled into one figure; its day stays null, which marks
    // the figure over all days.
    for (const auto& [group, list] : jobByGroup) {
        ExposureFigure f = jobFigure(g, list, groups[group]->size, o);
        f.scope = ExposureFigure::Scope::Group;
        f.group = groups[group]->name;
        for (const std::string& t : analysis::flagTexts(f.iso))
            f.flags << QString::fromStdString(t);
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace survey
