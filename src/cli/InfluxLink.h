#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/Clock.h"

// Writing line protocol to an InfluxDB 1.x server over HTTP: batched, queued while the server
// is away and sent again, all on the caller's event loop.
namespace cli {

struct InfluxTarget {
    bool tls = false;
    QString host;
    int port = 8086;
    QString database;
    QString user, password;
    // Where the batches go: /write?db=DATABASE&precision=ns.
    QString writeUrl() const;
    QString name() const;  // host:port/database, as the messages name it
};

// http://host[:port]/database or https://...; nothing (and why in error) for anything else.
std::optional<InfluxTarget> parseInfluxUrl(const QString& url, QString* error);

// One request to the server and its answer; the link's only way out, so that tests answer
// for the server.
class InfluxTransport {
public:
    struct Reply {
        int status = 0;  // the HTTP status; 0 when no answer came
        QString error;   // the network's reason, or the server's message
    };
    virtual ~InfluxTransport() = default;
    // Sends one batch of lines; done runs later, on the event loop, exactly once.
    virtual void post(const QByteArray& body, std::function<void(const Reply&)> done) = 0;
};
std::unique_ptr<InfluxTransport> httpTransport(const InfluxTarget& target);

class InfluxLink {
public:
    static constexpr std::size_t kQueueLimit = 500000;  // lines: a day and a half of readings
    static constexpr std::size_t kBatchLines = 5000;
    static constexpr int kFlushMs = 1000;
    static constexpr qint64 kFirstRetryMs = 1000;
    static constexpr qint64 kMaxRetryMs = 30000;

    InfluxLink(InfluxTarget target, Clock& clock, std::function<void(const QString&)> message,
               std::unique_ptr<InfluxTransport> transport, std::size_t queueLimit = kQueueLimit);
    ~InfluxLink();
    InfluxLink(const InfluxLink&) = delete;
    InfluxLink& operator=(const InfluxLink&) = delete;

    // Queued and sent within kFlushMs, or at once when a batch is full. Readings go first when
    // the queue is full; summaries and events (figures) are kept while readings remain.
    void writeReading(QByteArray line) { add(std::move(line), false); }
    void writeFigure(QByteArray line) { add(std::move(line), true); }
    // Sends what waits, waiting up to ms on the event loop; says what was not written. True
    // when all was written.
    bool close(int ms);

    std::size_t queued() const { return readings_.size() + figures_.size() + inFlight_.size(); }
    std::size_t dropped() const { return dropped_; }    // for a full queue
    std::size_t rejected() const { return rejected_; }  // refused by the server as bad lines
    std::size_t written() const { return written_; }
    bool busy() const { return !inFlight_.empty(); }

private:
    struct Line {
        QByteArray text;
        bool figure = false;
    };
    void add(QByteArray line, bool figure);
    void trim();
    void onTimer();
    void send();
    void answered(const InfluxTransport::Reply& r);
    void away(const QString& why, qint64 maxDelay);
    void putBack();

    InfluxTarget target_;
    Clock& clock_;
    std::function<void(const QString&)> message_;
    std::unique_ptr<InfluxTransport> transport_;
    std::unique_ptr<ClockTimer> timer_;
    std::size_t limit_;
    std::size_t batchLines_ = kBatchLines;
    std::deque<QByteArray> readings_, figures_;
    std::vector<Line> inFlight_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    qint64 retryDelayMs_ = 0;
    qint64 nextTryMs_ = 0;
    bool failing_ = false;
    bool closeFailed_ = false;  // a try failed since close began
    bool everWritten_ = false;
    QString lastError_;
    std::size_t dropped_ = 0, droppedTold_ = 0;
    std::size_t rejected_ = 0;
    std::size_t written_ = 0;
};

}  // namespace cli
