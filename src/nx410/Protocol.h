#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <array>
#include <cstdint>
#include <optional>

// The NX410 on the line, both ways: every command with its letter, the frames the computer sends,
// the live frame and the logger block the meter sends, and their checksums. The link, the logger,
// the command line and the emulator all speak through this one description.
namespace nx410 {

// Every frame on the line, either way, starts and ends with these.
inline constexpr std::uint8_t kStart = 0x02;
inline constexpr std::uint8_t kEnd = 0x03;

// The one-letter commands. Keys are echoed and then act as the meter's key would; the others
// drive the stream and the logger memory.
enum class Command : char {
    // The stream and the search
    Identify = 'K',     // answered with the model ("410\r"), stops the stream
    StartStream = 'a',  // (again) after every exchange
    AskStream = 'A',    // while the link has no meter
    FrameTaken = 'X',   // the answer to each live frame; also ends a recall
    Quiet = 'c',        // stops the stream, answers nothing
    // The logger memory
    ReadByte = 'r',       // address frame: echoed, then the byte
    WriteByte = 'w',      // address frame: echoed, then the byte written
    StartTransfer = 'P',  // echoed, then block 0
    NextBlock = 'y',
    BlockAgain = 'n',   // the block sent last, again
    EndTransfer = 'Q',  // within a transfer; elsewhere the RECALL key
    // Keys, echoed
    Weighting = 'C',  // A/C
    Speed = 'F',      // FAST/SLOW
    ClockKey = 'S',   // the clock shown or hidden
    Record = 'E',     // logger recording on/off
    MaxMin = 'M',     // MAX/MIN mode and its selection
    MaxMinOff = 'N',  // leaves MAX/MIN mode
    Memory = 'R',     // MEM: stores the current reading
    Recall = 'Q',     // RECALL: READ mode, the next stored reading
    Interval = 'T',   // INTV: the next logger interval
    Erase = 'e',      // erases the logger memory and the stored readings
    // Keys without echo
    Up = 'l',
    Down = 'L',
    Backlight = 'W',
    // The setup
    Version = 'V',      // echoed, then the firmware version in hundredths
    Calibration = 'J',  // the calibration pair (Lo, Hi) in bytes 2 and 3; no answer
};

// The setup's commands, spelt out in the frame's argument bytes.
enum class Word {
    Quiet,
    SetClock,
    Interval,
    Restart,
    Version,
    Time,
    FirstBlock,
    EndFirstBlock,
    Erase
};
// "c", "rtc", "int", "boot", "V", "ti", "Pi", "Qi", "erase".
const char* textOf(Word word);
// The word a frame's argument bytes begin with; nothing when none does.
std::optional<Word> wordOf(QByteArrayView body);

constexpr char letterOf(Command c) {
    return static_cast<char>(c);
}
// The command a letter names; nothing for a letter the meter does not know. 'Q' is the RECALL
// key (and EndTransfer within a transfer).
std::optional<Command> commandOf(char letter);
// Whether the meter echoes the key before it acts on it.
bool isEchoedKey(Command c);

// Everything said to the meter: 0x02, a command letter, five argument bytes, 0x03. No checksum.
struct CommandFrame {
    std::array<std::uint8_t, 8> bytes{kStart, 0, 0, 0, 0, 0, 0, kEnd};
    static constexpr int kSize = 8;

    static CommandFrame of(Command c) {
        CommandFrame f;
        f.set(c);
        return f;
    }
    void set(Command c) { bytes[1] = static_cast<std::uint8_t>(letterOf(c)); }
    char letter() const { return static_cast<char>(bytes[1]); }
    QByteArray toBytes() const {
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), kSize);
    }
    bool operator==(const CommandFrame&) const = default;
};

