/*
 * Turns an --influx URL into an InfluxTarget, and sends line-protocol text to that server's /write
 * endpoint through an InfluxTransport (HttpTransport for real HTTP). InfluxLink keeps two queues,
 * figures_ and readings_, and one batch in inFlight_. add() fills the queues, send() moves up to
 * batchLines_ lines into inFlight_ and posts them, and answered() decides whether that batch was
 * written, is discarded, is halved or goes back to the queue. Failures set a back-off deadline in
 * nextTryMs_ that the timer waits out. close() makes one last attempt within its deadline and
 * reports what was lost.
 */
#include "cli/InfluxLink.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>

#include "cli/EventWait.h"

namespace cli {

std::optional<InfluxTarget> parseInfluxUrl(const QString& text, QString* error) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    const QString path = url.path();
    const auto refuse = [&](const QString& why) {
        *error = why;
        return std::nullopt;
    };
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty() || url.hasQuery() || url.hasFragment() || path.size() < 2 ||
        path.indexOf(QLatin1Char('/'), 1) >= 0)
        return refuse(QStringLiteral("--influx takes http://HOST[:PORT]/DATABASE or https://..., "
                                     "not '%1'")
                          .arg(text));
    // A password on the command line is seen by every user of the computer.
    if (!url.userInfo().isEmpty())
        return refuse(
            QStringLiteral("--influx: give the user in SONODESK_INFLUX_USER and the "
                           "password in SONODESK_INFLUX_PASSWORD or "
                           "--influx-password-file, not in the URL"));
    InfluxTarget t;
    t.tls = scheme == QLatin1String("https");
    t.host = url.host();
    // Without a port in the URL, 8086 is used.
    t.port = url.port(8086);
    if (t.port < 1)
        return refuse(QStringLiteral("--influx: the port is 1 to 65535, not %1").arg(t.port));
    // "/db" becomes "db".
    t.database = path.mid(1);
    return t;
}

