#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <optional>

#include "TimeZone.h"
#include "core/CsvText.h"
#include "core/TypedTime.h"

// Every time the program reads from typed text goes through one set of rules: the tables'
// times, the graph cursor's, the command line's and the monitor's own lines.
namespace {

constexpr qint64 H = 3600000, M = 60000, S = 1000;

// A wall time as TDateTime, to the millisecond, from its parts.
std::optional<qint64> msOf(std::optional<TDateTime> t) {
    if (!t)
        return std::nullopt;
    return std::llround(*t * tdt::kMsPerDay);
}
qint64 wallMs(int y, int mo, int d, qint64 dayMs) {
    return QDate(1899, 12, 30).daysTo(QDate(y, mo, d)) * 86400000 + dayMs;
}

TEST(TypedTime, TimesOfDayEveryReaderTook) {
    const struct {
        const char* text;
        bool endOfDay;  // the cursor's and the command line's 24:00
        std::optional<qint64> ms;
    } cases[] = {
        // Tables and the cursor: one- or two-digit hours, seconds, fractions, AM/PM.
        {"10:15", false, 10 * H + 15 * M},
        {"9:05", false, 9 * H + 5 * M},
        {" 10:15:30 ", false, 10 * H + 15 * M + 30 * S},
        {"10:15:30.250", false, 10 * H + 15 * M + 30 * S + 250},
        {"10:15:30,5", false, 10 * H + 15 * M + 30 * S + 500},
        {"10:15:30.12", false, 10 * H + 15 * M + 30 * S + 120},
        {"10:15:30.1234", false, 10 * H + 15 * M + 30 * S + 123},
        {"10:15:30.1235", false, 10 * H + 15 * M + 30 * S + 124},
        {"10:15:30.999999", false, 10 * H + 15 * M + 31 * S},
        {"10:15:30 PM", false, 22 * H + 15 * M + 30 * S},
        {"10:15:30pm", false, 22 * H + 15 * M + 30 * S},
        {"12:00 AM", false, 0},
        {"12:30 pM", false, 12 * H + 30 * M},
        {"2:30  PM", false, 14 * H + 30 * M},
        {"23:59:59.999", false, 23 * H + 59 * M + 59 * S + 999},
        // The midnight that ends a day, where a range may end there.
        {"24:00", true, 24 * H},
        {"24:00:00.000", true, 24 * H},
        {"24:00", false, std::nullopt},
        {"24:00:01", true, std::nullopt},
        {"24:30", true, std::nullopt},
        // Not times.
        {"", false, std::nullopt},
        {"10", false, std::nullopt},
        {"10:5", false, std::nullopt},
        {"10:60", false, std::nullopt},
        {"10:15:60", false, std::nullopt},
        {"10:15:30.", false, std::nullopt},
        {"100:15", false, std::nullopt},
        {"13:00 PM", false, std::nullopt},
        {"0:30 AM", false, std::nullopt},
        {"10:15 XM", false, std::nullopt},
        {"10:15 x", false, std::nullopt},
        {"10:15\t", false, std::nullopt},
        {"10:15:30Z", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(typedtime::timeOfDayMs(c.text, c.endOfDay), c.ms);
    }
}

// ISO dates and times with and without a zone, as the tables, the command line and the monitor's
// files write them; through both changes of the clocks, which never move a wall time.
TEST(TypedTime, IsoTimesAreWallTimesWithTheirOffset) {
    const ZoneForTest berlin;
    const struct {
        const char* text;
        std::optional<qint64> wall;
        std::optional<qint32> offsetS;
        bool valid = true;
    } cases[] = {
        {"2026-12-10T10:30", wallMs(2026, 12, 10, 10 * H + 30 * M), std::nullopt},
        {"2026-12-10 10:30:15.250", wallMs(2026, 12, 10, 10 * H + 30 * M + 15 * S + 250),
         std::nullopt},
        {"  2026-12-10T10:30:15  ", wallMs(2026, 12, 10, 10 * H + 30 * M + 15 * S), std::nullopt},
        // The hour the spring change skips and the one the autumn change repeats.
        {"2026-03-29T02:30", wallMs(2026, 3, 29, 2 * H + 30 * M), std::nullopt},
        {"2026-03-29T03:30:00+02:00", wallMs(2026, 3, 29, 3 * H + 30 * M), 7200},
        {"2026-10-25T02:30:00.000+02:00", wallMs(2026, 10, 25, 2 * H + 30 * M), 7200},
        {"2026-10-25T02:30:00.000+01:00", wallMs(2026, 10, 25, 2 * H + 30 * M), 3600},
        {"2026-10-25T01:30Z", wallMs(2026, 10, 25, H + 30 * M), 0},
        {"2026-10-25T01:30-0530", wallMs(2026, 10, 25, H + 30 * M), -19800},
        {"2026-10-25T01:30+05", wallMs(2026, 10, 25, H + 30 * M), 18000},
        {"2026-12-10T24:00", wallMs(2026, 12, 11, 0), std::nullopt},
        {"2026-12-10T10:30+15:00", std::nullopt, std::nullopt, false},
        {"2026-02-30T10:30", std::nullopt, std::nullopt, false},
        {"2026-12-10X10:30", std::nullopt, std::nullopt, false},
        {"2026-12-10", std::nullopt, std::nullopt, false},
        {"10.12.2026 10:30", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = typedtime::isoZonedTime(c.text, true);
        ASSERT_EQ(t.has_value(), c.valid);
        if (!t)
            continue;
        EXPECT_EQ(msOf(t->wall), c.wall);
        EXPECT_EQ(t->offsetS, c.offsetS);
    }
    // A table's field has its zone cut off first: a time with one is no wall time there.
    EXPECT_FALSE(typedtime::isoWallTime("2026-12-10T10:30+01:00"));
    EXPECT_EQ(msOf(typedtime::isoWallTime("2026-12-10 10:30 PM")),
              wallMs(2026, 12, 10, 22 * H + 30 * M));
}

TEST(CsvText, QuotesOnlyTheCellsThatNeedIt) {
    const struct {
        QByteArray cell, written;
    } cases[] = {
        {"65.3", "65.3"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"semi;colon", "semi;colon"},
    };
    for (const auto& c : cases) {
        QByteArray out;
        csv::appendCell(out, c.cell);
        EXPECT_EQ(out, c.written) << c.cell.constData();
    }
    QByteArray row;
    csv::appendRow(row, QList<QByteArray>{"a", "b,c", ""});
    EXPECT_EQ(row, QByteArray("a,\"b,c\",\n"));
}

}  // namespace
