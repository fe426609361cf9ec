#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

#include "core/LocaleText.h"
#include "files/DateTimeText.h"
#include "files/GraphFile.h"
#include "files/GridPrint.h"
#include "files/ListGridModel.h"
#include "files/TableToGraph.h"
#include "files/TextFiles.h"
#include "graph/GraphDocument.h"
#include "graph/GraphStatistics.h"

namespace {

using tdt::kSecond;
constexpr double kT0 = 46366.5;  // 2026-12-10 12:00:00

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

GraphDocument graphOf(int points, int filled) {
    GraphDocument d;
    d.setPoints(points);
    for (int i = 0; i < filled; ++i) {
        d.setX(0, i, kT0 + i * kSecond);
        d.setY(0, i, 50.0f + static_cast<float>(i % 10) * 1.5f);
    }
    return d;
}

struct LocaleScope {
    explicit LocaleScope(const QLocale& l) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

#ifdef Q_OS_UNIX
// Writes beyond this many bytes fail, as on a full disk; restored on leaving.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = saved;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
    rlimit saved{};
};
#endif

class Files : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
};

}  // namespace

TEST(Range, FromTheDialogsTexts) {
    struct Case {
        bool all;
        const char *from, *to;
        int count;
        int first, last;
        bool ok;
    } cases[] = {
        {true, "abc", "x", 100, 1, 100, true},
        {false, "-5", "3", 100, 3, 5, true},
        {false, "0", "1000", 100, 1, 100, true},
        {false, "5", "3", 100, 3, 5, true},
        {false, "600", "700", 500, 501, 500, true},
        {false, "abc", "3", 100, 0, 0, false},
        {false, "1", "", 100, 0, 0, false},
        // Typed integers at and beyond the ends of int never overflow.
        {false, "-2147483648", "10", 100, 10, 100, true},
        {false, "-2147483648", "-2147483648", 100, 101, 100, true},
        {false, "2147483647", "1", 100, 1, 100, true},
        {false, "-9223372036854775808", "1", 100, 0, 0, false},
        {false, "99999999999999999999", "1", 100, 0, 0, false},
        {true, "", "", 0, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        const auto r = rangeFromTexts(c.all, QLatin1String(c.from), QLatin1String(c.to), c.count);
        ASSERT_EQ(r.has_value(), c.ok);
        if (r) {
            EXPECT_EQ(r->first, c.first);
            EXPECT_EQ(r->last, c.last);
        }
    }
}

TEST_F(Files, GraphTextLines) {
    GraphDocument d = graphOf(500, 300);
    d.setX(0, 1, kT0 + kSecond + 0.999 * kSecond);  // milliseconds are dropped, not rounded
    d.setY(0, 1, 63.4f);
    EXPECT_EQ(exportGraphText(d, path("all.txt"), '\t', {1, 500}, nullptr), 300);
    const QList<QByteArray> lines = readAll(path("all.txt")).split('\n');
    ASSERT_EQ(lines.size(), 301);  // the last line end leaves an empty tail
    EXPECT_EQ(lines[0], QByteArray("12/10/26\t12:00:00\t50.0\r"));
    EXPECT_EQ(lines[1], QByteArray("12/10/26\t12:00:01\t63.4\r"));
    EXPECT_TRUE(lines[300].isEmpty());

    const std::pair<LineRange, int> cases[] = {
        {{3, 5}, 3},
        {{298, 400}, 3},  // stops at the first point never filled
        {{600, 500}, 0},  // from 600 to 700 on 500 points
    };
    for (const auto& [range, count] : cases) {
        SCOPED_TRACE(range.first);
        EXPECT_EQ(exportGraphText(d, path("part.csv"), ',', range, nullptr), count);
        EXPECT_EQ(readAll(path("part.csv")).count('\n'), count);
        if (range.first == 3) {
            EXPECT_TRUE(readAll(path("part.csv")).startsWith("12/10/26,12:00:02,53.0\r\n"))
                << readAll(path("part.csv")).toStdString();
        }
    }
    EXPECT_EQ(readAll(path("part.csv")), QByteArray());  // the empty range leaves an empty file
}

// A place without a time (a row that did not convert) is skipped; only the never-written tail
// ends the export.
TEST_F(Files, GraphTextSkipsPlacesWithoutATime) {
    GraphDocument d = graphOf(8, 5);
    d.setX(0, 1, 0);  // the second row did not convert
    EXPECT_EQ(exportGraphText(d, path("holes.txt"), '\t', {1, 8}, nullptr), 4);
    const QList<QByteArray> lines = readAll(path("holes.txt")).split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith("12/10/26\t12:00:00\t"));
    EXPECT_TRUE(lines[1].startsWith("12/10/26\t12:00:02\t"));
    EXPECT_TRUE(lines[3].startsWith("12/10/26\t12:00:04\t"));
    EXPECT_EQ(exportGraphText(d, path("holes.txt"), '\t', {2, 3}, nullptr), 1);
}

