/*
 * Turns the setup's fixed-position fields into values and back: the Version, "ti" and cell
 * answers, the clock, interval and calibration frames, and the memory header's counts. Size or
 * echo checks come first, so an answer of the wrong shape yields nothing. Date and time fields
 * share one helper that refuses non-BCD bytes and impossible dates.
 */
#include "nx410/Setup.h"

#include <QDate>
#include <QTime>

namespace nx410 {

namespace {
// The date and time of six BCD bytes at the given places, year of this century.
std::optional<QDateTime> bcdDateTime(QByteArrayView a, const int (&at)[6]) {
    int v[6] = {};
    for (int i = 0; i < 6; ++i) {
        // bcdNumber gives nothing for a byte that is no BCD number, stricter than fromBcd, which
        // the interval and header readers use.
        const auto n = bcdNumber(byteAt(a, at[i]));
        if (!n)
            return std::nullopt;
        v[i] = *n;
    }
    const QDate date(2000 + v[0], v[1], v[2]);
    const QTime time(v[3], v[4], v[5]);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}
}  // namespace

std::optional<std::uint8_t> versionOfAnswer(QByteArrayView answer) {
    if (answer.size() != kVersionAnswerSize)
        return std::nullopt;
    // The version sits in the last byte, behind the echo.
    return byteAt(answer, kVersionAnswerSize - 1);
}

QByteArray timeAnswer(const QDateTime& now) {
    // The unused bytes at 1 and 7 stay zero.
    QByteArray a(kTimeAnswerSize, '\0');
    const auto put = [&a](int i, int v) { a[i] = static_cast<char>(bcdByte(v)); };
    put(kTimeYear, now.date().year() % 100);
    put(kTimeMonth, now.date().month());
    put(kTimeDay, now.date().day());
    put(kTimeHour, now.time().hour());
    put(kTimeMinute, now.time().minute());
    put(kTimeSecond, now.time().second());
    return a;
}

std::optional<QDateTime> timeOfAnswer(QByteArrayView answer) {
    // Only the bytes up to the second are needed, so a longer answer is still read.
    if (answer.size() < kTimeSecond + 1)
        return std::nullopt;
    return bcdDateTime(answer,
                       {kTimeYear, kTimeMonth, kTimeDay, kTimeHour, kTimeMinute, kTimeSecond});
}

std::optional<QDateTime> clockOfFrame(QByteArrayView frame) {
    if (frame.size() != CommandFrame::kSize)
        return std::nullopt;
    return bcdDateTime(frame, {1, 2, 3, 4, 5, 6});
}

int intervalOfFrame(QByteArrayView frame) {
    // Minutes in byte 4, seconds in byte 5: 0x02 0x30 gives 2 * 60 + 30 = 150 seconds.
    return fromBcd(byteAt(frame, 4)) * 60 + fromBcd(byteAt(frame, 5));
}

CalibrationPair calibrationOfFrame(QByteArrayView frame) {
    return {byteAt(frame, 2), byteAt(frame, 3)};
}

std::optional<std::uint8_t> cellOfAnswer(QByteArrayView answer, const CommandFrame& frame) {
    // Unless the first bytes match the frame sent, the trailing byte could belong to some other
    // exchange.
    if (answer.size() != kCellAnswerSize || answer.first(CommandFrame::kSize) != frame.toBytes())
        return std::nullopt;
    return byteAt(answer, CommandFrame::kSize);
}

int headerSetCount(QByteArrayView header) {
    // Big-endian: 0x01 0x02 gives 258.
    return byteAt(header, kSetCountAt) << 8 | byteAt(header, kSetCountAt + 1);
}

// Three bytes big-endian: 0x00 0x12 0x34 gives 0x1234.
int headerLastAddress(QByteArrayView header) {
    return byteAt(header, kLastAddressAt) << 16 | byteAt(header, kLastAddressAt + 1) << 8 |
           byteAt(header, kLastAddressAt + 2);
}

int headerIntervalSeconds(QByteArrayView header) {
    return fromBcd(byteAt(header, kIntervalAt)) * 60 + fromBcd(byteAt(header, kIntervalAt + 1));
}

}  // namespace nx410
