/*
 * Tests that an entry written into a header byte array with putStoredEntry reads back the same
 * through storedEntry, and that damaged or cut-short entries still read. A bad date only clears
 * the time, and missing header bytes read as zero.
 */
#include <gtest/gtest.h>

#include "nx410/Recall.h"

// An entry stored as the meter stores it reads back the same: mode, date and time, level.
TEST(Nx410Recall, EntriesRoundTrip) {
    QByteArray header(nx410::kHeaderBytes, '\0');
    const QDateTime when(QDate(2026, 10, 25), QTime(2, 30, 59));
    ASSERT_TRUE(nx410::putStoredEntry(header, 0, 0x18, when, 623));
    ASSERT_TRUE(nx410::putStoredEntry(header, nx410::kMaxStored - 1, 0x10, when, 1400));
    // The hex matches the values stored: mode 0x18, then the date and time as pairs 26 10 25 02 30
    // 59, then the level 0623 for 623 tenths, then 00.
    EXPECT_EQ(header.mid(nx410::kStoredAt, nx410::kStoredEntrySize),
              QByteArray::fromHex("18261025023059062300"));
    const nx410::StoredEntry first = nx410::storedEntry(header, 0);
    EXPECT_EQ(first.mode, 0x18);
    EXPECT_EQ(first.when, when);
    EXPECT_EQ(first.tenths, 623);
    EXPECT_EQ(nx410::storedEntry(header, nx410::kMaxStored - 1).tenths, 1400);
    // Nothing is written where the header ends.
    EXPECT_FALSE(nx410::putStoredEntry(header, 102, 0x18, when, 623));
    // Index -1 is refused too. The size check after it shows that neither refused call grew the
    // array.
    EXPECT_FALSE(nx410::putStoredEntry(header, -1, 0x18, when, 623));
    EXPECT_EQ(header.size(), nx410::kHeaderBytes);
}

TEST(Nx410Recall, MalformedEntries) {
    const struct {
        const char* hex;  // the entry's ten bytes
        bool timed;
        int tenths;
        const char* why;
    } cases[] = {
        {"18261025023059062300", true, 623, "a good entry"},
        {"18261325023059062300", false, 623, "month 13"},
        {"18260230023059062300", false, 623, "30 February"},
        {"18261025243059062300", false, 623, "hour 24"},
        {"182610250A3059062300", true, 623, "an hour's digit over 9 read as its value: 10 h"},
        {"18261025023059FFFF00", true, 16665, "digits over 9 in the level"},
    };
    // A bad date clears only when, and the level still reads. In the level each nibble counts as a
    // digit, so FFFF gives 15*1000 + 15*100 + 15*10 + 15 = 16665.
    for (const auto& c : cases) {
        QByteArray header(nx410::kHeaderBytes, '\0');
        header.replace(nx410::kStoredAt, nx410::kStoredEntrySize, QByteArray::fromHex(c.hex));
        const nx410::StoredEntry e = nx410::storedEntry(header, 0);
        EXPECT_EQ(e.when.has_value(), c.timed) << c.why;
        EXPECT_EQ(e.tenths, c.tenths) << c.why;
    }
    // A header cut short: what is missing reads as zero (day 0: no date).
    EXPECT_EQ(nx410::storedCount(QByteArray(nx410::kStoredCountAt, '\x05')), 0);
    // Only three bytes follow kStoredAt, so the day reads as 0 and the date fails.
    EXPECT_FALSE(nx410::storedEntry(QByteArray(nx410::kStoredAt + 3, '\x11'), 0).when);
    // With eight bytes the level's second byte is missing and reads 0x00, so 0x11 0x00 gives 1100.
    EXPECT_EQ(nx410::storedEntry(QByteArray(nx410::kStoredAt + 8, '\x11'), 0).tenths, 1100);
}
