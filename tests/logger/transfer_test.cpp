#include <gtest/gtest.h>

#include <QDateTime>

#include <random>

#include "ImageBuilder.h"
#include "core/Clock.h"
#include "link/SimDevice.h"
#include "link/TComPort.h"
#include "logger/LoggerTransfer.h"
#include "logger/MemoryImageParser.h"
#include "nx410/Protocol.h"
#include "sim/MeterEmulator.h"

using namespace logger;

namespace {

class CountingView : public TransferView {
public:
    void showInfo() override { ++infos; }
    void startProgress(int total) override { this->total = total; }
    bool progress(int received) override {
        last = received;
        return ++calls != cancelAt;
    }
    int infos = 0, total = -1, last = -1, calls = 0;
    int cancelAt = -1;
};

// The in-process meter on a port, on virtual time.
class Transfer : public ::testing::Test {
protected:
    Transfer()
        : meter(QDateTime(QDate(2026, 12, 10), QTime(10, 0, 0)), 3),
          port([this](const QString&) { return openSimDevice(meter, clock); }) {
        port.OnError = abortOnComError;
        port.Open();
    }
    // The meter's memory: this image, its header's last address set to last.
    void memory(QByteArray image, int last) {
        image[11] = static_cast<char>(last >> 16);
        image[12] = static_cast<char>(last >> 8);
        image[13] = static_cast<char>(last);
        meter.memory().load(image);
    }
    // A memory whose every block differs from its neighbours, so that a block stored in the
    // wrong place shows; used up to last.
    QByteArray distinctMemory(int last, std::uint32_t seed = 7) {
        std::mt19937 rng(seed);
        QByteArray image(LoggerMemory::kSize, '\0');
        for (char& c : image)
            c = static_cast<char>(rng() & 0xFF);
        memory(image, last);
        return meter.memory().bytes().left((last + 1 + 63) / 64 * 64);
    }
    Download download() {
        LoggerSession session(port, clock, frame);
        Download d = session.DownloadMemoryImage(view);
        clock.advance(50);  // the last frame reaches the meter
        return d;
    }
    int frames(char letter) const {
        int n = 0;
        for (const QByteArray& f : meter.receivedFrames)
            n += f[1] == letter;
        return n;
    }

    VirtualClock clock;
    MeterEmulator meter;
    TComPort port;
    nx410::CommandFrame frame;
    CountingView view;
};

}  // namespace

TEST_F(Transfer, UsedSizesAndBlocks) {
    struct Case {
        int used;
        int code;
        int blocks;
    } cases[] = {{255, kBadSize, 0},       {256, kOk, 4},      {1000, kOk, 16},
                 {1024, kOk, 16},          {98304, kOk, 1536}, {98305, kBadSize, 0},
                 {0x10000 + 64, kOk, 1025}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        meter.receivedFrames.clear();
        const int sentBefore = meter.blocksSent();
        memory(QByteArray(LoggerMemory::kSize, '\x11'), c.used - 1);
        const Download d = download();
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(d.lastAddress, c.used - 1);
        EXPECT_EQ(d.image.size(), c.blocks * 64);
        // Nothing is asked for beyond the used size: the transfer ends with 'Q' at once.
        EXPECT_EQ(meter.blocksSent() - sentBefore, c.blocks);
        EXPECT_EQ(frames('Q'), c.code == kOk ? 1 : 0);
        EXPECT_FALSE(meter.transferring());
        if (c.code == kOk) {
            EXPECT_EQ(d.image, meter.memory().bytes().left(d.image.size()));
            EXPECT_EQ(view.total, c.blocks * 64);
            EXPECT_EQ(view.last, c.blocks * 64);  // the bar reaches the end
        }
    }
}

