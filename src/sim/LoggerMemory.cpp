/*
 * Builds the meter's logger memory image in place, byte by byte, so that the image can be read
 * back as if the meter had written it. Writes go through the big-endian put16 and put24. Reads of
 * the header go through the nx410 decoders, so both sides rely on the same addresses. startSet and
 * each addReading move the header's last-used address and the set's reading count forward, and
 * they rewrite the end marker each time. The image therefore stays complete and readable while a
 * set is still open.
 */
#include "sim/LoggerMemory.h"

#include <algorithm>

#include "nx410/Recall.h"
#include "nx410/Setup.h"

// mem_ is all zero before erase runs, so erase finds no interval and the new memory starts at 1
// second.
LoggerMemory::LoggerMemory() : mem_(kSize, '\0') {
    erase();
}

// Big-endian with no bounds check: put16(a, 0x1234) writes 0x12 at a and 0x34 at a+1.
void LoggerMemory::put16(int a, int v) {
    mem_[a] = static_cast<char>((v >> 8) & 0xFF);
    mem_[a + 1] = static_cast<char>(v & 0xFF);
}

// For example, 0x012345 becomes 0x01 at a, followed by 0x23 and 0x45.
void LoggerMemory::put24(int a, int v) {
    mem_[a] = static_cast<char>((v >> 16) & 0xFF);
    put16(a + 1, v & 0xFFFF);
}

void LoggerMemory::setLastAddress(int address) {
    put24(nx410::kLastAddressAt, address);
}

int LoggerMemory::setCount() const {
    return nx410::headerSetCount(mem_);
}

int LoggerMemory::lastAddress() const {
    return nx410::headerLastAddress(mem_);
}

int LoggerMemory::intervalSeconds() const {
    return nx410::headerIntervalSeconds(mem_);
}

// Minutes and seconds each take one byte: 90 s is written as bcdByte(1), then bcdByte(30).
void LoggerMemory::setIntervalSeconds(int seconds) {
    mem_[nx410::kIntervalAt] = static_cast<char>(nx410::bcdByte(seconds / 60));
    mem_[nx410::kIntervalAt + 1] = static_cast<char>(nx410::bcdByte(seconds % 60));
}

int LoggerMemory::storedCount() const {
    return nx410::storedCount(mem_);
}

void LoggerMemory::erase() {
    // The interval survives an erase. When both interval bytes are zero, as in a new memory, it
    // falls back to 1 s.
    const int interval =
        mem_[nx410::kIntervalAt] || mem_[nx410::kIntervalAt + 1] ? intervalSeconds() : 1;
    mem_.fill('\0');
    setIntervalSeconds(interval);
    // The first set will then start at kFirstSet.
    setLastAddress(kFirstSet - 1);
    open_ = false;
}

bool LoggerMemory::startSet(std::uint8_t mode, const QDateTime& start) {
    // A set of 18 bytes must fit: 11 header bytes, a 3-byte count, one 2-byte reading and the
    // 2-byte end marker.
    const int q = lastAddress() + 1;
    if (q + 18 > kSize)
        return false;
    const int interval = intervalSeconds();
    const char header[] = {
        static_cast<char>(0xA5),
        0x5A,
        static_cast<char>(mode),
        static_cast<char>(nx410::bcdByte(start.date().year() % 100)),
        static_cast<char>(nx410::bcdByte(start.date().month())),
        static_cast<char>(nx410::bcdByte(start.date().day())),
        static_cast<char>(nx410::bcdByte(start.time().hour())),
        static_cast<char>(nx410::bcdByte(start.time().minute())),
        static_cast<char>(nx410::bcdByte(start.time().second())),
        static_cast<char>((interval / 60) & 0x0F),
        static_cast<char>(nx410::bcdByte(interval % 60)),
    };
    // Unlike the other header bytes, the minutes of the interval are a plain low nibble and not
    // BCD.
    for (int i = 0; i < 11; ++i)
        mem_[q + i] = header[i];
    setStart_ = q;
    setReadings_ = 0;
    // A new set already carries a zero count and its end marker at q+14, so it reads as a finished
    // empty set.
    put24(q + 11, 0);
    mem_[q + 14] = 0x5A;
    mem_[q + 15] = static_cast<char>(0xA5);
    put16(nx410::kSetCountAt, setCount() + 1);
    setLastAddress(q + 15);
    open_ = true;
    return true;
}

bool LoggerMemory::addReading(int tenths) {
    if (!open_)
        return false;
    // Each reading overwrites the previous end marker. Reading 0 goes at q+14, the marker moves to
    // q+16..q+17, and the last address becomes q+17.
    const int at = setStart_ + 14 + 2 * setReadings_;
    // This needs room for the reading and the marker. A full memory also closes the set.
    if (at + 4 > kSize) {
        open_ = false;
        return false;
    }
    put16(at, tenths & 0x0FFF);
    ++setReadings_;
    // The count is rewritten after every reading, so a set cut off at any point still states how
    // many readings it holds.
    put24(setStart_ + 11, setReadings_);
    mem_[at + 2] = 0x5A;
    mem_[at + 3] = static_cast<char>(0xA5);
    setLastAddress(at + 3);
    return true;
}

bool LoggerMemory::storeReading(std::uint8_t mode, const QDateTime& when, int tenths) {
    const int n = storedCount();
    if (n >= kMaxStored)
        return false;
    nx410::putStoredEntry(mem_, n, mode, when, tenths);
    // The stored count is a single byte.
    mem_[nx410::kStoredCountAt] = static_cast<char>(n + 1);
    return true;
}

int LoggerMemory::storedLevel(int k) const {
    if (k < 0 || k >= storedCount())
        return -1;
    return nx410::storedEntry(mem_, k).tenths;
}

bool LoggerMemory::cutOffLastSet() {
    const int last = lastAddress();
    if (setCount() == 0 || last < kFirstSet + 15)
        return false;
    open_ = false;
    // When the last address points at a set's closing 5A A5, those two bytes become FF FF.
    mem_[last - 1] = static_cast<char>(0xFF);
    mem_[last] = static_cast<char>(0xFF);
    return true;
}

void LoggerMemory::load(const QByteArray& image) {
    mem_.fill('\0');
    // An image shorter than kSize leaves the rest at zero, and a longer one is cut to kSize.
    mem_.replace(0, std::min<qsizetype>(image.size(), kSize), image.left(kSize));
    open_ = false;
}
