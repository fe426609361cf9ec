#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <cstdint>
#include <optional>

#include "nx410/Protocol.h"

// The setup's exchanges, both sides: what the meter answers to the information's questions
// (Version, "ti", "Pi" and the memory cells), what it makes of the clock and interval frames,
// and the fields of the memory header it keeps. Bytes in, a value out: the logger's session
// asks, the emulator answers, both by these definitions.
namespace nx410 {

// The answer to Version: its echo, then the firmware version in hundredths.
inline constexpr int kVersionAnswerSize = CommandFrame::kSize + 1;
// The version an answer of kVersionAnswerSize bytes carries; nothing for any other size.
std::optional<std::uint8_t> versionOfAnswer(QByteArrayView answer);

// The answer to "ti": the meter's clock in BCD: year of the century, an unused byte, month,
// day, hour, minute, second, an unused byte.
inline constexpr int kTimeAnswerSize = 8;
inline constexpr int kTimeYear = 0;
inline constexpr int kTimeMonth = 2;
inline constexpr int kTimeDay = 3;
inline constexpr int kTimeHour = 4;
inline constexpr int kTimeMinute = 5;
inline constexpr int kTimeSecond = 6;
QByteArray timeAnswer(const QDateTime& now);
// The clock a "ti" answer tells (year 2000 on); nothing when it is shorter than seven bytes, a
// field is no BCD number, or the fields make no date or time.
std::optional<QDateTime> timeOfAnswer(QByteArrayView answer);

// The clock a clock frame (the frame after "rtc", see clockFrame) sets; nothing when it is no
// whole frame, a field is no BCD number, or the fields make no date or time.
std::optional<QDateTime> clockOfFrame(QByteArrayView frame);
// The interval in seconds an "int" frame (see intervalFrame) sets: BCD minutes and seconds.
int intervalOfFrame(QByteArrayView frame);

// The calibration pair (Lo, Hi) a Calibration frame (see calibrationFrame) carries, as sent:
// the meter keeps what it is given and answers nothing.
struct CalibrationPair {
    int lo = 0;
    int hi = 0;
};
CalibrationPair calibrationOfFrame(QByteArrayView frame);

// The answer to ReadByte and WriteByte in the setup: the frame's echo, then the cell's byte
// (read, or as written).
inline constexpr int kCellAnswerSize = CommandFrame::kSize + 1;
// The cell's byte when answer is the echo of frame and one byte; nothing otherwise.
std::optional<std::uint8_t> cellOfAnswer(QByteArrayView answer, const CommandFrame& frame);

// The memory header's fields in the first block (or the whole memory); a byte beyond the end
// reads as 0x00.
int headerSetCount(QByteArrayView header);
int headerLastAddress(QByteArrayView header);
// The interval of the next set in seconds (BCD minutes and seconds).
int headerIntervalSeconds(QByteArrayView header);

}  // namespace nx410
