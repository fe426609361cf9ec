/*
 * Parses an --mqtt URL into a target, builds Home Assistant discovery messages and runs an MQTT
 * link on libmosquitto inside the program's own event loop. MqttLink connects asynchronously; Qt
 * socket notifiers drive the library's read and write steps, and a one-second timer runs its
 * housekeeping. Every library call ends in afterLibraryCall, which either flushes the queue and
 * re-watches the socket or declares the link lost and schedules a retry with a growing delay.
 * Queued messages, retained states and discovery are sent on each connect, and close drains what
 * it can before a deadline.
 */
#include "cli/MqttLink.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QUrl>

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/CliFailure.h"
#include "cli/CliTable.h"
#include "cli/EventWait.h"
#include "core/Clock.h"

namespace cli {

namespace {
// MQTT's limit for a topic, in bytes of UTF-8.
constexpr qsizetype kMaxTopicBytes = 65535;
// The longest subtopic we publish under the prefix.
constexpr qsizetype kLongestSubtopic = sizeof("/summary") - 1;
}  // namespace

std::optional<MqttTarget> parseMqttUrl(const QString& text, QString* error,
                                       const QString& defaultPrefix) {
    // In strict mode QUrl marks a URL invalid when it holds characters a URL may not hold, which
    // is what the check below relies on.
    const QUrl url(text, QUrl::StrictMode);
    MqttTarget t;
    const QString scheme = url.scheme();
    // A URL holds no space or quote as itself: the prefix must say them percent-encoded.
    static const QRegularExpression kInPrefix(
        QStringLiteral(R"(^mqtts?://[^/]*/.*[\s"'<>\\^`{|}])"));
    // The pattern matches only a bad character after the slash that follows the host, so an
    // invalid URL gets this specific hint only when the prefix is at fault; other invalid URLs
    // fall to the general message.
    if (!url.isValid() && kInPrefix.match(text).hasMatch()) {
        *error = QStringLiteral(
                     "--mqtt: the topic prefix in '%1' holds a space, quote or other character "
                     "a URL cannot hold: percent-encode it (a space as %20, \" as %22)")
                     .arg(text);
        return std::nullopt;
    }
    if (!url.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts")) ||
        url.host().isEmpty() || url.hasQuery() || url.hasFragment()) {
        *error = QStringLiteral(
                     "--mqtt takes mqtt://HOST[:PORT][/PREFIX] or mqtts://..., not "
                     "'%1'")
                     .arg(text);
        return std::nullopt;
    }
    // A password on the command line is seen by every user of the computer.
    if (!url.userInfo().isEmpty()) {
        *error = QStringLiteral(
            "--mqtt takes no user or password in the URL: give the user in SONODESK_MQTT_USER "
            "and the password in --mqtt-password-file (or SONODESK_MQTT_PASSWORD)");
        return std::nullopt;
    }
    t.tls = scheme == QLatin1String("mqtts");
    t.host = url.host();
    // Without a port in the URL, QUrl returns the given default: 8883 for mqtts, 1883 for mqtt.
    t.port = url.port(t.tls ? 8883 : 1883);
    if (t.port < 1 || t.port > 65535) {
        *error = QStringLiteral("--mqtt: the port must be 1 to 65535, not %1").arg(t.port);
        return std::nullopt;
    }
    t.prefix = url.path();
    // Topics are built as prefix + "/" + subtopic, so outer slashes are stripped here; a doubled
    // slash inside remains and is rejected below.
    while (t.prefix.startsWith(QLatin1Char('/')))
        t.prefix.remove(0, 1);
    while (t.prefix.endsWith(QLatin1Char('/')))
        t.prefix.chop(1);
    if (t.prefix.isEmpty())
        t.prefix = defaultPrefix;
    // Wildcards and empty levels make no topic to publish to.
    if (t.prefix.contains(QLatin1Char('+')) || t.prefix.contains(QLatin1Char('#')) ||
        t.prefix.contains(QStringLiteral("//")) || t.prefix.contains(QChar(0))) {
        *error = QStringLiteral("the topic prefix '%1' holds a wildcard or an empty level")
                     .arg(t.prefix);
        return std::nullopt;
    }
    // A broker keeps $-topics for itself ($SYS): it denies every publish there.
    if (t.prefix.startsWith(QLatin1Char('$'))) {
        *error = QStringLiteral(
                     "the topic prefix '%1' begins with $: the broker keeps such "
                     "topics for itself")
                     .arg(t.prefix);
        return std::nullopt;
    }
    const qsizetype bytes = t.prefix.toUtf8().size();
    // The prefix plus "/summary" (8 bytes) must fit in 65535 bytes: a prefix of 65527 bytes
    // passes, one of 65528 does not.
    if (bytes + kLongestSubtopic > kMaxTopicBytes) {
        *error = QStringLiteral("the topic prefix is %1 bytes long: MQTT topics end at %2 bytes")
                     .arg(bytes)
                     .arg(kMaxTopicBytes);
        return std::nullopt;
    }
    return t;
}

// Each UTF-16 unit outside [A-Za-z0-9_-] becomes '_' and at most 48 are kept. If anything was
// replaced or cut, '_' and the first 8 hex digits of the SHA-1 of the prefix's UTF-8 are added:
// "noise" stays as it is, "home/noise" becomes "home_noise_" plus 8 hex digits.
QString homeAssistantNodeId(const QString& prefix) {
    constexpr qsizetype kMaxKept = 48;
    QString id;
    bool changed = false;
    for (const QChar c : prefix) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           c == QLatin1Char('_') || c == QLatin1Char('-');
        id += plain ? c : QLatin1Char('_');
        changed = changed || !plain;
    }
    if (id.size() > kMaxKept) {
        id.truncate(kMaxKept);
        changed = true;
    }
    // Two prefixes that differ only in replaced characters stay two devices.
    if (changed)
        id += QLatin1Char('_') + QString::fromLatin1(QCryptographicHash::hash(
                                                         prefix.toUtf8(), QCryptographicHash::Sha1)
                                                         .toHex()
                                                         .left(8));
    return id;
}

// Returns one retained config message per entity, each under
// homeassistant/<component>/<node>/<object>/config and all sharing one device block. There are
// four fixed entities and one binary sensor for each severity in alarms.
std::vector<MqttMessage> homeAssistantDiscovery(const QString& prefix, bool aWeighted,
                                                qint64 summaryS, const QStringList& alarms) {
    const QString node = homeAssistantNodeId(prefix);
    const auto topic = [&](const char* sub) {
        return prefix + QLatin1Char('/') + QLatin1String(sub);
    };
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{QStringLiteral("sonodesk_") + node}},
        {QStringLiteral("name"), QStringLiteral("SonoDesk ") + prefix},
        {QStringLiteral("manufacturer"), QStringLiteral("SonoDesk")}};
    // The link follows prefix/state, which connectedNow sets to "online" and the broker sets to
    // the will's "offline" when the connection dies without a clean disconnect.
    const QJsonObject link{{QStringLiteral("topic"), topic("state")},
                           {QStringLiteral("payload_available"), QStringLiteral("online")},
                           {QStringLiteral("payload_not_available"), QStringLiteral("offline")}};
    // The meter follows prefix/meter with "connected" and "lost".
    const QJsonObject meter{{QStringLiteral("topic"), topic("meter")},
                            {QStringLiteral("payload_available"), QStringLiteral("connected")},
                            {QStringLiteral("payload_not_available"), QStringLiteral("lost")}};
    // setWeighting republishes discovery when this changes, so the unit and the LAeq/LCeq name
    // follow it.
    const QString unit = aWeighted ? QStringLiteral("dBA") : QStringLiteral("dB");
    std::vector<MqttMessage> out;
    // The body is taken by value so each call can add its own unique_id
    // ("sonodesk_<node>_<object>") and the shared device before it is appended as compact JSON.
    const auto sensor = [&](const char* component, const char* object, QJsonObject body) {
        body.insert(QStringLiteral("unique_id"),
                    QStringLiteral("sonodesk_%1_%2").arg(node, QLatin1String(object)));
        body.insert(QStringLiteral("device"), device);
        out.push_back({QStringLiteral("homeassistant/%1/%2/%3/config")
                           .arg(QLatin1String(component), node, QLatin1String(object))
                           .toUtf8(),
                       QJsonDocument(body).toJson(QJsonDocument::Compact), true});
    };
    // Home Assistant marks the level unknown 10 s after the last one came.
    sensor("sensor", "level",
           {{QStringLiteral("name"), QStringLiteral("Sound level")},
            {QStringLiteral("state_topic"), topic("level")},
            {QStringLiteral("value_template"), QStringLiteral("{{ value_json.level }}")},
            {QStringLiteral("unit_of_measurement"), unit},
            {QStringLiteral("device_class"), QStringLiteral("sound_pressure")},
            {QStringLiteral("state_class"), QStringLiteral("measurement")},
            // A lost meter must not leave its last level shown as current.
            {QStringLiteral("availability"), QJsonArray{link, meter}},
            {QStringLiteral("availability_mode"), QStringLiteral("all")},
            {QStringLiteral("expire_after"), 10}});
    // Twice the summary period, so one late summary keeps the value shown and two missed ones
    // expire it: with summaryS = 60 it expires after 120 s.
    sensor("sensor", "laeq",
           {{QStringLiteral("name"), aWeighted ? QStringLiteral("LAeq") : QStringLiteral("LCeq")},
            {QStringLiteral("state_topic"), topic("summary")},
            {QStringLiteral("value_template"), QStringLiteral("{{ value_json.laeq }}")},
            {QStringLiteral("unit_of_measurement"), unit},
            {QStringLiteral("device_class"), QStringLiteral("sound_pressure")},
            {QStringLiteral("state_class"), QStringLiteral("measurement")},
            // No summary comes while the meter is lost: the last one is not current.
            {QStringLiteral("availability"), QJsonArray{link, meter}},
            {QStringLiteral("availability_mode"), QStringLiteral("all")},
            {QStringLiteral("expire_after"), 2 * summaryS}});
    sensor("binary_sensor", "link",
           {{QStringLiteral("name"), QStringLiteral("Link")},
            {QStringLiteral("state_topic"), topic("state")},
            {QStringLiteral("payload_on"), QStringLiteral("online")},
            {QStringLiteral("payload_off"), QStringLiteral("offline")},
            {QStringLiteral("device_class"), QStringLiteral("connectivity")}});
    // This depends only on the link, so it can show "lost" while the broker connection is up.
    sensor("binary_sensor", "meter",
           {{QStringLiteral("name"), QStringLiteral("Meter")},
            {QStringLiteral("state_topic"), topic("meter")},
            {QStringLiteral("payload_on"), QStringLiteral("connected")},
            {QStringLiteral("payload_off"), QStringLiteral("lost")},
            {QStringLiteral("device_class"), QStringLiteral("connectivity")},
            {QStringLiteral("availability"), QJsonArray{link}}});
    // Each severity gets a sensor on prefix/alarm/<severity> with ON and OFF; its object name is
    // "alarm_" plus the severity in Latin-1.
    for (const QString& severity : alarms) {
        const QByteArray object = "alarm_" + severity.toLatin1();
        sensor("binary_sensor", object.constData(),
               {{QStringLiteral("name"), QStringLiteral("Noise ") + severity},
                {QStringLiteral("state_topic"), prefix + QStringLiteral("/alarm/") + severity},
                {QStringLiteral("payload_on"), QStringLiteral("ON")},
                {QStringLiteral("payload_off"), QStringLiteral("OFF")},
                {QStringLiteral("device_class"), QStringLiteral("problem")},
                {QStringLiteral("availability"), QJsonArray{link}}});
    }
    return out;
}

