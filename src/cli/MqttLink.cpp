#include "cli/MqttLink.h"

#include <QUrl>

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cli {

std::optional<MqttTarget> parseMqttUrl(const QString& text, QString* error) {
    const QUrl url(text, QUrl::StrictMode);
    MqttTarget t;
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts")) ||
        url.host().isEmpty() || url.hasQuery() || url.hasFragment()) {
        *error = QStringLiteral(
                     "--mqtt takes mqtt://HOST[:PORT][/PREFIX] or mqtts://..., not "
                     "'%1'")
                     .arg(text);
        return std::nullopt;
    }
    t.tls = scheme == QLatin1String("mqtts");
    t.host = url.host();
    t.port = url.port(t.tls ? 8883 : 1883);
    t.prefix = url.path();
    while (t.prefix.startsWith(QLatin1Char('/')))
        t.prefix.remove(0, 1);
    while (t.prefix.endsWith(QLatin1Char('/')))
        t.prefix.chop(1);
    if (t.prefix.isEmpty())
        t.prefix = QStringLiteral("sonodesk");
    // Wildcards and empty levels make no topic to publish to.
    if (t.prefix.contains(QLatin1Char('+')) || t.prefix.contains(QLatin1Char('#')) ||
        t.prefix.contains(QStringLiteral("//"))) {
        *error = QStringLiteral("the topic prefix '%1' holds a wildcard or an empty level")
                     .arg(t.prefix);
        return std::nullopt;
    }
    return t;
}

namespace {
struct LibraryUse {
    LibraryUse() { mosquitto_lib_init(); }
    ~LibraryUse() { mosquitto_lib_cleanup(); }
    LibraryUse(const LibraryUse&) = delete;
    LibraryUse& operator=(const LibraryUse&) = delete;
};
constexpr qint64 kFirstRetryMs = 1000;
constexpr qint64 kMaxRetryMs = 30000;
}  // namespace

MqttLink::MqttLink(MqttTarget target, std::function<void(const QString&)> message)
    : target_(std::move(target)), message_(std::move(message)) {
    static LibraryUse library;
    mosq_ = mosquitto_new(nullptr, true, this);
    if (!mosq_)
        throw std::bad_alloc();
    mosquitto_connect_callback_set(mosq_, &MqttLink::onConnect);
    mosquitto_disconnect_callback_set(mosq_, &MqttLink::onDisconnect);
    if (!target_.user.isEmpty() || !target_.password.isEmpty())
        mosquitto_username_pw_set(
            mosq_, target_.user.isEmpty() ? nullptr : target_.user.toUtf8().constData(),
            target_.password.isEmpty() ? nullptr : target_.password.toUtf8().constData());
    const QByteArray will = topic(QStringLiteral("state"));
    mosquitto_will_set(mosq_, will.constData(), 7, "offline", 1, true);
    if (target_.tls)
        mosquitto_tls_set(mosq_, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr);
    mosquitto_reconnect_delay_set(mosq_, 1, 30, true);
}

MqttLink::~MqttLink() {
    mosquitto_destroy(mosq_);
}

QByteArray MqttLink::topic(const QString& subtopic) const {
    return (target_.prefix + QLatin1Char('/') + subtopic).toUtf8();
}

void MqttLink::onConnect(mosquitto*, void* self, int rc) {
    auto* link = static_cast<MqttLink*>(self);
    if (rc != 0) {
        const QString why = QString::fromUtf8(mosquitto_connack_string(rc));
        if (why != link->lastError_)
            link->message_(QStringLiteral("the MQTT broker refused the connection: %1").arg(why));
        link->lastError_ = why;
        return;
    }
    link->connectedNow();
}

void MqttLink::onDisconnect(mosquitto*, void* self, int rc) {
    auto* link = static_cast<MqttLink*>(self);
    link->socketOpen_ = false;
    if (link->connected_ && rc != 0)
        link->message_(QStringLiteral("the MQTT broker %1:%2 is gone; summaries and events wait "
                                      "for it")
                           .arg(link->target_.host)
                           .arg(link->target_.port));
    link->connected_ = false;
}

void MqttLink::connectedNow() {
    connected_ = true;
    retryDelayMs_ = 0;
    lastError_.clear();
    message_(QStringLiteral("%1 the MQTT broker %2:%3")
                 .arg(everConnected_ ? QStringLiteral("connected again to")
                                     : QStringLiteral("connected to"),
                      target_.host)
                 .arg(target_.port));
    everConnected_ = true;
    send({topic(QStringLiteral("state")), "online", true}, 1);
    if (homeAssistant_)
        publishDiscovery();
    for (const auto& [subtopic, payload] : states_)
        send({topic(subtopic), payload, true}, 1);
    flushQueue();
}

bool MqttLink::send(const Message& m, int qos) {
    return mosquitto_publish(mosq_, nullptr, m.topic.constData(),
                             static_cast<int>(m.payload.size()), m.payload.constData(), qos,
                             m.retain) == MOSQ_ERR_SUCCESS;
}

void MqttLink::flushQueue() {
    // Once handed to the library a message at QoS 1 is sent again after a lost connection
    // until the broker acknowledges it.
    while (connected_ && !queue_.empty() && send(queue_.front(), 1))
        queue_.pop_front();
}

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

