#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class Clock;
class ClockTimer;
class QSocketNotifier;
struct mosquitto;
struct mosquitto_message;

// Publishing to an MQTT broker with libmosquitto, driven by the Qt event loop: the broker's
// socket is watched by notifiers and the keepalive, the retries and the rate of the latest
// level run on the program's Clock, so an idle link sleeps. Nothing runs on another thread.
namespace cli {

struct MqttTarget {
    bool tls = false;
    QString host;
    int port = 1883;
    QString prefix;  // the topics are prefix/...
    QString user, password;
    QString caFile;             // trusted for mqtts:// instead of the system's store
    QString certFile, keyFile;  // a client certificate for mqtts://
};

// mqtt://host[:port][/prefix] or mqtts://...; nothing (and why in error) for anything else: a
// user or password in the URL, port 0, a prefix that makes a topic longer than MQTT allows.
// Without a prefix in the URL the topics go under defaultPrefix.
std::optional<MqttTarget> parseMqttUrl(const QString& url, QString* error,
                                       const QString& defaultPrefix = QStringLiteral("sonodesk"));

struct MqttMessage {
    QByteArray topic;
    QByteArray payload;
    bool retain = false;
};

// The id Home Assistant takes for a prefix: letters, digits, _ and - only, short, and distinct
// for distinct prefixes (a hash follows where characters were replaced).
QString homeAssistantNodeId(const QString& prefix);
// The retained discovery messages of the level, LAeq, link and meter sensors. The level and the
// LAeq are available only while both the link and the meter are, and the LAeq expires after
// two summary intervals (summaryS seconds each) without a summary; A-weighted levels are in dBA.
// With alarms (severity names, "warning", "alarm"): a binary sensor of each, on while any of its
// rules is (PREFIX/alarm/SEVERITY, ON or OFF).
std::vector<MqttMessage> homeAssistantDiscovery(const QString& prefix, bool aWeighted,
                                                qint64 summaryS, const QStringList& alarms = {});

// Tells a failure that repeats at once the first time, then at most once a minute.
class FailureReport {
public:
    static constexpr qint64 kEveryMs = 60000;
    // True when this failure is to be told now (at msecs on a monotonic clock).
    bool tell(const QString& why, qint64 msecs);
    void clear() { told_.clear(); }

private:
    std::map<QString, qint64> told_;
};

class MqttLink {
public:
    // The link state topic (prefix/state) is "online" while connected, "offline" as the last
    // will and at the end. Throws a Failure when the TLS files cannot be used.
    MqttLink(MqttTarget target, Clock& clock, std::function<void(const QString&)> message);
    ~MqttLink();
    MqttLink(const MqttLink&) = delete;
    MqttLink& operator=(const MqttLink&) = delete;

    // Home Assistant discovery messages (retained) on each connection and whenever Home
    // Assistant says it is online again.
    void announceToHomeAssistant(bool on, qint64 summaryS, QStringList alarms = {}) {
        homeAssistant_ = on;
        summaryS_ = summaryS;
        alarms_ = std::move(alarms);
    }
    // The meter's weighting, for the unit of the level; announced again when it changes.
    void setWeighting(bool aWeighted);
    // Starts connecting; from here on the event loop drives the link.
    void start();
    // Kept until the broker has them: queued while it is away, at most kQueueLimit messages.
    void publishReliably(const QString& subtopic, const QByteArray& payload, bool retain = false);
    // A retained state of ours: published now and again on every new connection, since a
    // broker restarted without persistence forgets it.
    void publishState(const QString& subtopic, const QByteArray& payload);
    // Sent only while connected, at most once a second.
    void publishLatest(const QString& subtopic, const QByteArray& payload);
    // Says "offline" and runs the event loop for up to ms until every queued message has been
    // acknowledged by the broker (connecting once more if the link is down), then disconnects.
    // True when the broker has every message.
    bool close(int ms);
    bool connected() const { return connected_; }
    // Queued here, not yet handed to the library.
    std::size_t queued() const { return queue_.size(); }

    static constexpr std::size_t kQueueLimit = 100000;

private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* m);
    void connectNow();
    void connectedNow();
    void lost(int rc);
    void scheduleConnect();
    bool send(const MqttMessage& m, int qos);
    void flushQueue();
    void publishDiscovery();
    QByteArray topic(const QString& subtopic) const;
    // After each call into the library: the notifiers follow its socket, the write notifier
    // is on only while it has bytes to send.
    void watchSocket();
    void afterLibraryCall(int rc);
    void tell(const QString& why);
    MqttTarget target_;
    Clock& clock_;
    std::function<void(const QString&)> message_;
    mosquitto* mosq_ = nullptr;
    bool homeAssistant_ = false;
    qint64 summaryS_ = 60;
    QStringList alarms_;
    bool aWeighted_ = true;
    std::map<QString, QByteArray> states_;
    bool socketOpen_ = false;
    bool connected_ = false;
    bool everConnected_ = false;
    bool closing_ = false;
    bool refused_ = false;   // the broker refused the login: retried slowly
    bool goneTold_ = false;  // the loss of this connection was told already
    FailureReport failures_;
    qint64 retryDelayMs_ = 0;
    qint64 lastLatestMs_ = -1;
    std::deque<MqttMessage> queue_;
    std::set<int> inFlight_;
    std::size_t dropped_ = 0;
    int socket_ = -1;
    std::unique_ptr<QSocketNotifier> reader_, writer_;
    std::unique_ptr<ClockTimer> misc_, retry_;
};

}  // namespace cli
