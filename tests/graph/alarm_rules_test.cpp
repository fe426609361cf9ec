/*
 * Checks that alarms::parseRule reads each kind of alarm rule into its kind, limit and length, and
 * that alarms::ruleText writes the rule back in one written form. A second table feeds wrong texts
 * and checks that each is refused with an error naming the rule and the reason.
 */
#include <gtest/gtest.h>

#include "graph/AlarmRules.h"

// The rules as the user writes them: each kind read and written back the same, and every wrong
// text refused with why.
TEST(AlarmRules, EachKindIsReadAndWrittenBack) {
    using analysis::AlarmKind;
    // Expected outcome of one rule text. The length is in ticks, so "85:10" (ten seconds) gives
    // 10'000. A bare "5" in "laeq:5:65" counts as minutes, giving 300'000 and writing back as
    // "laeq:5m:65".
    const struct {
        const char* text;
        AlarmKind kind;
        double limit;
        analysis::Tick length;
        const char* back;
    } cases[] = {
        {"85:10", AlarmKind::Held, 85, 10'000, "85:10"},
        {"85", AlarmKind::Held, 85, 0, "85"},
        {"laeq:5:65", AlarmKind::RollingLeq, 65, 300'000, "laeq:5m:65"},
        {"LAeq:1h:70.5", AlarmKind::RollingLeq, 70.5, 3'600'000, "laeq:1h:70.5"},
        {"interval:15min:60", AlarmKind::IntervalLeq, 60, 900'000, "interval:15m:60"},
        {"night:45", AlarmKind::PeriodLeq, 45, 0, "night:45"},
        {"count:3/10:80", AlarmKind::Count, 80, 0, "count:3/10:80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const auto rule = alarms::parseRule(QString::fromLatin1(c.text),
                                            analysis::AlarmSeverity::Warning, &error);
        // ASSERT rather than EXPECT, because every later check dereferences the rule, and an empty
        // result would crash the loop.
        ASSERT_TRUE(rule) << error.toStdString();
        EXPECT_EQ(rule->kind, c.kind);
        EXPECT_EQ(rule->limit, c.limit);
        EXPECT_EQ(rule->length, c.length);
        EXPECT_EQ(rule->severity, analysis::AlarmSeverity::Warning);
        // The written-back text is the normalised form: upper case "LAeq" comes back as "laeq",
        // and "15min" comes back as "15m".
        EXPECT_EQ(alarms::ruleText(*rule), QLatin1String(c.back));
    }
}

TEST(AlarmRules, AWrongRuleSaysWhy) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"loud", "needs a level from 20 to 140 dB"},
        {"85:10:3", "needs a level"},
        {"85:-1", "0 to 86400 seconds"},
        {"laeq:90m:65", "from 1 to 60 minutes"},
        {"laeq:30s:65", "from 1 to 60 minutes"},
        {"laeq:5m", "takes laeq:DURATION:LEVEL"},
        {"interval:0:60", "from 1s to 24h"},
        {"night:200", "needs a level"},
        {"count:11/10:80", "1 <= X <= Y"},
        {"count:3:80", "takes count:X/Y:LEVEL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        EXPECT_FALSE(
            alarms::parseRule(QString::fromLatin1(c.text), analysis::AlarmSeverity::Alarm, &error));
        // Only a part of the message is matched, so the wording around the reason can change. The
        // prefix check keeps the offending text quoted at the start of every message.
        EXPECT_TRUE(error.contains(QLatin1String(c.why))) << error.toStdString();
        EXPECT_TRUE(
            error.startsWith(QStringLiteral("the alarm rule '%1'").arg(QLatin1String(c.text))))
            << error.toStdString();
    }
}
