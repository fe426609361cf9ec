/*
 * Turns meter readings into InfluxDB line protocol in two ways. MonitorInflux is built from the
 * monitor's options and sends each live reading, interval summary, event and alarm through an
 * InfluxLink as it arrives. exportInflux writes a recorded file's readings as one stream that can
 * be imported. Both take their meter and site tags from seriesTags, which turns any value
 * influx::tagValueFault objects to into a usage failure. For times with no zone, the export fixes
 * one UTC offset and takes it off every tick before the tick becomes nanoseconds.
 */
#include "cli/CliInflux.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include "cli/CliFailure.h"
#include "cli/CliMonitor.h"
#include "cli/CliReaders.h"
#include "cli/CliStreams.h"
#include "core/TDateTime.h"
#include "graph/AlarmRules.h"

namespace cli {

influx::SeriesTags seriesTags(const Args& a) {
    influx::SeriesTags t;
    // Only these two options are read; a tag whose option is absent keeps the value SeriesTags
    // starts with.
    for (const char* name : {"meter", "site"}) {
        if (!a.has(name))
            continue;
        const QString value = a.value(name);
        if (const auto fault = influx::tagValueFault(value))
            throw Failure{kExitUsage,
                          QStringLiteral("--%1 cannot hold %2").arg(QLatin1String(name), *fault)};
        // An empty --site passes and becomes an empty tag; only --meter must have a name.
        if (value.isEmpty() && QLatin1String(name) == QLatin1String("meter"))
            throw Failure{kExitUsage, QStringLiteral("--meter needs a name")};
        (QLatin1String(name) == QLatin1String("meter") ? t.meter : t.site) = value;
    }
    return t;
}

std::unique_ptr<MonitorInflux> MonitorInflux::fromArgs(const Args& a, const Io& io, Clock& clock) {
    if (!a.has("influx"))
        return nullptr;
    QString error;
    // On failure, the text parseInfluxUrl leaves in error is the message of the usage failure.
    std::optional<InfluxTarget> target = parseInfluxUrl(a.value("influx"), &error);
    if (!target)
        throw Failure{kExitUsage, error};
    target->user = qEnvironmentVariable("SONODESK_INFLUX_USER");
    target->password = qEnvironmentVariable("SONODESK_INFLUX_PASSWORD");
    QString passwordFile = a.value("influx-password-file");
    // The default credential file is searched for only when neither --influx-password-file nor the
    // environment gives a password. A file named on the command line replaces the environment's
    // password.
    if (passwordFile.isEmpty() && target->password.isEmpty())
        passwordFile = credentialFile(QStringLiteral("influx-password"));
    if (!passwordFile.isEmpty())
        target->password = readPasswordFile(passwordFile, io);
    // A password without a user is never sent: say so rather than be refused without a word.
    if (target->user.isEmpty() && !target->password.isEmpty())
        throw Failure{kExitUsage, QStringLiteral("the InfluxDB password needs its user in "
                                                 "SONODESK_INFLUX_USER")};
    // seriesTags still checks --meter and --site here, but the meter it sets is then replaced by
    // meterName's.
    influx::SeriesTags tags = seriesTags(a);
    // Two monitors without --meter stay two series.
    tags.meter = meterName(a);
    // The message lambda holds io by reference, so the Io must outlive the link and this monitor.
    auto link = std::make_unique<InfluxLink>(
        *target, clock, [&io](const QString& m) { io.message(m); }, httpTransport(*target));
    return std::make_unique<MonitorInflux>(tags, std::move(link));
}

void MonitorInflux::reading(const std::vector<Cell>& cells, qint64 utcMs) {
    // A row with fewer than four cells sends nothing, since the level, weighting and fourth column
    // are all read.
    if (cells.size() < 4)
        return;
    // Any text but C counts as A. The weighting stays in tags_, so later summaries, events and
    // alarms carry the weighting of the last reading.
    tags_.weighting = cells[2].text == "C" ? 'C' : 'A';
    bool ok = false;
    // The level as the day's file keeps it.
    const float level = cells[1].text.toFloat(&ok);
    // A level that does not parse sends nothing, although the weighting above has already changed.
    if (ok)
        link_->writeReading(influx::readingLine(tags_, influx::nsOfUtcMs(utcMs), level,
                                                QString::fromLatin1(cells[3].text)));
}

void MonitorInflux::summary(const analysis::IntervalRow& r) {
    link_->writeFigure(influx::summaryLine(tags_, r));
}

void MonitorInflux::event(const analysis::Event& e) {
    link_->writeFigure(influx::eventLine(tags_, e));
}

void MonitorInflux::alarm(const MonitorAlarm& a) {
    link_->writeFigure(influx::alarmLine(tags_, alarms::severityName(a.rule.severity),
                                         alarms::ruleText(a.rule), a.change));
}

namespace {

// +HH:MM, -HH:MM, +HHMM or Z, in milliseconds east of UTC.
qint64 utcOffsetOption(const Args& a) {
    const QString text = a.value("utc-offset");
    if (text == QLatin1String("Z"))
        return 0;
    static const QRegularExpression re(QStringLiteral(R"(^([+-])(\d\d):?(\d\d)$)"));
    const QRegularExpressionMatch m = re.match(text);
    // A text that does not match gets 99 for both parts, so one range test refuses a bad form, an
    // hour over 14 and a minute over 59 alike.
    const int h = m.hasMatch() ? m.captured(2).toInt() : 99;
    const int min = m.hasMatch() ? m.captured(3).toInt() : 99;
    if (h > 14 || min > 59)
        throw Failure{kExitUsage,
                      QStringLiteral("--utc-offset takes +HH:MM, -HH:MM or Z, not '%1'").arg(text)};
    // For example, +05:30 gives 1 × 330 × 60000 = 19800000 ms, and -0800 gives -28800000.
    return (m.captured(1) == QLatin1String("-") ? -1 : 1) * (h * 60 + min) * qint64{60000};
}

// Whole minutes of the absolute value, split into hours and minutes: -19800000 ms gives m = 330,
// shown as UTC-05:30, and zero gives UTC+00:00.
QString offsetText(qint64 ms) {
    const qint64 m = std::abs(ms) / 60000;
    return QStringLiteral("UTC%1%2:%3")
        .arg(ms < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(m / 60, 2, 10, QLatin1Char('0'))
        .arg(m % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

// The first of the four options that is present is the one named in the usage failure.
void refuseInfluxOptions(const Args& a) {
    for (const char* name : {"meter", "site", "utc-offset", "database"})
        if (a.has(name))
            throw Failure{kExitUsage,
                          QStringLiteral("--%1 is for --format influx").arg(QLatin1String(name))};
}

int exportInflux(const Args& a, const Io& io) {
    const QString path = a.positional[0];
    influx::SeriesTags tags = seriesTags(a);
    // Standard output is sent in pieces of about 64 KiB; a file target gets every line at once
    // through streamTarget.
    const bool toFile = a.has("out") && !isStdio(a.value("out"));
    if (toFile)
        checkTarget(a.value("out"), {path});
    const FileReadings r = readReadings(a, path);
    // Only a C-weighted file changes the weighting; otherwise it keeps the value seriesTags left.
    if (r.cWeighted())
        tags.weighting = 'C';
    const analysis::Timeline t = r.timeline();
    // The meter's clock keeps no zone and no summer time: its readings take one offset, so
    // that a change of the computer's zone within them opens no gap and repeats no hour.
    qint64 offsetMs = 0;
    // Zoned and empty timelines keep offset zero, and --utc-offset is parsed only when it is used,
    // so it is not checked for them.
    if (!t.zoned() && !t.empty()) {
        if (a.has("utc-offset")) {
            offsetMs = utcOffsetOption(a);
        } else {
            const QDateTime first(tdt::datePart(t.time(0)), tdt::timePart(t.time(0)));
            // offsetFromUtc counts seconds, so local time at UTC+01:00 at the first reading gives
            // 3600000 ms, and that amount is taken off every tick.
            offsetMs = qint64{first.offsetFromUtc()} * 1000;
            io.message(QStringLiteral("%1: its times have no zone; taken as %2, the local zone's "
                                      "at the first reading (--utc-offset gives another)")
                           .arg(native(path), offsetText(offsetMs)));
        }
    }
    // influx -import takes a file only with these; /write reads them as comments.
    const QString database = a.has("database") ? a.value("database") : QStringLiteral("sonodesk");
    // The name goes into a header comment line, so it must be non-empty, fit a tag and hold no
    // line end.
    if (database.isEmpty() || influx::tagValueFault(database) ||
        database.contains(QLatin1Char('\n')))
        throw Failure{kExitUsage, QStringLiteral("--database needs a name on one line")};
    QByteArray lines = "# DML\n# CONTEXT-DATABASE: " + database.toUtf8() + '\n';
    std::size_t written = 0, noLevel = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!t.hasLevel(i)) {
            ++noLevel;
            continue;
        }
        lines += influx::readingLine(tags, influx::nsOfTick(t.tick(i) - offsetMs), t.level(i));
        lines += '\n';
        ++written;
        // Output past 65536 bytes goes out at once, which keeps memory bounded for standard
        // output; for a file target every line is held until the end.
        if (!toFile && lines.size() > (1 << 16)) {
            io.out(lines);
            lines.clear();
        }
    }
    if (toFile)
        streamTarget(a.value("out"), io, [&lines](const Put& put) { put(lines); });
    else
        io.out(lines);
    tellInput(a, io, path, r, t);
    io.message(QStringLiteral("%1 readings written as line protocol%2")
                   .arg(written)
                   .arg(noLevel ? QStringLiteral("; %1 without a level left out").arg(noLevel)
                                : QString()));
    return kExitOk;
}

}  // namespace cli
