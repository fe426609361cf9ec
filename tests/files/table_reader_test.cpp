/*
 * Tests the line cutter and the parser on a corpus of awkward texts, fed in 7-byte chunks so that
 * lines cross the chunk ends. Each corpus case checks the readings, and also checks that every
 * line ends up as a reading, the header, or a skipped line counted by kind with its first line
 * number. Further tests cover time zones, separators, RFC 4180 quoting, levels written with units
 * and exponents, UTF-16 input, fractional seconds and the wording of the counts. The date reader
 * uses the US English locale, so a date such as 12/10/26 reads as month, day, year.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include <vector>

#include "files/DateTimeText.h"
#include "files/TableReader.h"

namespace {

using table::Skip;

// Keeps the separator the parser settled on, where the other test file keeps the refusal and the
// columns.
struct Read {
    std::vector<table::Reading> readings;
    table::LineCounts counts;
    char separator = 0;
};

// Text through the line cutter and the parser, in chunks of `chunk` bytes so that lines cross
// chunk ends.
Read readText(const QByteArray& text, char preferred, qsizetype chunk = 7) {
    DateTimeReader dates(QLocale(QLocale::English, QLocale::UnitedStates));
    table::Parser parser(dates, preferred);
    Read out;
    table::LineCutter cutter([&](QByteArrayView line, std::int64_t number) {
        if (const auto r = parser.line(line, number))
            out.readings.push_back(*r);
    });
    // sliced makes the last chunk short: 17 bytes with chunk 7 are fed as 7, 7 and 3.
    for (qsizetype at = 0; at < text.size(); at += chunk)
        cutter.feed(QByteArrayView(text).sliced(at, std::min(chunk, text.size() - at)));
    // finish hands on a last line that has no line end, as in the "no line ends at the end" case.
    cutter.finish();
    out.counts = parser.counts();
    out.separator = parser.separator();
    return out;
}

// (kind, count, first line) of what a case expects skipped.
struct Skipped {
    Skip kind;
    std::int64_t count;
    std::int64_t firstLine;
};

// readings is the expected count. skipped lists only the kinds expected to be nonzero, and all
// other kinds must be zero. A headerLine of 0 means no header is expected, and noLevel counts
// readings without a level.
struct Case {
    const char* name;
    QByteArray text;
    int readings;
    std::vector<Skipped> skipped;
    std::int64_t headerLine = 0;
    std::int64_t noLevel = 0;
};

// One reading at 10:00:00 in the locale's short date, with a CR LF line end.
const QByteArray kRow = "12/10/26,10:00:00,60.0\r\n";

// Makes n rows, one second apart, starting from second `from`, with minutes i / 60 and seconds i %
// 60, each padded to two digits. For example, i = 65 gives 10:01:05.
QByteArray rows(int n, int from = 0) {
    QByteArray out;
    for (int i = from; i < from + n; ++i)
        out += "12/10/26,10:" + QByteArray::number(i / 60).rightJustified(2, '0') + ":" +
               QByteArray::number(i % 60).rightJustified(2, '0') + ",60.0\r\n";
    return out;
}

TEST(TableReaderCorpus, EveryLineIsAReadingOrCountedByItsKind) {
    const std::vector<Case> cases = {
        {"20 rows, a blank line, 20 rows",
         rows(20) + "\r\n" + rows(20, 20),
         40,
         {{Skip::Blank, 1, 21}}},
        {"a comment amid the rows",
         rows(20) + "# meter moved\r\n" + rows(20, 20),
         40,
         {{Skip::Comment, 1, 21}}},
        {"a line without a separator",
         rows(20) + "end of part one\r\n" + rows(20, 20),
         40,
         {{Skip::NoTime, 1, 21}}},
        {"a line of NUL bytes (a crash's zeros)",
         rows(20) + QByteArray(64, '\0') + "\n" + rows(20, 20),
         40,
         {{Skip::Nul, 1, 21}}},
        {"NUL bytes before a reading", QByteArray(8, '\0') + kRow, 1, {}},
        {"a line of 5000 characters",
         rows(20) + QByteArray(5000, 'x') + "\r\n" + rows(20, 20),
         40,
         {{Skip::NoTime, 1, 21}}},
        {"a line of 200 KiB, beyond what is held",
         rows(2) + "x," + QByteArray(200 << 10, 'y') + "\n" + rows(2, 2),
         4,
         {{Skip::NoTime, 1, 3}}},
        {"two preamble lines before the header",
         "Survey: park\r\nOperator: A\r\ntime,level\r\n2026-12-10T10:00:00,60.0\r\n",
         1,
         {{Skip::Preamble, 2, 1}},
         3},
        {"a BOM without a header", "\xEF\xBB\xBF" + rows(3), 3, {}},
        {"a BOM and a header", "\xEF\xBB\xBFtime,level\n2026-12-10T10:00:00,60.0\n", 1, {}, 1},
        {"the export's own CSV",
         "time,level\n2026-12-10T09:30:00,60.0\n2026-12-10T09:30:01,\n",
         2,
         {},
         1,
         1},
        {"Z and offsets",
         "2026-12-10T10:00:00Z,60\n2026-12-10T11:00:01+01:00,61\n2026-12-10T05:00:02-0500,62\n",
         3,
         {}},
        {"semicolons and decimal commas",
         "Zeit;Pegel\n2026-12-10T10:00:00;60,5\n2026-12-10 10:00:01;61,5\n",
         2,
         {},
         1},
        {"tabs, the locale's date in its own column", "12/10/26\t10:00:00\t60.0\n", 1, {}},
        {"RFC 4180 quotes",
         "\"time\",\"level, dB\"\n\"2026-12-10T10:00:00\",\"60.5\"\n\"2026-12-10T10:00:01\",61\n",
         2,
         {},
         1},
        {"blank rows of separators only",
         rows(1) + ",,\r\n  \r\n" + rows(1, 1),
         2,
         {{Skip::Blank, 2, 2}}},
        {"lines after the first reading without a time, and one without a level",
         rows(1) + "12/10/26,xx,90\r\n12/10/26,10:00:05,loud\r\n",
         2,
         {{Skip::NoTime, 1, 2}},
         0,
         1},
        {"a zone out of range is no time",
         rows(1) + "2026-12-10T10:00:09+25:00,60\n",
         1,
         {{Skip::NoTime, 1, 2}}},
        {"no line ends at the end", "12/10/26,10:00:00,60.0", 1, {}},
        {"nothing but words", "time,level\nsoon,loud\n", 0, {{Skip::Preamble, 2, 1}}},
        {"empty", "", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = readText(c.text, ',');
        EXPECT_EQ(static_cast<int>(r.readings.size()), c.readings);
        EXPECT_EQ(r.counts.readings, c.readings);
        std::array<table::Tally, table::kSkipKinds> want{};
        for (const Skipped& s : c.skipped)
            want[static_cast<std::size_t>(s.kind)] = {s.count, s.firstLine};
        for (int k = 0; k < table::kSkipKinds; ++k)
            EXPECT_EQ(r.counts.skipped[static_cast<std::size_t>(k)],
                      want[static_cast<std::size_t>(k)])
                << table::skipName(static_cast<Skip>(k));
        EXPECT_EQ(r.counts.headerLine, c.headerLine);
        EXPECT_EQ(r.counts.noLevel.count, c.noLevel);
        // Nothing dropped uncounted: every line is a reading, a header or a skipped line.
        EXPECT_EQ(r.counts.readings + r.counts.skippedTotal() + (c.headerLine ? 1 : 0),
                  r.counts.lines);
    }
}

// Checks that times keep the wall clock as written with the offset beside it. It also checks that
// ';' and decimal commas are found even when ',' is preferred, that fields split as in RFC 4180,
// that a weighting column is read, and which level texts parseLevel refuses.
TEST(TableReaderCorpus, TimesLevelsZonesAndSeparatorsAsRead) {
    const Read z = readText(
        "2026-12-10T10:00:00Z,60\n2026-12-10T11:00:01+01:00,61\n"
        "2026-12-10T05:00:02-0500,62\n2026-12-10T10:00:03,63\n",
        ',');
    ASSERT_EQ(z.readings.size(), 4u);
    const double at10 = tdt::fromDateTime(QDate(2026, 12, 10), QTime(10, 0, 0));
    // The wall time as written, and its offset: Z is +00:00; a time without one has none.
    EXPECT_NEAR(z.readings[1].time, at10 + (3600 + 1) * tdt::kSecond, 1e-9);
    EXPECT_EQ(z.readings[0].offsetS, 0);
    EXPECT_EQ(z.readings[1].offsetS, 3600);
    EXPECT_EQ(z.readings[2].offsetS, -5 * 3600);
    EXPECT_FALSE(z.readings[3].offsetS);
    EXPECT_EQ(z.readings[2].level, 62.0f);

    // ',' is preferred, yet the ';' in the text wins, and 60,5 then reads as 60.5.
    const Read semi = readText("x;y\n2026-12-10T10:00:00;60,5\n", ',');
    EXPECT_EQ(semi.separator, ';');
    ASSERT_EQ(semi.readings.size(), 1u);
    EXPECT_EQ(semi.readings[0].level, 60.5f);

    const Read quoted =
        readText("\"2026-12-10T10:00:00\",\"6\"\"0\"\n\"2026-12-10T10:00:01\",\"61.5", ',');
    ASSERT_EQ(quoted.readings.size(), 2u);
    EXPECT_FALSE(quoted.readings[0].hasLevel);   // 6"0 is no number
    EXPECT_EQ(quoted.readings[1].level, 61.5f);  // an unclosed quote runs to the line's end

    QByteArray scratch;
    QByteArrayView f[4];
    // splitFields writes the fields into f and returns their count. The second field comes out
    // unescaped as b,"c", so it is not a plain slice of the input, and scratch is passed for such
    // text. The spaces around the quoted "d" are dropped.
    EXPECT_EQ(table::splitFields(R"(a,"b,""c""",  "d" ,e)", ',', f, scratch), 4);
    EXPECT_EQ(f[0], "a");
    EXPECT_EQ(f[1], "b,\"c\"");
    EXPECT_EQ(f[2], "d");
    EXPECT_EQ(f[3], "e");

    // A weighting column after the level, in either layout of the times.
    const Read weighted = readText(
        "time,level,weighting\n2026-12-10T10:00:00,60.0,C\n2026-12-10T10:00:01,61.0,A\n"
        "2026-12-10T10:00:02,62.0,loud\n",
        ',');
    ASSERT_EQ(weighted.readings.size(), 3u);
    EXPECT_EQ(weighted.readings[0].weighting, 'C');
    EXPECT_EQ(weighted.readings[1].weighting, 'A');
    EXPECT_EQ(weighted.readings[2].weighting, 0);
    // Date, time, level and weighting sit in four tab-separated columns with no header.
    const Read app = readText("12/10/26\t10:00:00\t45.0\tC\n", '\t');
    ASSERT_EQ(app.readings.size(), 1u);
    EXPECT_EQ(app.readings[0].weighting, 'C');
    EXPECT_EQ(app.readings[0].level, 45.0f);

    // Empty text, NaN, infinity, an overflowing exponent, a number split by a space and a doubled
    // sign each give no value. Surrounding spaces, a '+' and a decimal comma are accepted.
    for (const char* bad : {"", "nan", "inf", "1e999", "6 0", "--60"})
        EXPECT_FALSE(table::parseLevel(bad)) << bad;
    EXPECT_EQ(*table::parseLevel(" +63,4 "), 63.4);
}

TEST(TableReaderCorpus, ADateAndATimeInOneFieldInTheLocalesOrANamedFormat) {
    const double at10 = tdt::fromDateTime(QDate(2026, 12, 10), QTime(10, 0, 0));
    const struct {
        QByteArray line;
        double seconds;  // after 10:00 on 10 Dec 2026
        float level;
        std::optional<std::int32_t> offsetS;
    } cases[] = {{"12/10/26 10:00:02\t60.0\n", 2, 60.0f, std::nullopt},
                 {"12/10/26 10:00:02,60.0\n", 2, 60.0f, std::nullopt},
                 {"12/10/26   2:30:05 PM;61,5\n", 4.5 * 3600 + 5, 61.5f, std::nullopt},
                 {"12/10/26 10:00:03+01:00,62\n", 3, 62.0f, 3600},
                 {"10 Dec 2026 10:00:04,63\n", 4, 63.0f, std::nullopt}};
    for (const auto& c : cases) {
        const Read r = readText(c.line, ',');
        ASSERT_EQ(r.readings.size(), 1u) << c.line.toStdString();
        EXPECT_NEAR(r.readings[0].time, at10 + c.seconds * tdt::kSecond, 1e-9)
            << c.line.toStdString();
        EXPECT_EQ(r.readings[0].level, c.level) << c.line.toStdString();
        EXPECT_EQ(r.readings[0].offsetS, c.offsetS) << c.line.toStdString();
    }
    // A named date format, as --date-format gives it.
    DateTimeReader dates(QLocale::c(), QStringLiteral("dd.MM.yyyy"));
    table::Parser parser(dates, ',');
    const auto r = parser.line("10.12.2026 10:00:05,64.0", 1);
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(r->time, at10 + 5 * tdt::kSecond, 1e-9);
    EXPECT_EQ(r->level, 64.0f);
}

// Each reading's level and the line it starts on, through the cutter in chunks of `chunk` bytes.
std::vector<std::pair<float, std::int64_t>> levelsAndLines(const QByteArray& text,
                                                           qsizetype chunk = 7) {
    DateTimeReader dates(QLocale(QLocale::English, QLocale::UnitedStates));
    table::Parser parser(dates, ',');
    std::vector<std::pair<float, std::int64_t>> out;
    table::LineCutter cutter([&](QByteArrayView line, std::int64_t number) {
        if (const auto r = parser.line(line, number))
            out.emplace_back(r->hasLevel ? r->level : -1.0f, number);
    });
    for (qsizetype at = 0; at < text.size(); at += chunk)
        cutter.feed(QByteArrayView(text).sliced(at, std::min(chunk, text.size() - at)));
    cutter.finish();
    return out;
}

// A quoted field may run over line ends. Its reading keeps the number of the line it started on,
// and the lines it swallowed give no reading. A quote that never closes must not swallow the rest
// of the text: its line reads without a level, and the rows after it still read on their own
// lines.
TEST(TableReaderCorpus, AQuotedFieldKeepsItsLineEndsAndAStrayQuoteLosesNoLine) {
    using LL = std::vector<std::pair<float, std::int64_t>>;
    const QByteArray strayThenMany = "12/10/26,10:00:00,\"note\n" + rows(3000, 1);
    LL many{{-1.0f, 1}};
    for (int i = 0; i < 3000; ++i)
        many.emplace_back(60.0f, i + 2);
    const struct {
        const char* name;
        QByteArray text;
        LL want;
    } cases[] = {
        {"a note holding a pasted line",
         "time,level,note\n2026-12-10T10:00:00,53.0,\"moved\n2026-12-10T10:00:01,99.9\"\n"
         "2026-12-10T10:00:02,52.0,ok\n",
         {{53.0f, 2}, {52.0f, 4}}},
        {"CR LF in and after the quotes, doubled quotes",
         "2026-12-10T10:00:00,53.0,\"a \"\"b\"\"\r\n2026-12-10T10:00:01,99.9\r\nc\"\r\n"
         "2026-12-10T10:00:02,52.0\r\n",
         {{53.0f, 1}, {52.0f, 4}}},
        {"a quoted level and a quoted note",
         "\"2026-12-10T10:00:00\";\"53,0\";\"x\ny\"\n",
         {{53.0f, 1}}},
        {"a quote inside an unquoted field quotes nothing",
         "2026-12-10T10:00:00,53.0,5\" pipe\n2026-12-10T10:00:01,54.0,\n",
         {{53.0f, 1}, {54.0f, 2}}},
        {"a stray quote near the end",
         rows(2) + "12/10/26,10:00:02,\"oops\n" + rows(2, 3),
         {{60.0f, 1}, {60.0f, 2}, {-1.0f, 3}, {60.0f, 4}, {60.0f, 5}}},
        {"a stray quote before more than is held", strayThenMany, many},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(levelsAndLines(c.text), c.want);
        // Each case is run in 7-byte chunks and again in one 1 MiB chunk that holds the whole
        // text, and both runs must give the same list.
        EXPECT_EQ(levelsAndLines(c.text, 1 << 20), c.want);
    }
}

// parseLevel takes a unit of dB in any case, and a weighting letter after it is passed out through
// the pointer. 6,53e1 shows that a decimal comma works together with an exponent.
TEST(TableReaderCorpus, LevelsWithUnitsAndExponentsAndUtf16TextRead) {
    const struct {
        const char* level;
        double value;
        char weighting;
    } levels[] = {{"65.3 dB", 65.3, 0},   {"6.53E+01", 65.3, 0},  {"65,3 dB(A)", 65.3, 'A'},
                  {"65.3dBC", 65.3, 'C'}, {"6,53e1 db", 65.3, 0}, {" +65.3 DB(C) ", 65.3, 'C'},
                  {"6.53e-01", 0.653, 0}};
    for (const auto& c : levels) {
        char weighting = 0;
        const auto v = table::parseLevel(c.level, &weighting);
        ASSERT_TRUE(v) << c.level;
        EXPECT_NEAR(*v, c.value, 1e-9) << c.level;
        EXPECT_EQ(weighting, c.weighting) << c.level;
    }
    // A unit with no number, an unknown weighting Z, an overflowing value, an exponent with no
    // digits and a cut-off unit are all refused.
    for (const char* bad : {"dB", "65.3 dBZ", "1e999 dB", "e5", "65.3 d"})
        EXPECT_FALSE(table::parseLevel(bad)) << bad;

    // A spreadsheet's "Unicode text": UTF-16 with its mark, tabs, CR LF; each order of bytes.
    const QString text = QStringLiteral(
        "Zeit\tPegel\r\n2026-12-10T10:00:00\t65,3 dB\r\n"
        "2026-12-10T10:00:01\t6,54E+01\r\n");
    // Each character is written as two bytes after the byte order mark, low byte first when little
    // is true. The text is read in both orders and must give the same result.
    for (const bool little : {true, false}) {
        QByteArray bytes = little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (const QChar ch : text) {
            const char lo = static_cast<char>(ch.unicode() & 0xFF);
            const char hi = static_cast<char>(ch.unicode() >> 8);
            bytes.append(little ? lo : hi).append(little ? hi : lo);
        }
        // Tab is preferred here, and the decimal commas and the " dB" unit must still read once
        // the text is decoded.
        const Read r = readText(bytes, '\t');
        ASSERT_EQ(r.readings.size(), 2u) << little;
        EXPECT_NEAR(r.readings[0].level, 65.3f, 1e-4) << little;
        EXPECT_NEAR(r.readings[1].level, 65.4f, 1e-4) << little;
        EXPECT_EQ(r.counts.headerLine, 1) << little;
    }
}

// Fractions of any length are rounded to the nearest millisecond: .2496 gives 1250 and .2494 gives
// 1249. .9999999 carries into the next second, giving 2000.
TEST(TableReaderCorpus, TimeFractionsOfAnyLengthReadToTheNearestMillisecond) {
    const double at10 = tdt::fromDateTime(QDate(2026, 12, 10), QTime(10, 0, 0));
    const struct {
        const char* time;
        double ms;  // after 10:00:00
    } cases[] = {{"2026-12-10T10:00:01.250000", 1250},  {"2026-12-10T10:00:01.250000000Z", 1250},
                 {"2026-12-10T10:00:01.2496", 1250},    {"2026-12-10T10:00:01.2494+01:00", 1249},
                 {"2026-12-10 10:00:01.9999999", 2000}, {"2026-12-10T10:00:01.5", 1500}};
    for (const auto& c : cases) {
        const Read r = readText(QByteArray(c.time) + ",60.0\n", ',');
        ASSERT_EQ(r.readings.size(), 1u) << c.time;
        // Dividing by kMsPerDay shows that times count in days, so the tolerance of 1e-10 is about
        // 8.6 µs.
        EXPECT_NEAR(r.readings[0].time, at10 + c.ms / tdt::kMsPerDay, 1e-10) << c.time;
    }
}

TEST(TableReaderCorpus, CountsAreToldByKindWithTheirFirstLines) {
    table::LineCounts c;
    c.skipped[static_cast<std::size_t>(Skip::Blank)] = {2, 5};
    c.skipped[static_cast<std::size_t>(Skip::NoTime)] = {1, 17};
    EXPECT_EQ(
        table::countsText(c),
        QStringList{"lines skipped: 3 (2 blank, first at line 5; 1 without a time, line 17)"});
    EXPECT_TRUE(table::countsText(table::LineCounts{}).isEmpty());
}

}  // namespace
