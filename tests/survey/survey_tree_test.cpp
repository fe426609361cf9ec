/*
 * Tests `surveyTree`, which turns a `Contents` into four top-level nodes (Sites, People,
 * Instruments, Measurements) and marks instruments with no verification or an overdue one, and
 * measurement days with a failed field check. `job` fills `Contents` by hand with explicit ids, so
 * no database is involved. Rows refer to each other by these ids, and the tree's day decides which
 * verifications are due.
 */
#include <gtest/gtest.h>

#include "survey/SurveyTree.h"

using namespace survey;

namespace {

// Linear search of one level only; returns the first node with exactly this text, or nullptr.
const TreeNode* find(const std::vector<TreeNode>& nodes, const QString& text) {
    for (const TreeNode& n : nodes)
        if (n.text == text)
            return &n;
    return nullptr;
}

Contents job() {
    Contents c;
    c.instruments = {
        {1, QStringLiteral("meter"), QStringLiteral("NX410"), QStringLiteral("M-1"), 1, 0},
        {2, QStringLiteral("meter"), QStringLiteral("NX410"), QStringLiteral("M-2"), 2, 0},
        {3, QStringLiteral("calibrator"), QStringLiteral("CAL"), QStringLiteral("C-1"), 1, 94}};
    // M-1 verified twice: the later verification's due day counts. M-2 never.
    c.verifications = {{1, 1, QDate(2023, 1, 1), QDate(2025, 1, 1), {}, {}},
                       {2, 1, QDate(2025, 1, 1), QDate(2027, 1, 1), {}, {}},
                       {3, 3, QDate(2024, 1, 1), QDate(2026, 3, 1), {}, {}}};
    c.sites = {{1, QStringLiteral("Factory"), {}, {}}};
    c.positions = {{1, 1, QStringLiteral("Hall-1"), QStringLiteral("worn"), 0, {}}};
    // The group's worker count appears in the node text checked later.
    c.groups = {{1, QStringLiteral("Press"), 6}};
    // A group id of 0 places V01 directly under People.
    c.people = {{1, QStringLiteral("W01"), {}, 1}, {2, QStringLiteral("V01"), {}, 0}};
    // The value is in days, so 7.0/24 is seven hours, and +0.3 days ends 7.2 hours later, around
    // 14:12. Measurement 2 adds one day, so it falls on the next day's node.
    const double monday = 46083 + 7.0 / 24;  // 2026-03-02 07:00
    c.measurements = {{1,
                       QStringLiteral("a.csv"),
                       QStringLiteral("table"),
                       {},
                       1,
                       1,
                       10,
                       monday,
                       monday + 0.3,
                       1,
                       'A'},
                      {2,
                       QStringLiteral("b.csv"),
                       QStringLiteral("table"),
                       {},
                       2,
                       1,
                       10,
                       monday + 1,
                       monday + 1.3,
                       1,
                       'A'}};
    // Each check window, 06:00 to 16:00, covers its day's measurement. Monday's check differs by
    // 0.2 and leaves its day unmarked; the next day's differs by 0.8 and marks that day.
    c.checks = {{1, 1, 3, QDateTime(QDate(2026, 3, 2), QTime(6, 0)),
                 QDateTime(QDate(2026, 3, 2), QTime(16, 0)), 94.0, 94.2},
                {2, 2, 3, QDateTime(QDate(2026, 3, 3), QTime(6, 0)),
                 QDateTime(QDate(2026, 3, 3), QTime(16, 0)), 94.0, 94.8}};
    return c;
}

TEST(SurveyTree, MarksInstrumentsDueAndDaysOfAFailedCheck) {
    const auto tree = surveyTree(job(), QDate(2026, 3, 10));
    // One node for each top-level group, whatever the contents.
    ASSERT_EQ(tree.size(), 4u);
    const TreeNode* sites = find(tree, QStringLiteral("Sites"));
    ASSERT_TRUE(sites);
    // A position shows as its name with the placement in parentheses.
    EXPECT_EQ(sites->children.at(0).children.at(0).text, QStringLiteral("Hall-1 (worn)"));
    const TreeNode* people = find(tree, QStringLiteral("People"));
    ASSERT_TRUE(people && find(people->children, QStringLiteral("Press (6 workers)")));
    EXPECT_TRUE(find(people->children, QStringLiteral("V01")));  // of no group
    const TreeNode* instruments = find(tree, QStringLiteral("Instruments"));
    ASSERT_TRUE(instruments);
    // An empty mark: M-1's later verification is due after the tree's day, even though its earlier
    // one is overdue.
    EXPECT_EQ(find(instruments->children, QStringLiteral("meter NX410 M-1"))->mark, QString());
    EXPECT_EQ(find(instruments->children, QStringLiteral("meter NX410 M-2"))->mark,
              QStringLiteral("no verification recorded"));
    // The calibrator's only verification was due before the tree's day, so the mark gives the day
    // it became due.
    EXPECT_EQ(find(instruments->children, QStringLiteral("calibrator CAL C-1"))->mark,
              QStringLiteral("verification due since 2026-03-01"));
    const TreeNode* measurements = find(tree, QStringLiteral("Measurements"));
    ASSERT_TRUE(measurements);
    // Measurement days are found by the day's ISO text.
    const TreeNode* monday = find(measurements->children, QStringLiteral("2026-03-02"));
    const TreeNode* tuesday = find(measurements->children, QStringLiteral("2026-03-03"));
    ASSERT_TRUE(monday && tuesday);
    EXPECT_TRUE(monday->mark.isEmpty());
    EXPECT_FALSE(tuesday->mark.isEmpty());
    // The day's measurement is marked as well as the day itself.
    EXPECT_TRUE(tuesday->children.at(0).mark.contains(QLatin1String("discarded")));
}

}  // namespace
