/*
 * Runs the monitor command: options become MonitorSettings, optional MQTT and InfluxDB outputs are
 * built, and each live frame from the meter is decoded and added to MonitorLog. The log's
 * summaries, events and alarms come back through ConsoleSink, which writes them to the console,
 * passes them to the outputs and runs the user's --on-alert command. MonitorLoop owns the meter:
 * it opens it through an Opener, schedules another try kRetryMs after each Failure, and on each
 * tick reports link changes, ticks the log and reaps finished commands. After a stop, cmdMonitor
 * stops taking frames, finishes the log, ends leftover commands and closes the outputs with a time
 * limit; the exit status reflects whether everything was both written and delivered.
 */
#include "cli/CliMonitor.h"

#include <QEventLoop>
#include <QFile>
#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "cli/AlertCommand.h"
#include "cli/CliCommands.h"
#include "cli/CliFailure.h"
#include "cli/CliInflux.h"
#include "cli/CliMeterConnection.h"
#include "cli/CliOptions.h"
#include "cli/MonitorLog.h"
#include "cli/MqttLink.h"
#include "core/Platform.h"
#include "graph/AlarmRules.h"
#include "report/AnalysisSettings.h"

namespace cli {

namespace {

// Summaries to standard output, events and messages to standard error, the user's command on
// each event.
class ConsoleSink final : public MonitorSink {
public:
    // limit goes to AlertCommand and holdOff to AlertHoldOff; level is used only to fill
    // SONODESK_ALERT_LEVEL for event commands, and json picks the summary format for standard
    // output.
    ConsoleSink(const Io& io, QString onAlert, int limit, analysis::Tick holdOff, float level,
                bool json)
        : io_(io),
          alert_(std::move(onAlert), limit),
          holdOff_(holdOff),
          level_(level),
          json_(json) {}
    // Not owned and null when the option is absent; cmdMonitor sets both after construction from
    // objects that it declares before the sink, so they outlive it.
    MqttLink* mqtt = nullptr;
    MonitorInflux* influx = nullptr;
    void summary(const analysis::IntervalRow& r) override {
        io_.out(MonitorLog::summaryOutput(r, json_));
        if (influx)
            influx->summary(r);
        if (mqtt)
            mqtt->publishReliably(QStringLiteral("summary"), MonitorLog::summaryJson(r, true),
                                  true);
    }
    // The extra true marks the output and the JSON as a partial interval.
    void partialSummary(const analysis::IntervalRow& r) override {
        io_.out(MonitorLog::summaryOutput(r, json_, true));
        // A whole summary of the same interval after a restart overwrites this point.
        if (influx)
            influx->summary(r);
        if (mqtt)
            mqtt->publishReliably(QStringLiteral("summary"), MonitorLog::summaryJson(r, true, true),
                                  true);
    }
    // Influx and MQTT get the event first, then the console line; the command runs only when
    // --on-alert gave one.
    void event(const analysis::Event& e) override {
        if (influx)
            influx->event(e);
        if (mqtt)
            mqtt->publishReliably(QStringLiteral("event"), MonitorLog::eventJson(e, true));
        io_.message(QStringLiteral("event: start %1, duration %2 s, lmax %3 dB")
                        .arg(QString::fromLatin1(MonitorLog::instantCell(e.start).text),
                             QString::fromLatin1(secondsCell(e.duration()).text),
                             QString::fromLatin1(levelCell(e.lmax).text)));
        if (alert_.isEmpty())
            return;
        // begins() is false when the event joins the alarm before it under --alert-hold-off; such
        // an event runs no command, and merged() counts them.
        if (holdOff_.begins(e.start, e.end))
            runCommand(e);
        else
            io_.message(QStringLiteral("the event joins the alarm before it (--alert-hold-off): no "
                                       "command; %1 events joined so far")
                            .arg(holdOff_.merged()));
    }
    void alarm(const MonitorAlarm& a) override {
        if (influx)
            influx->alarm(a);
        if (mqtt) {
            mqtt->publishReliably(QStringLiteral("alarm"), MonitorLog::alarmJson(a, true));
            // The state topic follows a.severityOn, not this change's onset.
            mqtt->publishState(QStringLiteral("alarm/") + alarms::severityName(a.rule.severity),
                               a.severityOn ? "ON" : "OFF");
        }
        const analysis::AlarmChange& c = a.change;
        const QString what =
            alarms::severityName(a.rule.severity) + QLatin1Char(' ') + alarms::ruleText(a.rule);
        // An onset reports its time and value; an end reports its time, duration, lmax and laeq.
        if (c.onset)
            io_.message(QStringLiteral("%1: on at %2 (%3)")
                            .arg(what, QString::fromLatin1(MonitorLog::instantCell(c.time).text),
                                 QString::fromLatin1(figureCell(c.value).text)));
        else
            io_.message(QStringLiteral("%1: ended at %2 after %3 s, lmax %4 dB, laeq %5 dB")
                            .arg(what, QString::fromLatin1(MonitorLog::instantCell(c.time).text),
                                 QString::fromLatin1(secondsCell(c.duration()).text),
                                 QString::fromLatin1(levelCell(c.lmax).text),
                                 QString::fromLatin1(figureCell(c.laeq).text)));
        if (alert_.isEmpty())
            return;
        // Every alarm command gets stage, severity, rule, time and value; an end adds its start,
        // end, duration, lmax, laeq and sel.
        std::vector<std::pair<QByteArray, QByteArray>> env{
            {"SONODESK_ALARM_STAGE", c.onset ? "onset" : "end"},
            {"SONODESK_ALARM_SEVERITY", alarms::severityName(a.rule.severity).toLatin1()},
            {"SONODESK_ALARM_RULE", alarms::ruleText(a.rule).toLatin1()},
            {"SONODESK_ALARM_TIME", MonitorLog::instantCell(c.time).text},
            {"SONODESK_ALARM_VALUE", figureCell(c.value).text},
        };
        if (!c.onset)
            env.insert(env.end(), {{"SONODESK_ALARM_START", MonitorLog::instantCell(c.start).text},
                                   {"SONODESK_ALARM_END", MonitorLog::instantCell(c.end).text},
                                   {"SONODESK_ALARM_DURATION_S", secondsCell(c.duration()).text},
                                   {"SONODESK_ALARM_LMAX", levelCell(c.lmax).text},
                                   {"SONODESK_ALARM_LAEQ", figureCell(c.laeq).text},
                                   {"SONODESK_ALARM_SEL", figureCell(c.sel).text}});
        // run() returns an empty string when the command was started, otherwise the reason it was
        // not.
        if (const QString why = alert_.run(env); !why.isEmpty())
            io_.message(QStringLiteral("cannot run the --on-alert command: %1").arg(why));
    }
    void message(const QString& text) override { io_.message(text); }
    // Called on each tick of the loop.
    void reap() { alert_.reap(); }
    // None of the user's commands outlives the monitor by more than the grace time.
    // From here the commands are the stop's own: the end of an alarm it ended.
    void stopping() { startedBeforeStop_ = alert_.started(); }
    // Only commands started after stopping() are the stop's own: with 3 started before and 4 by
    // then, it passes 4 − 3 = 1 to stop().
    void stopCommands(Clock& clock) {
        if (const std::size_t n = alert_.stop(clock, AlertCommand::kStopGraceMs,
                                              alert_.started() - startedBeforeStop_))
            io_.message(
                QStringLiteral("%1 --on-alert commands still ran at the stop: ended").arg(n));
    }

private:
    // The event goes in the environment, never into the command's text: a shell reads only
    // the command the user wrote.
    void runCommand(const analysis::Event& e) {
        // Event figures are formatted by the same cell helpers as the console line, so the command
        // sees the same text.
        const QString why = alert_.run({
            {"SONODESK_EVENT_START", MonitorLog::instantCell(e.start).text},
            {"SONODESK_EVENT_END", MonitorLog::instantCell(e.end).text},
            {"SONODESK_EVENT_DURATION_S", secondsCell(e.duration()).text},
            {"SONODESK_EVENT_LMAX", levelCell(e.lmax).text},
            {"SONODESK_EVENT_LMAX_TIME", MonitorLog::instantCell(e.lmaxTime).text},
            {"SONODESK_EVENT_LAEQ", figureCell(e.laeq).text},
            {"SONODESK_ALERT_LEVEL", levelCell(level_).text},
        });
        if (!why.isEmpty())
            io_.message(QStringLiteral("cannot run the --on-alert command: %1").arg(why));
    }