// Returns true when a failure should be shown: the first time for why, or once kEveryMs have
// passed since it was last shown. The stored time moves only when it is shown, so a failure
// repeated every second is shown at 0 and then at kEveryMs. connectedNow clears the record.
bool FailureReport::tell(const QString& why, qint64 msecs) {
    // Each failure at once the first time, then once a minute however often it comes.
    const auto it = told_.find(why);
    if (it != told_.end() && msecs - it->second < kEveryMs)
        return false;
    told_[why] = msecs;
    return true;
}

namespace {
// Initialises libmosquitto on construction and cleans it up on destruction; held as a
// function-local static, it is made at the first MqttLink and ends at program exit.
struct LibraryUse {
    LibraryUse() { mosquitto_lib_init(); }
    ~LibraryUse() { mosquitto_lib_cleanup(); }
    LibraryUse(const LibraryUse&) = delete;
    LibraryUse& operator=(const LibraryUse&) = delete;
};
// Retry delays double from one second up to thirty.
constexpr qint64 kFirstRetryMs = 1000;
constexpr qint64 kMaxRetryMs = 30000;
// A broker that refused our login will refuse it again: asked once a minute.
constexpr qint64 kRefusedRetryMs = 60000;
constexpr int kKeepaliveS = 30;
}  // namespace