// Text in the argument bytes (at most six), the rest 0x00.
CommandFrame textFrame(const char* text);
CommandFrame wordFrame(Word word);
// A logger memory cell: ReadByte or WriteByte, kAddressMark, a 24-bit address, the value.
inline constexpr std::uint8_t kAddressMark = 'E';
CommandFrame addressFrame(Command readOrWrite, int address, std::uint8_t value = 0);
// The address an address frame names; nothing when it is none.
std::optional<int> addressOf(QByteArrayView frame);
// The byte at i as a number, 0x00 beyond the end: answers and headers are read through it, so a
// short one reads as zeros and never past its end.
inline std::uint8_t byteAt(QByteArrayView bytes, qsizetype i) {
    return i >= 0 && i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : 0;
}
// The one BCD of the meter (clock, intervals, header dates): the byte of a number 0..99 (tens in
// the high four bits; beyond, 0 or 99)...
std::uint8_t bcdByte(int value);
// ... its number, a digit over 9 counting as its value (the header's fields, read as the meter
// shows them)...
int fromBcd(std::uint8_t b);
// ... or, where a digit over 9 makes the byte no number (dates and times), nothing then.
std::optional<int> bcdNumber(std::uint8_t b);
// The clock frame after "rtc": six BCD bytes, year of the century first.
CommandFrame clockFrame(const QDateTime& now);
CommandFrame intervalFrame(std::uint8_t minutes, std::uint8_t seconds);
// The calibration values the meter takes.
inline constexpr int kCalibrationMin = 1;
inline constexpr int kCalibrationMax = 11;
// The calibration frame; nothing when a value lies outside 1..11.
std::optional<CommandFrame> calibrationFrame(int lo, int hi);

// The answer to Identify: the model and a carriage return.
inline constexpr char kModelAnswer[] = "410\r";
inline constexpr int kModelAnswerSize = 4;
inline constexpr char kModel[] = "410";
// The model's number, as the link keeps the meter it found.
inline constexpr int kModelCode = 410;
// Whether the bytes received after Identify hold the model's answer: a meter left streaming puts
// live frames around it.
bool answersIdentify(QByteArrayView received);
// Whether the bytes received after a frame hold its echo: the rest of a live frame on its way
// may come before it.
bool holdsEcho(QByteArrayView received, const CommandFrame& frame);
// The meter answers Identify within this.
inline constexpr int kIdentifyAnswerMs = 500;
// A key's echo is whole within this; a key without its echo is sent again, this many times in
// all.
inline constexpr int kKeyEchoMs = 100;
inline constexpr int kKeyTries = 3;
// The product's model name: the main window's caption, the dialogs' title, the help file's
// and the file filters' name. Nothing changes it.
inline constexpr char ModelName[] = "NX410";

// The live frame, about four a second while the stream runs. Byte offsets:
inline constexpr int kFrameSize = 19;
inline constexpr int kStatus1 = 1;
inline constexpr int kStatus2 = 2;
inline constexpr int kStoredNumber = 3;  // signed; byte 4 is unused
// Big-endian tenths of a dB; in READ mode four BCD digits instead.
inline constexpr int kDisplay = 5;
inline constexpr int kMax = 7;  // big-endian tenths of a dB, as kDisplay
inline constexpr int kMin = 9;
// The meter's clock, one BCD byte each.
inline constexpr int kHour = 11;
inline constexpr int kMinute = 12;
inline constexpr int kSecond = 13;
inline constexpr int kYear = 14;  // two digits
inline constexpr int kMonth = 15;
inline constexpr int kDay = 16;
inline constexpr int kChecksum = 17;
inline constexpr int kTrailer = kFrameSize - 1;  // kEnd
// The big-endian 16-bit number at offset a of a live frame (kDisplay, kMax, kMin).
constexpr int frameWord(const std::uint8_t* frame, int a) {
    return frame[a] << 8 | frame[a + 1];
}
// Four decimal digits from the nibbles at offsets a and a + 1 (kDisplay in READ mode); a nibble
// over 9 counts as its value.
constexpr int frameBcd(const std::uint8_t* frame, int a) {
    return (frame[a] >> 4) * 1000 + (frame[a] & 0x0F) * 100 + (frame[a + 1] >> 4) * 10 +
           (frame[a + 1] & 0x0F);
}
// The 16 bits READ mode sends for a number: its last four decimal digits, one a nibble.
constexpr int bcdDigits(int value) {
    int bits = 0;
    for (int shift = 0; shift < 16; shift += 4, value /= 10)
        bits |= (value % 10) << shift;
    return bits;
}
// The meter sends a live frame this often.
inline constexpr qint64 kFrameIntervalMs = 250;

