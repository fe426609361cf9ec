/*
 * Checks the meter's setup encodings both ways: each builder's bytes, read by the matching parser,
 * give back the same clock, interval, calibration, version or cell value. Parsers refuse answers
 * of the wrong length, with impossible calendar values, or echoing another frame. Header fields
 * are read big-endian, and cut-short headers are read too. The model answer and a key's echo are
 * found among live frames.
 */
#include <gtest/gtest.h>

#include "nx410/Setup.h"

using nx410::Command;

// The clock's answer as the meter sends it and as the program reads it: the same eight bytes.
TEST(Nx410Setup, TimeAnswerRoundTripsThroughTheCentury) {
    // The first and last year tried bound the two-digit year's range, and both ends must
    // round-trip.
    for (const QDateTime& t : {QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)),
                               QDateTime(QDate(2026, 12, 14), QTime(7, 5, 9)),
                               QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59))}) {
        const QByteArray a = nx410::timeAnswer(t);
        ASSERT_EQ(a.size(), nx410::kTimeAnswerSize);
        EXPECT_EQ(nx410::timeOfAnswer(a), t) << a.toHex().constData();
    }
    // The layout is year 26, an unused byte, month 12, day 14, hour 07, minute 05, second 09, then
    // a trailing unused byte.
    EXPECT_EQ(nx410::timeAnswer(QDateTime(QDate(2026, 12, 14), QTime(7, 5, 9))),
              QByteArray::fromHex("2600121407050900"));
}

TEST(Nx410Setup, MalformedTimeAnswersTellNoTime) {
    const struct {
        const char* hex;
        bool told;
        const char* why;
    } cases[] = {
        {"", false, "nothing"},
        {"260012140705", false, "six bytes"},
        {"2600131407050900", false, "month 13"},
        {"2600023007050900", false, "30 February"},
        {"2600121424000000", false, "hour 24"},
        {"2600121407600000", false, "minute 60"},
        {"2A00121407050900", false, "a year digit over 9"},
        {"26001214070509", true, "seven bytes are enough"},
        {"26FF1214070509FF", true, "the unused bytes are no part of the time"},
    };
    // Unlike stored entries, where a digit over 9 still reads, a year digit over 9 here fails the
    // whole answer. Only a real calendar date and time is told.
    for (const auto& c : cases) {
        const auto t = nx410::timeOfAnswer(QByteArray::fromHex(c.hex));
        ASSERT_EQ(t.has_value(), c.told) << c.why;
        if (c.told) {
            EXPECT_EQ(*t, QDateTime(QDate(2026, 12, 14), QTime(7, 5, 9))) << c.why;
        }
    }
}

// What the meter makes of the frames the program sends: the same clock and interval.
TEST(Nx410Setup, ClockAndIntervalFramesReadBack) {
    const QDateTime t(QDate(2026, 3, 29), QTime(2, 30, 0));
    EXPECT_EQ(nx410::clockOfFrame(nx410::clockFrame(t).toBytes()), t);
    // An ill-formed clock frame, one cut to six bytes, and a Restart word frame all read as no
    // clock.
    EXPECT_FALSE(nx410::clockOfFrame(QByteArray::fromHex("0226130200000003")));
    EXPECT_FALSE(nx410::clockOfFrame(QByteArray::fromHex("022612140705")));
    EXPECT_FALSE(nx410::clockOfFrame(nx410::wordFrame(nx410::Word::Restart).toBytes()));
    const struct {
        std::uint8_t minutes, seconds;
        int total;
    } intervals[] = {{0x00, 0x01, 1}, {0x00, 0x30, 30}, {0x01, 0x00, 60}, {0x00, 0x59, 59}};
    // Each byte reads as two BCD digits: 0x01, 0x00 gives 60, and 0x00, 0x59 gives 59, not 89.
    for (const auto& i : intervals)
        EXPECT_EQ(nx410::intervalOfFrame(nx410::intervalFrame(i.minutes, i.seconds).toBytes()),
                  i.total);
}

TEST(Nx410Setup, CalibrationFramesReadBack) {
    // Each pair comes back in the order given, so lo may exceed hi.
    for (auto [lo, hi] : {std::pair{1, 11}, std::pair{11, 1}, std::pair{6, 6}}) {
        const nx410::CalibrationPair p =
            nx410::calibrationOfFrame(nx410::calibrationFrame(lo, hi)->toBytes());
        EXPECT_EQ(p.lo, lo);
        EXPECT_EQ(p.hi, hi);
    }
    // A two-byte frame holds no calibration bytes, so lo reads as 0.
    EXPECT_EQ(nx410::calibrationOfFrame(QByteArray::fromHex("024A")).lo, 0);
}