// The client gets this link as its userdata so the static callbacks can reach it. On a TLS failure
// the client is destroyed here, because a throwing constructor never runs the destructor.
MqttLink::MqttLink(MqttTarget target, Clock& clock, std::function<void(const QString&)> message)
    : target_(std::move(target)),
      clock_(clock),
      message_(std::move(message)),
      misc_(clock.createTimer()),
      retry_(clock.createTimer()) {
    static LibraryUse library;
    // A null client id with a clean session lets the library choose a random id.
    mosq_ = mosquitto_new(nullptr, true, this);
    if (!mosq_)
        throw std::bad_alloc();
    mosquitto_connect_callback_set(mosq_, &MqttLink::onConnect);
    mosquitto_disconnect_callback_set(mosq_, &MqttLink::onDisconnect);
    mosquitto_publish_callback_set(mosq_, &MqttLink::onPublish);
    mosquitto_message_callback_set(mosq_, &MqttLink::onMessage);
    // The UTF-8 temporaries last until the end of the full expression, which covers the call.
    if (!target_.user.isEmpty() || !target_.password.isEmpty())
        mosquitto_username_pw_set(
            mosq_, target_.user.isEmpty() ? nullptr : target_.user.toUtf8().constData(),
            target_.password.isEmpty() ? nullptr : target_.password.toUtf8().constData());
    const QByteArray will = topic(QStringLiteral("state"));
    // Retained "offline" at QoS 1 on prefix/state; 7 is the byte length of "offline".
    mosquitto_will_set(mosq_, will.constData(), 7, "offline", 1, true);
    if (target_.tls) {
        const QByteArray ca = target_.caFile.toLocal8Bit();
        const QByteArray cert = target_.certFile.toLocal8Bit();
        const QByteArray key = target_.keyFile.toLocal8Bit();
        // Exactly one of a CA file and a CA directory is given: without --mqtt-ca the system
        // directory /etc/ssl/certs is used.
        const int rc = mosquitto_tls_set(mosq_, ca.isEmpty() ? nullptr : ca.constData(),
                                         ca.isEmpty() ? "/etc/ssl/certs" : nullptr,
                                         cert.isEmpty() ? nullptr : cert.constData(),
                                         key.isEmpty() ? nullptr : key.constData(), nullptr);
        if (rc == MOSQ_ERR_NOT_SUPPORTED) {
            // Never fall back to a plain connection the user did not ask for.
            mosquitto_destroy(mosq_);
            throw Failure{kExitFile, QStringLiteral("this MQTT library has no TLS: mqtts:// "
                                                    "cannot be used here")};
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            mosquitto_destroy(mosq_);
            throw Failure{kExitFile, QStringLiteral("cannot use the TLS files (--mqtt-ca, "
                                                    "--mqtt-cert, --mqtt-key): %1")
                                         .arg(QString::fromUtf8(mosquitto_strerror(rc)))};
        }
    }
    // Each second loop_misc sends keepalive pings and checks timeouts; the timer runs from
    // connectNow until lost or close.
    misc_->setInterval(1000);
    misc_->onTimeout = [this] { afterLibraryCall(mosquitto_loop_misc(mosq_)); };
    // Once per failure: the next one schedules the next try.
    retry_->onTimeout = [this] {
        retry_->stop();
        connectNow();
    };
}