TEST_F(Transfer, AFullMemoryWithSetsBeyond64KiBDownloadsAndParsesWhole) {
    ImageBuilder b;
    while (b.image.size() + 16 + 2 * 3000 <= 98304)
        b.add(3000);
    const QByteArray image = b.finish();
    memory(image.leftJustified(LoggerMemory::kSize, '\0'), static_cast<int>(image.size()) - 1);
    meter.receivedFrames.clear();
    clock.advance(1);
    const qint64 start = clock.msecs();
    const Download d = download();
    ASSERT_EQ(d.code, kOk);
    EXPECT_EQ(d.lastAddress, image.size() - 1);
    const ParseResult r = parseMemoryImage(d.image, d.lastAddress, clock.now());
    ASSERT_EQ(r.code, kOk);
    EXPECT_EQ(r.sets.size(), b.sets);
    EXPECT_GT(r.sets.imageEnds.back(), 0xFFFF);
    // The size read used all three header bytes.
    int reads = 0;
    for (const QByteArray& f : meter.receivedFrames)
        reads += f[1] == 'r';
    EXPECT_EQ(reads, 3);
    RecordProperty("virtual_ms", static_cast<int>(clock.msecs() - start));
}

// Each fault alone: the image is the meter's memory byte for byte.
TEST_F(Transfer, EverySingleLineFaultIsRecovered) {
    using F = MeterEmulator::Faults;
    // Faults by the number of the block sent, or of the request heard, in the case at hand.
    int blockBase = 0, requestBase = 0;
    const auto cutAt = [&blockBase](int k, int bytes) {
        return [&blockBase, k, bytes](int sent) {
            MeterEmulator::BlockFault f;
            f.cutTo = sent - blockBase == k ? bytes : -1;
            return f;
        };
    };
    const auto strayAt = [&blockBase](int k) {
        return [&blockBase, k](int sent) {
            MeterEmulator::BlockFault f;
            f.strayBefore = sent - blockBase == k;
            return f;
        };
    };
    const auto loseAt = [&requestBase](int k) {
        return [&requestBase, k](int heard) { return heard - requestBase == k; };
    };
    struct Case {
        const char* name;
        F faults;
        bool streaming;
        bool alike = false;
    } cases[] = {
        {"every fifth block with a bad sum", {.badBlockEvery = 5}, false},
        {"a block cut short", {.cutBlock = 3}, false},
        {"one block more than asked, then a bad one",
         {.badBlockEvery = 6, .extraBlockAfter = 2},
         false},
        // A slow meter: every answer 150 ms late, a bad block now and then.
        {"a slow meter with bad blocks", {.answerDelayMs = 150, .badBlockEvery = 9}, false},
        {"late blocks with bad ones",
         {.badBlockEvery = 7, .lateBlockEvery = 3, .lateBlockMs = 400},
         false},
        {"a stray byte before a block", {.blockFault = strayAt(6)}, false},
        {"a stray byte before the last block", {.blockFault = strayAt(32)}, false},
        {"a stray byte before block 0", {.blockFault = strayAt(1)}, false},
        {"a lost request", {.loseRequest = loseAt(7)}, false},
        {"a lost answer", {.blockFault = cutAt(9, 0)}, false},
        {"live frames on the line when it starts", {}, true},
        // Blocks 8 to 12 alike: whether the request or its answer was lost shows only in the
        // memory itself.
        {"a lost request among alike blocks", {.loseRequest = loseAt(10)}, false, true},
        {"a lost answer among alike blocks", {.blockFault = cutAt(11, 0)}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        blockBase = meter.blocksSent();
        requestBase = meter.requestsHeard();
        meter.faults = c.faults;
        if (c.streaming)
            port.WriteText(nx410::CommandFrame::of(nx410::Command::StartStream).toBytes());
        clock.advance(2000);
        QByteArray expected = distinctMemory(1999);
        if (c.alike) {
            for (int k = 9; k <= 12; ++k)
                expected.replace(k * 64, 64, expected.mid(8 * 64, 64));
            memory(expected.leftJustified(LoggerMemory::kSize, '\0'), 1999);
        }
        const Download d = download();
        meter.faults = {};
        EXPECT_EQ(d.code, kOk);
        EXPECT_EQ(d.image.size(), expected.size());
        EXPECT_TRUE(d.image == expected);
        EXPECT_FALSE(meter.transferring());
    }
}

// A block cut short after its 'y' in the zero-filled header of a full memory, where it equals
// the block before: the cut shows that the 'y' was heard, so 'n' brings the wanted block, not
// the one before. Taken for the one before, the transfer stood a block behind to the end of the
// memory and failed.
TEST_F(Transfer, ABlockCutAmongAlikeBlocksIsTheWantedOne) {
    struct Case {
        const char* name;
        int cutTo;
        bool loseN;  // the first 'n' after the cut is not heard
    } cases[] = {
        {"cut after 30 bytes", 30, false},
        {"cut after 64 bytes", 64, false},
        {"cut, then a lost 'n'", 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray image = distinctMemory(LoggerMemory::kSize - 1);
        image.replace(6 * 64, 2 * 64, QByteArray(2 * 64, '\0'));
        memory(image.leftJustified(LoggerMemory::kSize, '\0'), LoggerMemory::kSize - 1);
        const QByteArray expected = meter.memory().bytes();
        // Block 7 is the eighth block sent; the 'n' after it the eighth request heard.
        const int blockBase = meter.blocksSent(), requestBase = meter.requestsHeard();
        meter.faults.blockFault = [&c, blockBase](int sent) {
            MeterEmulator::BlockFault f;
            f.cutTo = sent - blockBase == 8 ? c.cutTo : -1;
            return f;
        };
        meter.faults.loseRequest = [&c, requestBase](int heard) {
            return c.loseN && heard - requestBase == 8;
        };
        meter.receivedFrames.clear();
        const Download d = download();
        meter.faults = {};
        EXPECT_EQ(d.code, kOk);
        EXPECT_TRUE(d.image == expected);
        EXPECT_EQ(frames('P'), 1);  // no new start: the block's place was never in doubt
        clock.advance(2000);
    }
}

// Many seeds of random faults on every block and request: the image is the meter's memory, or
// the download fails and says so. Never a block in the wrong place. (A block that goes wholly
// missing is a lost request or answer; an unasked block that goes wholly missing leaves no
// trace on the line and is not thrown.) SONODESK_TRANSFER_SEEDS=3000 runs more seeds.
TEST_F(Transfer, RandomLineFaultsNeverAlterTheImage) {
    int ok = 0, failed = 0;
    const std::uint32_t seeds =
        qEnvironmentVariableIntValue("SONODESK_TRANSFER_SEEDS") > 0
            ? static_cast<std::uint32_t>(qEnvironmentVariableIntValue("SONODESK_TRANSFER_SEEDS"))
            : 60;
    for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE(seed);
        auto rng = std::make_shared<std::mt19937>(seed);
        const auto chance = [rng](int percent) {
            return static_cast<int>((*rng)() % 100) < percent;
        };
        meter.faults = {};
        meter.faults.blockFault = [=](int) {
            MeterEmulator::BlockFault f;
            if (chance(4))
                f.lateMs = 50 + static_cast<int>((*rng)() % 700);
            f.badSum = chance(5);
            if (chance(1))
                f.cutTo = 1 + static_cast<int>((*rng)() % 64);
            f.extra = chance(1);
            f.strayBefore = chance(1);
            return f;
        };
        meter.faults.loseRequest = [=](int) { return chance(2); };
        const QByteArray expected = distinctMemory(1023 + static_cast<int>(seed % 4) * 700, seed);
        const Download d = download();
        meter.faults = {};
        clock.advance(2000);
        if (d.code == kOk) {
            ++ok;
            EXPECT_TRUE(d.image == expected);
        } else {
            ++failed;
            EXPECT_EQ(d.code, kShortTransfer);
        }
    }
    // The faults are recovered from, not merely reported.
    EXPECT_GT(ok, static_cast<int>(seeds) * 8 / 10) << failed << " failed";
    RecordProperty("failed", failed);
}

TEST_F(Transfer, ABusyComputerDoesNotTakeTheNextAnswerForAnUnaskedBlock) {
    // Every wait lasts 100 ms longer: the answer to 'y' is in before the look after it.
    const QByteArray expected = distinctMemory(4095);
    clock.stallMs = 100;
    const Download d = download();
    clock.stallMs = 0;
    EXPECT_EQ(d.code, kOk);
    EXPECT_TRUE(d.image == expected);
    EXPECT_EQ(frames('P'), 1);  // no new start
}

TEST_F(Transfer, AHeaderByteMisreadFailsTheTransfer) {
    // The size bytes answer 0x5A for address 13: the used size disagrees with block 0.
    const QByteArray expected = distinctMemory(3000);
    meter.faults.badCell = 13;
    const Download d = download();
    EXPECT_EQ(d.code, kSizeMismatch);
    EXPECT_FALSE(meter.transferring());
}

TEST_F(Transfer, TheByteAfterARetriedEchoHasItsWholeWindow) {
    // The first 'r' is not heard; the second one's byte comes 150 ms after its echo.
    distinctMemory(3000);
    LoggerSession session(port, clock, frame);
    meter.faults.deafFrames = 1;
    meter.faults.readByteDelayMs = 150;
    EXPECT_EQ(session.readHeaderByte(12), 3000 >> 8);
}

TEST_F(Transfer, FailuresEndTheTransfer) {
    struct Case {
        const char* name;
        MeterEmulator::Faults faults;
        int code;
        bool quit;  // 'Q' sent
    } cases[] = {
        {"more than twenty bad blocks", {.badBlockEvery = 1}, kShortTransfer, true},
        {"a meter that stops", {.stopAfterBlocks = 5}, kShortTransfer, true},
        {"no byte after the echo of r", {.readAnswerBytes = 0}, kBadSize, false},
        {"two bytes after the echo of r", {.readAnswerBytes = 2}, kBadSize, false},
        {"no echo", {.noEcho = true}, kBadSize, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        meter.faults = c.faults;
        meter.receivedFrames.clear();
        memory(QByteArray(LoggerMemory::kSize, '\x33'), 999);
        const qint64 start = clock.msecs();
        const Download d = download();
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(frames('Q') > 0, c.quit);
        if (QLatin1String(c.name) == QLatin1String("a meter that stops")) {
            EXPECT_EQ(d.image.size(), 5 * 64);
        }
        EXPECT_LT(clock.msecs() - start, 30'000);  // nothing hangs
    }
}

TEST_F(Transfer, CancelAsksTheMeterToStop) {
    memory(QByteArray(LoggerMemory::kSize, '\x44'), 98303);
    view.cancelAt = 3;
    meter.receivedFrames.clear();
    const Download d = download();
    EXPECT_EQ(d.code, kCancelled);
    EXPECT_EQ(frames('Q'), 1);
    EXPECT_FALSE(meter.transferring());
    EXPECT_EQ(meter.blocksSent(), 4);
}

TEST_F(Transfer, TheRepairWritesFiveHeaderBytes) {
    const auto writes = repairWrites(300, 40000);
    LoggerSession session(port, clock, frame);
    meter.receivedFrames.clear();
    for (const auto& [address, value] : writes)
        EXPECT_TRUE(session.writeHeaderByte(address, value)) << address;
    const QByteArray expected[] = {
        QByteArray::fromHex("0277450000090103"), QByteArray::fromHex("02774500000a2c03"),
        QByteArray::fromHex("02774500000b0003"), QByteArray::fromHex("02774500000c9c03"),
        QByteArray::fromHex("02774500000d4003"),
    };
    ASSERT_EQ(meter.receivedFrames.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(meter.receivedFrames[static_cast<std::size_t>(i)], expected[i]) << i;
    EXPECT_EQ(meter.memory().setCount(), 300);
    EXPECT_EQ(meter.memory().lastAddress(), 40000);
    // A meter that does not echo: each write fails on its own.
    meter.faults.noEcho = true;
    EXPECT_FALSE(session.writeHeaderByte(9, 0));
}
