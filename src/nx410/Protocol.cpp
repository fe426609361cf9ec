/*
 * Implements the frame helpers: lookups between words, letters and commands by scanning small
 * constant tables, builders that fill a CommandFrame's eight bytes, BCD conversion, and checks of
 * received bytes. The builders make what the computer sends, with no checksum. scanFrame and
 * blockIntact check what the meter sends against its 8-bit sums.
 */
#include "nx410/Protocol.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cstring>

namespace nx410 {

namespace {
// The commands commandOf searches, in this order. EndTransfer is not listed, so 'Q' maps to
// Recall.
constexpr Command kCommands[] = {
    Command::Identify,   Command::StartStream, Command::AskStream, Command::FrameTaken,
    Command::Quiet,      Command::ReadByte,    Command::WriteByte, Command::StartTransfer,
    Command::NextBlock,  Command::BlockAgain,  Command::Recall,    Command::Weighting,
    Command::Speed,      Command::ClockKey,    Command::Record,    Command::MaxMin,
    Command::MaxMinOff,  Command::Memory,      Command::Interval,  Command::Erase,
    Command::Up,         Command::Down,        Command::Backlight, Command::Version,
    Command::Calibration};

struct WordText {
    Word word;
    const char* text;
};
// Longer words first where one begins another.
constexpr WordText kWords[] = {
    {Word::SetClock, "rtc"},     {Word::Interval, "int"}, {Word::Restart, "boot"},
    {Word::Erase, "erase"},      {Word::Time, "ti"},      {Word::FirstBlock, "Pi"},
    {Word::EndFirstBlock, "Qi"}, {Word::Version, "V"},    {Word::Quiet, "c"}};
}  // namespace

const char* textOf(Word word) {
    for (const WordText& w : kWords)
        if (w.word == word)
            return w.text;
    return "";
}

// Returns the first word whose text the body starts with, so the table order decides between words
// that share a beginning.
std::optional<Word> wordOf(QByteArrayView body) {
    for (const WordText& w : kWords)
        if (body.startsWith(QByteArrayView(w.text)))
            return w.word;
    return std::nullopt;
}

std::optional<Command> commandOf(char letter) {
    for (Command c : kCommands)
        if (letterOf(c) == letter)
            return c;
    return std::nullopt;
}

bool isEchoedKey(Command c) {
    switch (c) {
        case Command::Weighting:
        case Command::Speed:
        case Command::ClockKey:
        case Command::Record:
        case Command::MaxMin:
        case Command::MaxMinOff:
        case Command::Memory:
        case Command::Recall:
        case Command::Interval:
        case Command::Erase:
            return true;
        default:
            return false;
    }
}

bool answersIdentify(QByteArrayView received) {
    return received.contains(QByteArrayView(kModel));
}

bool holdsEcho(QByteArrayView received, const CommandFrame& frame) {
    return received.contains(frame.toBytes());
}

// The text fills bytes 1 to 6, its first character taking the command letter's place. Filling
// stops at the text's end or after six characters, and the rest stays 0x00.
CommandFrame textFrame(const char* text) {
    CommandFrame f;
    for (int i = 0; i < 6 && text[i]; ++i)
        f.bytes[static_cast<std::size_t>(i + 1)] = static_cast<std::uint8_t>(text[i]);
    return f;
}

CommandFrame wordFrame(Word word) {
    return textFrame(textOf(word));
}

// The address is split big-endian over bytes 3 to 5, keeping only its low 24 bits: 0x012345 gives
// 0x01, 0x23, 0x45.
CommandFrame addressFrame(Command readOrWrite, int address, std::uint8_t value) {
    CommandFrame f;
    f.bytes = {kStart,
               static_cast<std::uint8_t>(letterOf(readOrWrite)),
               kAddressMark,
               static_cast<std::uint8_t>((address >> 16) & 0xFF),
               static_cast<std::uint8_t>((address >> 8) & 0xFF),
               static_cast<std::uint8_t>(address & 0xFF),
               value,
               kEnd};
    return f;
}

std::optional<int> addressOf(QByteArrayView frame) {
    // Only the size and the mark are checked, not the letter, so any frame of eight or more bytes
    // with 'E' at offset 2 yields an address.
    if (frame.size() < CommandFrame::kSize || static_cast<std::uint8_t>(frame[2]) != kAddressMark)
        return std::nullopt;
    const auto b = [&frame](int i) { return static_cast<std::uint8_t>(frame[i]); };
    return b(3) << 16 | b(4) << 8 | b(5);
}

std::uint8_t bcdByte(int value) {
    // Values outside the range are clamped first: 45 gives 0x45, 123 gives 0x99 and -3 gives 0x00.
    value = std::clamp(value, 0, 99);
    return static_cast<std::uint8_t>((value / 10) << 4 | (value % 10));
}

int fromBcd(std::uint8_t b) {
    // Each nibble is taken as it stands: 0x3A gives 3 × 10 + 10 = 40.
    return (b >> 4) * 10 + (b & 0x0F);
}

std::optional<int> bcdNumber(std::uint8_t b) {
    // Here 0x3A gives nothing, because its low digit is 10.
    if ((b >> 4) > 9 || (b & 0x0F) > 9)
        return std::nullopt;
    return fromBcd(b);
}

CommandFrame clockFrame(const QDateTime& now) {
    const QDate d = now.date();
    const QTime t = now.time();
    CommandFrame f;
    // The year modulo 100 comes first, then month, day, hour, minute and second, each as BCD;
    // month 12 becomes 0x12.
    f.bytes = {kStart,
               bcdByte(d.year() % 100),
               bcdByte(d.month()),
               bcdByte(d.day()),
               bcdByte(t.hour()),
               bcdByte(t.minute()),
               bcdByte(t.second()),
               kEnd};
    return f;
}

CommandFrame intervalFrame(std::uint8_t minutes, std::uint8_t seconds) {
    CommandFrame f = wordFrame(Word::Interval);
    // The "int" word fills bytes 1 to 3. Minutes and seconds go into bytes 4 and 5 as given,
    // without BCD conversion.
    f.bytes[4] = minutes;
    f.bytes[5] = seconds;
    return f;
}

std::optional<CommandFrame> calibrationFrame(int lo, int hi) {
    if (lo < kCalibrationMin || lo > kCalibrationMax || hi < kCalibrationMin ||
        hi > kCalibrationMax)
        return std::nullopt;
    CommandFrame f = CommandFrame::of(Command::Calibration);
    f.bytes[2] = static_cast<std::uint8_t>(lo & 0xFF);
    f.bytes[3] = static_cast<std::uint8_t>(hi & 0xFF);
    return f;
}

FrameScan scanFrame(QByteArray& buf) {
    // Loops until a frame stands at the front or fewer than kFrameSize bytes remain. For example,
    // 20 bytes with kStart at offset 1 lose one byte, then the 19 left are checked for kEnd at
    // offset 18. A kStart without kEnd at its trailer is dropped alone, so a later kStart can be
    // tried.
    while (buf.size() >= kFrameSize) {
        const qsizetype start = buf.indexOf(static_cast<char>(kStart));
        if (start < 0) {
            buf.clear();
        } else if (start > 0) {
            buf.remove(0, start);
        } else if (static_cast<std::uint8_t>(buf[kTrailer]) != kEnd) {
            buf.remove(0, 1);
        } else {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(buf.constData());
            // The frame stays in buf in both cases; the caller removes it.
            return frameChecksum(bytes) == bytes[kChecksum] ? FrameScan::Frame : FrameScan::BadSum;
        }
    }
    return FrameScan::NeedMore;
}

bool blockIntact(QByteArrayView block) {
    // The block must be exactly kBlockSize bytes, and the sum of the first 64 must equal byte 64.
    if (block.size() != kBlockSize)
        return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.data());
    return blockChecksum(bytes) == bytes[kBlockData];
}

QByteArray blockOf(QByteArrayView data) {
    // Longer data is cut to 64 bytes and shorter data padded with zeros before the sum is taken:
    // data 1, 2, 3 gives 61 zeros and a final byte 6.
    QByteArray b = data.first(std::min<qsizetype>(data.size(), kBlockData)).toByteArray();
    b.resize(kBlockData, '\0');
    b.append(
        static_cast<char>(blockChecksum(reinterpret_cast<const std::uint8_t*>(b.constData()))));
    return b;
}

}  // namespace nx410