    const Io& io_;
    AlertCommand alert_;
    AlertHoldOff holdOff_;
    // Set by stopping(); read only by stopCommands().
    std::size_t startedBeforeStop_ = 0;
    // The --alert level, or 0 when there is none.
    float level_;
    bool json_;
};

}  // namespace

// A file that opens but is empty gives an empty password; readLine reads only up to its 4096
// limit.
QString readPasswordFile(const QString& path, const Io& io) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Failure{kExitUsage, QStringLiteral("cannot read %1: %2").arg(path, f.errorString())};
    // Readable by others is only warned about; the password is still used.
    if (f.permissions() & QFileDevice::ReadOther)
        io.message(QStringLiteral("warning: every user of this computer can read the password in "
                                  "%1 (chmod 600 it)")
                       .arg(path));
    // Both '\n' and '\r' are removed, so a file with Windows line ends gives the same password.
    return QString::fromUtf8(f.readLine(4096)).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
}

// Returns only the path; the password itself is read later by readPasswordFile.
QString credentialFile(const QString& name) {
    if (!qEnvironmentVariableIsSet("CREDENTIALS_DIRECTORY"))
        return {};
    const QString path = qEnvironmentVariable("CREDENTIALS_DIRECTORY") + QLatin1Char('/') + name;
    QFile f(path);
    // A first line of only whitespace counts as empty, so the unit's default empty credential is
    // ignored.
    if (f.open(QIODevice::ReadOnly) && !f.readLine(4096).trimmed().isEmpty())
        return path;
    return {};
}