// The notifiers go first so that none still watches the socket mosquitto_destroy closes.
MqttLink::~MqttLink() {
    reader_.reset();
    writer_.reset();
    mosquitto_destroy(mosq_);
}

QByteArray MqttLink::topic(const QString& subtopic) const {
    return (target_.prefix + QLatin1Char('/') + subtopic).toUtf8();
}

void MqttLink::tell(const QString& why) {
    if (failures_.tell(why, clock_.msecs()))
        message_(why);
}

// The library calls this from its read step. A nonzero rc is the broker's refusal: refused_ makes
// the next retry wait a minute and keeps lost from reporting the failure again.
void MqttLink::onConnect(mosquitto*, void* self, int rc) {
    auto* link = static_cast<MqttLink*>(self);
    if (rc != 0) {
        link->refused_ = true;
        link->tell(QStringLiteral("the MQTT broker %1:%2 refused the connection: %3; asking again "
                                  "every minute")
                       .arg(link->target_.host)
                       .arg(link->target_.port)
                       .arg(QString::fromUtf8(mosquitto_connack_string(rc))));
        return;
    }
    link->connectedNow();
}

// Called by the library or by lost. Only a drop of an established connection with an error code is
// reported, and goneTold_ keeps lost from reporting it a second time.
void MqttLink::onDisconnect(mosquitto*, void* self, int rc) {
    auto* link = static_cast<MqttLink*>(self);
    link->socketOpen_ = false;
    if (link->connected_ && rc != 0) {
        link->goneTold_ = true;
        link->message_(QStringLiteral("the MQTT broker %1:%2 is gone; summaries and events wait "
                                      "for it")
                           .arg(link->target_.host)
                           .arg(link->target_.port));
    }
    link->connected_ = false;
}

