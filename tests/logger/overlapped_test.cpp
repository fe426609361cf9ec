#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>

#include "core/Clock.h"
#include "link/PolledDevice.h"
#include "link/TComPort.h"
#include "logger/SetupCommands.h"
#include "sim/MeterEmulator.h"

using namespace logger;

namespace {

// A serial driver as Windows' overlapped I/O behaves, on the test's clock, with the simulated
// meter on the line. Completions are taken only in a wait. A write is handed to the line only
// once the earlier write's completion has been taken; until then it waits in the port's
// buffer, which clearing the output empties. Bytes on the line are noticed by one wait and
// become readable in the next, all that came in one chunk.
class OverlappedDriver final : public PolledDevice {
public:
    OverlappedDriver(MeterEmulator& meter, VirtualClock& clock)
        : PolledDevice(clock), meter_(meter), clock_(clock) {}
    void close() override {}

private:
    // One pass of a wait; true when it completed a read with bytes.
    bool step() {
        if (writeDone_) {
            writeDone_ = false;
            writing_ = 0;
            writesTaken_ = true;
            startWrite();
        }
        meter_.advanceTo(clock_.msecs());
        if (readBegun_) {
            readBegun_ = false;
            const QByteArray chunk = meter_.read(meter_.available(clock_.msecs()));
            buffer_ += chunk;
            return !chunk.isEmpty();
        }
        readBegun_ = meter_.available(clock_.msecs()) > 0;
        return false;
    }
    template <typename Done>
    bool waitUntil(int ms, Done done) {
        const qint64 until = clock_.msecs() + ms;
        for (;;) {
            if (done())
                return true;
            if (clock_.msecs() >= until)
                return false;
            clock_.delay(1);
        }
    }
    void startWrite() {
        if (writing_ > 0 || unsent_.isEmpty())
            return;
        meter_.hostWrite(unsent_, clock_.msecs());
        writing_ = unsent_.size();
        unsent_.clear();
        writeDone_ = true;  // done on the line, but only a later wait takes its completion
    }

    bool driverWaitForReadyRead(int ms) override {
        return waitUntil(ms, [this] { return step(); });
    }
    bool driverWaitForBytesWritten(int ms) override {
        writesTaken_ = false;
        return waitUntil(ms, [this] {
            step();
            return writesTaken_;
        });
    }
    qint64 driverBytesAvailable() override { return buffer_.size(); }
    qint64 driverQueued() override {
        meter_.advanceTo(clock_.msecs());
        return meter_.available(clock_.msecs());
    }
    qint64 driverBytesToWrite() override { return unsent_.size() + writing_; }
    QByteArray driverRead(qint64 count) override {
        const QByteArray out = buffer_.left(count);
        buffer_.remove(0, out.size());
        return out;
    }
    void driverWrite(const QByteArray& bytes) override {
        unsent_ += bytes;
        startWrite();
    }
    void driverClear(Direction direction) override {
        if (direction == Direction::Input) {
            buffer_.clear();
            readBegun_ = false;
            meter_.advanceTo(clock_.msecs());
            meter_.purgeOutput();
        } else {
            unsent_.clear();
        }
    }
    void check() override {}

    MeterEmulator& meter_;
    VirtualClock& clock_;
    QByteArray buffer_, unsent_;
    qsizetype writing_ = 0;
    bool writeDone_ = false, writesTaken_ = false, readBegun_ = false;
};

bool heard(const MeterEmulator& meter, const nx410::CommandFrame& frame) {
    const QByteArray bytes = frame.toBytes();
    return std::find(meter.receivedFrames.begin(), meter.receivedFrames.end(), bytes) !=
           meter.receivedFrames.end();
}

}  // namespace

// The setup exchanges on a streaming meter, through a driver that takes completions only in
// waits: the quieting 'c' must leave before the purge that follows it, and the answer to 'V'
// (its echo and the version in one chunk) must be read whole.
TEST(SetupOnOverlappedIo, TheMeterIsQuietedAndItsVersionRead) {
    VirtualClock clock;
    MeterEmulator meter(QDateTime(QDate(2026, 12, 10), QTime(10, 0, 0)), 5);
    TComPort port([&](const QString&) { return std::make_unique<OverlappedDriver>(meter, clock); });
    port.OnError = abortOnComError;
    port.Open();
    // The live stream runs, as the link leaves it, and the write that asked for it waits for a
    // wait to take its completion.
    port.WriteText(nx410::textFrame("a").toBytes());
    clock.delay(600);
    SetupSession session(port, clock);
    session.preamble();
    EXPECT_TRUE(heard(meter, nx410::textFrame("c")));
    // A computer slower than the stream's frame interval still finds only the answer.
    clock.delay(300);
    EXPECT_EQ(session.readVersion(), std::optional<std::uint8_t>(123));
    EXPECT_EQ(session.readMeterTime().value_or(QByteArray()).size(), 8);
}

// What the meter sent while the computer did not wait (the search's pause after 'K') is all
// counted, though the wait that notices it only begins the read.
TEST(SetupOnOverlappedIo, BytesWaitingCountsWhatCameDuringAPause) {
    VirtualClock clock;
    MeterEmulator meter(QDateTime(QDate(2026, 12, 10), QTime(10, 0, 0)), 5);
    TComPort port([&](const QString&) { return std::make_unique<OverlappedDriver>(meter, clock); });
    port.OnError = abortOnComError;
    port.Open();
    port.WriteText(nx410::textFrame("K").toBytes());
    clock.delay(500);
    ASSERT_EQ(port.BytesWaiting(), 4);
    char answer[4];
    port.ReadBytes(answer, 4, true);
    EXPECT_EQ(QByteArray(answer, 4), QByteArray("410\r"));
}

// Every byte written leaves before the write returns; none waits for a later wait.
TEST(SetupOnOverlappedIo, WritesLeaveAtOnce) {
    VirtualClock clock;
    MeterEmulator meter(QDateTime(QDate(2026, 12, 10), QTime(10, 0, 0)), 5);
    OverlappedDriver driver(meter, clock);
    for (const char* letters : {"c", "V", "ti"}) {
        driver.write(nx410::textFrame(letters).toBytes(), false);
        EXPECT_EQ(meter.hostWrites.back(), nx410::textFrame(letters).toBytes()) << letters;
    }
}
