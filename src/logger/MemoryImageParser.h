#pragma once

#include <QByteArray>
#include <QStringList>

#include <cstdint>

#include "core/TDateTime.h"
#include "logger/DataSetCollection.h"
#include "nx410/Protocol.h"
#include "nx410/Transfer.h"

namespace logger {

// Result codes of the download and the parse (0 = success).
enum Result : int {
    kOk = 0,
    kBadSet = 1,         // a data set failed its checks
    kTooManySets = 2,    // more than 4000 announced
    kShortTransfer = 3,  // fewer bytes received than the used size
    kBadSize = 4,        // used size unreadable or out of 256..98304
    kNoEcho = 5,         // "P" not echoed
    kNoSets = 6,         // no data sets announced
    kCancelled = 7,      // the user stopped the transfer
    kSizeMismatch = 8,   // the used size read differs from the one in the memory's header
};

inline constexpr int kFirstSetAddress = nx410::kHeaderBytes;
inline constexpr int kMaxSets = 4000;
using nx410::kMaxUsedSize;
using nx410::kMinUsedSize;

// The last used address from header bytes 11-13 (24 bits, big-endian); -1 when the image is
// shorter than 14 bytes. All three bytes count: a memory used beyond 64 KiB must not be cut.
int imageLastAddress(const QByteArray& image);

// The number of data sets the header announces (bytes 9-10); -1 when the image is shorter.
int imageSetCount(const QByteArray& image);

struct ParseResult {
    int code = kOk;
    // The new collection when code is kOk; with kBadSet the readable sets before the damaged
    // one: the collection of readableImage, empty when there are none.
    DataSetCollection sets;
    int badSetIndex = 0;  // with kBadSet: the first damaged set
    int badSetEnd = 0;    // and the offset just before its first byte
};

// The data sets of a logger memory image up to lastAddress. A pure function: nothing is read
// past the image (a byte that is not there matches no marker), and no count from the image is
// trusted before it is checked. now stands in for a set's start time that is no valid date.
ParseResult parseMemoryImage(const QByteArray& image, int lastAddress, TDateTime now);

// The image of the sets before the first damaged one, as a collection of its own: the image up
// to badSetEnd with its bookkeeping cut there, as the repair cuts the meter's (set count at
// 9-10 = badSetIndex, last used address at 11-13 = badSetEnd). Empty when no set comes first.
QByteArray readableImage(const QByteArray& image, int badSetIndex, int badSetEnd);

// The six cells of the data set grid's row for set i: number from 1, start date in the locale's
// short format, start time "hh:mm:ss", interval "mm:ss", reading count, "A" or "C".
QStringList dataSetRow(const DataSetCollection& sets, int i);

// The level of a stored 12-bit reading in tenths of a dB, as stored (0.0 to 409.5).
float readingLevel(std::uint8_t high, std::uint8_t low);

}  // namespace logger
