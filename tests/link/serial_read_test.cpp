#include <gtest/gtest.h>

#include <map>

#include "LinkFixture.h"
#include "core/Clock.h"
#include "link/MeterLink.h"
#include "link/PolledDevice.h"
#include "link/TComPort.h"
#include "nx410/Protocol.h"

namespace {

// A model of Windows' overlapped serial reads as Wine gives them: a read hands the driver's whole
// queue to the read at once, and its bytes become readable only in a wait some time later. Reads
// are begun by a wait that finds bytes queued, or when asked; the event loop completes them as
// well (a timer on the clock), raising the driver's arrival signal from inside the completion.
// From some moment on the reads can stop completing for good, as a read Wine lost.
class OverlappedDriver final : public PolledDevice {
public:
    OverlappedDriver(VirtualClock& clock) : PolledDevice(clock), clock_(clock) {
        loop_ = clock.createTimer();
        loop_->setInterval(10);
        loop_->onTimeout = [this] { eventLoopCompletes(); };
        loop_->start();
    }
    void close() override {
        stopLooking();
        loop_->stop();
    }

    static constexpr int kLateMs = 30;
    // Bytes due at a time, and the answer to each write (its pieces after the write).
    std::multimap<qint64, QByteArray> line;
    std::vector<QByteArray> answerPieces;
    qint64 readsStopAtMs = -1;
    // A driver primitive was entered while the driver completed a read.
    bool reentered = false;

private:
    void arrive() {
        while (!line.empty() && line.begin()->first <= clock_.msecs()) {
            queue_ += line.begin()->second;
            line.erase(line.begin());
        }
    }
    void enter() {
        if (completing_)
            reentered = true;
        arrive();
    }
    void begin() {
        if (!reading_ && !queue_.isEmpty()) {
            reading_ = true;
            inflight_ = queue_;
            queue_.clear();
            begunMs_ = clock_.msecs();
        }
    }
    bool completeDue() {
        if (!reading_ || clock_.msecs() - begunMs_ < kLateMs)
            return false;
        if (readsStopAtMs >= 0 && begunMs_ >= readsStopAtMs)
            return false;
        reading_ = false;
        buffer_ += inflight_;
        inflight_.clear();
        return true;
    }
    void eventLoopCompletes() {
        arrive();
        begin();
        completing_ = true;
        if (completeDue())
            driverSignalledArrival();
        completing_ = false;
    }
    bool driverWaitForReadyRead(int ms) override {
        enter();
        const qint64 until = clock_.msecs() + ms;
        for (;;) {
            arrive();
            begin();
            if (completeDue())
                return true;
            if (clock_.msecs() >= until)
                return false;
            clock_.delay(0);
        }
    }
    bool driverWaitForBytesWritten(int) override {
        enter();
        return true;
    }
    qint64 driverBytesAvailable() override {
        enter();
        return buffer_.size();
    }
    qint64 driverQueued() override {
        enter();
        return queue_.size();
    }
    qint64 driverBytesToWrite() override { return 0; }
    QByteArray driverRead(qint64 count) override {
        enter();
        const QByteArray out = buffer_.left(count);
        buffer_.remove(0, out.size());
        return out;
    }
    void driverWrite(const QByteArray&) override {
        enter();
        qint64 at = clock_.msecs() + 5;
        for (const QByteArray& piece : answerPieces)
            line.emplace(at++, piece);
    }
    void driverStartRead() override {
        enter();
        begin();
    }
    void driverClear(Direction direction) override {
        enter();
        if (direction == Direction::Input)
            buffer_.clear();
    }
    void check() override {}
    bool readsCompleteLate() const override { return true; }

