#pragma once

#include <cstdint>

// The meter's side of the line as bytes: the live frame it streams and the block of a logger
// transfer. The emulator writes them and the link reads them from this one description, so the
// two cannot drift apart.
namespace meterproto {

// Every frame on the line, either way, starts and ends with these.
inline constexpr std::uint8_t kStart = 0x02;
inline constexpr std::uint8_t kEnd = 0x03;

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

}  // namespace meterproto