// Example: host "box1.lan" with --port /dev/ttyUSB0 gives "box1" and "ttyUSB0", so "box1-ttyUSB0";
// with neither --port nor --demo the port is empty and the name is just "box1".
QString defaultMeterName(const Args& a, const QString& hostName) {
    QString name = hostName.section(QLatin1Char('.'), 0, 0);
    const QString port =
        a.has("demo") ? QStringLiteral("demo") : a.value("port").section(QLatin1Char('/'), -1);
    if (!port.isEmpty())
        name = name.isEmpty() ? port : name + QLatin1Char('-') + port;
    // Letters and digits outside ASCII also become '_', so "café" turns into "caf_"; '.' and '-'
    // are kept.
    for (QChar& c : name)
        if (!c.isLetterOrNumber() || c.unicode() > 127)
            if (c != QLatin1Char('.') && c != QLatin1Char('-'))
                c = QLatin1Char('_');
    // Reached only when both host and port gave nothing.
    return name.isEmpty() ? QStringLiteral("NX410") : name;
}

QString meterName(const Args& a) {
    return a.has("meter") ? a.value("meter") : defaultMeterName(a, QSysInfo::machineHostName());
}

QString defaultMqttPrefix(const QString& meter) {
    return QStringLiteral("sonodesk/") + meter;
}