    VirtualClock& clock_;
    std::unique_ptr<ClockTimer> loop_;
    QByteArray queue_, inflight_, buffer_;
    qint64 begunMs_ = 0;
    bool reading_ = false;
    bool completing_ = false;
};

// A port on the model driver whose handler reads everything, as the live link's does.
struct ReadingPort {
    explicit ReadingPort(VirtualClock& clock)
        : port([this, &clock](const QString&) -> std::unique_ptr<ComDevice> {
              auto d = std::make_unique<OverlappedDriver>(clock);
              driver = d.get();
              return d;
          }) {
        port.OnError = abortOnComError;
        port.setDeviceName(QStringLiteral("COM5"));
        port.Open();
        port.setOnRxChar([this](TComPort* p) {
            const int n = p->BytesWaiting();
            QByteArray chunk(n, '\0');
            p->ReadBytes(chunk.data(), n, false);
            received += chunk;
        });
    }
    ~ReadingPort() { port.setOnRxChar(nullptr); }
    OverlappedDriver* driver = nullptr;
    TComPort port;
    QByteArray received;
};

QByteArray frames(int count, qint64 startMs, std::multimap<qint64, QByteArray>& line) {
    QByteArray all;
    for (int i = 0; i < count; ++i) {
        QByteArray f(nx410::kFrameSize, static_cast<char>('a' + i % 26));
        line.emplace(startMs + i * nx410::kFrameIntervalMs, f);
        all += f;
    }
    return all;
}

}  // namespace

// The handler runs after the driver's completion, never inside it, and reads every frame.
TEST(SerialRead, TheHandlerNeverEntersTheDriverFromItsSignal) {
    VirtualClock clock;
    ReadingPort r(clock);
    const QByteArray sent = frames(40, 100, r.driver->line);
    clock.advance(11000);
    EXPECT_FALSE(r.driver->reentered);
    EXPECT_EQ(r.received, sent);
}

// A driver whose reads stop completing while bytes keep coming is found deaf: the port closes
// itself (the link's watchdog opens it again); a driver that keeps delivering never is.
TEST(SerialRead, APortSilentWhileBytesWaitIsClosedForTheWatchdog) {
    struct Case {
        const char* what;
        qint64 readsStopAtMs;
        bool staysOpen;
    };
    for (const Case& c : {Case{"healthy", -1, true}, Case{"reads stop at 2 s", 2000, false}}) {
        VirtualClock clock;
        ReadingPort r(clock);
        r.driver->readsStopAtMs = c.readsStopAtMs;
        const QByteArray sent = frames(240, 100, r.driver->line);
        clock.advance(2000 + PolledDevice::kDeafMs + 1000);
        EXPECT_EQ(r.port.Active(), c.staysOpen) << c.what;
        if (c.staysOpen) {
            clock.advance(60000);
            EXPECT_TRUE(r.port.Active()) << c.what;
            EXPECT_EQ(r.received, sent) << c.what;
        } else {
            // What came before the driver went deaf was all read, in order.
            EXPECT_TRUE(sent.startsWith(r.received)) << c.what;
            EXPECT_GE(r.received.size(), 7 * nx410::kFrameSize) << c.what;
        }
    }
}

// The meter's 4-byte answer to the search is read whether it comes in one piece right after the
// command (a USB adapter's packet) or byte by byte.
TEST(SerialRead, TheSearchReadsAnAnswerInOnePieceOrByteByByte) {
    const QByteArray answer(nx410::kModelAnswer, nx410::kModelAnswerSize);
    struct Case {
        const char* what;
        std::vector<QByteArray> pieces;
    };
    const Case cases[] = {
        {"in one piece", {answer}},
        {"byte by byte", {answer.mid(0, 1), answer.mid(1, 1), answer.mid(2, 1), answer.mid(3, 1)}},
    };
    for (const Case& c : cases) {
        VirtualClock clock;
        OverlappedDriver* driver = nullptr;
        TComPort port([&](const QString&) -> std::unique_ptr<ComDevice> {
            auto d = std::make_unique<OverlappedDriver>(clock);
            d->answerPieces = c.pieces;
            driver = d.get();
            return d;
        });
        port.OnError = abortOnComError;
        RecordingView view;
        MeterLink link(clock, port, view);
        link.ports = {QStringLiteral("COM5")};
        EXPECT_TRUE(link.FindMeter()) << c.what;
        ASSERT_NE(driver, nullptr);
        EXPECT_FALSE(driver->reentered) << c.what;
        port.Close();
    }
}