void MqttLink::publishState(const QString& subtopic, const QByteArray& payload) {
    states_[subtopic] = payload;
    if (connected_)
        send({topic(subtopic), payload, true}, 1);
}

void MqttLink::publishLatest(const QString& subtopic, const QByteArray& payload) {
    if (!connected_ || (sinceLatest_.isValid() && sinceLatest_.elapsed() < 1000))
        return;
    sinceLatest_.start();
    send({topic(subtopic), payload, false}, 0);
}

void MqttLink::poll() {
    if (!socketOpen_) {
        if (retry_.isValid() && retry_.elapsed() < retryDelayMs_)
            return;
        retry_.start();
        retryDelayMs_ = std::clamp(retryDelayMs_ * 2, kFirstRetryMs, kMaxRetryMs);
        const QByteArray host = target_.host.toUtf8();
        // Messages the library holds from before are sent again on the new connection.
        const int rc = mosquitto_connect_async(mosq_, host.constData(), target_.port, 30);
        if (rc != MOSQ_ERR_SUCCESS) {
            unreachable(rc);
            return;
        }
        socketOpen_ = true;
    }
    const int rc = mosquitto_loop(mosq_, 0, 1);
    // A signal (the stop itself) that interrupts the wait is no lost connection: the last
    // states still go out on it.
    if (rc == MOSQ_ERR_ERRNO && errno == EINTR)
        return;
    if (rc != MOSQ_ERR_SUCCESS) {
        if (connected_)
            onDisconnect(mosq_, this, rc);
        else
            unreachable(rc);
        socketOpen_ = false;
        connected_ = false;
    } else {
        flushQueue();
    }
}

void MqttLink::unreachable(int rc) {
    const QString why = rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(errno))
                                             : QString::fromUtf8(mosquitto_strerror(rc));
    if (why != lastError_)
        message_(QStringLiteral("cannot reach the MQTT broker %1:%2: %3; trying again")
                     .arg(target_.host)
                     .arg(target_.port)
                     .arg(why));
    lastError_ = why;
}

void MqttLink::close(int ms) {
    QElapsedTimer t;
    t.start();
    if (connected_) {
        send({topic(QStringLiteral("state")), "offline", true}, 1);
        while (t.elapsed() < ms && connected_ && (!queue_.empty() || mosquitto_want_write(mosq_))) {
            flushQueue();
            if (mosquitto_loop(mosq_, 50, 1) != MOSQ_ERR_SUCCESS)
                break;
        }
        // The acknowledgements of the last messages.
        for (int i = 0; i < 5 && connected_; ++i)
            mosquitto_loop(mosq_, 20, 1);
        mosquitto_disconnect(mosq_);
        mosquitto_loop(mosq_, 20, 1);
    }
    if (!queue_.empty())
        message_(QStringLiteral("%1 MQTT messages were not sent: the broker %2:%3 is away")
                     .arg(queue_.size())
                     .arg(target_.host)
                     .arg(target_.port));
}

void MqttLink::publishDiscovery() {
    const QString node = QString(target_.prefix).replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString state = QString::fromUtf8(topic(QStringLiteral("state")));
    const QString device =
        QStringLiteral(R"("device":{"identifiers":["sonodesk_%1"],"name":"SonoDesk %2",)"
                       R"("manufacturer":"SonoDesk"})")
            .arg(node, target_.prefix);
    const auto sensor = [&](const char* component, const char* object, const QString& body) {
        const QByteArray config = QStringLiteral("homeassistant/%1/%2/%3/config")
                                      .arg(QLatin1String(component), node, QLatin1String(object))
                                      .toUtf8();
        const QString json = QStringLiteral(R"({%1,"unique_id":"sonodesk_%2_%3",%4})")
                                 .arg(body, node, QLatin1String(object), device);
        send({config, json.toUtf8(), true}, 1);
    };
    const QString availability =
        QStringLiteral(R"("availability_topic":"%1","payload_available":"online",)"
                       R"("payload_not_available":"offline")")
            .arg(state);
    sensor("sensor", "level",
           QStringLiteral(R"("name":"Sound level","state_topic":"%1","value_template":)"
                          R"("{{ value_json.level }}","unit_of_measurement":"dB",)"
                          R"("device_class":"sound_pressure","state_class":"measurement",%2)")
               .arg(QString::fromUtf8(topic(QStringLiteral("level"))), availability));
    sensor("sensor", "laeq",
           QStringLiteral(R"("name":"LAeq","state_topic":"%1","value_template":)"
                          R"("{{ value_json.laeq }}","unit_of_measurement":"dB",)"
                          R"("device_class":"sound_pressure","state_class":"measurement",%2)")
               .arg(QString::fromUtf8(topic(QStringLiteral("summary"))), availability));
    sensor("binary_sensor", "link",
           QStringLiteral(R"("name":"Link","state_topic":"%1","payload_on":"online",)"
                          R"("payload_off":"offline","device_class":"connectivity")")
               .arg(state));
    sensor("binary_sensor", "meter",
           QStringLiteral(R"("name":"Meter","state_topic":"%1","payload_on":"connected",)"
                          R"("payload_off":"lost","device_class":"connectivity",%2)")
               .arg(QString::fromUtf8(topic(QStringLiteral("meter"))), availability));
}

}  // namespace cli
