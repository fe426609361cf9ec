/*
 * Tests drive a MeterEmulator through Line, which keeps a simulated clock in milliseconds: send
 * writes an eight-byte command frame stamped with the current time, take moves the clock on and
 * reads whatever the emulator says has arrived by then, and frames cuts what arrived into 19-byte
 * live frames. Nothing advances time except take, so every timing check counts from the last send.
 * The tests cover reply delay, the live stream's rate, key echoes and display bits, stored
 * readings, the logger's data set layout, block sums, injected faults and a restart.
 */
#include <gtest/gtest.h>

#include "nx410/Protocol.h"
#include "sim/MeterEmulator.h"

namespace {
// A command is 0x02, the letter, five zero bytes and 0x03 at index 7; the echo tests expect the
// meter to send back exactly this frame.
QByteArray cmd(char letter) {
    QByteArray f(8, '\0');
    f[0] = 0x02;
    f[1] = letter;
    f[7] = 0x03;
    return f;
}

struct Line {
    MeterEmulator meter{QDateTime(QDate(2026, 12, 10), QTime(10, 0, 0)), 3};
    // Simulated time in ms; it starts at 0 and only take advances it.
    qint64 now = 0;
    void send(char letter) { meter.hostWrite(cmd(letter), now); }
    // The clock moves before the read, so bytes due anywhere inside the window are returned: a 'K'
    // reply is absent after 5 ms but present once 25 ms have passed.
    QByteArray take(qint64 ms) {
        now += ms;
        return meter.read(meter.available(now));
    }
    // Live frames in what arrives over ms.
    std::vector<QByteArray> frames(qint64 ms) {
        const QByteArray in = take(ms);
        std::vector<QByteArray> out;
        // Each search resumes after the frame just taken; a frame cut off by the end of the window
        // fails i + 19 <= size and is dropped rather than returned short.
        for (qsizetype i = in.indexOf('\x02'); i >= 0 && i + 19 <= in.size();
             i = in.indexOf('\x02', i + 19))
            out.push_back(in.mid(i, 19));
        return out;
    }
};

bool checksumOk(const QByteArray& f) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(f.constData());
    // The size test comes first and && stops there, so a slice of the wrong length is never
    // indexed at the checksum or trailer position.
    return f.size() == nx410::kFrameSize &&
           bytes[nx410::kChecksum] == nx410::frameChecksum(bytes) &&
           bytes[nx410::kTrailer] == nx410::kEnd;
}
}  // namespace

TEST(Emulator, AnswersKWithFourBytesHolding410) {
    Line line;
    line.send('K');
    EXPECT_EQ(line.take(5), QByteArray());  // still on the wire
    EXPECT_EQ(line.take(20), QByteArrayLiteral("410\r"));
}

TEST(Emulator, StreamsAboutFourGoodFramesASecondUntilACommand) {
    Line line;
    line.send('a');
    const auto frames = line.frames(2000);
    // Two seconds at about four frames a second gives 7 or 8 whole frames, depending on where the
    // window cuts the stream.
    EXPECT_GE(frames.size(), 7u);
    EXPECT_LE(frames.size(), 8u);
    for (const QByteArray& f : frames)
        EXPECT_TRUE(checksumOk(f));
    line.send('F');
    // Draining 30 ms after 'F' swallows its echo and any frame already on the wire, so the next
    // second must be silent.
    line.take(30);  // echo and a frame in flight
    EXPECT_TRUE(line.frames(1000).empty());
    line.send('a');
    EXPECT_FALSE(line.frames(1000).empty());
}

TEST(Emulator, KeysAreEchoedAndChangeTheDisplay) {
    Line line;
    const std::uint8_t s1 = static_cast<std::uint8_t>(line.meter.liveFrame()[1]);
    line.send('C');
    EXPECT_EQ(line.take(30), cmd('C'));
    line.send('F');
    EXPECT_EQ(line.take(30), cmd('F'));
    const std::uint8_t after = static_cast<std::uint8_t>(line.meter.liveFrame()[1]);
    EXPECT_EQ(after ^ s1, 0x18);  // weighting and time weighting both flipped

    // Each 'M' moves the selection bits of byte 2 on one step, wrapping from 0x0C back to 0x04;
    // 'N' clears them.
    struct Step {
        char key;
        int selection;
    } steps[] = {{'M', 0x04}, {'M', 0x08}, {'M', 0x0C}, {'M', 0x04}, {'N', 0x00}};
    for (const Step& s : steps) {
        line.send(s.key);
        line.take(30);
        EXPECT_EQ(line.meter.liveFrame()[2] & 0x0C, s.selection) << s.key;
    }
    // Arrows and backlight come without echo.
    line.send('W');
    EXPECT_EQ(line.take(30), QByteArray());
    EXPECT_TRUE(line.meter.backlight);
}

TEST(Emulator, MemAndRecallShowStoredReadingsInReadMode) {
    Line line;
    // Each level is shown in a 300 ms stream and then stored with 'R', so memory holds 734 first
    // and 612 second.
    line.meter.setLevelTenths(734);
    line.send('a');
    line.take(300);
    line.send('R');
    line.take(30);
    line.meter.setLevelTenths(612);
    line.send('a');
    line.take(300);
    line.send('R');
    line.take(30);
    EXPECT_EQ(line.meter.memory().storedCount(), 2);
    // The first 'Q' enters read mode (bit 0x40 of byte 2) at stored reading 1, the next steps to
    // reading 2, and a third leaves read mode.
    line.send('Q');
    line.take(30);
    QByteArray f = line.meter.liveFrame();
    EXPECT_TRUE(f[2] & 0x40);
    EXPECT_EQ(f[3], 1);
    EXPECT_EQ(static_cast<std::uint8_t>(f[5]), 0x07);  // 734 as BCD digits 07 34
    EXPECT_EQ(static_cast<std::uint8_t>(f[6]), 0x34);
    line.send('Q');
    line.take(30);
    EXPECT_EQ(line.meter.liveFrame()[3], 2);
    line.send('Q');
    line.take(30);
    EXPECT_FALSE(line.meter.liveFrame()[2] & 0x40);
}

