/*
 * Reads the alarm rules the user writes and writes them back in the same syntax. parseRule trims
 * the text, splits it on ':' and picks the kind from the lowercased first part: laeq or interval,
 * a period name, count, or anything else as a plain level with optional seconds. Every failure
 * goes through one helper, which fills *error with the severity, the text, the reason and
 * kRuleSyntax. ruleText switches on the kind to rebuild the text. kPeriods links a period's index
 * to its name in both directions.
 */
#include "graph/AlarmRules.h"

#include "core/DurationText.h"

namespace alarms {

using analysis::AlarmKind;
using analysis::AlarmRule;

namespace {

// A period's index is stored as rule.period and looked up again by ruleText, so this order must
// stay fixed.
const char* const kPeriods[] = {"day", "evening", "night"};

std::optional<double> levelOf(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // The test is written as a negation, so a NaN also fails it.
    if (!ok || !(v >= analysis::kLowestLevel && v <= analysis::kHighestLevel))
        return std::nullopt;
    return v;
}

QString number(double v) {
    // Uses up to six significant digits: 65 gives "65" and 85.5 gives "85.5".
    return QString::number(v, 'g', 6);
}

}  // namespace

QString severityName(analysis::AlarmSeverity s) {
    return s == analysis::AlarmSeverity::Warning ? QStringLiteral("warning")
                                                 : QStringLiteral("alarm");
}

std::optional<AlarmRule> parseRule(const QString& given, analysis::AlarmSeverity severity,
                                   QString* error) {
    const QString text = given.trimmed();
    const QStringList parts = text.split(QLatin1Char(':'));
    const QString head = parts.value(0).toLower();
    AlarmRule rule;
    rule.severity = severity;
    // fail writes through error, so a caller passing bad text must supply a non-null error.
    const auto fail = [&](const QString& why) -> std::optional<AlarmRule> {
        *error = QStringLiteral("the %1 rule '%2' %3; rules: %4")
                     .arg(severityName(severity), text, why, QLatin1String(kRuleSyntax));
        return std::nullopt;
    };
    // The level is stored only when it is readable and in range. The return value reports which
    // case happened.
    const auto limit = [&](const QString& t) {
        const std::optional<double> v = levelOf(t);
        if (v)
            rule.limit = *v;
        return v.has_value();
    };
    const QString levelWhy = QStringLiteral("needs a level from %1 to %2 dB")
                                 .arg(number(analysis::kLowestLevel))
                                 .arg(number(analysis::kHighestLevel));
    if (head == QLatin1String("laeq") || head == QLatin1String("interval")) {
        rule.kind = head == QLatin1String("laeq") ? AlarmKind::RollingLeq : AlarmKind::IntervalLeq;
        if (parts.size() != 3)
            return fail(QStringLiteral("takes %1:DURATION:LEVEL").arg(head));
        // A plain number of a rolling LAeq is minutes, as its range is written.
        QString length = parts[1].trimmed();
        bool plain = false;
        length.toDouble(&plain);
        rule.length = parseIntervalText(plain ? length + QLatin1Char('m') : length);
        const bool rolling = rule.kind == AlarmKind::RollingLeq;
        // A rolling window must lie within 60'000..3'600'000. Interval rules only need a positive
        // length.
        if (rolling && (rule.length < 60'000 || rule.length > 3'600'000))
            return fail(QStringLiteral("needs a window from 1 to 60 minutes"));
        if (rule.length <= 0)
            return fail(QStringLiteral("needs an interval from 1s to 24h"));
        if (!limit(parts[2]))
            return fail(levelWhy);
        return rule;
    }
    for (int p = 0; p < 3; ++p) {
        if (head != QLatin1String(kPeriods[p]))
            continue;
        rule.kind = AlarmKind::PeriodLeq;
        rule.period = p;
        // For example, "night:45" splits into 2 parts and gets period 2 with a limit of 45.
        if (parts.size() != 2 || !limit(parts[1]))
            return fail(levelWhy);
        return rule;
    }
    if (head == QLatin1String("count")) {
        rule.kind = AlarmKind::Count;
        const QStringList xy = parts.value(1).split(QLatin1Char('/'));
        bool okX = false, okY = false;
        rule.count = xy.value(0).toInt(&okX);
        rule.of = xy.value(1).toInt(&okY);
        // For "count:3/10:80", count is 3 and of is 10. "count:0/10:80" and "count:5/3:80" are
        // refused.
        if (parts.size() != 3 || xy.size() != 2 || !okX || !okY || rule.count < 1 ||
            rule.of < rule.count || rule.of > 100000)
            return fail(QStringLiteral("takes count:X/Y:LEVEL, 1 <= X <= Y <= 100000"));
        if (!limit(parts[2]))
            return fail(levelWhy);
        return rule;
    }
    // Any head not matched above is read as a level, for example "85" or "85:10".
    rule.kind = AlarmKind::Held;
    if (parts.size() > 2 || !limit(parts[0]))
        return fail(levelWhy);
    if (parts.size() == 2) {
        bool ok = false;
        const double s = parts[1].trimmed().toDouble(&ok);
        if (!ok || !(s >= 0 && s <= 86400))
            return fail(QStringLiteral("takes LEVEL:SECONDS, 0 to 86400 seconds"));
        // Adding 0.5 before truncating rounds to the nearest tick.
        rule.length = static_cast<analysis::Tick>(s * analysis::kTicksPerSecond + 0.5);
    }
    return rule;
}

QString ruleText(const AlarmRule& rule) {
    switch (rule.kind) {
        case AlarmKind::Held:
            // A length of 0 leaves out the seconds, so "85" writes back as "85".
            return rule.length > 0 ? number(rule.limit) + QLatin1Char(':') +
                                         number(analysis::seconds(rule.length))
                                   : number(rule.limit);
        case AlarmKind::RollingLeq:
            return QStringLiteral("laeq:%1:%2").arg(intervalText(rule.length), number(rule.limit));
        case AlarmKind::IntervalLeq:
            return QStringLiteral("interval:%1:%2")
                .arg(intervalText(rule.length), number(rule.limit));
        case AlarmKind::PeriodLeq:
            // The % 3 keeps the lookup inside kPeriods.
            return QStringLiteral("%1:%2").arg(QLatin1String(kPeriods[rule.period % 3]),
                                               number(rule.limit));
        case AlarmKind::Count:
            return QStringLiteral("count:%1/%2:%3")
                .arg(rule.count)
                .arg(rule.of)
                .arg(number(rule.limit));
    }
    // Reached only for a kind value outside the enum.
    return {};
}

}  // namespace alarms
