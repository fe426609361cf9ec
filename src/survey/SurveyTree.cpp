/*
 * Builds the survey window's tree as four top-level nodes from a survey's flat contents: sites
 * with their positions, groups with their people followed by ungrouped people, instruments, and
 * measurements by calendar day. Children are found by scanning each contents list and matching
 * ids, so their order follows the contents. The due date of each instrument comes from the helper
 * below, and the measurement notes and failure flags come from checkNote.
 */
#include "survey/SurveyTree.h"

#include <map>

#include "core/TDateTime.h"
#include "survey/SurveyExposure.h"

namespace survey {

namespace {

// The day the next verification of an instrument is due: its latest verification's; none
// without one.
QDate dueOf(const Contents& c, Id instrument) {
    QDate latest, due;
    for (const Verification& v : c.verifications)
        if (v.instrument == instrument && (!latest.isValid() || v.date >= latest)) {
            latest = v.date;
            due = v.due;
        }
    return due;
}

}  // namespace

std::vector<TreeNode> surveyTree(const Contents& c, const QDate& today) {
    TreeNode sites{QStringLiteral("Sites"), {}, {}};
    for (const Site& s : c.sites) {
        TreeNode site{s.name, {}, {}};
        for (const Position& p : c.positions)
            if (p.site == s.id)
                site.children.push_back(
                    {QStringLiteral("%1 (%2)").arg(p.name, p.placement), {}, {}});
        sites.children.push_back(std::move(site));
    }
    TreeNode people{QStringLiteral("People"), {}, {}};
    for (const Group& g : c.groups) {
        TreeNode group{QStringLiteral("%1 (%2 workers)").arg(g.name).arg(g.size), {}, {}};
        for (const Person& p : c.people)
            if (p.group == g.id)
                group.children.push_back(
                    {p.name.isEmpty() ? p.code : QStringLiteral("%1 %2").arg(p.code, p.name),
                     {},
                     {}});
        people.children.push_back(std::move(group));
    }
    // People whose group is unset hang directly under People, after all the groups, and show their
    // code only.
    for (const Person& p : c.people)
        if (!p.group)
            people.children.push_back({p.code, {}, {}});
    TreeNode instruments{QStringLiteral("Instruments"), {}, {}};
    for (const Instrument& i : c.instruments) {
        const QDate due = dueOf(c, i.id);
        QString mark;
        if (!due.isValid())
            mark = QStringLiteral("no verification recorded");
        else if (due <= today)
            mark = QStringLiteral("verification due since %1").arg(due.toString(Qt::ISODate));
        instruments.children.push_back(
            {QStringLiteral("%1 %2 %3").arg(i.kind, i.model, i.serial), mark, {}});
    }
    TreeNode measurements{QStringLiteral("Measurements"), {}, {}};
    // The map keeps days in ascending date order, so the day nodes come out chronological whatever
    // the order of the measurements.
    std::map<QDate, TreeNode> days;
    for (const Measurement& m : c.measurements) {
        const QDate day = tdt::datePart(m.first);
        TreeNode& d = days[day];
        d.text = day.toString(Qt::ISODate);
        bool failed = false;
        const QString note = checkNote(c, m, &failed);
        d.children.push_back({m.name, note, {}});
        // Once any series of the day fails, the mark stays set. Later series that pass never clear
        // it.
        if (failed)
            d.mark = QStringLiteral("a series of this day failed its field check");
    }
    for (auto& [day, node] : days)
        measurements.children.push_back(std::move(node));
    return {sites, people, instruments, measurements};
}

}  // namespace survey
