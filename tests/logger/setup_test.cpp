/*
 * Tests the setup side of the logger: the interval boxes, texts and frames built from meter
 * replies, the stored-readings table, capture files, and SetupSession commands against a
 * MeterEmulator on a virtual clock. Sessions reach the emulator through TComPort on a simulated
 * device. Two ComDevice wrappers can sit between the port and the emulator. LateReader holds reads
 * back until extra data arrives. FaultyLine spoils or drops chosen frames of the memory test.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include "ImageBuilder.h"
#include "core/Clock.h"
#include "files/CaptureFile.h"
#include "link/SimDevice.h"
#include "link/TComPort.h"
#include "logger/SetupCommands.h"
#include "logger/StoredReadings.h"
#include "sim/MeterEmulator.h"

using namespace logger;

TEST(SetupInput, TheIntervalBoxes) {
    struct Case {
        const char *minutes, *seconds;
        bool ok;
        // m and s are the bytes expected back. Each box is taken digit for digit, so "59" seconds
        // becomes 0x59, not 59, and "00":"60" is accepted as 0x60.
        std::uint8_t m, s;
    } cases[] = {
        // The meter's range is 00:01 to 01:00.
        {"00", "00", false, 0, 0},      {"00", "01", true, 0x00, 0x01},
        {"00", "59", true, 0x00, 0x59}, {"00", "60", true, 0x00, 0x60},
        {"01", "00", true, 0x01, 0x00}, {"01", "01", false, 0, 0},
        {"01", "59", false, 0, 0},      {"01", "60", false, 0, 0},
        {"02", "00", false, 0, 0},      {"00", "61", false, 0, 0},
        {"1", "5", false, 0, 0},        {"ab", "01", false, 0, 0},
        {"", "01", false, 0, 0},        {"0", "-1", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Labels a failing case with its input, for example "01:59".
        SCOPED_TRACE(testing::Message() << c.minutes << ":" << c.seconds);
        const auto r = intervalInput(QLatin1String(c.minutes), QLatin1String(c.seconds));
        // ASSERT ends the test at the first case whose acceptance differs, so the bytes are
        // compared only when a value was expected and given.
        ASSERT_EQ(r.has_value(), c.ok);
        if (r) {
            EXPECT_EQ(r->first, c.m);
            EXPECT_EQ(r->second, c.s);
        }
    }
}

TEST(SetupTexts, ClockFrameMeterTimeAndMemory) {
    const nx410::CommandFrame f =
        nx410::clockFrame(QDateTime(QDate(2024, 3, 15), QTime(14, 30, 5)));
    EXPECT_EQ(f.toBytes(), QByteArray::fromHex("0224031514300503"));
    EXPECT_EQ(clockSuccessText(f),
              QStringLiteral("Meter time updated successfully \nToday is Day 15 of Month 03 of "
                             "Year 2024\nThe time is Second05 of Minute 30 of Hour 14"));
    const QByteArray ti = QByteArray::fromHex("2405031514300500");
    // Orders 1 to 4 choose the order of day, month and year; order 7 is outside them and comes out
    // like order 2.
    const std::pair<int, const char*> orders[] = {{1, "15-03-24  14:30:05"},
                                                  {2, "03-15-24  14:30:05"},
                                                  {3, "24-03-15  14:30:05"},
                                                  {4, "24-15-03  14:30:05"},
                                                  {7, "03-15-24  14:30:05"}};
    for (const auto& [order, text] : orders)
        EXPECT_EQ(meterTimeText(ti, order, QStringLiteral("-")), QLatin1String(text)) << order;
    // memoryAvailable depends on bytes 11 and 12 of the 65-byte first block here. Byte 12 at 0x10
    // gives 30079 and at 0xFB gives 0. A nonzero byte 11 still gives 0, not a negative count.
    QByteArray block(65, '\0');
    block[12] = 0x10;
    EXPECT_EQ(memoryAvailable(block), 30079);
    block[12] = static_cast<char>(0xFB);
    EXPECT_EQ(memoryAvailable(block), 0);
    block[11] = 0x01;  // used beyond 64 KiB: none left, never negative
    EXPECT_EQ(memoryAvailable(block), 0);
    // Bytes 14 and 15 hold the stored interval, shown here as 00:02.
    block[14] = 0x00;
    block[15] = 0x02;
    EXPECT_EQ(storedIntervalText(block), QStringLiteral("00:02(mm:ss)"));
    EXPECT_EQ(meterDateTime(ti), QDateTime(QDate(2024, 3, 15), QTime(14, 30, 5)));
    // Each bad reply differs from ti in one field or is cut short, and meterDateTime gives no
    // value for it rather than a wrong date.
    for (const char* bad : {"2A05031514300500", "2405131514300500", "2402301514300500",
                            "2405031524300500", "24050315"})
        EXPECT_FALSE(meterDateTime(QByteArray::fromHex(bad)).has_value()) << bad;
    // The raw version is shown with two decimals: 123 becomes 1.23 and 5 becomes 0.05.
    EXPECT_EQ(versionText(123), QStringLiteral("1.23"));
    EXPECT_EQ(versionText(5), QStringLiteral("0.05"));
    // Like every other number on screen, the version follows the locale.
    EXPECT_EQ(versionText(123, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("1,23"));
    EXPECT_EQ(versionText(123, QLocale::c()), QStringLiteral("1.23"));
    // calibrationFrame returns an optional frame, built only when both values lie within 1 to 11.
    EXPECT_EQ(nx410::calibrationFrame(3, 11)->toBytes(), QByteArray::fromHex("024A030B00000003"));
    EXPECT_EQ(nx410::calibrationFrame(1, 1)->toBytes(), QByteArray::fromHex("024A010100000003"));
    // Only 1..11 goes out: 300 would go as 0x2C, 0 and -1 as 0x00 and 0xFF.
    for (const auto& [lo, hi] : {std::pair{3, 300}, {0, 5}, {-1, 5}, {5, 12}, {12, 1}})
        EXPECT_FALSE(nx410::calibrationFrame(lo, hi)) << lo << " " << hi;
}

TEST(StoredReadingsTest, TheTableOfStoredReadings) {
    // Fixes the default locale so the date and time cells below have a known form, such as
    // 12/10/26.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QByteArray header(1024, '\0');
    const struct {
        std::uint8_t mode, hi, lo;
        const char *value, *weighting, *speed;
    } rows[] = {
        {0x18, 0x07, 0x25, "72.5", "dBA", "FAST"},
        {0x00, 0x15, 0x01, "----", "dBC", "SLOW"},
        {0x10, 0x15, 0x00, "150.0", "dBC", "FAST"},
    };
    for (int k = 0; k < 3; ++k) {
        // Readings start at byte 26, ten bytes each: a mode byte, a six-byte stamp, then the hi
        // and lo bytes of the value.
        const int a = 26 + 10 * k;
        // The same stamp is used for every row; the cells checked below expect it as 12/10/26 at
        // 9:30:00.
        const QByteArray stamp = QByteArray::fromHex(
            "26121009300"
            "0");
        header[a] = static_cast<char>(rows[k].mode);
        header.replace(a + 1, 6, stamp);
        header[a + 7] = static_cast<char>(rows[k].hi);
        // The value bytes are read digit for digit: hi 0x07 and lo 0x25 give 72.5, and hi 0x15 and
        // lo 0x00 give 150.0.
        header[a + 8] = static_cast<char>(rows[k].lo);
    }
    // Byte 20 holds the number of readings.
    header[20] = 3;
    const auto readings = storedReadings(header);
    ASSERT_EQ(readings.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        const QStringList cells = storedReadingRow(readings[static_cast<std::size_t>(k)]);
        EXPECT_EQ(cells[0], QLatin1String(rows[k].value));
        EXPECT_EQ(cells[1], QStringLiteral("12/10/26"));
        EXPECT_TRUE(cells[2].startsWith(QLatin1String("9:30:00"))) << cells[2].toStdString();
        EXPECT_EQ(cells[3], QLatin1String(rows[k].weighting));
        EXPECT_EQ(cells[4], QLatin1String(rows[k].speed));
    }
    // 100 readings are refused entirely, while 99 are taken.
    header[20] = 100;
    EXPECT_TRUE(storedReadings(header).empty());
    header[20] = 99;
    EXPECT_EQ(storedReadings(header).size(), 99u);
    // A header shorter than 1024 bytes gives no readings at all.
    EXPECT_TRUE(storedReadings(header.left(1000)).empty());
    // A reading without a valid date shows none.
    const QStringList undated = storedReadingRow(storedReadings(header)[50]);
    EXPECT_TRUE(undated[1].isEmpty());
    EXPECT_EQ(undated[0], QStringLiteral("0.0"));
}

TEST(CaptureFiles, NinetyNineLinesAndBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twelve.CAP"));
    std::vector<QStringList> rows;
    // Twelve rows whose values run 60.5, 61.5, … 69.5, then 60.5 and 61.5 again.
    for (int k = 0; k < 12; ++k)
        rows.push_back({QStringLiteral("6%1.5").arg(k % 10), QStringLiteral("12/10/26"),
                        QStringLiteral("9:30:00 AM"), QStringLiteral("dBA"),
                        QStringLiteral("FAST")});
    // writeCaptureFile pads the file to 99 lines whatever the number of rows given.
    ASSERT_TRUE(writeCaptureFile(path, rows));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Each line ends in CR LF, so splitting on '\n' leaves one empty piece after the last line.
    ASSERT_EQ(lines.size(), 100);  // 99 lines and the empty tail
    // Every field, the last one included, is followed by a tab before the CR.
    EXPECT_EQ(lines[0], QByteArray("60.5\t12/10/26\t9:30:00 AM\tdBA\tFAST\t\r"));
    // Lines past the twelve rows written are five empty fields.
    EXPECT_EQ(lines[12], QByteArray("\t\t\t\t\t\r"));
    const auto back = readCaptureFile(path);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 99u);
    EXPECT_EQ((*back)[11], rows[11]);
    // Reading back keeps the padding lines as rows of five empty strings.
    EXPECT_EQ((*back)[98], QStringList(5, QString()));

    // A sixth field is dropped; every line is a row, one without a tab too (nothing after it is
    // lost); more than 99 rows read.
    QFile g(dir.filePath(QStringLiteral("odd.CAP")));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    for (int k = 0; k < 120; ++k)
        g.write("70.1\td\tt\tdBC\tSLOW\tsixth\r\n");
    g.write("no tab here\r\n80.0\td\tt\tdBA\tFAST\t\r\n");
    g.close();
    const auto odd = readCaptureFile(g.fileName());
    ASSERT_TRUE(odd);
    // There are 120 lines with a sixth field plus two more, so the reader has no 99-row limit.
    ASSERT_EQ(odd->size(), 122u);
    EXPECT_EQ((*odd)[0].size(), 5);
    EXPECT_EQ((*odd)[0][4], QStringLiteral("SLOW"));
    // A line without a tab becomes a row whose first field holds the whole text.
    EXPECT_EQ((*odd)[120][0], QStringLiteral("no tab here"));
    EXPECT_EQ((*odd)[121][0], QStringLiteral("80.0"));
    // A file that cannot be opened gives an empty optional.
    EXPECT_FALSE(readCaptureFile(dir.filePath(QStringLiteral("none.CAP"))));
}

namespace {
// The fixture gives each test an emulated meter whose clock starts at 2026-12-10 10:00:00. A
// TComPort whose opener ignores the device name returns a simulated device joined to that meter
// and the shared clock. The port is opened in the constructor, so each test starts with the line
// ready.
class Setup : public ::testing::Test {
protected:
    Setup()
        : meter(QDateTime(QDate(2026, 12, 10), QTime(10, 0, 0)), 5),
          port([this](const QString&) { return openSimDevice(meter, clock); }),
          session(port, clock) {
        port.OnError = abortOnComError;
        port.Open();
    }
    // Members are built in declaration order, so clock and meter exist before the port opens its
    // device in the constructor body, and the session is built after the port.
    VirtualClock clock;
    MeterEmulator meter;
    TComPort port;
    SetupSession session;
};
}  // namespace

TEST_F(Setup, ClockIntervalAndInformationOnTheMeter) {
    session.preamble();
    // The computer's clock at 2024-03-15 14:30:05.
    const QDateTime when(QDate(2024, 3, 15), QTime(14, 30, 5));
    // Shifts the virtual wall clock by the gap between its present time and `when`, so the
    // computer's clock now reads 2024-03-15 14:30:05.
    clock.shiftWallClock(tdt::toDateTime(clock.now()).msecsTo(when));
    const auto sent = session.setClock();
    ASSERT_TRUE(sent);
    // The time sent may be at most one second from the target, and its milliseconds are dropped.
    EXPECT_LE(std::abs(sent->secsTo(when)), 1);
    EXPECT_EQ(sent->time().msec(), 0);
    EXPECT_LE(std::abs(meter.clockNow().secsTo(when)), 1);
    ASSERT_TRUE(session.setInterval(0x00, 0x05));
    EXPECT_EQ(meter.memory().intervalSeconds(), 5);
    // setInterval waited for the restart after "boot": the meter hears the next frame at once.
    EXPECT_EQ(session.readVersion(), std::optional<std::uint8_t>(123));
    EXPECT_EQ(meter.boots, 1);
    const auto ti = session.readMeterTime();
    ASSERT_TRUE(ti);
    EXPECT_EQ(ti->left(4), QByteArray::fromHex("24000315"));
    const auto block = session.readFirstBlock();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->left(64), meter.memory().bytes().left(64));
    // These faults keep the emulator silent to the version and time commands; the reads then give
    // empty optionals.
    meter.faults.noVersionReply = true;
    meter.faults.noTimeReply = true;
    EXPECT_FALSE(session.readVersion());
    EXPECT_FALSE(session.readMeterTime());
}

// The echo waits before the clock frame take seconds: the time sent is the computer's as the
// frame goes out, not as the command began.
TEST_F(Setup, TheClockIsSetToTheTimeAsItsFrameGoesOut) {
    session.preamble();
    meter.faults.answerDelayMs = 2400;  // each echo within its 2.5 s, but late
    const QDateTime began = tdt::toDateTime(clock.now());
    const auto sent = session.setClock();
    ASSERT_TRUE(sent);
    EXPECT_GE(began.msecsTo(*sent), 1500);  // 2.6 s later, less the milliseconds dropped
    const QDateTime computer = tdt::toDateTime(clock.now());
    // After the late echoes, the meter clock is within one second of the computer's clock at the
    // end.
    EXPECT_LE(std::abs(meter.clockNow().msecsTo(computer)), 1000);
}

namespace {
// A reader that comes late: each wait lasts until more than was asked for has arrived (or the
// time is up), as a loaded computer polling a real port does.
class LateReader final : public ComDevice {
public:
    // Forwards the inner device's arrival notice to the wrapper's own bytesArrived, so whoever
    // listens on the wrapper still hears of new bytes.
    explicit LateReader(std::unique_ptr<ComDevice> inner) : inner_(std::move(inner)) {
        inner_->bytesArrived = [this] {
            if (bytesArrived)
                bytesArrived();
        };
    }
    qint64 bytesWaiting() override { return inner_->bytesWaiting(); }
    QByteArray read(qint64 count) override { return inner_->read(count); }
    // Waits for 20 bytes more than asked, for example 28 when 8 are wanted. The wait so runs until
    // extra data or the time limit, then reports whether the asked-for count is there.
    bool waitForBytes(qint64 count, int ms) override {
        inner_->waitForBytes(count + 20, ms);
        return inner_->bytesWaiting() >= count;
    }
    void write(const QByteArray& bytes, bool wait) override { inner_->write(bytes, wait); }
    void purgeReceive() override { inner_->purgeReceive(); }
    void purgeTransmit() override { inner_->purgeTransmit(); }
    void close() override { inner_->close(); }

private:
    std::unique_ptr<ComDevice> inner_;
};
}  // namespace

// With the late reader, the first block's echo and the block itself are already waiting together
// when read, and readFirstBlock must still pick out the block.
TEST(SetupLateReader, TheFirstBlockIsTakenWhenItStandsBehindItsEcho) {
    VirtualClock clock;
    MeterEmulator meter(QDateTime(QDate(2026, 12, 10), QTime(10, 0, 0)), 5);
    TComPort port(
        [&](const QString&) { return std::make_unique<LateReader>(openSimDevice(meter, clock)); });
    port.OnError = abortOnComError;
    port.Open();
    SetupSession session(port, clock);
    session.preamble();
    EXPECT_EQ(session.readVersion(), std::optional<std::uint8_t>(123));
    const auto block = session.readFirstBlock();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->left(64), meter.memory().bytes().left(64));
}

TEST_F(Setup, TheMemoryTestKeepsRecordedReadings) {
    // Data sets fill the memory past every test address.
    ImageBuilder b;
    // Adds sets of 2000 readings until the image reaches 0xFF10 bytes, so every address the memory
    // test touches holds recorded data.
    while (b.image.size() < 0xFF10)
        b.add(2000);
    meter.memory().load(b.finish());
    const QByteArray before = meter.memory().bytes();
    std::vector<QByteArray> log;
    // The callback receives each reply of the test; the log keeps the replies.
    EXPECT_TRUE(
        session.runMemoryTest([&](const QByteArray& reply, qint64) { log.push_back(reply); })
            .passed);
    // Eight exchanges are logged, and the first must match the expected bytes exactly.
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[0], QByteArray::fromHex("02774500"
                                          "8F00"
                                          "9603") +
                          QByteArray(1, '\x96'));
    // After a passing test, the whole memory is as it was before.
    EXPECT_EQ(meter.memory().bytes(), before);
    // A cell that does not keep what is written fails the test.
    meter.faults.badCell = 0xAF00;
    const auto failed = session.runMemoryTest(nullptr);
    EXPECT_FALSE(failed.passed);
    // -1 means no cell was left unconfirmed.
    EXPECT_EQ(failed.unrestoredAddress, -1);  // it kept its reading
}

namespace {
// A line between the session and the meter that spoils chosen exchanges of the memory test: the
// value byte of the first read of a cell, or the restoring write of a cell (lost on the way).
class FaultyLine final : public ComDevice {
public:
    explicit FaultyLine(std::unique_ptr<ComDevice> inner) : inner_(std::move(inner)) {
        inner_->bytesArrived = [this] {
            if (bytesArrived)
                bytesArrived();
        };
    }
    // The address whose first read is spoiled; -1 spoils nothing.
    int spoilFirstReadOf = -1;
    // The address whose restoring write is dropped; -1 drops nothing.
    int loseRestoreOf = -1;
    qint64 bytesWaiting() override { return inner_->bytesWaiting(); }
    // spoilAt_ counts down over every byte read, and the byte read when it stands at 0 is flipped
    // with 0x3C. The count then goes negative, so no later byte is touched until a new spoil is
    // armed.
    QByteArray read(qint64 count) override {
        QByteArray b = inner_->read(count);
        for (char& c : b) {
            if (spoilAt_ == 0)
                c = static_cast<char>(c ^ 0x3C);
            --spoilAt_;
        }
        return b;
    }
    bool waitForBytes(qint64 count, int ms) override { return inner_->waitForBytes(count, ms); }
    void write(const QByteArray& bytes, bool wait) override {
        // Only 8-byte frames with 'E' at index 2 are looked at. Byte 1 is 'r' or 'w', and bytes 4
        // and 5 form the address high byte first: 0x9F and 0x00 give 0x9F00.
        if (bytes.size() == 8 && bytes[2] == 'E') {
            const int address =
                (static_cast<std::uint8_t>(bytes[4]) << 8) | static_cast<std::uint8_t>(bytes[5]);
            // spoiled_ limits the spoiling to the first read of that address, so the second read
            // comes back whole.
            if (bytes[1] == 'r' && address == spoilFirstReadOf && !spoiled_) {
                spoiled_ = true;
                spoilAt_ = 8;  // the value after the echo
            }
            // A write of that address with any value but kTestValue is taken as the restore and
            // dropped. The write of the test value itself still reaches the meter.
            if (bytes[1] == 'w' && address == loseRestoreOf &&
                static_cast<std::uint8_t>(bytes[6]) != kTestValue)
                return;  // the restoring write never reaches the meter
        }
        inner_->write(bytes, wait);
    }
    void purgeReceive() override { inner_->purgeReceive(); }
    void purgeTransmit() override { inner_->purgeTransmit(); }
    void close() override { inner_->close(); }

private:
    std::unique_ptr<ComDevice> inner_;
    bool spoiled_ = false;
    int spoilAt_ = -1;
};

// The port's opener keeps a raw pointer to the FaultyLine it creates; the port owns it. line stays
// null until port.Open runs in the constructor. The members are declared so that clock and meter
// exist before the port and session use them.
struct FaultyLineSetup {
    VirtualClock clock;
    MeterEmulator meter{QDateTime(QDate(2026, 12, 10), QTime(10, 0, 0)), 5};
    FaultyLine* line = nullptr;
    TComPort port{[this](const QString&) {
        auto l = std::make_unique<FaultyLine>(openSimDevice(meter, clock));
        line = l.get();
        return l;
    }};
    SetupSession session{port, clock};
    QByteArray before;
    FaultyLineSetup() {
        port.OnError = abortOnComError;
        port.Open();
        ImageBuilder b;
        // As in the fixture above, the memory is filled past every test address before the copy in
        // `before` is taken.
        while (b.image.size() < 0xFF10)
            b.add(2000);
        meter.memory().load(b.finish());
        before = meter.memory().bytes();
    }
};
}  // namespace

// A cell's reading is taken from two reads that agree: one spoiled byte on the line does not
// become the value written back.
TEST(SetupMemoryTest, ASpoiledReadIsNotWrittenBack) {
    FaultyLineSetup s;
    s.line->spoilFirstReadOf = 0x9F00;
    const auto tested = s.session.runMemoryTest(nullptr);
    // The test passes and memory is unchanged, so the spoiled value of the first read was not what
    // went back into the cell.
    EXPECT_TRUE(tested.passed);
    EXPECT_EQ(tested.unrestoredAddress, -1);
    EXPECT_EQ(s.meter.memory().bytes(), s.before);
}

// A restore that cannot be confirmed names the cell that may now hold the test value.
TEST(SetupMemoryTest, AnUnconfirmedRestoreNamesTheCell) {
    FaultyLineSetup s;
    s.line->loseRestoreOf = 0xBF00;
    const auto tested = s.session.runMemoryTest(nullptr);
    EXPECT_FALSE(tested.passed);
    EXPECT_EQ(tested.unrestoredAddress, 0xBF00);
    // The dropped restore leaves the test value in the named cell.
    EXPECT_EQ(static_cast<std::uint8_t>(s.meter.memory().bytes()[0xBF00]), kTestValue);
    EXPECT_EQ(unrestoredCellText(0xBF00),
              QStringLiteral("The memory test could not confirm that the cell at address 0xBF00 "
                             "holds its reading again: it may now hold 0x96."));
}
