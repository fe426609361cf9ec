/*
 * Checks the live-frame decoder against frames written out byte by byte, and checks that the
 * emulator sends those same bytes for the same display. It also checks single fields on frames
 * built by make. Each kCaptured entry pairs a frame with everything it must decode to. flagWords
 * turns the decoded booleans into words in a fixed order, so one string comparison covers every
 * flag. make sets only the fixed ends, the listed bytes and the sum, so each case names just the
 * bytes it is about.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QStringList>

#include "link/LiveDecoder.h"
#include "nx410/Protocol.h"
#include "sim/MeterEmulator.h"

namespace {
// Zero-fills a frame, puts 0x02 first and 0x03 last, applies each (index, value) pair, then writes
// the sum of the finished bytes into byte 17. Pairs come after the ends and could replace them,
// while byte 17 is always recomputed last; indices must lie in 0 to 18.
LiveFrameBytes make(std::initializer_list<std::pair<int, int>> bytes) {
    LiveFrameBytes f{};
    f[0] = 0x02;
    f[18] = 0x03;
    for (auto [at, v] : bytes)
        f[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(v);
    f[17] = frameChecksum(f.data());
    return f;
}

// Frames as a meter sends them, written out byte by byte from the frame's layout (sums added
// by hand), so that a fault shared by the emulator and the decoder still shows.
// A FAST, clock shown, battery full: 82.5 dB at 10:00:00 on 26-12-10, MAX and MIN 82.5 too.
constexpr LiveFrameBytes kPlain = {0x02, 0x18, 0x23, 0x00, 0x00, 0x03, 0x39, 0x03, 0x39, 0x03,
                                   0x39, 0x10, 0x00, 0x00, 0x26, 0x12, 0x10, 0x47, 0x03};
// The same display in MAX/MIN mode with MAX shown.
constexpr LiveFrameBytes kMaxShown = {0x02, 0x1C, 0x27, 0x00, 0x00, 0x03, 0x39, 0x03, 0x39, 0x03,
                                      0x39, 0x10, 0x00, 0x00, 0x26, 0x12, 0x10, 0x4F, 0x03};

// One frame and its expected decode: flags is compared with flagWords, the other fields one by
// one.
struct Captured {
    const char* name;
    // What the frame says.
    const char* flags;  // as flagWords names them
    int battery;
    int selection;
    int stored;
    // What the meter's screen shows, which need not be the level: in the MIN-shown entry it is 500
    // while level is 60.0.
    int display;
    float level;
    const char* clock;
    const char* date;
    LiveFrameBytes bytes;
};

// clang-format off
const Captured kCaptured[] = {
    {"A FAST, clock shown", "A FAST CLOCK", 3, 0x00, 0, 825, 82.5f, "10:00:00", "26-12-10",
     kPlain},
    {"MAX shown", "MAXMIN A FAST CLOCK", 3, 0x04, 0, 825, 82.5f, "10:00:00", "26-12-10",
     kMaxShown},
    {"REC, C SLOW, MIN shown, memory full, clock hidden", "REC MAXMIN FULL", 1, 0x08, 0, 500,
     60.0f, "23:59:58", "99-01-31",
     {0x02, 0x05, 0x19, 0x00, 0x00, 0x02, 0x58, 0x03, 0xE8, 0x01, 0xF4, 0x23, 0x59, 0x58, 0x99,
      0x01, 0x31, 0xF7, 0x03}},
    {"MAX and MIN blinking show the current level", "MAXMIN FAST", 2, 0x0C, 0, 400, 40.0f,
     "00:00:00", "00-01-01",
     {0x02, 0x14, 0x0E, 0x00, 0x00, 0x01, 0x90, 0x03, 0x20, 0x01, 0x2C, 0x00, 0x00, 0x00, 0x00,
      0x01, 0x01, 0x05, 0x03}},
    {"READ mode: stored reading 7 in decimal digits", "A FAST CLOCK READ", 3, 0x00, 7, 825, 82.5f,
     "12:34:56", "26-12-10",
     {0x02, 0x18, 0x63, 0x07, 0x00, 0x08, 0x25, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x26,
      0x12, 0x10, 0x93, 0x03}},
    {"UNDER, battery empty, a negative stored number", "A UNDER", 0, 0x00, -123, 250, 25.0f,
     "08:05:09", "27-02-28",
     {0x02, 0x48, 0x00, 0x85, 0x00, 0x00, 0xFA, 0x00, 0x00, 0x00, 0x00, 0x08, 0x05, 0x09, 0x27,
      0x02, 0x28, 0x2E, 0x03}},
    {"OVER", "A FAST OVER CLOCK", 2, 0x00, 0, 1400, 140.0f, "10:00:00", "26-12-10",
     {0x02, 0x98, 0x22, 0x00, 0x00, 0x05, 0x78, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x26,
      0x12, 0x10, 0x8F, 0x03}},
};
// clang-format on

QString flagWords(const DecodedFrame& d) {
    QStringList w;
    // The expected strings in kCaptured must list their words in this same order; a wrongly set
    // flag adds or drops a word.
    const std::pair<bool, const char*> flags[] = {
        {d.meterRecording, "REC"}, {d.maxMinMode, "MAXMIN"}, {d.weightingA, "A"},
        {d.fast, "FAST"},          {d.under, "UNDER"},       {d.over, "OVER"},
        {d.memoryFull, "FULL"},    {d.clockShown, "CLOCK"},  {d.readMode, "READ"}};
    for (const auto& [on, word] : flags)
        if (on)
            w << QString::fromLatin1(word);
    return w.join(QLatin1Char(' '));
}
}  // namespace

TEST(Decoder, CapturedFramesCarryTheirSumAndDecodeToTheDisplay) {
    for (const Captured& c : kCaptured) {
        SCOPED_TRACE(c.name);
        // Checks the hand-added sum first, so a mistake in the table is told apart from a fault in
        // the decoder.
        EXPECT_EQ(frameChecksum(c.bytes.data()), c.bytes[17]);
        const DecodedFrame d = decodeLiveFrame(c.bytes);
        EXPECT_EQ(flagWords(d), QString::fromLatin1(c.flags));
        EXPECT_EQ(d.battery, c.battery);
        EXPECT_EQ(d.selection, c.selection);
        EXPECT_EQ(d.storedNumber, c.stored);
        EXPECT_EQ(d.displayValue, c.display);
        EXPECT_FLOAT_EQ(d.level, c.level);
        EXPECT_EQ(d.clockText, QString::fromLatin1(c.clock));
        EXPECT_EQ(d.dateText, QString::fromLatin1(c.date));
        // Compared with raw byte 13 as it stands, not with a converted number.
        EXPECT_EQ(d.seconds, c.bytes[13]);
    }
}

TEST(Decoder, EmulatorSendsTheCapturedFrameOfItsDisplay) {
    // The same start date and time as the clock and date texts of kPlain and kMaxShown.
    MeterEmulator meter(QDateTime(QDate(2026, 12, 10), QTime(10, 0, 0)));
    // In tenths: 825 is the 82.5 dB that kPlain shows.
    meter.setLevelTenths(825);
    qint64 ms = 0;
    const auto press = [&](char key) {
        // Sends the key as a command frame at the current virtual time, then moves the emulator
        // past it.
        meter.hostWrite(nx410::CommandFrame::of(static_cast<nx410::Command>(key)).toBytes(), ms);
        ms += 30;  // the frame, its echo and the key's action, within the same second
        meter.advanceTo(ms);
    };
    const auto sent = [&] {
        const QByteArray bytes = meter.liveFrame();
        LiveFrameBytes f{};  // all zeros, and so unequal, when the length is wrong
        // Copies only on an exact length match; any other length leaves the all-zero frame.
        if (bytes.size() == static_cast<qsizetype>(f.size()))
            std::copy_n(bytes.constData(), f.size(), f.begin());
        return f;
    };
    press('M');  // MAX shown; MAX and MIN start afresh at the level
    EXPECT_EQ(sent(), kMaxShown);
    // After 'N' the emulator must send the plain frame again, with MAX no longer shown.
    press('N');
    EXPECT_EQ(sent(), kPlain);
}

TEST(Decoder, ExamplesFromTheMeter) {
    // The both-blinking case has the same bytes 7 and 8 as the MAX-shown case but expects 600, its
    // level times ten, rather than 1000.
    struct Case {
        const char* name;
        LiveFrameBytes frame;
        int display;
        float level;
    } cases[] = {
        {"A, FAST, clock, battery 3", make({{1, 0x18}, {2, 0x23}, {5, 0x03}, {6, 0x39}}), 825,
         82.5f},
        {"READ mode reads decimal digits",
         make({{1, 0x18}, {2, 0x63}, {3, 7}, {5, 0x08}, {6, 0x25}}), 825, 82.5f},
        {"MAX shown in MAX/MIN mode",
         make({{1, 0x04}, {2, 0x04}, {5, 0x02}, {6, 0x58}, {7, 0x03}, {8, 0xE8}}), 1000, 60.0f},
        {"MIN shown in MAX/MIN mode",
         make({{1, 0x04}, {2, 0x08}, {5, 0x02}, {6, 0x58}, {9, 0x01}, {10, 0xF4}}), 500, 60.0f},
        {"both blinking shows the current value",
         make({{1, 0x04}, {2, 0x0C}, {5, 0x02}, {6, 0x58}, {7, 0x03}, {8, 0xE8}}), 600, 60.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedFrame d = decodeLiveFrame(c.frame);
        EXPECT_EQ(d.displayValue, c.display);
        EXPECT_FLOAT_EQ(d.level, c.level);
    }
}

TEST(Decoder, FlagsAndTexts) {
    // Bytes 11 to 16 come out as two-digit pairs joined by ':' for the time and '-' for the date,
    // so 0x09, 0x05 and 0x07 give "09:05:07".
    const DecodedFrame d = decodeLiveFrame(make({{1, 0x18},
                                                 {2, 0x23},
                                                 {11, 0x09},
                                                 {12, 0x05},
                                                 {13, 0x07},
                                                 {14, 0x08},
                                                 {15, 0x12},
                                                 {16, 0x31}}));
    EXPECT_TRUE(d.weightingA);
    EXPECT_TRUE(d.fast);
    EXPECT_TRUE(d.clockShown);
    EXPECT_EQ(d.battery, 3);
    EXPECT_FALSE(d.readMode);
    EXPECT_FALSE(d.meterRecording);
    EXPECT_EQ(d.clockText, QStringLiteral("09:05:07"));
    EXPECT_EQ(d.dateText, QStringLiteral("08-12-31"));

    // Sets the other status bits, so each flag is also seen switched the other way; bytes 5 and 6
    // stay zero here.
    const DecodedFrame all = decodeLiveFrame(make({{1, 0xC1}, {2, 0x50}, {3, 0x85}}));
    EXPECT_TRUE(all.meterRecording);
    EXPECT_TRUE(all.under);
    EXPECT_TRUE(all.over);
    EXPECT_TRUE(all.memoryFull);
    EXPECT_TRUE(all.readMode);
    EXPECT_EQ(all.storedNumber, -123);
    EXPECT_FALSE(all.weightingA);
    EXPECT_FALSE(all.fast);
    // Bytes that are not BCD come through as their hexadecimal digits.
    EXPECT_EQ(decodeLiveFrame(make({{11, 0xAB}})).clockText, QStringLiteral("AB:00:00"));
}