namespace {

// Checks every option before anything is opened, so a typo fails fast as a usage error.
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
        // Seconds become whole ticks: 2.5 s is llround(2.5 × kTicksPerSecond).
        s.alertMin = std::llround(alert.seconds * analysis::kTicksPerSecond);
    }
    // Warnings are parsed before alarms; each repeat of an option is one rule, and the first rule
    // that fails to parse stops with its option's name.
    for (const auto& [option, severity] : {std::pair{"warning", analysis::AlarmSeverity::Warning},
                                           std::pair{"alarm", analysis::AlarmSeverity::Alarm}})
        for (const QString& text : a.all(option)) {
            QString error;
            const std::optional<analysis::AlarmRule> rule =
                alarms::parseRule(text, severity, &error);
            if (!rule)
                throw Failure{kExitUsage,
                              QStringLiteral("--%1: %2").arg(QLatin1String(option), error)};
            s.alarms.push_back(*rule);
        }
    const bool anyRule = a.has("alert") || !s.alarms.empty();
    // Without a rule no event or alarm ever happens, so the command could never run.
    if (a.has("on-alert") && !anyRule)
        throw Failure{kExitUsage,
                      QStringLiteral("--on-alert needs --alert, --warning or --alarm: it runs on "
                                     "their events")};
    // The hold-off is parsed here only for the check; cmdMonitor reads it again for the sink.
    if (a.has("alert-hold-off")) {
        if (!a.has("on-alert") && s.alarms.empty())
            throw Failure{kExitUsage, QStringLiteral("--alert-hold-off needs --on-alert, --warning "
                                                     "or --alarm")};
        s.alarmHoldOff = durationOption(a, "alert-hold-off");
    }
    return s;
}

// The severities the rules have, warnings first.
QStringList alarmSeverities(const MonitorSettings& s) {
    // At most two names, each once however many rules share the severity.
    QStringList names;
    for (const auto severity : {analysis::AlarmSeverity::Warning, analysis::AlarmSeverity::Alarm})
        if (std::any_of(s.alarms.begin(), s.alarms.end(),
                        [&](const analysis::AlarmRule& r) { return r.severity == severity; }))
            names << alarms::severityName(severity);
    return names;
}

// The broker of --mqtt, the user and password from the environment or the password file.
std::unique_ptr<MqttLink> mqttLink(const Args& a, const Io& io, Clock& clock,
                                   const MonitorSettings& settings) {
    // Null when --mqtt is absent; the broker's prefix defaults to sonodesk/ and the meter's name.
    if (!a.has("mqtt"))
        return nullptr;
    QString error;
    std::optional<MqttTarget> target =
        parseMqttUrl(a.value("mqtt"), &error, defaultMqttPrefix(meterName(a)));
    if (!target)
        throw Failure{kExitUsage, error};
    target->user = qEnvironmentVariable("SONODESK_MQTT_USER");
    target->password = qEnvironmentVariable("SONODESK_MQTT_PASSWORD");
    // A password file overrides SONODESK_MQTT_PASSWORD; a credential file is looked for only when
    // neither gave a password.
    QString passwordFile = a.value("mqtt-password-file");
    if (passwordFile.isEmpty() && target->password.isEmpty())
        passwordFile = credentialFile(QStringLiteral("mqtt-password"));
    if (!passwordFile.isEmpty()) {
        target->password = readPasswordFile(passwordFile, io);
        if (target->user.isEmpty())
            throw Failure{kExitUsage, QStringLiteral("the MQTT password of %1 needs its user: set "
                                                     "SONODESK_MQTT_USER")
                                          .arg(passwordFile)};
    }
    // The library's own message names no file.
    for (const char* name : {"mqtt-ca", "mqtt-cert", "mqtt-key"}) {
        // Opened only to check that it can be read; the file is closed when f goes out of scope,
        // and an absent option never tries to open it.
        QFile f(a.value(name));
        if (a.has(name) && !f.open(QIODevice::ReadOnly))
            throw Failure{kExitUsage, QStringLiteral("--%1: cannot read %2: %3")
                                          .arg(QLatin1String(name), f.fileName(), f.errorString())};
    }
    target->caFile = a.value("mqtt-ca");
    target->certFile = a.value("mqtt-cert");
    target->keyFile = a.value("mqtt-key");
    // A client key without its certificate is caught by the check after this one.
    if ((a.has("mqtt-ca") || a.has("mqtt-cert")) && !target->tls)
        throw Failure{kExitUsage,
                      QStringLiteral("--mqtt-ca and --mqtt-cert are for mqtts:// brokers")};
    if (a.has("mqtt-cert") != a.has("mqtt-key"))
        throw Failure{kExitUsage, QStringLiteral("--mqtt-cert and --mqtt-key go together")};
    // Messages go through io, which cmdMonitor holds for longer than the link.
    auto link =
        std::make_unique<MqttLink>(*target, clock, [&io](const QString& m) { io.message(m); });
    link->announceToHomeAssistant(a.has("home-assistant"),
                                  settings.summary / analysis::kTicksPerSecond,
                                  alarmSeverities(settings));
    // No alarm is on at the start, whatever a run killed before left retained.
    for (const QString& severity : alarmSeverities(settings))
        link->publishState(QStringLiteral("alarm/") + severity, "OFF");
    return link;
}