// What a text file holds of its graph decides whether it stands for the graph.
TEST(TextCoverageOfAGraph, EveryPointInItsOwnSecond) {
    GraphDocument d = graphOf(10, 6);
    d.setX(0, 2, 0);  // a place without a time is no point
    EXPECT_EQ(timedPoints(d), 5);
    EXPECT_EQ(textCoverage(d, 5), TextCoverage::Whole);
    EXPECT_EQ(textCoverage(d, 4), TextCoverage::Part);
    EXPECT_EQ(textCoverage(d, 1), TextCoverage::Part);
    d.setX(0, 4, kT0 + 3.6 * kSecond);  // shares 12:00:03 with point 3
    EXPECT_EQ(textCoverage(d, 5), TextCoverage::SecondsMerged);
    d.setX(0, 4, kT0 + 4.999 * kSecond);  // its own second, whatever the milliseconds
    EXPECT_EQ(textCoverage(d, 5), TextCoverage::Whole);
}

// Every text a level becomes rounds it one way: as its text to the ten-thousandth reads,
// half away from zero, whether the level came as a float (65.35f is 65.3499985) or a double.
TEST(LevelText, OneRoundingForEveryText) {
    struct Case {
        double value;
        const char* shown;  // one decimal: windows, reports, figures
        const char* table;  // a reading written into a table
    };
    const Case cases[] = {
        {65.35f, "65.4", "65.35"},    {65.45f, "65.5", "65.45"}, {65.25, "65.3", "65.25"},
        {61.3f, "61.3", "61.3"},      {61.04f, "61.0", "61.04"}, {139.96f, "140.0", "139.96"},
        {65.349, "65.3", "65.35"},    {-0.05, "-0.1", "-0.05"},  {0.0, "0.0", "0.0"},
        {65.3999999, "65.4", "65.4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(localetext::fixed1(c.value).toStdString(), c.shown);
        const QByteArray one = localetext::levelText(c.value, 1);
        QByteArray table;
        appendTableLevel(table, c.value, '.');
        EXPECT_EQ(one.toStdString(), c.shown);
        EXPECT_EQ(table.toStdString(), c.table);
    }
    // Every level of a table with two decimals, read as a float, is shown as its text rounds.
    int differ = 0;
    for (int h = 2000; h < 14000; ++h) {
        const float level = QByteArray::number(h / 100.0, 'f', 2).toFloat();
        const int tenths = (h + 5) / 10;
        const QString want = QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
        const QByteArray one = localetext::levelText(level, 1);
        differ += localetext::fixed1(level) != want || QString::fromLatin1(one) != want;
    }
    EXPECT_EQ(differ, 0);
    LocaleScope de(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(localetext::fixed1(65.35f), QStringLiteral("65,4"));
}

// A C-weighted graph's text says so after each level, and a level with hundredths keeps them.
TEST_F(Files, GraphTextKeepsTheWeightingAndHundredths) {
    GraphDocument d = graphOf(2, 2);
    d.setY(0, 0, 61.25f);
    d.weighting = 'C';
    EXPECT_EQ(exportGraphText(d, path("c.txt"), '\t', {1, 2}, nullptr), 2);
    EXPECT_EQ(readAll(path("c.txt")),
              QByteArray("12/10/26\t12:00:00\t61.25\tC\r\n12/10/26\t12:00:01\t51.5\tC\r\n"));
}

// Under a decimal comma a CSV would split every level in two ("63,4" reads back as 63 and 4):
// none is written; a tab-separated text keeps the locale's numbers.
// Every graph that is made can be saved and opened again: the limit never passes what a graph
// file holds.
TEST(GraphSize, NeverMoreThanAGraphFileHolds) {
    EXPECT_LE(maxGraphPoints(), kMaxGraphPoints);
    EXPECT_GT(maxGraphPoints(), 1'000'000);  // any machine that runs SonoDesk
    EXPECT_TRUE(graphSizeRefusal(2000).isEmpty());
    EXPECT_FALSE(graphSizeRefusal(kMaxGraphPoints + 1).isEmpty());
    EXPECT_FALSE(graphSizeRefusal(2'000'000'000).isEmpty());
}

TEST_F(Files, GraphTextUnderADecimalComma) {
    LocaleScope de(QLocale(QLocale::German, QLocale::Germany));
    GraphDocument d = graphOf(2, 2);
    d.setY(0, 1, 63.4f);
    EXPECT_FALSE(csvRefusalText().isEmpty());
    writeAll(path("de.csv"), "kept");
    EXPECT_EQ(exportGraphText(d, path("de.csv"), ',', {1, 2}, nullptr), -1);
    EXPECT_EQ(readAll(path("de.csv")), QByteArray("kept"));
    EXPECT_EQ(exportGraphText(d, path("de.txt"), '\t', {1, 2}, nullptr), 2);
    EXPECT_EQ(readAll(path("de.txt")),
              QByteArray("10.12.26\t12:00:00\t50,0\r\n10.12.26\t12:00:01\t63,4\r\n"));
    EXPECT_TRUE(csvRefusalText(QLocale(QLocale::English, QLocale::UnitedStates)).isEmpty());
}

TEST_F(Files, ImportSplitsLinesIntoColumns) {
    const QByteArray long179 = "a\t" + QByteArray(177, 'x');
    const QByteArray long180 = "b\t" + QByteArray(178, 'y');
    writeAll(path("in.txt"),
             "12/10/26\t12:00:00\t60.0\r\n"
             "1\t2\t3\t4\t5\t6\t7\t8\r\n" +
                 long179 + "\n" + long180 + "\nthen\tread\n");
    ListGridModel g;
    const ImportResult r = importText(path("in.txt"), '\t', g, nullptr);
    EXPECT_TRUE(r.opened);
    ASSERT_EQ(r.rows, 5);
    EXPECT_EQ(g.RowCount(), 6);
    EXPECT_EQ(g.Cells(0, 1), QStringLiteral("1"));
    EXPECT_EQ(g.Cells(2, 1), QStringLiteral("12:00:00"));
    EXPECT_EQ(g.Cells(3, 1), QStringLiteral("60.0"));
    EXPECT_EQ(g.Cells(4, 1), QString());
    EXPECT_EQ(g.Cells(6, 2), QStringLiteral("6"));  // fields 7 and 8 are dropped
    EXPECT_EQ(g.Cells(2, 3).size(), 177);           // lines of any length are read whole
    EXPECT_EQ(g.Cells(2, 4).size(), 178);
    EXPECT_EQ(g.Cells(2, 5), QStringLiteral("read"));  // and the lines after them

    // Long lines of any bytes come whole, and the lines after them too.
    struct Cut {
        const char* name;
        QByteArray body;
        int keptBytes;
    } cuts[] = {
        {"Latin-1 degree signs", QByteArray(5000, '\xB0'), 177},
        {"UTF-8 micro signs", QByteArray("\xC2\xB5").repeated(200), 354},
        {"a lead byte without its tail", QByteArray("\xE2").repeated(300), 177},
        {"four-byte characters", QByteArray("\xF0\x9F\x94\x8A").repeated(200), 708},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        writeAll(path("odd.txt"), "n\t" + c.body + "\nthen\tread\n");
        ListGridModel odd;
        ASSERT_EQ(importText(path("odd.txt"), '\t', odd, nullptr).rows, 2);
        // The cell as imported, in its own bytes.
        QByteArray scratch;
        const QByteArrayView cell = odd.cellView(2, 1, scratch);
        EXPECT_EQ(cell.size(), c.body.size());
        EXPECT_EQ(cell, QByteArrayView(c.body));
        EXPECT_GT(c.body.size(), c.keptBytes);  // longer than the 179 characters once kept
    }
    const QByteArray exact = "\xB0" + QByteArray(178, 'x');
    EXPECT_EQ(bytesOfChars(exact.constData(), exact.constEnd(), 179), -1);  // not over the limit

    writeAll(path("gap.csv"), "a,1\nb,2\n\nc,3\n");
    ListGridModel h;
    EXPECT_EQ(importText(path("gap.csv"), ',', h, nullptr).rows, 4);  // the blank line is a row
    EXPECT_EQ(h.Cells(1, 2), QStringLiteral("b"));
    EXPECT_EQ(h.Cells(1, 4), QStringLiteral("c"));

    ListGridModel cancelled;
    const auto stopAtThird = [](int line) { return line < 3; };
    EXPECT_EQ(importText(path("gap.csv"), ',', cancelled, stopAtThird).rows, 2);
    EXPECT_FALSE(importText(path("none.txt"), '\t', cancelled, nullptr).opened);
}

TEST_F(Files, GridTextHasASeparatorAfterEveryCell) {
    writeAll(path("in.txt"), "12/10/26\t12:00:00\t60.0\n12/10/26\t12:00:01\t61.5\n");
    ListGridModel g;
    importText(path("in.txt"), '\t', g, nullptr);
    g.setCells(4, 2, QStringLiteral("note"));
    EXPECT_EQ(gridSeparatorFor(QStringLiteral("x.CSV")), ',');
    EXPECT_EQ(gridSeparatorFor(QStringLiteral("x.txt")), '\t');
    EXPECT_EQ(exportGridText(g, path("out.csv"), ',', {1, 2}, nullptr), 2);
    EXPECT_EQ(readAll(path("out.csv")),
              QByteArray("12/10/26,12:00:00,60.0,,,,\r\n12/10/26,12:00:01,61.5,note,,,\r\n"));
}

TEST_F(Files, FailedSavesLeaveTheOldFileAsItWas) {
    const QByteArray old = "the previous export\r\n";
    for (const char* name : {"old.txt", "old.ghf"})
        writeAll(path(name), old);
    const GraphDocument big = graphOf(100'000, 100'000);
#ifdef Q_OS_UNIX
    {
        FileSizeLimit limit(64 * 1024);
        QString error;
        EXPECT_EQ(exportGraphText(big, path("old.txt"), '\t', {1, 100'000}, nullptr, &error), -1);
        EXPECT_EQ(error, QStringLiteral("Stream write error. File too large"));
        error.clear();
        EXPECT_FALSE(writeGraphFile(big, path("old.ghf"), &error));
        EXPECT_EQ(error, QStringLiteral("Stream write error. File too large"));
    }
#endif
    EXPECT_EQ(readAll(path("old.txt")), old);
    EXPECT_EQ(readAll(path("old.ghf")), old);
    QString error;
    EXPECT_FALSE(writeGraphFile(big, dir.filePath(QStringLiteral("no/such/dir/a.ghf")), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot create file \"")));
}

TEST(DateTimeParsing, LocaleDatesAndTimes) {
    DateTimeReader en;
    const double t = *en.parse("12/10/26", "10:15:30");
    EXPECT_DOUBLE_EQ(t, tdt::fromDateTime(QDate(2026, 12, 10), QTime(10, 15, 30)));
    EXPECT_DOUBLE_EQ(*en.parse("12/10/2026", "10:15:30 PM"), t + 0.5);
    EXPECT_DOUBLE_EQ(*en.parse(" 1/2/99", "0:00:00"),
                     tdt::fromDateTime(QDate(1999, 1, 2), QTime(0, 0)));
    EXPECT_FALSE(en.parse("13/40/26", "10:00:00"));
    EXPECT_FALSE(en.parse("12/10/26", "25:00:00"));
    EXPECT_FALSE(en.parse("12/10/26", "60.0"));
    EXPECT_FALSE(en.parse("", ""));
    EXPECT_EQ(*en.number("63.4"), 63.4);
    EXPECT_FALSE(en.number("63,4"));
    DateTimeReader de(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_DOUBLE_EQ(*de.parse("10.12.26", "10:15:30"), t);
    EXPECT_EQ(*de.number("63,4"), 63.4);
    // Only finite numbers are levels, under either decimal separator.
    for (const char* text : {"nan", "NaN", "inf", "-inf", "+inf", "1e999"}) {
        EXPECT_FALSE(en.number(text)) << text;
        EXPECT_FALSE(de.number(text)) << text;
    }
}

TEST(TableToGraphTest, RowsBecomePoints) {
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("t.txt"));
    writeAll(p,
             "12/10/26\t10:00:00\t60.0\n12/10/26\t10:00:01\tloud\nbad\t10:00:02\t70\n"
             "12/10/26\t10:00:03\t80.0\n");
    ListGridModel g;
    importText(p, '\t', g, nullptr);
    ASSERT_TRUE(tableHasData(g));
    DateTimeReader reader;
    QString error;
    const auto span = tableSpan(g, reader, &error);
    ASSERT_TRUE(span);
    // The row without a time is no reading: counted and told, not a point.
    EXPECT_EQ(span->rows, 3);
    EXPECT_EQ(span->counts[table::Skip::NoTime], (table::Tally{1, 3}));
    EXPECT_EQ(span->counts.noLevel, (table::Tally{1, 2}));
    EXPECT_TRUE(skippedRowsText(*span).contains(QLatin1String("1 without a time, line 3")));
    EXPECT_NEAR((span->end - span->start) / kSecond, 3.0, 1e-6);
    GraphDocument d;
    d.setPoints(3);
    d.fillX(0);
    d.fillY(kNullLevel);
    EXPECT_EQ(tableToGraph(g, d, reader, nullptr), 3);
    EXPECT_EQ(d.y(0), 60.0f);
    EXPECT_NE(d.x(1), 0);
    EXPECT_EQ(d.y(1), kNullLevel);  // its time, no level
    EXPECT_EQ(d.y(2), 80.0f);

    GraphDocument cancelled;
    cancelled.setPoints(4);
    EXPECT_EQ(tableToGraph(g, cancelled, reader, [](int r) { return r < 2; }), 1);
    EXPECT_EQ(cancelled.y(0), 60.0f);
    EXPECT_EQ(cancelled.x(3), 0);

    // An edited cell counts as the row's.
    g.setCells(1, 4, QStringLiteral("someday"));
    EXPECT_EQ(tableSpan(g, reader, &error)->counts[table::Skip::NoTime], (table::Tally{2, 3}));
    const QString words = dir.filePath(QStringLiteral("w.txt"));
    writeAll(words, "date\ttime\nsoon\t10:00:03\tloud\nsomeday\t10:00:03\t60\n");
    ListGridModel w;
    importText(words, '\t', w, nullptr);
    EXPECT_FALSE(tableSpan(w, reader, &error));
    EXPECT_EQ(error, QStringLiteral("'someday 10:00:03' is not a valid date and time"));
    ListGridModel empty;
    EXPECT_FALSE(tableHasData(empty));
}

// What the list window opens goes to the graph as the command line reads it: a quoted note with
// a line end stays in its row, a spreadsheet's UTF-16 text reads, and day-first dates read day
// first under a month-first locale, which the user is told; dates that fit the locale's order
// are read so.
TEST(TableToGraphTest, QuotedLineEndsUtf16AndTheTablesOwnDateOrder) {
    QTemporaryDir dir;
    QByteArray utf16("\xFF\xFE");
    for (const QChar ch : QStringLiteral("Datum\tZeit\tPegel\r\n12/10/26\t10:00:00\t65,3 dB\r\n"
                                         "12/10/26\t10:00:01\t6,54E+01\r\n"))
        utf16.append(static_cast<char>(ch.unicode() & 0xFF))
            .append(static_cast<char>(ch.unicode() >> 8));
    const struct {
        const char* name;
        char separator;
        QByteArray bytes;
        std::vector<float> levels;
        QDate first;
        const char* told;  // in what the user is told, or nothing told
    } cases[] = {
        {"q.csv",
         ',',
         "12/10/26,10:00:00,53.0,\"moved, a line pasted:\n12/10/26,10:00:01,99.9,x\"\n"
         "12/10/26,10:00:02,52.0\n",
         {53.0f, 52.0f},
         QDate(2026, 12, 10),
         nullptr},
        {"stray.csv",
         ',',
         "12/10/26,10:00:00,\"oops\n12/10/26,10:00:01,61.0\n",
         {kNullLevel, 61.0f},
         QDate(2026, 12, 10),
         "readings without a level: 1"},
        {"u.txt", '\t', utf16, {65.3f, 65.4f}, QDate(2026, 12, 10), nullptr},
        {"uk.txt",
         '\t',
         "11/04/26\t10:00:00\t60.0\n13/04/26\t10:00:00\t61.0\n",
         {60.0f, 61.0f},
         QDate(2026, 4, 11),
         "dates read day first (d/M/yy), as the table's own dates decide"},
        {"amb.txt", '\t', "11/04/26\t10:00:00\t60.0\n", {60.0f}, QDate(2026, 11, 4), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = dir.filePath(QLatin1String(c.name));
        writeAll(p, c.bytes);
        ListGridModel g;
        importText(p, c.separator, g, nullptr);
        DateTimeReader reader(QLocale(QLocale::English, QLocale::UnitedStates));
        QString error;
        const auto span = tableSpan(g, reader, &error);
        ASSERT_TRUE(span) << error.toStdString();
        ASSERT_EQ(span->rows, static_cast<int>(c.levels.size()));
        EXPECT_EQ(tdt::datePart(span->start), c.first);
        GraphDocument d;
        d.setPoints(span->rows);
        ASSERT_EQ(tableToGraph(g, d, reader, nullptr, span->firstRow), span->rows);
        for (int k = 0; k < span->rows; ++k)
            EXPECT_NEAR(d.y(k), c.levels[static_cast<std::size_t>(k)], 1e-4) << k;
        const QString told = skippedRowsText(*span);
        EXPECT_TRUE(c.told ? told.contains(QLatin1String(c.told)) : told.isEmpty())
            << told.toStdString();
    }
}

TEST(TableToGraphTest, TimeRangeIsEarliestToLatestWhateverTheOrder) {
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("t.txt"));
    // Descending, and the latest time in the middle.
    writeAll(p,
             "12/10/26\t10:00:03\t60.0\n12/10/26\t10:00:09\t61.0\n12/10/26\t10:00:01\t62.0\n"
             "12/10/26\t10:00:00\t63.0\n");
    ListGridModel g;
    importText(p, '\t', g, nullptr);
    DateTimeReader reader;
    const auto span = tableSpan(g, reader, nullptr);
    ASSERT_TRUE(span);
    EXPECT_NEAR((span->end - span->start) / kSecond, 9.0, 1e-6);  // earliest to latest
    GraphDocument d;
    d.setPoints(4);
    tableToGraph(g, d, reader, nullptr);
    fitTimeRange(d);
    EXPECT_NEAR((d.manualMinX - span->start) / kSecond, 0.0, 1e-6);
    EXPECT_NEAR((d.manualMaxX - d.manualMinX) / kSecond, 9.0, 1e-6);
    const GraphStatistics s = graphStatistics(d);
    EXPECT_NEAR(s.samplingRate, 3.0, 1e-6);
    EXPECT_EQ(s.first, span->start);
    // One time only, or none at all.
    GraphDocument one;
    one.setPoints(3);
    one.setX(0, 1, span->start);
    fitTimeRange(one);
    EXPECT_NEAR((one.manualMaxX - one.manualMinX) / kSecond, 1.0, 1e-6);
    GraphDocument none;
    none.setPoints(3);
    none.manualMinX = 5;
    fitTimeRange(none);
    EXPECT_EQ(none.manualMinX, 5);
}

TEST(Printing, GridLinesAndPages) {
    // A list window of 25 data rows: 26 lines, the heading padded as the rule says.
    ListGridModel list;
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("25.txt"));
    QByteArray text;
    for (int i = 0; i < 25; ++i)
        text += "12/10/26\t10:00:" + QByteArray::number(10 + i) + "\t6" +
                QByteArray::number(i % 10) + ".5\r\n";
    writeAll(p, text);
    importText(p, '\t', list, nullptr);
    // The heading row as the list window writes it.
    const char* heading[] = {"No", "Date", "Time", "Value"};
    for (int c = 0; c < 4; ++c)
        list.setCells(c, 0, QLatin1String(heading[c]));
    const QStringList lines = gridPrintLines([&list](int c, int r) { return list.Cells(c, r); },
                                             list.RowCount(), list.ColCount(), GridRule::List);
    ASSERT_EQ(lines.size(), 26);
    // Columns of 10, 10, 17 and 10 characters, padded with spaces: every heading over its data.
    EXPECT_EQ(lines[0], QStringLiteral("No") + QString(8, QLatin1Char(' ')) +
                            QStringLiteral("Date") + QString(6, QLatin1Char(' ')) +
                            QStringLiteral("Time") + QString(13, QLatin1Char(' ')) +
                            QStringLiteral("Value") + QString(5, QLatin1Char(' ')) +
                            QString(20, QLatin1Char(' ')));
    for (int r = 1; r < 26; ++r) {
        EXPECT_EQ(lines[r].indexOf(QLatin1String("12/10/26")),
                  lines[0].indexOf(QLatin1String("Date")));
        EXPECT_EQ(lines[r].indexOf(QLatin1String("10:00:")),
                  lines[0].indexOf(QLatin1String("Time")));
    }
    EXPECT_EQ(printedCell(QStringLiteral("abcdefghijkl"), 10), QStringLiteral("abcdefghijkl"));
    EXPECT_EQ(printedCell(QStringLiteral("abc"), 10), QStringLiteral("abc") + QString(7, ' '));
    // A cell longer than its column widens the column in every row: never fused with the next.
    const QStringList dates = gridPrintLines(
        [](int c, int r) {
            const QStringList row = r == 0
                                        ? QStringList{"No", "Date", "Time", "Value", ""}
                                        : QStringList{"1", "12 Dec 2026", "10:00:00", "60.5", ""};
            return row[c];
        },
        2, 5, GridRule::List);
    EXPECT_TRUE(dates[1].contains(QLatin1String("12 Dec 2026 10:00:00"))) << dates[1].toStdString();
    EXPECT_EQ(dates[0].indexOf(QLatin1String("Time")), dates[1].indexOf(QLatin1String("10:00:00")));

    // The data capture rule: 12 readings, the heading, and empty slots up to row 100.
    const QStringList capture = gridPrintLines(
        [](int c, int r) {
            if (r == 0)
                return QStringList({"No", "Value", "Date", "Time", "Wei.", "F/S"})[c];
            if (c == 0)
                return QString::number(r);
            return r <= 12 ? QStringLiteral("x") : QString();
        },
        101, 6, GridRule::DataCapture);
    ASSERT_EQ(capture.size(), 101);
    EXPECT_TRUE(capture[0].startsWith(QStringLiteral("No") + QString(8, ' ') + "Value"));
    EXPECT_EQ(capture[0].indexOf(QLatin1String("Wei.")),
              capture[1].indexOf(QLatin1String("x"), 50));
    EXPECT_FALSE(capture[12].isEmpty());
    for (int r = 13; r <= 100; ++r)
        EXPECT_TRUE(capture[r].isEmpty()) << r;

    // Pages of L = 60 lines: row 60 starts page 2 at y = h.
    const auto laid = layoutPrintLines(QStringList(61, QStringLiteral("x")), 10, 605);
    EXPECT_EQ(laid[59].page, 0);
    EXPECT_EQ(laid[59].y, 600);
    EXPECT_EQ(laid[60].page, 1);
    EXPECT_EQ(laid[60].y, 10);
    EXPECT_EQ(layoutPrintLines({QStringLiteral("x")}, 50, 10)[0].y, 50);  // at least one a page
}

TEST(ImportLimits, OnlyRegularFilesAndLinesAcrossChunks) {
    QTemporaryDir dir;
    ListGridModel g;
#ifdef Q_OS_UNIX
    // A ".txt" that is a link to a device never ends: it is refused at once.
    const QString link = dir.filePath(QStringLiteral("zero.txt"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
    EXPECT_FALSE(importText(link, '\t', g, nullptr).opened);
#endif
    EXPECT_FALSE(importText(dir.path(), '\t', g, nullptr).opened);  // a folder

    // Lines that cross the reading chunks (4 MiB) come whole; a line without a separator is a
    // row like any other.
    QByteArray text;
    int lines = 0;
    while (text.size() < (9 << 20)) {
        text += "12/10/26\t10:00:00\t" + QByteArray::number(lines % 1000) + ".5\r\n";
        ++lines;
    }
    text += "end of table\r\nafter\tit\r\n";
    writeAll(dir.filePath(QStringLiteral("big.txt")), text);
    ListGridModel big;
    const ImportResult r = importText(dir.filePath(QStringLiteral("big.txt")), '\t', big, nullptr);
    ASSERT_EQ(r.rows, lines + 2);
    EXPECT_EQ(big.Cells(1, lines + 2), QStringLiteral("after"));
    for (int row : {1, lines / 2, lines})
        EXPECT_EQ(big.Cells(3, row), QString::number((row - 1) % 1000) + QStringLiteral(".5"))
            << row;
}

// Dates as ISO 8601 in one field or two, in a named format, and dates that do not convert.
TEST(DateTimeReaderTest, IsoNamedFormatsAndDatesThatDoNotConvert) {
    DateTimeReader us(QLocale(QLocale::English, QLocale::UnitedStates));
    const double t = 46366.0 + (2 * 3600 + 30 * 60 + 5) * kSecond;  // 2026-12-10 02:30:05
    const auto at = [](std::optional<TDateTime> v, double want) {
        return v && std::abs(*v - want) < 1e-9;
    };
    EXPECT_TRUE(at(us.parseIso("2026-12-10T02:30:05"), t));
    EXPECT_TRUE(at(us.parseIso(" 2026-12-10 02:30:05 "), t));
    EXPECT_TRUE(at(us.parseIso("2026-12-10T02:30:05.250"), t + 0.25 * kSecond));
    for (const char* bad : {"2026-12-10", "2026-13-10T02:30:05", "2026-12-10X02:30:05",
                            "12/10/26 02:30:05", "2026-12-10T25:00:00", "time"})
        EXPECT_FALSE(us.parseIso(bad)) << bad;
    EXPECT_TRUE(at(us.parse("2026-12-10", "02:30:05"), t));
    EXPECT_TRUE(at(us.parse("12/10/26", "02:30:05"), t));
    EXPECT_FALSE(us.parse("31.12.2026", "02:30:05"));
    EXPECT_FALSE(us.parse("31.12.26", "02:30:05"));
    EXPECT_FALSE(us.parse("31.12.26", "02:30:05"));  // remembered, still no date
    EXPECT_TRUE(at(us.parse("12/10/26", "02:30:05"), t));
    DateTimeReader de(QLocale(QLocale::English, QLocale::UnitedStates),
                      QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(de.dateFormat(), QStringLiteral("dd.MM.yyyy"));
    EXPECT_TRUE(at(de.parse("10.12.2026", "02:30:05"), t));
    EXPECT_TRUE(DateTimeReader::isNumericDateFormat(QStringLiteral("yyyy/M/d")));
    EXPECT_FALSE(DateTimeReader::isNumericDateFormat(QStringLiteral("d MMM yyyy")));
    EXPECT_FALSE(DateTimeReader::isNumericDateFormat(QStringLiteral("MM/yyyy")));
    // The C locale (servers, containers) still reads ISO dates.
    DateTimeReader c(QLocale::c());
    EXPECT_TRUE(at(c.parse("2026-12-10", "02:30:05"), t));
    EXPECT_TRUE(at(c.parseIso("2026-12-10T02:30:05"), t));
}

// A table that names no date format (the list window's) reads under the C locale (LANG=C.UTF-8)
// as under the US locale: its dates of numbers month first, ISO dates; and what the program
// wrote under either locale reads back under the other.
TEST(DateTimeReaderTest, TablesReadBackUnderTheCLocale) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const double t = 46366.0 + (2 * 3600 + 30 * 60 + 5) * kSecond;  // 2026-12-10 02:30:05
    const struct {
        QLocale reader;
        const char* date;
        bool reads;
    } cases[] = {
        {QLocale::c(), "12/10/26", true},    {QLocale::c(), "12/10/2026", true},
        {QLocale::c(), " 12/10/26 ", true},  {QLocale::c(), "2026-12-10", true},
        {QLocale::c(), "10 Dec 2026", true}, {QLocale::c(), "13/10/26", false},
        {QLocale::c(), "12/32/26", false},   {QLocale::c(), "10 Foo 2026", false},
        {us, "10 Dec 2026", true},           {us, "12/10/26", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reader.name().toStdString() + " " + c.date);
        DateTimeReader r = DateTimeReader::forTable(c.reader);
        const auto v = r.parse(c.date, "02:30:05");
        EXPECT_EQ(v.has_value(), c.reads);
        if (v && c.reads) {
            EXPECT_NEAR(*v, t, 1e-9);
        }
    }
    for (const QLocale& writer : {us, QLocale::c()})
        for (const QLocale& reader : {us, QLocale::c()}) {
            SCOPED_TRACE(writer.name().toStdString() + " read as " + reader.name().toStdString());
            QByteArray line;
            TextLineFormatter(writer).appendPointLine(line, t, 61.5f, '\t');
            const QList<QByteArray> f = line.split('\t');
            ASSERT_EQ(f.size(), 3);
            DateTimeReader r = DateTimeReader::forTable(reader);
            const auto v = r.parse(f[0], f[1]);
            ASSERT_TRUE(v) << line.toStdString();
            EXPECT_NEAR(*v, t, 1e-9);
        }
    // A table reader that is given its format keeps to it.
    EXPECT_EQ(DateTimeReader::forTable(QLocale(QLocale::German, QLocale::Germany)).dateFormat(),
              QStringLiteral("dd.MM.yy"));
}