TEST(Emulator, RecordingWritesADataSetTheLoggerCanRead) {
    Line line;
    line.meter.setLevelTenths(655);
    line.send('E');
    line.take(30);
    EXPECT_TRUE(line.meter.liveFrame()[1] & 0x01);
    line.take(10000);
    line.send('E');
    line.take(30);
    EXPECT_FALSE(line.meter.liveFrame()[1] & 0x01);
    LoggerMemory& m = line.meter.memory();
    const QByteArray& b = m.bytes();
    EXPECT_EQ(m.setCount(), 1);
    // The set starts at byte 1024 with A5 5A; bytes 1035 to 1037 hold the reading count big-endian
    // and the low 12 bits of 1038 and 1039 the first level.
    EXPECT_EQ(static_cast<std::uint8_t>(b[1024]), 0xA5);
    EXPECT_EQ(static_cast<std::uint8_t>(b[1025]), 0x5A);
    const int n = (static_cast<std::uint8_t>(b[1035]) << 16) |
                  (static_cast<std::uint8_t>(b[1036]) << 8) | static_cast<std::uint8_t>(b[1037]);
    EXPECT_GE(n, 10);
    EXPECT_LE(n, 11);
    EXPECT_EQ(
        ((static_cast<std::uint8_t>(b[1038]) & 0x0F) << 8) | static_cast<std::uint8_t>(b[1039]),
        655);
    // Fifteen header bytes then two bytes a reading: 10 readings end at 1059, where 5A A5 closes
    // the set.
    const int end = 1024 + 15 + 2 * n;
    EXPECT_EQ(m.lastAddress(), end);
    EXPECT_EQ(static_cast<std::uint8_t>(b[end - 1]), 0x5A);
    EXPECT_EQ(static_cast<std::uint8_t>(b[end]), 0xA5);
    line.send('e');
    line.take(30);
    EXPECT_EQ(m.setCount(), 0);
}

TEST(Emulator, MemoryBlocksEndInTheSumOfTheirBytes) {
    MeterEmulator meter;
    QByteArray image;
    for (int i = 0; i < 64; ++i)
        image.append(static_cast<char>(i));
    image.append(QByteArray(64, '\xFF'));
    meter.memory().load(image);
    // The sums worked out by hand: 0 + 1 + ... + 63 = 2016 = 0x7E0; 64 * 0xFF = 0x3FC0.
    const struct {
        int block;
        std::uint8_t sum;
    } cases[] = {{0, 0xE0}, {1, 0xC0}, {2, 0x00}};
    for (const auto& c : cases) {
        const QByteArray b = meter.memoryBlock(c.block);
        ASSERT_EQ(b.size(), 65) << c.block;
        EXPECT_EQ(b.left(64), meter.memory().bytes().mid(c.block * 64, 64)) << c.block;
        EXPECT_EQ(static_cast<std::uint8_t>(b[64]), c.sum) << c.block;
    }
}

TEST(Emulator, FaultsOnRequest) {
    Line line;
    line.meter.faults.badChecksumEvery = 2;
    line.send('a');
    int bad = 0;
    const auto frames = line.frames(2000);
    for (const QByteArray& f : frames)
        bad += !checksumOk(f);
    // Every second frame is corrupted, so integer division fixes the count: 7 frames give 3 bad, 8
    // give 4.
    EXPECT_EQ(bad, static_cast<int>(frames.size()) / 2);

    // Within 50 ms of a key its echo is back behind any live frame in flight, so a meter that
    // echoes is seen to: without the fault the same look finds the echo.
    for (const bool noEcho : {false, true}) {
        SCOPED_TRACE(noEcho);
        Line keyed;
        keyed.send('a');
        keyed.take(500);
        keyed.meter.faults.noEcho = noEcho;
        const bool wasA = keyed.meter.weightingA;
        keyed.send('C');
        // The key acts either way; with the fault its frame does not come back, and at most a
        // live frame already in flight does.
        const QByteArray after = keyed.take(50);
        EXPECT_EQ(after.contains(cmd('C')), !noEcho) << after.toHex(' ').toStdString();
        // At most one 19-byte live frame can arrive in 50 ms, plus the 8-byte echo when echoing is
        // on.
        EXPECT_LE(after.size(), noEcho ? 19 : 19 + 8) << after.toHex(' ').toStdString();
        EXPECT_NE(keyed.meter.weightingA, wasA);
    }
    line.meter.setSilent(true);
    line.send('a');
    EXPECT_EQ(line.take(2000), QByteArray());
}

// "boot" restarts the meter: for a while it hears nothing, so an 'a' sent at once starts no
// stream; one sent after the restart does.
TEST(Emulator, ARestartAfterBootTakesTime) {
    Line l;
    // The restart command carries "boot" in bytes 1 to 4 between the usual 0x02 and 0x03.
    QByteArray boot(8, '\0');
    boot[0] = 0x02;
    boot.replace(1, 4, "boot");
    boot[7] = 0x03;
    l.meter.hostWrite(boot, l.now);
    l.take(50);
    EXPECT_EQ(l.meter.boots, 1);
    l.send('a');
    EXPECT_TRUE(l.frames(1000).empty());
    // This 'a' goes out a second after the restart, by which time the meter hears again.
    l.send('a');
    EXPECT_GE(l.frames(1000).size(), 3u);
}