// The meter found through the link, its frames handed on as they come.
class LiveMeter final : public MonitorMeter {
public:
    using OnFrame = std::function<void(const LiveFrameBytes&, qint64 utcMs, WallTime)>;
    // connect() throws a Failure when the meter is not found, so construction fails and
    // MonitorLoop schedules a retry.
    LiveMeter(const Args& a, const Io& io, OnFrame onFrame) : m_(a, io) {
        m_.connect();
        m_.view().onStampedFrame = std::move(onFrame);
    }
    // Reflects the link's own state, kept by its watchdog, so a lost stream shows up here without
    // a reopen.
    bool connected() override { return m_.link().linkState().Connected; }

private:
    meter::MeterConnection m_;
};

}  // namespace

// Each retry stops its own timer before trying, so one failure schedules exactly one later
// attempt.
MonitorLoop::MonitorLoop(Clock& clock, Opener open, Hooks hooks)
    : open_(std::move(open)),
      hooks_(std::move(hooks)),
      retry_(clock.createTimer()),
      second_(clock.createTimer()) {
    retry_->setInterval(kRetryMs);
    retry_->onTimeout = [this] {
        retry_->stop();
        tryMeter();
    };
    second_->setInterval(kTickMs);
    second_->onTimeout = [this] { tick(); };
}

MonitorLoop::~MonitorLoop() = default;

// Leaves the event loop to the caller, so a test driving a virtual clock fires the timers itself.
void MonitorLoop::start() {
    hooks_.meterState(false);
    second_->start();
    tryMeter();
}

void MonitorLoop::run() {
    // Everything waits in the event loop: the serial port and the broker's socket wake it, and
    // the tick each second. A stop (a signal) is seen on that second.
    QEventLoop loop;
    loop_ = &loop;
    hooks_.meterState(false);
    second_->start();
    // Queued so the first try runs inside exec(); a stop it causes then quits a running loop,
    // which a quit before exec() would not.
    QMetaObject::invokeMethod(
        &loop, [this] { tryMeter(); }, Qt::QueuedConnection);
    // A stop asked for before this point skips the loop entirely.
    if (!hooks_.stopRequested())
        loop.exec();
    loop_ = nullptr;
}

// Safe to call twice; stopped_ makes any pending tryMeter return at once.
void MonitorLoop::stop() {
    stopped_ = true;
    retry_->stop();
    second_->stop();
    if (loop_)
        loop_->quit();
}

void MonitorLoop::meterState() {
    // Reports only changes: connected_ starts false, matching the false sent at the start.
    if (!meter_ || meter_->connected() == connected_)
        return;
    connected_ = meter_->connected();
    hooks_.meterState(connected_);
}

// After a success no further try is scheduled; the link itself reopens a failing port.
void MonitorLoop::tryMeter() {
    if (stopped_)
        return;
    try {
        meter_ = open_();
        lastFailure_.clear();
        meterState();
    } catch (const Failure& f) {
        // A stop or termination code, or a stop asked for during the search, ends the loop rather
        // than retrying.
        if (f.code == kExitStopped || f.code == kExitTerminated || hooks_.stopRequested()) {
            stop();
            return;
        }
        // The same failure repeated prints once: three "no meter answered" tries give one message.
        if (f.message != lastFailure_)
            hooks_.message(f.message + QStringLiteral("; trying again"));
        lastFailure_ = f.message;
        retry_->start();
    }
}

