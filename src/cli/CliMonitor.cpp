#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <cmath>
#include <memory>
#include <optional>

#include "cli/CliCommands.h"
#include "cli/CliFailure.h"
#include "cli/CliInflux.h"
#include "cli/CliMeterConnection.h"
#include "cli/CliOptions.h"
#include "cli/MonitorLog.h"
#include "cli/MqttLink.h"
#include "core/Platform.h"
#include "report/AnalysisSettings.h"

namespace cli {

namespace {

// Summaries to standard output, events and messages to standard error, the user's command on
// each event.
class ConsoleSink final : public MonitorSink {
public:
    ConsoleSink(const Io& io, QString onAlert, float level)
        : io_(io), onAlert_(std::move(onAlert)), level_(level) {}
    MqttLink* mqtt = nullptr;
    MonitorInflux* influx = nullptr;
    void summary(const analysis::IntervalRow& r) override {
        io_.out(MonitorLog::summaryLine(r, true) + '\n');
        if (influx)
            influx->summary(r);
        if (mqtt)
            mqtt->publishReliably(QStringLiteral("summary"), MonitorLog::summaryJson(r, true));
    }
    void event(const analysis::Event& e) override {
        if (influx)
            influx->event(e);
        if (mqtt)
            mqtt->publishReliably(QStringLiteral("event"), MonitorLog::eventJson(e, true));
        io_.message(QStringLiteral("event: start %1, duration %2 s, lmax %3 dB")
                        .arg(QString::fromLatin1(MonitorLog::instantCell(e.start).text),
                             QString::fromLatin1(secondsCell(e.duration()).text),
                             QString::fromLatin1(levelCell(e.lmax).text)));
        if (!onAlert_.isEmpty())
            runCommand(e);
    }
    void message(const QString& text) override { io_.message(text); }

private:
    // The event goes in the environment, never into the command's text: a shell reads only
    // the command the user wrote.
    void runCommand(const analysis::Event& e) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const auto put = [&env](const char* name, const Cell& c) {
            env.insert(QLatin1String(name), QString::fromLatin1(c.text));
        };
        put("SONODESK_EVENT_START", MonitorLog::instantCell(e.start));
        put("SONODESK_EVENT_END", MonitorLog::instantCell(e.end));
        put("SONODESK_EVENT_DURATION_S", secondsCell(e.duration()));
        put("SONODESK_EVENT_LMAX", levelCell(e.lmax));
        put("SONODESK_EVENT_LMAX_TIME", MonitorLog::instantCell(e.lmaxTime));
        put("SONODESK_EVENT_LAEQ", figureCell(e.laeq));
        put("SONODESK_ALERT_LEVEL", levelCell(level_));
        QProcess p;
        p.setProcessEnvironment(env);
        // Its output must not mix with the summaries on standard output.
        platform::runThroughShell(p, onAlert_);
        if (!p.startDetached())
            io_.message(
                QStringLiteral("cannot run the --on-alert command: %1").arg(p.errorString()));
    }

    const Io& io_;
    QString onAlert_;
    float level_;
};

MonitorSettings monitorSettings(const Args& a) {
    MonitorSettings s;
    if (!a.has("out"))
        throw Failure{kExitUsage, QStringLiteral("monitor needs --out DIR")};
    s.dir = a.value("out");
    if (a.has("summary"))
        s.summary = durationOption(a, "summary");
    if (a.has("alert")) {
        const LevelSeconds alert = levelSecondsOption(a, "alert");
        s.alertLevel = static_cast<float>(alert.level);
        s.alertMin = std::llround(alert.seconds * analysis::kTicksPerSecond);
    }
    return s;
}

// The broker of --mqtt, the user and password from the environment or the password file.
std::unique_ptr<MqttLink> mqttLink(const Args& a, const Io& io) {
    if (!a.has("mqtt"))
        return nullptr;
    QString error;
    std::optional<MqttTarget> target = parseMqttUrl(a.value("mqtt"), &error);
    if (!target)
        throw Failure{kExitUsage, error};
    target->user = qEnvironmentVariable("SONODESK_MQTT_USER");
    target->password = qEnvironmentVariable("SONODESK_MQTT_PASSWORD");
    if (a.has("mqtt-password-file")) {
        QFile f(a.value("mqtt-password-file"));
        if (!f.open(QIODevice::ReadOnly))
            throw Failure{kExitFile, QStringLiteral("cannot read %1: %2")
                                         .arg(a.value("mqtt-password-file"), f.errorString())};
        // The first line; a line end is not part of the password.
        target->password =
            QString::fromUtf8(f.readLine(4096)).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    }
    auto link = std::make_unique<MqttLink>(*target, [&io](const QString& m) { io.message(m); });
    link->announceToHomeAssistant(a.has("home-assistant"));
    return link;
}

}  // namespace