// The broker acknowledged a QoS 1 message; close waits for inFlight_ to empty.
void MqttLink::onPublish(mosquitto*, void* self, int mid) {
    static_cast<MqttLink*>(self)->inFlight_.erase(mid);
}

// Only the exact 6-byte payload "online" on homeassistant/status republishes discovery and every
// remembered state.
void MqttLink::onMessage(mosquitto*, void* self, const mosquitto_message* m) {
    auto* link = static_cast<MqttLink*>(self);
    // Home Assistant forgets what it was told when it restarts and says so.
    if (link->homeAssistant_ && m->topic && std::strcmp(m->topic, "homeassistant/status") == 0 &&
        m->payloadlen == 6 && std::memcmp(m->payload, "online", 6) == 0) {
        link->publishDiscovery();
        for (const auto& [subtopic, payload] : link->states_)
            link->send({link->topic(subtopic), payload, true}, 1);
    }
}

void MqttLink::start() {
    connectNow();
}

// Does nothing while a socket is open. The connect returns before the broker answers; onConnect
// sets connected_ later. A connect that fails at once goes to lost, which schedules the next try.
void MqttLink::connectNow() {
    if (socketOpen_)
        return;
    refused_ = false;
    goneTold_ = false;
    const QByteArray host = target_.host.toUtf8();
    // Messages the library holds from before are sent again on the new connection.
    const int rc = mosquitto_connect_async(mosq_, host.constData(), target_.port, kKeepaliveS);
    if (rc != MOSQ_ERR_SUCCESS) {
        lost(rc);
        return;
    }
    socketOpen_ = true;
    misc_->start();
    watchSocket();
}

// The delay starts at 0, so the first retry waits clamp(0, 1000, 30000) = 1000 ms, then 2000,
// 4000, 8000, 16000, and then 30000 from then on. A refusal waits 60000; connectedNow resets the
// delay to 0.
void MqttLink::scheduleConnect() {
    if (closing_ || retry_->isActive())
        return;
    retryDelayMs_ =
        refused_ ? kRefusedRetryMs : std::clamp(retryDelayMs_ * 2, kFirstRetryMs, kMaxRetryMs);
    retry_->setInterval(static_cast<int>(retryDelayMs_));
    retry_->start();
}

