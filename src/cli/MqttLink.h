#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <optional>

struct mosquitto;

// Publishing to an MQTT broker with libmosquitto, driven from the caller's loop (poll), so that
// nothing runs on another thread.
namespace cli {

struct MqttTarget {
    bool tls = false;
    QString host;
    int port = 1883;
    QString prefix;  // the topics are prefix/...
    QString user, password;
};

// mqtt://host[:port][/prefix] or mqtts://...; nothing (and why in error) for anything else.
std::optional<MqttTarget> parseMqttUrl(const QString& url, QString* error);

class MqttLink {
public:
    // The link state topic (prefix/state) is "online" while connected, "offline" as the last
    // will and at the end.
    MqttLink(MqttTarget target, std::function<void(const QString&)> message);
    ~MqttLink();
    MqttLink(const MqttLink&) = delete;
    MqttLink& operator=(const MqttLink&) = delete;

    // Home Assistant discovery messages (retained) on each connection.
    void announceToHomeAssistant(bool on) { homeAssistant_ = on; }
    // Kept until the broker has them: queued while it is away, at most kQueueLimit messages.
    void publishReliably(const QString& subtopic, const QByteArray& payload, bool retain = false);
    // A retained state of ours: published now and again on every new connection, since a
    // broker restarted without persistence forgets it.
    void publishState(const QString& subtopic, const QByteArray& payload);
    // Sent only while connected, at most once a second.
    void publishLatest(const QString& subtopic, const QByteArray& payload);
    // Connects, reconnects, sends and receives; call often.
    void poll();
    // Says "offline" and waits up to ms for what is queued to go.
    void close(int ms);
    bool connected() const { return connected_; }
    std::size_t queued() const { return queue_.size(); }

    static constexpr std::size_t kQueueLimit = 100000;

private:
    struct Message {
        QByteArray topic;
        QByteArray payload;
        bool retain = false;
    };
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    void connectedNow();
    void unreachable(int rc);
    bool send(const Message& m, int qos);
    void flushQueue();
    void publishDiscovery();
    QByteArray topic(const QString& subtopic) const;

    MqttTarget target_;
    std::function<void(const QString&)> message_;
    mosquitto* mosq_ = nullptr;
    bool homeAssistant_ = false;
    std::map<QString, QByteArray> states_;
    bool socketOpen_ = false;
    bool connected_ = false;
    bool everConnected_ = false;
    QString lastError_;
    QElapsedTimer retry_;
    qint64 retryDelayMs_ = 0;
    QElapsedTimer sinceLatest_;
    std::deque<Message> queue_;
    std::size_t dropped_ = 0;
};

}  // namespace cli