// Status 1 bits.
inline constexpr std::uint8_t kRecording = 0x01;  // the logger records (REC)
inline constexpr std::uint8_t kMaxMinMode = 0x04;
inline constexpr std::uint8_t kWeightingA = 0x08;  // else C
inline constexpr std::uint8_t kFast = 0x10;        // else SLOW
inline constexpr std::uint8_t kUnder = 0x40;
inline constexpr std::uint8_t kOver = 0x80;

// Status 2 bits.
inline constexpr std::uint8_t kBatteryMask = 0x03;  // 0..3
// What MAX/MIN mode shows: neither (the current level), MAX, MIN, or both blinking.
inline constexpr std::uint8_t kSelectionMask = 0x0C;
inline constexpr std::uint8_t kSelectMax = 0x04;
inline constexpr std::uint8_t kSelectMin = 0x08;
inline constexpr std::uint8_t kSelectBoth = 0x0C;
inline constexpr std::uint8_t kMemoryFull = 0x10;
inline constexpr std::uint8_t kClockShown = 0x20;
inline constexpr std::uint8_t kReadMode = 0x40;

// The 8-bit sum of the bytes between kStart and the checksum (offsets 1..16) of a frame of
// kFrameSize bytes.
constexpr std::uint8_t frameChecksum(const std::uint8_t* frame) {
    unsigned sum = 0;
    for (int i = kStatus1; i < kChecksum; ++i)
        sum += frame[i];
    return static_cast<std::uint8_t>(sum & 0xFF);
}

// What the front of the received bytes holds.
enum class FrameScan {
    NeedMore,  // fewer than kFrameSize bytes from a kStart on (bytes before it dropped)
    BadSum,    // a whole frame with a wrong checksum
    Frame,     // a good frame
};
// Drops what cannot begin a frame from the front of buf (bytes before a kStart, a kStart whose
// frame does not end in kEnd) and says what then stands there; the caller takes or drops the
// frame (BadSum and Frame both stand kFrameSize bytes at the front, kEnd in place).
[[nodiscard]] FrameScan scanFrame(QByteArray& buf);

// A logger transfer's block: 64 bytes of the memory, then their 8-bit sum.
inline constexpr int kBlockData = 64;
inline constexpr int kBlockSize = kBlockData + 1;

// The sum a block carries after its kBlockData bytes.
constexpr std::uint8_t blockChecksum(const std::uint8_t* data) {
    unsigned sum = 0;
    for (int i = 0; i < kBlockData; ++i)
        sum += data[i];
    return static_cast<std::uint8_t>(sum & 0xFF);
}
// A block of kBlockSize bytes whose last byte is the sum of the others.
[[nodiscard]] bool blockIntact(QByteArrayView block);
// The block of 64 data bytes (shorter ones filled with 0x00) with its sum after them.
QByteArray blockOf(QByteArrayView data);

// The logger memory's header: the number of data sets (bytes 9-10), the last used address (bytes
// 11-13), the interval of the next set (BCD minutes and seconds, bytes 14-15).
inline constexpr int kSetCountAt = 9;
inline constexpr int kLastAddressAt = 11;
inline constexpr int kIntervalAt = 14;
// The header area read by a recall (with the readings stored with MEM).
inline constexpr int kHeaderBytes = 1024;
// Once the live link is quieted, the meter is given this long to end the frame it was sending
// before a session's first frame goes out.
inline constexpr int kSessionSettleMs = 300;
// The whole logger memory; a transfer sends it in these many blocks at most.
inline constexpr int kMemorySize = 98304;
inline constexpr int kMemoryBlocks = kMemorySize / kBlockData;
// The meter counts the readings that still fit from the last used address up to this one, two
// bytes each; the meter's own figure, below the memory's end (it keeps room the readings never
// take), so not one derived from kMemorySize.
inline constexpr int kReadingsEnd = 64255;
inline constexpr int kReadingBytes = 2;

}  // namespace nx410
