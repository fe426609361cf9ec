#include <gtest/gtest.h>

#include <vector>

#include "core/Clock.h"
#include "link/PolledDevice.h"

namespace {

struct Piece {
    qint64 atMs;
    QByteArray bytes;
};

// A driver that reads only when told of an arrival, as Qt's serial port on Windows does: after a
// read completes it looks at its queue once, and otherwise takes a few milliseconds to listen
// again; what arrives in between raises nothing and stays in the queue, which only the queue's
// count (ClearCommError) shows. A read begun in one wait completes in a later one.
class ListeningDriver final : public PolledDevice {
public:
    ListeningDriver(std::vector<Piece> line, VirtualClock& clock)
        : PolledDevice(clock), line_(std::move(line)), clock_(clock) {}
    void close() override {}

    static constexpr int kRelistenMs = 5;

private:
    // The pieces due by now into the queue; one that came while the driver listened is noticed.
    void arrive() {
        while (next_ < line_.size() && line_[next_].atMs <= clock_.msecs()) {
            queue_ += line_[next_].bytes;
            noticed_ = noticed_ || line_[next_].atMs >= listenFrom_;
            ++next_;
        }
    }
    bool step() {
        arrive();
        if (reading_) {
            reading_ = false;
            const QByteArray chunk = queue_;
            buffer_ += chunk;
            queue_.clear();
            noticed_ = false;
            listenFrom_ = clock_.msecs() + kRelistenMs;
            return !chunk.isEmpty();
        }
        reading_ = noticed_;
        return false;
    }
    bool driverWaitForReadyRead(int ms) override {
        const qint64 until = clock_.msecs() + ms;
        for (;;) {
            if (step())
                return true;
            if (clock_.msecs() >= until)
                return false;
            clock_.delay(1);
        }
    }
    bool driverWaitForBytesWritten(int) override { return true; }
    qint64 driverBytesAvailable() override { return buffer_.size(); }
    qint64 driverQueued() override {
        arrive();
        return queue_.size();
    }
    qint64 driverBytesToWrite() override { return 0; }
    QByteArray driverRead(qint64 count) override {
        const QByteArray out = buffer_.left(count);
        buffer_.remove(0, out.size());
        return out;
    }
    void driverWrite(const QByteArray&) override {}
    void driverStartRead() override { reading_ = true; }
    void driverClear(Direction) override {}
    void check() override {}

    std::vector<Piece> line_;
    VirtualClock& clock_;
    std::size_t next_ = 0;
    QByteArray queue_, buffer_;
    qint64 listenFrom_ = 0;
    bool reading_ = false, noticed_ = false;
};

}  // namespace

// The meter's nine-byte answer to 'V' (echo and version) comes in two pieces; however the
// second falls against the driver's reads, the wait for nine bytes reads all nine in order.
TEST(PolledDevice, AnAnswerInTwoPiecesIsReadWhole) {
    const QByteArray answer = QByteArray::fromHex("0256000000000003") + char(123);
    struct Case {
        const char* when;
        qint64 secondAtMs;
    };
    const Case cases[] = {
        {"with the first", 10},
        {"while the driver begins listening again", 12},
        {"once it listens again", 40},
    };
    for (const Case& c : cases) {
        VirtualClock clock;
        ListeningDriver device({{10, answer.left(2)}, {c.secondAtMs, answer.mid(2)}}, clock);
        clock.delay(10);
        ASSERT_TRUE(device.waitForBytes(9, 2000)) << c.when;
        EXPECT_EQ(device.read(9), answer) << c.when;
    }
}