// The notifiers are rebuilt only when the library's descriptor changes. The write notifier is
// enabled only while the library has bytes to send, since a writable socket would otherwise fire
// it without end.
void MqttLink::watchSocket() {
    const int fd = mosquitto_socket(mosq_);
    if (fd != socket_) {
        reader_.reset();
        writer_.reset();
        socket_ = fd;
        if (fd >= 0) {
            reader_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            QObject::connect(reader_.get(), &QSocketNotifier::activated,
                             [this] { afterLibraryCall(mosquitto_loop_read(mosq_, 1)); });
            writer_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
            QObject::connect(writer_.get(), &QSocketNotifier::activated, [this] {
                // A TLS handshake goes on in the library's read step.
                if (target_.tls && !connected_) {
                    const int rc = mosquitto_loop_read(mosq_, 1);
                    if (rc != MOSQ_ERR_SUCCESS) {
                        afterLibraryCall(rc);
                        return;
                    }
                }
                afterLibraryCall(mosquitto_loop_write(mosq_, 1));
            });
        }
    }
    if (writer_)
        writer_->setEnabled(mosquitto_want_write(mosq_));
}

// EINTR counts as success. Any other error, a socket the library has closed, or socketOpen_
// cleared means the link is lost, unless close has begun. Otherwise the queue is flushed and the
// socket watched again, since connecting may have changed the descriptor.
void MqttLink::afterLibraryCall(int rc) {
    const bool interrupted = rc == MOSQ_ERR_ERRNO && errno == EINTR;
    // The library closes its socket itself on an error or a missed keepalive.
    if ((rc != MOSQ_ERR_SUCCESS && !interrupted) || !socketOpen_ || mosquitto_socket(mosq_) < 0) {
        if (!closing_)
            lost(rc);
        return;
    }
    if (connected_)
        flushQueue();
    watchSocket();
}

// Tears the connection down in this order: report the drop, drop the notifiers, disconnect if the
// library still has a socket, stop the housekeeping timer. It then tells the reason once and
// schedules a retry.
void MqttLink::lost(int rc) {
    if (connected_)
        onDisconnect(mosq_, this, rc);
    // The notifiers go before the socket they watch.
    reader_.reset();
    writer_.reset();
    socket_ = -1;
    if (socketOpen_ && mosquitto_socket(mosq_) >= 0)
        mosquitto_disconnect(mosq_);
    socketOpen_ = false;
    connected_ = false;
    misc_->stop();
    if (!goneTold_ && !refused_) {
        // errno is read here because MOSQ_ERR_ERRNO means the reason is in errno.
        const QString why = rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(errno))
                                                 : QString::fromUtf8(mosquitto_strerror(rc));
        tell(QStringLiteral("cannot reach the MQTT broker %1:%2: %3; trying again")
                 .arg(target_.host)
                 .arg(target_.port)
                 .arg(why));
    }
    // connectNow clears this on each try, so a broker that stays away is reported again on each
    // failure, and FailureReport then limits how often the same reason is shown.
    goneTold_ = true;
    scheduleConnect();
}

// Resets the back-off and the failure record so that the next outage is told at once. It sends
// "online", subscribes to Home Assistant's status and sends discovery, then the remembered states,
// then the queue.
void MqttLink::connectedNow() {
    connected_ = true;
    refused_ = false;
    retryDelayMs_ = 0;
    failures_.clear();
    message_(QStringLiteral("%1 the MQTT broker %2:%3")
                 .arg(everConnected_ ? QStringLiteral("connected again to")
                                     : QStringLiteral("connected to"),
                      target_.host)
                 .arg(target_.port));
    everConnected_ = true;
    send({topic(QStringLiteral("state")), "online", true}, 1);
    if (homeAssistant_) {
        mosquitto_subscribe(mosq_, nullptr, "homeassistant/status", 1);
        publishDiscovery();
    }
    for (const auto& [subtopic, payload] : states_)
        send({topic(subtopic), payload, true}, 1);
    flushQueue();
}

// A QoS 1 message's id is kept until onPublish confirms it. Enabling the writer lets the new bytes
// go out; false means the library did not take the message.
bool MqttLink::send(const MqttMessage& m, int qos) {
    int mid = 0;
    const bool ok =
        mosquitto_publish(mosq_, &mid, m.topic.constData(), static_cast<int>(m.payload.size()),
                          m.payload.constData(), qos, m.retain) == MOSQ_ERR_SUCCESS;
    if (ok && qos > 0)
        inFlight_.insert(mid);
    if (writer_)
        writer_->setEnabled(mosquitto_want_write(mosq_));
    return ok;
}

