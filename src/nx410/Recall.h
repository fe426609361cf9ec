#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <cstdint>
#include <optional>

#include "nx410/Protocol.h"

// The readings stored with the MEM key, as they stand in the header area a recall reads (see
// kHeaderBytes): their number at kStoredCountAt, then kStoredEntrySize bytes each from
// kStoredAt: the mode (kWeightingA and kFast as in status 1), the BCD date and time (year of the
// century, month, day, hour, minute, second), the level in tenths of a dB as four BCD digits, an
// unused byte. The emulator stores them, the logger reads them, by this one layout.
namespace nx410 {

inline constexpr int kStoredCountAt = 20;
inline constexpr int kStoredAt = 26;
inline constexpr int kStoredEntrySize = 10;
inline constexpr int kMaxStored = 99;

// The number the header gives, as stored (it may claim more than kMaxStored); 0 when the
// header is too short to hold it.
int storedCount(QByteArrayView header);

struct StoredEntry {
    std::uint8_t mode = 0;
    // Nothing when the fields make no date or time. A BCD digit above 9 is read as its value
    // (0x1A is 20), as the meter's own arithmetic does.
    std::optional<QDateTime> when;
    int tenths = 0;
};
// Entry k (from 0); all zero beyond the header's end.
StoredEntry storedEntry(QByteArrayView header, int k);
// Writes entry k and nothing else (the count is the caller's); false when the header cannot
// hold it.
bool putStoredEntry(QByteArray& header, int k, std::uint8_t mode, const QDateTime& when,
                    int tenths);

}  // namespace nx410