TEST(Nx410Setup, VersionAndCellAnswers) {
    const QByteArray version = nx410::wordFrame(nx410::Word::Version).toBytes();
    // A version answer is the Version frame's echo plus exactly one byte, read as its value: 0x7B
    // gives 123.
    EXPECT_EQ(nx410::versionOfAnswer(version + '\x7B'), 123);
    EXPECT_FALSE(nx410::versionOfAnswer(version));
    EXPECT_FALSE(nx410::versionOfAnswer(version + "\x7B\x7B"));

    const nx410::CommandFrame read = nx410::addressFrame(Command::ReadByte, 0x8F00);
    const QByteArray echo = read.toBytes();
    const struct {
        QByteArray answer;
        std::optional<std::uint8_t> value;
        const char* why;
    } cases[] = {
        {echo + '\x96', 0x96, "echo and byte"},
        {echo, std::nullopt, "no byte"},
        {echo + "\x96\x96", std::nullopt, "a byte too many"},
        {nx410::addressFrame(Command::ReadByte, 0x9F00).toBytes() + '\x96', std::nullopt,
         "another cell's echo"},
        {nx410::addressFrame(Command::WriteByte, 0x8F00).toBytes() + '\x96', std::nullopt,
         "another command's echo"},
    };
    // A cell answer counts only when the echo matches the sent frame in both command and address,
    // and exactly one byte follows it.
    for (const auto& c : cases)
        EXPECT_EQ(nx410::cellOfAnswer(c.answer, read), c.value) << c.why;
}

TEST(Nx410Setup, HeaderFields) {
    QByteArray header(64, '\0');
    header[nx410::kSetCountAt] = '\x01';
    header[nx410::kSetCountAt + 1] = '\x02';
    header[nx410::kLastAddressAt] = '\x01';
    header[nx410::kLastAddressAt + 1] = '\x7F';
    header[nx410::kLastAddressAt + 2] = '\xFF';
    header[nx410::kIntervalAt] = '\x01';
    header[nx410::kIntervalAt + 1] = '\x00';
    // 0x01, 0x02 gives 1*256 + 2 = 258, the three address bytes give 0x017FFF, and 0x01, 0x00
    // gives 60 seconds.
    EXPECT_EQ(nx410::headerSetCount(header), 258);
    EXPECT_EQ(nx410::headerLastAddress(header), 0x017FFF);
    EXPECT_EQ(nx410::headerIntervalSeconds(header), 60);
    // A header cut short reads its missing bytes as 0x00.
    EXPECT_EQ(nx410::headerLastAddress(header.left(nx410::kLastAddressAt + 1)), 0x010000);
    EXPECT_EQ(nx410::headerSetCount(QByteArray()), 0);
}

// What the link makes of the bytes after Identify and after a key: the answer may stand among
// live frames.
TEST(Nx410Search, ModelAnswerAndKeyEchoAmongOtherBytes) {
    const QByteArray live = QByteArray::fromHex("02182300000339033903391000002612104703");
    const QByteArray key = nx410::CommandFrame::of(Command::Weighting).toBytes();
    const struct {
        QByteArray received;
        bool model, echo;
        const char* why;
    } cases[] = {
        {QByteArray(nx410::kModelAnswer), true, false, "the answer alone"},
        {live.left(7) + nx410::kModelAnswer + live, true, false, "among live frames"},
        {"41", false, false, "cut short"},
        {"420\r", false, false, "another model"},
        {key, false, true, "the echo alone"},
        {live.right(5) + key, false, true, "after the rest of a live frame"},
        {key.left(7), false, false, "an echo cut short"},
        {nx410::CommandFrame::of(Command::Speed).toBytes(), false, false, "another key's echo"},
    };
    for (const auto& c : cases) {
        // The model answer is found wherever it stands, but an echo counts only when it is whole
        // and of the same key.
        EXPECT_EQ(nx410::answersIdentify(c.received), c.model) << c.why;
        EXPECT_EQ(nx410::holdsEcho(c.received, nx410::CommandFrame::of(Command::Weighting)), c.echo)
            << c.why;
    }
}