int cmdMonitor(const Args& a, const Io& io) {
    const MonitorSettings settings = monitorSettings(a);
    const std::unique_ptr<MqttLink> mqtt = mqttLink(a, io);
    RealClock clock;
    const std::unique_ptr<MonitorInflux> influx = MonitorInflux::fromArgs(a, io, clock);
    ConsoleSink sink(io, a.value("on-alert"), settings.alertLevel.value_or(0));
    sink.mqtt = mqtt.get();
    sink.influx = influx.get();
    MonitorLog log(clock, settings, sink);
    io.out(MonitorLog::kSummaryColumns);
    log.resume();

    std::unique_ptr<meter::MeterConnection> m;
    QString lastFailure;
    QElapsedTimer sinceTry, sinceTick;
    sinceTick.start();
    bool connected = false;
    constexpr qint64 kRetryMs = 5000;
    while (!stopRequested()) {
        if (!m && (!sinceTry.isValid() || sinceTry.elapsed() >= kRetryMs)) {
            sinceTry.start();
            auto next = std::make_unique<meter::MeterConnection>(a, io);
            try {
                next->connect();
                m = std::move(next);
                m->view().onStampedFrame = [&](const LiveFrameBytes& f, qint64 utcMs,
                                               WallTime stamp) {
                    const std::vector<Cell> cells =
                        meter::monitorCells(decodeLiveFrame(f), utcMs, stamp);
                    log.add(meter::monitorReading(cells, stamp));
                    if (influx)
                        influx->reading(cells, utcMs);
                    if (mqtt)
                        mqtt->publishLatest(QStringLiteral("level"),
                                            MonitorLog::readingJson(cells));
                };
                lastFailure.clear();
            } catch (const Failure& f) {
                if (f.code == kExitStopped)
                    break;
                if (f.message != lastFailure)
                    io.message(f.message + QStringLiteral("; trying again"));
                lastFailure = f.message;
            }
        }
        if (m && m->state().Connected != connected) {
            connected = m->state().Connected;
            io.message(connected ? QStringLiteral("the meter is connected")
                                 : QStringLiteral("no live frames from the meter; waiting for it"));
            if (mqtt)
                mqtt->publishState(QStringLiteral("meter"), connected ? "connected" : "lost");
        }
        if (mqtt)
            mqtt->poll();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, mqtt ? 50 : 100);
        if (sinceTick.elapsed() >= 1000) {
            sinceTick.restart();
            log.tick();
        }
    }
    if (m)
        m->view().onStampedFrame = nullptr;
    const bool written = log.finish();
    if (influx)
        influx->close(5000);
    if (mqtt) {
        // Nobody watches the meter any more: no stale "connected" stays retained.
        mqtt->publishState(QStringLiteral("meter"), "lost");
        mqtt->close(3000);
    }
    if (!written) {
        io.message(QStringLiteral("%1 bytes could not be written to %2")
                       .arg(log.waiting())
                       .arg(settings.dir));
        return kExitFile;
    }
    return kExitOk;
}

}  // namespace cli
