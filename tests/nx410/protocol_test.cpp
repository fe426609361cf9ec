/*
 * Checks the meter protocol helpers on their own, with no port or clock: the command letter table,
 * the frame builders and their parsers, the receive scanner, block checksums, BCD conversion and
 * the capability table. Most tests build bytes with one helper and read them back with its
 * inverse, so each builder is checked both against its parser and against fixed hex. capturedFrame
 * supplies one complete frame shared by the checksum, display and scan tests.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "nx410/Capabilities.h"
#include "nx410/Protocol.h"

using nx410::Command;
using nx410::FrameScan;

// Every letter the meter knows names one command and that command sends it; any other letter
// names none.
TEST(Nx410Commands, LettersRoundTrip) {
    // Order does not matter here; each letter is looked up alone, and a plain command frame is
    // expected to be the start byte, the letter, five zero bytes and the end byte.
    const QByteArray known = "KaAXcrwPynQCFSEMNRTelLWVJ";
    for (char letter : known) {
        const auto c = nx410::commandOf(letter);
        ASSERT_TRUE(c) << letter;
        EXPECT_EQ(nx410::letterOf(*c), letter);
        EXPECT_EQ(nx410::CommandFrame::of(*c).toBytes(),
                  QByteArray("\x02") + letter + QByteArray(5, '\0') + '\x03');
    }
    // All 256 byte values are tried, so a letter wrongly added to commandOf fails here even if no
    // test uses it.
    for (int b = 0; b < 256; ++b) {
        if (!known.contains(static_cast<char>(b))) {
            EXPECT_FALSE(nx410::commandOf(static_cast<char>(b))) << b;
        }
    }
}

TEST(Nx410Commands, SetupWordsAndAddressFrames) {
    for (auto w : {nx410::Word::Quiet, nx410::Word::SetClock, nx410::Word::Interval,
                   nx410::Word::Restart, nx410::Word::Version, nx410::Word::Time,
                   nx410::Word::FirstBlock, nx410::Word::EndFirstBlock, nx410::Word::Erase}) {
        // Bytes 1 to 6 are the six bytes between start and end byte, which is where wordOf looks
        // for a word.
        const QByteArray frame = nx410::wordFrame(w).toBytes();
        EXPECT_EQ(nx410::wordOf(QByteArrayView(frame).sliced(1, 6)), w) << nx410::textOf(w);
    }
    EXPECT_EQ(nx410::wordFrame(nx410::Word::Restart).toBytes(),
              QByteArray::fromHex("02626F6F74000003"));
    // The key Erase is no "erase", nor a key frame any word.
    EXPECT_FALSE(nx410::wordOf(
        QByteArrayView(nx410::CommandFrame::of(Command::Erase).toBytes()).sliced(1, 6)));
    // The address goes big-endian into the three bytes after the two letters, and the value
    // follows: 0x01FF00 shows as 01 FF 00, then 96.
    const nx410::CommandFrame w = nx410::addressFrame(Command::WriteByte, 0x01FF00, 0x96);
    EXPECT_EQ(w.toBytes(), QByteArray::fromHex("02774501FF009603"));
    EXPECT_EQ(nx410::addressOf(w.toBytes()), 0x01FF00);
    // A command frame carries zeros where an address frame has its marker, and a three-byte buffer
    // is too short, so both give no address.
    EXPECT_FALSE(nx410::addressOf(nx410::CommandFrame::of(Command::ReadByte).toBytes()));
    EXPECT_FALSE(nx410::addressOf(QByteArray::fromHex("027245")));
}

namespace {
// A FAST, clock shown, battery full: 82.5 dB at 10:00:00 on 26-12-10, written out by hand.
QByteArray capturedFrame() {
    return QByteArray::fromHex("02182300000339033903391000002612104703");
}
}  // namespace

TEST(Nx410Frames, ChecksumOfAKnownFrame) {
    const QByteArray f = capturedFrame();
    ASSERT_EQ(f.size(), nx410::kFrameSize);
    // The sum covers the frame's bytes as frameChecksum defines them; a changed byte in
    // capturedFrame changes this expected value.
    EXPECT_EQ(nx410::frameChecksum(reinterpret_cast<const std::uint8_t*>(f.constData())), 0x47);
}

// What the receiver finds at the front of its bytes, and what it drops to get there.
// The display's two forms: a word of tenths, and READ mode's four BCD digits as the emulator
// sends them and the link reads them.
TEST(Nx410Frames, DisplayWordsAndDigits) {
    const QByteArray f = capturedFrame();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(f.constData());
    EXPECT_EQ(nx410::frameWord(bytes, nx410::kDisplay), 825);
    EXPECT_EQ(nx410::frameBcd(bytes, nx410::kDisplay), 339);
    // Each pair is a number and its four-digit BCD word; 16665 keeps only its last four digits,
    // 6665, so reading back gives 16665 % 10000.
    const int cases[][2] = {
        {0, 0x0000}, {623, 0x0623}, {1400, 0x1400}, {9999, 0x9999}, {16665, 0x6665}};
    for (const auto& c : cases) {
        EXPECT_EQ(nx410::bcdDigits(c[0]), c[1]) << c[0];
        const std::uint8_t two[] = {static_cast<std::uint8_t>(c[1] >> 8),
                                    static_cast<std::uint8_t>(c[1] & 0xFF)};
        EXPECT_EQ(nx410::frameBcd(two, 0), c[0] % 10000) << c[0];
    }
    // Digits over 9 count at their value: 0x0A 0xFF reads as 0, 10, 15, 15, giving 0 + 10 * 100 +
    // 15 * 10 + 15 = 1165.
    const std::uint8_t overNine[] = {0x0A, 0xFF};
    EXPECT_EQ(nx410::frameBcd(overNine, 0), 1000 + 150 + 15);
}

TEST(Nx410Frames, ScanTakesGoodFramesAndRefusesMalformedOnes) {
    const QByteArray good = capturedFrame();
    QByteArray badSum = good;
    badSum[nx410::kChecksum] = 0x48;
    QByteArray noTrailer = good;
    noTrailer[nx410::kTrailer] = 0x00;
    const struct {
        const char* what;
        QByteArray bytes;
        FrameScan scan;
        // The left counts show what scanFrame drops: the two noise bytes go, and a frame without
        // its trailer loses only its start byte, so the rest can be rescanned.
        qsizetype left;  // bytes left in the buffer
    } cases[] = {
        {"a good frame", good, FrameScan::Frame, nx410::kFrameSize},
        {"noise before it", QByteArray("\x55\xAA") + good, FrameScan::Frame, nx410::kFrameSize},
        {"a wrong sum", badSum, FrameScan::BadSum, nx410::kFrameSize},
        {"no trailer", noTrailer, FrameScan::NeedMore, nx410::kFrameSize - 1},
        {"cut short", good.left(10), FrameScan::NeedMore, 10},
        {"no start at all", QByteArray(40, '\x55'), FrameScan::NeedMore, 0},
    };
    for (const auto& c : cases) {
        QByteArray buf = c.bytes;
        EXPECT_EQ(nx410::scanFrame(buf), c.scan) << c.what;
        EXPECT_EQ(buf.size(), c.left) << c.what;
    }
}

TEST(Nx410Blocks, ChecksumAndMalformedBlocks) {
    QByteArray data(nx410::kBlockData, '\0');
    for (int i = 0; i < nx410::kBlockData; ++i)
        data[i] = static_cast<char>(i * 7);
    const QByteArray block = nx410::blockOf(data);
    ASSERT_EQ(block.size(), nx410::kBlockSize);
    // 7 * (0 + 1 + ... + 63) = 14112 = 0x3720
    EXPECT_EQ(static_cast<std::uint8_t>(block[nx410::kBlockData]), 0x20);
    EXPECT_TRUE(nx410::blockIntact(block));
    QByteArray wrongSum = block;
    wrongSum[nx410::kBlockData] = 0x21;
    QByteArray flipped = block;
    flipped[3] = static_cast<char>(flipped[3] ^ 0x01);
    // A single flipped data bit, a missing or extra byte and an empty array must all be refused,
    // not just a wrong sum byte.
    for (const QByteArray& bad : {wrongSum, flipped, block.left(64), block + '\0', QByteArray()})
        EXPECT_FALSE(nx410::blockIntact(bad)) << bad.toHex().toStdString();
}

TEST(Nx410Setup, ClockIntervalAndCalibrationFrames) {
    EXPECT_EQ(nx410::clockFrame(QDateTime(QDate(2024, 3, 15), QTime(14, 30, 5))).toBytes(),
              QByteArray::fromHex("0224031514300503"));
    EXPECT_EQ(nx410::intervalFrame(0x01, 0x00).toBytes(), QByteArray::fromHex("02696E7401000003"));
    EXPECT_EQ(nx410::calibrationFrame(3, 11)->toBytes(), QByteArray::fromHex("024A030B00000003"));
    // calibrationFrame returns no frame for either pair, so callers must check it before calling
    // toBytes.
    for (auto [lo, hi] : {std::pair{0, 5}, std::pair{5, 12}})
        EXPECT_FALSE(nx410::calibrationFrame(lo, hi)) << lo << " " << hi;
}

// Each exchange has one row, and no two rows share a command or a menu item.
TEST(Nx410Capabilities, EachExchangeOnceEachNameOnce) {
    QSet<QByteArray> commands, items;
    int rows = 0;
    for (const nx410::Capability& c : nx410::capabilities()) {
        ++rows;
        // capability must return the table's own row, compared by address, so no exchange maps to
        // a copy or to another row.
        EXPECT_EQ(&nx410::capability(c.exchange), &c);
        if (c.command) {
            EXPECT_FALSE(commands.contains(c.command)) << c.command;
            commands.insert(c.command);
        }
        // A row has a menu name exactly when its place is not None.
        EXPECT_EQ(c.place == nx410::MenuPlace::None, c.menuName == nullptr);
        if (c.menuName) {
            EXPECT_FALSE(items.contains(c.menuName)) << c.menuName;
            items.insert(c.menuName);
        }
    }
    // The row count is tied to Monitor's value plus one, so a new exchange needs a new row.
    EXPECT_EQ(rows, static_cast<int>(nx410::Exchange::Monitor) + 1);
}

// The one BCD byte: written, read leniently (a digit over 9 as its value) and read strictly.
TEST(Nx410Protocol, BcdBytes) {
    const struct {
        int value;
        std::uint8_t byte;
    } written[] = {{0, 0x00},  {9, 0x09},   {10, 0x10}, {59, 0x59},
                   {99, 0x99}, {100, 0x99}, {-1, 0x00}};
    // Writing clamps: 100 becomes 0x99 and -1 becomes 0x00.
    for (const auto& c : written)
        EXPECT_EQ(nx410::bcdByte(c.value), c.byte) << c.value;
    const struct {
        std::uint8_t byte;
        int lenient;
        std::optional<int> strict;
    } read[] = {{0x00, 0, 0},
                {0x26, 26, 26},
                {0x99, 99, 99},
                {0x1A, 20, std::nullopt},
                {0xA1, 101, std::nullopt},
                {0xFF, 165, std::nullopt}};
    // Reading leniently takes high nibble times ten plus low nibble, so 0x1A gives 10 + 10 = 20
    // and 0xFF gives 150 + 15 = 165, while the strict read refuses any nibble over 9.
    for (const auto& c : read) {
        EXPECT_EQ(nx410::fromBcd(c.byte), c.lenient) << int(c.byte);
        EXPECT_EQ(nx410::bcdNumber(c.byte), c.strict) << int(c.byte);
    }
}