void MonitorLoop::tick() {
    if (hooks_.stopRequested()) {
        stop();
        return;
    }
    meterState();
    hooks_.tick();
}

// The sink is built before the log, which reports through it; the summary header is printed only
// for plain text.
int cmdMonitor(const Args& a, const Io& io) {
    const MonitorSettings settings = monitorSettings(a);
    RealClock clock;
    const std::unique_ptr<MqttLink> mqtt = mqttLink(a, io, clock, settings);
    const std::unique_ptr<MonitorInflux> influx = MonitorInflux::fromArgs(a, io, clock);
    const bool json = a.has("json");
    ConsoleSink sink(
        io, a.value("on-alert"),
        a.has("on-alert-limit") ? wholeOption(a, "on-alert-limit") : AlertCommand::kDefaultLimit,
        a.has("alert-hold-off") ? durationOption(a, "alert-hold-off") : 0,
        settings.alertLevel.value_or(0), json);
    sink.mqtt = mqtt.get();
    sink.influx = influx.get();
    MonitorLog log(clock, settings, sink);
    if (!json)
        io.out(MonitorLog::kSummaryColumns);
    log.resume();
    if (mqtt)
        mqtt->start();

    // Cleared once the loop ends, so frames arriving while the outputs close are dropped.
    bool reading = true;
    const LiveMeter::OnFrame onFrame = [&](const LiveFrameBytes& f, qint64 utcMs, WallTime stamp) {
        if (!reading)
            return;
        const DecodedFrame d = decodeLiveFrame(f);
        // The link's stamps keep its start's wall clock; a time sync since moves them.
        utcMs = log.followedUtc(utcMs);
        stamp = wallTimeOf(utcMs);
        const std::vector<Cell> cells = meter::monitorCells(d, utcMs, stamp);
        // The reading keeps the exact CSV line and the level parsed from its text.
        log.add(meter::monitorReading(cells, stamp));
        if (influx)
            influx->reading(cells, utcMs);
        if (mqtt) {
            mqtt->setWeighting(d.weightingA);
            mqtt->publishLatest(QStringLiteral("level"), MonitorLog::readingJson(cells));
        }
    };
    MonitorLoop::Hooks hooks;
    // Keeps the first, initial false silent; a later false reports the loss.
    bool meterKnown = false;
    hooks.meterState = [&](bool connected) {
        if (connected || meterKnown)
            io.message(connected ? QStringLiteral("the meter is connected")
                                 : QStringLiteral("no live frames from the meter; waiting for it"));
        meterKnown = true;
        if (mqtt)
            mqtt->publishState(QStringLiteral("meter"), connected ? "connected" : "lost");
    };
    hooks.tick = [&] {
        log.tick();
        sink.reap();
    };
    hooks.message = [&](const QString& m) { io.message(m); };
    hooks.stopRequested = [] { return stopRequested(); };
    // A new LiveMeter, and with it a new search, on each try.
    MonitorLoop loop(
        clock, [&] { return std::make_unique<LiveMeter>(a, io, onFrame); }, std::move(hooks));
    loop.run();

    // Frames that come while the links below send what waits go nowhere: the log is closed.
    reading = false;
    // Taken before finish(), which may end alarms and start their commands, so those count as the
    // stop's own.
    sink.stopping();
    const bool written = log.finish();
    sink.stopCommands(clock);
    // What could not be delivered by the stop is lost to the database and the broker: the exit
    // status says so, not only a message nobody reads.
    bool delivered = !influx || influx->close(5000);
    if (mqtt) {
        // Nobody watches the meter any more: no stale "connected" stays retained.
        mqtt->publishState(QStringLiteral("meter"), "lost");
        delivered = mqtt->close(5000) && delivered;
    }
    if (!written)
        io.message(QStringLiteral("%1 bytes could not be written to %2")
                       .arg(log.waiting())
                       .arg(settings.dir));
    // kExitFile when either writing or delivery failed, kExitOk only when both succeeded.
    return written && delivered ? kExitOk : kExitFile;
}

}  // namespace cli
