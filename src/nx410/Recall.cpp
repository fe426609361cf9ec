/*
 * Reads and writes the readings kept in a recall header: a count byte, then fixed-size entries of
 * a mode byte, a BCD date and time and a BCD level. storedEntry decodes entry k into mode, an
 * optional date and time and tenths of a dB. putStoredEntry encodes the same layout in place.
 * Neither touches the count, which the writer sets apart.
 */
#include "nx410/Recall.h"

#include <QDate>
#include <QTime>

namespace nx410 {

namespace {
qsizetype entryAt(int k) {
    // The offset is widened before the multiply so a large k cannot overflow int; k = 2 gives 26 +
    // 10 * 2 = 46.
    return kStoredAt + static_cast<qsizetype>(kStoredEntrySize) * k;
}
}  // namespace

int storedCount(QByteArrayView header) {
    return byteAt(header, kStoredCountAt);
}

StoredEntry storedEntry(QByteArrayView header, int k) {
    const qsizetype a = entryAt(k);
    // i is the offset within the entry: 0 the mode, 1 to 6 date and time, 7 and 8 the level.
    const auto b = [&](int i) { return fromBcd(byteAt(header, a + i)); };
    StoredEntry e;
    e.mode = byteAt(header, a);
    // Zero bytes give month 0, an invalid date, so an empty entry leaves when unset.
    const QDate date(2000 + b(1), b(2), b(3));
    const QTime time(b(4), b(5), b(6));
    if (date.isValid() && time.isValid())
        e.when = QDateTime(date, time);
    // Two BCD bytes of two digits each: 0x01 0x23 gives 1 * 100 + 23 = 123 tenths, 12.3 dB.
    e.tenths = b(7) * 100 + b(8);
    return e;
}

bool putStoredEntry(QByteArray& header, int k, std::uint8_t mode, const QDateTime& when,
                    int tenths) {
    const qsizetype a = entryAt(k);
    // The header is never grown, so an entry that would run past its end is refused.
    if (k < 0 || a + kStoredEntrySize > header.size())
        return false;
    const std::uint8_t bytes[kStoredEntrySize] = {mode,
                                                  bcdByte(when.date().year() % 100),
                                                  bcdByte(when.date().month()),
                                                  bcdByte(when.date().day()),
                                                  bcdByte(when.time().hour()),
                                                  bcdByte(when.time().minute()),
                                                  bcdByte(when.time().second()),
                                                  bcdByte(tenths / 100),
                                                  bcdByte(tenths % 100),
                                                  0};
    for (int i = 0; i < kStoredEntrySize; ++i)
        header[a + i] = static_cast<char>(bytes[i]);
    return true;
}

}  // namespace nx410