// Stops at the first message the library does not take and leaves it at the front for the next
// flush.
void MqttLink::flushQueue() {
    // Once handed to the library a message at QoS 1 is sent again after a lost connection
    // until the broker acknowledges it.
    while (connected_ && !queue_.empty() && send(queue_.front(), 1))
        queue_.pop_front();
}

// The queue holds at most kQueueLimit messages and the oldest is dropped when it overflows; the
// message about it is given only when dropped_ was zero.
void MqttLink::publishReliably(const QString& subtopic, const QByteArray& payload, bool retain) {
    queue_.push_back({topic(subtopic), payload, retain});
    if (queue_.size() > kQueueLimit) {
        queue_.pop_front();
        if (dropped_++ == 0)
            message_(QStringLiteral("the MQTT queue is full (%1 messages): the oldest are "
                                    "dropped")
                         .arg(kQueueLimit));
    }
    flushQueue();
}

// Only the last payload per subtopic is kept, as a retained message; when disconnected it goes out
// at the next connect.
void MqttLink::publishState(const QString& subtopic, const QByteArray& payload) {
    states_[subtopic] = payload;
    if (connected_)
        send({topic(subtopic), payload, true}, 1);
}

// QoS 0, not retained and not queued: dropped while disconnected. At most one every 1000 ms across
// all subtopics, so calls at 0, 400 and 1000 ms send the first and the third.
void MqttLink::publishLatest(const QString& subtopic, const QByteArray& payload) {
    const qint64 now = clock_.msecs();
    if (!connected_ || (lastLatestMs_ >= 0 && now - lastLatestMs_ < 1000))
        return;
    lastLatestMs_ = now;
    send({topic(subtopic), payload, false}, 0);
}

void MqttLink::setWeighting(bool aWeighted) {
    if (aWeighted == aWeighted_)
        return;
    aWeighted_ = aWeighted;
    if (connected_ && homeAssistant_)
        publishDiscovery();
}

// Waits until everything is acknowledged, the socket closes or the deadline passes. Then it
// publishes "offline" itself, because a clean disconnect keeps the broker from sending the will.
// True only when nothing remains queued or unacknowledged.
bool MqttLink::close(int ms) {
    const qint64 deadline = clock_.msecs() + ms;
    // A link down at the stop gets one more try within the time given.
    if (!socketOpen_) {
        retry_->stop();
        connectNow();
    }
    const auto allAcknowledged = [this] {
        return connected_ && queue_.empty() && inFlight_.empty() && !mosquitto_want_write(mosq_);
    };
    // Waits no longer once that try failed (a broker away, a login refused).
    runEventsUntil(
        clock_, [&] { return allAcknowledged() || !socketOpen_; }, deadline);
    // The last word, once everything before it went.
    if (connected_) {
        send({topic(QStringLiteral("state")), "offline", true}, 1);
        runEventsUntil(
            clock_, [&] { return allAcknowledged() || !socketOpen_; }, deadline);
    }
    // From here lost no longer schedules retries.
    closing_ = true;
    retry_->stop();
    if (connected_) {
        mosquitto_disconnect(mosq_);
        // One write step pushes the DISCONNECT out, since no notifier will run after this.
        mosquitto_loop_write(mosq_, 1);
    }
    reader_.reset();
    writer_.reset();
    misc_->stop();
    if (queue_.empty() && inFlight_.empty())
        return true;
    message_(QStringLiteral("%1 MQTT messages were not sent: the broker %2:%3 is away")
                 .arg(queue_.size() + inFlight_.size())
                 .arg(target_.host)
                 .arg(target_.port));
    return false;
}

// Discovery is sent straight to the library at QoS 1, not through the queue; when disconnected,
// connectedNow sends it again.
void MqttLink::publishDiscovery() {
    for (const MqttMessage& m :
         homeAssistantDiscovery(target_.prefix, aWeighted_, summaryS_, alarms_))
        send(m, 1);
}

}  // namespace cli
