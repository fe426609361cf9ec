#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

#include "TimeZone.h"
#include "cli/CliMeterConnection.h"
#include "cli/MonitorLog.h"
#include "cli/MqttLink.h"
#include "core/Clock.h"
#include "core/TDateTime.h"
#include "graph/AlarmRules.h"
#include "link/SimDevice.h"

// The monitor's warnings and alarms on virtual time: the simulated meter through the link, its
// levels on a schedule.
namespace {

using analysis::Tick;

struct AlarmRecorder final : cli::MonitorSink {
    std::vector<cli::MonitorAlarm> alarms;
    QStringList messages;
    void alarm(const cli::MonitorAlarm& a) override { alarms.push_back(a); }
    void message(const QString& m) override { messages << m; }
};

QStringList linesOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

analysis::AlarmRule ruleOf(const char* text, analysis::AlarmSeverity s) {
    QString error;
    const auto rule = alarms::parseRule(QString::fromLatin1(text), s, &error);
    EXPECT_TRUE(rule) << error.toStdString();
    return rule.value_or(analysis::AlarmRule{});
}

}  // namespace

// The simulator's loud schedule: 55 dB for 6 minutes, 85 dB for 2, 55 dB for 10. An alarm on the
// 5-minute LAeq at 70 dB begins once, when 9.2 s of the loud stretch are in the window, and ends
// once, when less than that is left in it; a warning on 3 of 4 readings over 80 dB does the
// same around the loud stretch. Each onset and end is a line of the day's alarms file.
TEST(MonitorAlarms, ARollingLaeqAlarmBeginsAndEndsOnceThroughTheLoudSchedule) {
    const ZoneForTest zone;
    QTemporaryDir dir;
    VirtualClock clock(tdt::fromDateTime(QDate(2026, 6, 1), QTime(12, 0)));
    MeterEmulator meter(QDateTime(QDate(2026, 6, 1), QTime(12, 0)), 7);
    cli::meter::CliLinkView view(clock);
    TComPort port([&](const QString&) { return openSimDevice(meter, clock); });
    port.OnError = abortOnComError;
    MeterLink link(clock, port, view);
    port.setOnRxChar([&](TComPort*) { link.Comm1RxChar(); });
    link.ports = {QStringLiteral("meter")};
    ASSERT_TRUE(link.FindMeter());
    link.startLiveLink();
    link.mainTimer().start();

    AlarmRecorder sink;
    cli::MonitorSettings s;
    s.dir = dir.path();
    s.alarms = {ruleOf("laeq:5:70", analysis::AlarmSeverity::Alarm),
                ruleOf("count:3/4:80", analysis::AlarmSeverity::Warning)};
    cli::MonitorLog log(clock, s, sink);
    view.onStampedFrame = [&](const LiveFrameBytes& f, qint64 utc, WallTime stamp) {
        utc = log.followedUtc(utc);
        stamp = wallTimeOf(utc);
        log.add(cli::meter::monitorReading(cli::meter::monitorCells(decodeLiveFrame(f), utc, stamp),
                                           stamp));
    };
    const auto hold = [&](int tenths, int seconds) {
        meter.advanceTo(clock.msecs());
        meter.setLevelTenths(tenths);
        for (int i = 0; i < seconds; ++i) {
            for (int q = 0; q < 4; ++q)
                clock.advance(250);
            log.tick();
        }
    };
    const qint64 startMs = clock.utcMsecs();
    hold(550, 6 * 60);
    const qint64 loudMs = clock.utcMsecs();
    hold(850, 2 * 60);
    const qint64 quietMs = clock.utcMsecs();
    hold(550, 10 * 60);
    ASSERT_TRUE(log.finish());
    view.onStampedFrame = nullptr;
    port.setOnRxChar(nullptr);
    port.Close();

    const auto atMs = [](const analysis::AlarmChange& c) {
        return c.time - Tick{25569} * analysis::kTicksPerDay;
    };
    std::vector<cli::MonitorAlarm> alarm, warning;
    for (const cli::MonitorAlarm& a : sink.alarms)
        (a.rule.severity == analysis::AlarmSeverity::Alarm ? alarm : warning).push_back(a);
    ASSERT_EQ(alarm.size(), 2u);
    ASSERT_TRUE(alarm[0].change.onset);
    ASSERT_FALSE(alarm[1].change.onset);
    EXPECT_TRUE(alarm[0].severityOn);
    EXPECT_FALSE(alarm[1].severityOn);
    // 85 dB for t s over 55 dB for the rest of 300 s: 70 dB once t >= 9.2 s.
    const double t =
        300 * (1 - std::pow(10.0, -1.5)) / (std::pow(10.0, 1.5) - std::pow(10.0, -1.5));
    EXPECT_NEAR((atMs(alarm[0].change) - loudMs) / 1000.0, t, 1.0);
    EXPECT_NEAR((atMs(alarm[1].change) - quietMs) / 1000.0, 300 - t, 1.0);
    // The alarm's figures: the window that raised it, on to its end.
    const analysis::AlarmChange& end = alarm[1].change;
    EXPECT_NEAR(analysis::seconds(end.duration()),
                (atMs(end) - atMs(alarm[0].change)) / 1000.0 + 300, 1.0);
    EXPECT_FLOAT_EQ(end.lmax, 85.0f);
    const double d = analysis::seconds(end.duration());
    EXPECT_NEAR(end.laeq,
                10 * std::log10((120 * std::pow(10.0, 8.5) + (d - 120) * std::pow(10.0, 5.5)) / d),
                0.1);
    EXPECT_NEAR(end.sel, end.laeq + 10 * std::log10(d), 0.05);

    ASSERT_EQ(warning.size(), 2u);
    EXPECT_NEAR((atMs(warning[0].change) - loudMs) / 1000.0, 0, 1.0);
    EXPECT_NEAR((atMs(warning[1].change) - quietMs) / 1000.0, 0, 1.0);
    EXPECT_GT(startMs, 0);

    // The day's alarms file: the header and a line of each onset and end, in time order.
    const QStringList lines =
        linesOf(log.alarmsPath(analysis::toTick(tdt::fromDateTime(QDate(2026, 6, 1), QTime()))));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0] + '\n', QLatin1String(cli::MonitorLog::kAlarmColumns));
    EXPECT_TRUE(lines[1].contains(QLatin1String(",onset,warning,count:3/4:80,3,,,,,,")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QLatin1String(",onset,alarm,laeq:5m:70,70.")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].contains(QLatin1String(",end,warning,count:3/4:80,")));
    EXPECT_TRUE(lines[4].contains(QLatin1String(",end,alarm,laeq:5m:70,")));
    EXPECT_EQ(QByteArray(cli::MonitorLog::alarmLine(alarm[1], true)), lines[4].toUtf8());
    EXPECT_TRUE(lines[1].startsWith(QLatin1String("2026-06-01T12:06:0"))) << lines[1].toStdString();
}

// Home Assistant gets a binary sensor of each severity the rules have, on the state topic the
// monitor sets ON and OFF.
TEST(MonitorAlarms, HomeAssistantHasABinarySensorOfEachSeverity) {
    const std::vector<cli::MqttMessage> m = cli::homeAssistantDiscovery(
        QStringLiteral("room"), true, 60, {QStringLiteral("warning"), QStringLiteral("alarm")});
    int found = 0;
    for (const char* severity : {"warning", "alarm"})
        for (const cli::MqttMessage& x : m)
            if (x.topic ==
                QByteArray("homeassistant/binary_sensor/room/alarm_") + severity + "/config") {
                ++found;
                EXPECT_TRUE(x.retain);
                EXPECT_TRUE(x.payload.contains(QByteArray("\"state_topic\":\"room/alarm/") +
                                               severity + '"'))
                    << x.payload.toStdString();
                EXPECT_TRUE(x.payload.contains("\"payload_on\":\"ON\""));
            }
    EXPECT_EQ(found, 2);
    EXPECT_EQ(cli::homeAssistantDiscovery(QStringLiteral("room"), true, 60).size() + 2, m.size());
}