QString InfluxTarget::writeUrl() const {
    QUrl url;
    url.setScheme(tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(QStringLiteral("/write"));
    // Encoded whole: a '+' or '&' in the name must reach the server as itself.
    url.setQuery(QStringLiteral("db=%1&precision=ns")
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(database))),
                 QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

// Used in every message, e.g. "h:8086/db".
QString InfluxTarget::name() const {
    return QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(database);
}

namespace {

class HttpTransport final : public InfluxTransport {
public:
    explicit HttpTransport(const InfluxTarget& t) : url_(t.writeUrl()) {
        // Basic authentication is sent only when a user or a password is set: the base64 of
        // "user:password".
        if (!t.user.isEmpty() || !t.password.isEmpty())
            auth_ = "Basic " + (t.user + QLatin1Char(':') + t.password).toUtf8().toBase64();
    }
    void post(const QByteArray& body, std::function<void(const Reply&)> done) override {
        QNetworkRequest req(url_);
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/plain; charset=utf-8"));
        if (!auth_.isEmpty())
            req.setRawHeader("Authorization", auth_);
        // A server that takes the connection and never answers is away too.
        req.setTransferTimeout(30000);
        QNetworkReply* reply = nam_.post(req, body);
        // The context object is nam_, so the handler is disconnected when the transport is
        // destroyed. The reply is freed later, after this handler has read it.
        QObject::connect(reply, &QNetworkReply::finished, &nam_, [reply, done = std::move(done)] {
            reply->deleteLater();
            Reply r;
            r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Status 0 means no HTTP answer came (refused connection, DNS failure, the 30 s
            // transfer timeout), so Qt's error text stands in.
            if (r.status == 0) {
                r.error = reply->errorString();
            } else {
                // The server says why in {"error": "..."}; its first 200 characters do.
                const QJsonObject o = QJsonDocument::fromJson(reply->read(1 << 16)).object();
                r.error = o.value(QStringLiteral("error")).toString().left(200);
                if (r.error.isEmpty())
                    r.error = QStringLiteral("HTTP status %1").arg(r.status);
            }
            done(r);
        });
    }

private:
    QUrl url_;
    QByteArray auth_;
    QNetworkAccessManager nam_;
};

}  // namespace

std::unique_ptr<InfluxTransport> httpTransport(const InfluxTarget& target) {
    return std::make_unique<HttpTransport>(target);
}

InfluxLink::InfluxLink(InfluxTarget target, Clock& clock,
                       std::function<void(const QString&)> message,
                       std::unique_ptr<InfluxTransport> transport, std::size_t queueLimit)
    : target_(std::move(target)),
      clock_(clock),
      message_(std::move(message)),
      transport_(std::move(transport)),
      timer_(clock.createTimer()),
      limit_(std::max<std::size_t>(queueLimit, 1)) {
    timer_->setInterval(kFlushMs);
    timer_->onTimeout = [this] { onTimer(); };
}

InfluxLink::~InfluxLink() {
    // An answer that comes while the transport goes finds nobody.
    *alive_ = false;
}

// An empty line is ignored. A batch goes out at once only when nothing is in flight, the back-off
// has passed and a full batch is waiting; otherwise the timer sends it later.
void InfluxLink::add(QByteArray line, bool figure) {
    if (line.isEmpty())
        return;
    (figure ? figures_ : readings_).push_back(std::move(line));
    trim();
    if (!busy() && clock_.msecs() >= nextTryMs_ &&
        readings_.size() + figures_.size() >= batchLines_)
        send();
    else if (!timer_->isActive())
        timer_->start();
}

// Lines in flight count toward the limit but are never dropped here; queued readings go before any
// figure. With limit 3, 2 lines in flight and 2 queued, one line is dropped. The message is given
// only for the first drop since the last report.
void InfluxLink::trim() {
    while (readings_.size() + figures_.size() + inFlight_.size() > limit_ &&
           !(readings_.empty() && figures_.empty())) {
        (readings_.empty() ? figures_ : readings_).pop_front();
        if (++dropped_ - droppedTold_ == 1)
            message_(QStringLiteral("the InfluxDB queue is full (%1 lines): the oldest readings "
                                    "are dropped, then the oldest summaries and events")
                         .arg(limit_));
    }
}

void InfluxLink::onTimer() {
    if (busy())
        return;
    // With nothing queued the timer stops; add() or away() starts it again.
    if (readings_.empty() && figures_.empty()) {
        timer_->stop();
        return;
    }
    if (clock_.msecs() >= nextTryMs_)
        send();
}

// Each line gets its own newline. inFlight_ remembers which queue each line came from, so
// putBack() can restore it there.
void InfluxLink::send() {
    QByteArray body;
    // Figures first: after a long absence they are what the user looks at.
    for (std::deque<QByteArray>* q : {&figures_, &readings_}) {
        while (!q->empty() && inFlight_.size() < batchLines_) {
            body += q->front() + '\n';
            inFlight_.push_back({std::move(q->front()), q == &figures_});
            q->pop_front();
        }
    }
    if (inFlight_.empty())
        return;
    // The callback holds only a weak pointer, so an answer after destruction does nothing.
    std::weak_ptr<bool> alive = alive_;
    transport_->post(body, [this, alive](const InfluxTransport::Reply& r) {
        if (!alive.expired() && *alive.lock())
            answered(r);
    });
}

void InfluxLink::putBack() {
    // Going backwards while pushing to the front keeps the original order: in flight [a, b] gives
    // a, b ahead of the rest. trim() follows because add() may have filled the queues meanwhile.
    for (auto it = inFlight_.rbegin(); it != inFlight_.rend(); ++it)
        (it->figure ? figures_ : readings_).push_front(std::move(it->text));
    inFlight_.clear();
    trim();
}

void InfluxLink::answered(const InfluxTransport::Reply& r) {
    const std::size_t n = inFlight_.size();
    // Success resets the back-off and sends the next full batch at once.
    if (r.status >= 200 && r.status < 300) {
        written_ += n;
        inFlight_.clear();
        if (!everWritten_)
            message_(QStringLiteral("writing to InfluxDB %1").arg(target_.name()));
        else if (failing_)
            message_(QStringLiteral("InfluxDB %1 takes lines again").arg(target_.name()));
        if (dropped_ > droppedTold_)
            message_(QStringLiteral("%1 lines were dropped for a full queue while InfluxDB was "
                                    "away")
                         .arg(dropped_ - droppedTold_));
        droppedTold_ = dropped_;
        everWritten_ = true;
        failing_ = false;
        retryDelayMs_ = 0;
        nextTryMs_ = 0;
        lastError_.clear();
        if (readings_.size() + figures_.size() >= batchLines_)
            send();
        return;
    }
    if (r.status == 413 && n > 1) {
        // Too large a request for this server: smaller batches from now on.
        batchLines_ = std::max<std::size_t>(1, n / 2);
        putBack();
        send();
        return;
    }
    // A 400, or a 413 for a single line, discards the batch for good. A repeated error is not told
    // again.
    if (r.status == 400 || r.status == 413) {
        // Lines the server will never take; sending them again would block the rest.
        rejected_ += n;
        inFlight_.clear();
        if (r.error != lastError_)
            message_(QStringLiteral("InfluxDB %1 refused a batch of %2 lines: %3")
                         .arg(target_.name())
                         .arg(n)
                         .arg(r.error));
        lastError_ = r.error;
        return;
    }
    // Any other failure keeps the lines for a retry. A refused login backs off at most 60 s,
    // anything else at most kMaxRetryMs.
    putBack();
    if (r.status == 401 || r.status == 403)
        away(QStringLiteral("the login was refused (%1)").arg(r.error), 60000);
    else
        away(r.error, kMaxRetryMs);
}

void InfluxLink::away(const QString& why, qint64 maxDelay) {
    failing_ = true;
    // Marks the attempt close() is waiting on as failed, so close() ends without waiting for its
    // deadline.
    closeFailed_ = true;
    if (why != lastError_)
        message_(QStringLiteral("cannot write to InfluxDB %1: %2; readings, summaries and events "
                                "wait for it")
                     .arg(target_.name(), why));
    lastError_ = why;
    // After a success retryDelayMs_ is 0, so the first failure waits kFirstRetryMs. Each later
    // failure doubles the wait, never above maxDelay.
    retryDelayMs_ = std::clamp(retryDelayMs_ * 2, kFirstRetryMs, maxDelay);
    nextTryMs_ = clock_.msecs() + retryDelayMs_;
    if (!timer_->isActive())
        timer_->start();
}

bool InfluxLink::close(int ms) {
    const qint64 deadline = clock_.msecs() + ms;
    closeFailed_ = false;
    // One more try whatever the back-off; a server still away ends it.
    runEventsUntil(
        clock_,
        [this] {
            // Sends regardless of nextTryMs_. The wait ends when the queues are empty or this one
            // attempt has failed.
            if (!busy() && !closeFailed_ && queued() > 0)
                send();
            return !busy() && (closeFailed_ || queued() == 0);
        },
        deadline);
    timer_->stop();
    if (queued() > 0)
        message_(QStringLiteral("%1 lines were not written to InfluxDB %2%3")
                     .arg(queued())
                     .arg(target_.name(),
                          lastError_.isEmpty() ? QString() : QStringLiteral(": ") + lastError_));
    if (dropped_ > 0)
        message_(QStringLiteral("%1 lines were dropped for a full InfluxDB queue").arg(dropped_));
    if (rejected_ > 0)
        message_(QStringLiteral("%1 lines were refused by InfluxDB").arg(rejected_));
    // True only if no line was ever dropped or refused and none is left unsent.
    return queued() == 0 && dropped_ == 0 && rejected_ == 0;
}

}  // namespace cli
