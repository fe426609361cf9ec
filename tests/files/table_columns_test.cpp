/*
 * Tests how the table reader picks its columns, either from a header's names or from the user's
 * choice, and how it reads rows that have no time column. Each test feeds text through a
 * LineCutter whose callback hands every cut line and its number to a Parser, and keeps each
 * reading the parser returns. After finish, the test reads the parser's counts, its refusal text
 * and its description of the columns it chose. A refused table must give no readings, and a table
 * that is read must give an empty refusal.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include <vector>

#include "files/DateTimeText.h"
#include "files/TableColumns.h"
#include "files/TableReader.h"

namespace {

using table::Role;

// What one read of a text leaves behind: the readings in the order the parser returned them, the
// line counts, the refusal (empty when the table was read) and the chosen columns as text.
struct Read {
    std::vector<table::Reading> readings;
    table::LineCounts counts;
    QString refusal;
    QString columns;
};

// Feeds the whole text as one piece, then calls finish so that a last line without a line end
// still reaches the parser. Counts, refusal and columns are taken only after finish, once every
// line has been seen. When options is left at its default, the parser runs with no column choice,
// start or epoch.
Read readText(const QByteArray& text, char preferred, table::ReadOptions options = {}) {
    DateTimeReader dates(QLocale(QLocale::English, QLocale::UnitedStates));
    table::Parser parser(dates, preferred, std::move(options));
    Read out;
    // The cutter calls back once per line. Lines that give no reading, such as a header, a skipped
    // line or any line of a refused table, add nothing to readings.
    table::LineCutter cutter([&](QByteArrayView line, std::int64_t number) {
        if (const auto r = parser.line(line, number))
            out.readings.push_back(*r);
    });
    cutter.feed(text);
    cutter.finish();
    out.counts = parser.counts();
    out.refusal = parser.refusal();
    // columns() can return null, and then columns stays an empty string.
    if (const table::Columns* c = parser.columns())
        out.columns = c->describe();
    return out;
}

// Each header name must map to the listed role. The roles are compared through roleName, so a
// failure prints names rather than enum values. The cases show that a weighting letter, a time
// constant or a suffix still leaves a level. They also show that max, min, peak and percentile
// names take their own roles, and that names such as lmax_time or max_min fall to Other.
TEST(TableColumns, NamesOfOtherInstrumentsColumnsTellTheirRoles) {
    const std::vector<std::pair<const char*, Role>> cases = {
        {"LAeq", Role::Level},          {"Leq", Role::Level},
        {"LAS", Role::Level},           {"LAF", Role::Level},
        {"\"LAeq,1s\"", Role::Level},   {"LAeq 1min", Role::Level},
        {"dB(A)", Role::Level},         {"dB(A) F", Role::Level},
        {"level", Role::Level},         {"Level [dB]", Role::Level},
        {"noise_LAeq", Role::Level},    {"leq_mean", Role::Level},
        {"LCeq", Role::Level},          {"LAFmax", Role::Max},
        {"LASmax", Role::Max},          {"LCpeak", Role::Max},
        {"noise_LA_max", Role::Max},    {"lmax", Role::Max},
        {"noise_LA_min", Role::Min},    {"LA10", Role::Statistic},
        {"LA90", Role::Statistic},      {"l50", Role::Statistic},
        {"time", Role::Time},           {"Date/Time", Role::Time},
        {"[hh:mm:ss]", Role::Time},     {"Logger Time", Role::Time},
        {"timestamp", Role::Time},      {"lmax_time", Role::Other},
        {"end", Role::Other},           {"measured_s", Role::Other},
        {"Date", Role::Date},           {"[YYYY-MM-DD]", Role::Date},
        {"year", Role::Year},           {"Second", Role::Second},
        {"duration_s", Role::Duration}, {"Interval (min)", Role::Duration},
        {"samples", Role::Index},       {"weighting", Role::Weighting},
        {"Record Type", Role::Kind},    {"Invalid", Role::Invalid},
        {"63Hz", Role::Other},          {"speed", Role::Other},
        {"max_min", Role::Other},
    };
    for (const auto& [name, role] : cases)
        EXPECT_EQ(table::roleName(table::roleOf(name)), table::roleName(role)) << name;
    // The weighting is the letter taken from the name, and a name with no weighting letter gives
    // 0.
    EXPECT_EQ(table::weightingOfName("LCeq"), 'C');
    EXPECT_EQ(table::weightingOfName("dB(A)"), 'A');
    EXPECT_EQ(table::weightingOfName("level"), 0);
    // A duration column in minutes gives 60, the number of seconds in its unit.
    EXPECT_EQ(table::durationUnitOf("Interval (min)"), 60);
}

// Tables a reader by places would read with a wrong column, or cut, without a word: each is
// refused (naming the columns and the option) or read right and told.
TEST(TableColumns, TenAmbiguousTablesAreEachRefusedOrReadRightAndTold) {
    // refusal is a piece of text that the refusal must contain. level and extraFields are checked
    // only for cases that are read.
    struct Case {
        const char* name;
        QByteArray text;
        const char* refusal;  // a part of the refusal; nullptr: read
        float level = 0;      // the first reading's level when read
        std::int64_t extraFields = 0;
    };
    // Two distinct times a minute apart, so that a table with two clock columns holds two
    // different values.
    const QByteArray t1 = "2026-12-10T10:00:00", t2 = "2026-12-10T10:01:00";
    // Every case prefers ',' as the separator, yet the ';' tables still read, so the separator is
    // found from the text. In the comma table with decimal commas, 65,3 splits into two fields.
    // The level is then 65, and each of the two rows has one field more than the header's 2, which
    // gives extraFields 2.
    const std::vector<Case> cases = {
        {"two Leq of two weightings", "time,LAeq,LCeq\n" + t1 + ",56.7,60.1\n",
         "'LAeq' (column 2), 'LCeq' (column 3); choose one with --level"},
        {"slow and fast", "time;LAS;LAF\n" + t1 + ";56.7;58.0\n", "'LAS' (column 2), 'LAF'"},
        {"peak and max before the level", "time,LCpeak,LAFmax,LAeq\n" + t1 + ",86.7,70.0,56.7\n",
         nullptr, 56.7f},
        {"only a maximum", "time,LAFmax\n" + t1 + ",70.0\n", "only maxima, minima or statistics"},
        {"statistics before the level", "time,LA90,LA10,LAeq\n" + t1 + ",40,50,45.5\n", nullptr,
         45.5f},
        {"two clocks", "Logger Time,Meter Time,LAeq\n" + t1 + "," + t2 + ",56.7\n",
         "'Logger Time' (column 1), 'Meter Time' (column 2); choose with --time"},
        {"two durations", "time,duration,interval,LAeq\n" + t1 + ",60,60,56.7\n",
         "choose with --duration"},
        {"the time after the level", "LAeq;time\n56.7;" + t1 + "\n", nullptr, 56.7f},
        {"a decimal comma in a comma table", "time,level\n" + t1 + ",65,3\n" + t2 + ",65,4\n",
         nullptr, 65.0f, 2},
        {"a decimal comma in a ';' table", "time;LAeq\n" + t1 + ";65,3\n", nullptr, 65.3f},
        {"a level with its unit", "time,dB(A)\n" + t1 + ",65.3 dB\n", nullptr, 65.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = readText(c.text, ',');
        // A refused table must yield no readings at all, not even for the rows before the refusal.
        if (c.refusal) {
            EXPECT_TRUE(r.readings.empty());
            EXPECT_TRUE(r.refusal.contains(QLatin1String(c.refusal))) << r.refusal.toStdString();
            continue;
        }
        EXPECT_TRUE(r.refusal.isEmpty()) << r.refusal.toStdString();
        ASSERT_FALSE(r.readings.empty());
        EXPECT_FLOAT_EQ(r.readings[0].level, c.level);
        // Rows holding more fields than the header are counted. The count is 0 in every read case
        // except the decimal comma in a comma table.
        EXPECT_EQ(r.counts.extraFields.count, c.extraFields);
        if (c.extraFields) {
            // The same count is also given in words, with the header's field count and the number
            // of rows.
            EXPECT_TRUE(table::countsText(r.counts).join('\n').contains(
                QLatin1String("more fields than the header's 2: 2")));
        }
    }
}

// Builds a ColumnChoice. level is a column name or a column number counted from 1, time lists one
// or more columns, and weighting names a column of weighting letters. An empty string means no
// choice.
table::ColumnChoice choose(const char* level, QStringList time = {}, const char* weighting = "") {
    table::ColumnChoice c;
    c.level = QLatin1String(level);
    c.time = std::move(time);
    c.weighting = QLatin1String(weighting);
    return c;
}

// A name matches without regard to case, so lceq finds LCeq. A number picks a column even when
// there is no header. A name with no header has nothing to match, so it is refused.
TEST(TableColumns, TheUsersChoiceReadsTheColumnsItNames) {
    const QByteArray twoLevels = "time,LAeq,LCeq\n2026-12-10T10:00:00,56.7,60.1\n";
    struct Case {
        const char* name;
        QByteArray text;
        table::ColumnChoice choice;
        float level;
        char weighting;
        const char* refusal = nullptr;
    };
    // In the six-column case, the row 60.5,A,F,2026,12,10,10,0,5 takes its level from column 1 and
    // its weighting from column 2. It takes year, month, day, hour, minute and second from columns
    // 4 to 9, and column 3 goes unused. Its second field of 5 puts the time 5 s after 10:00.
    const std::vector<Case> cases = {
        {"by name", twoLevels, choose("lceq"), 60.1f, 'C'},
        {"by number", twoLevels, choose("2"), 56.7f, 'A'},
        {"a name the header lacks", twoLevels, choose("LZeq"), 0, 0,
         "no column of the header is named 'LZeq'"},
        {"a name without a header", "2026-12-10T10:00:00,56.7,60.1\n", choose("LCeq"), 0, 0,
         "no header"},
        {"a number without a header", "2026-12-10T10:00:00,56.7,60.1\n", choose("3"), 60.1f, 0},
        {"six time columns by number", "60.5,A,F,2026,12,10,10,0,5\n",
         choose("1", {"4", "5", "6", "7", "8", "9"}, "2"), 60.5f, 'A'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table::ReadOptions o;
        o.columns = c.choice;
        const Read r = readText(c.text, ',', o);
        if (c.refusal) {
            EXPECT_TRUE(r.refusal.contains(QLatin1String(c.refusal))) << r.refusal.toStdString();
            EXPECT_TRUE(r.readings.empty());
            continue;
        }
        ASSERT_EQ(r.readings.size(), 1u) << r.refusal.toStdString();
        EXPECT_FLOAT_EQ(r.readings[0].level, c.level);
        // The weighting comes from the chosen column's name (LAeq gives 'A') or from a weighting
        // column. With neither, as in the headerless number case, it is 0.
        EXPECT_EQ(r.readings[0].weighting, c.weighting);
        // Every row reads at 10:00:00 except the six-column one, whose seconds field adds 5 s.
        EXPECT_NEAR(r.readings[0].time,
                    tdt::fromDateTime(QDate(2026, 12, 10), QTime(10, 0, 0)) +
                        (c.text.startsWith("60.5") ? 5 * tdt::kSecond : 0),
                    1e-9);
    }
}

// Covers a time split over Date and Time columns with a row of units under the header, a time
// built from six named columns, and a log with record-type and invalid-flag columns.
TEST(TableColumns, HeadersNamingTwoOrSixTimeColumnsAMaxAndADuration) {
    const TDateTime ten = tdt::fromDateTime(QDate(2026, 12, 10), QTime(10, 0, 0));
    // A broadband logger's log: instrument data, the header, a row of units under it.
    const Read logger = readText(
        "# Instrument\tXL\n# Serial\t123\n"
        "Date\tTime\tLAeq\tLAFmax\tLA90\tDuration\n"
        "[YYYY-MM-DD]\t[hh:mm:ss]\t[dB]\t[dB]\t[dB]\t[s]\n"
        "2026-12-10\t10:00:00\t55.5\t70.1\t40.0\t60\n"
        "2026-12-10\t10:01:00\t56.5\t71.1\t41.0\t60\n",
        ',');
    // Six lines give only two readings: the two '#' lines, the header and the row of units give
    // none.
    ASSERT_EQ(logger.readings.size(), 2u);
    EXPECT_EQ(logger.readings[0].time, ten);
    EXPECT_FLOAT_EQ(logger.readings[1].level, 56.5f);
    EXPECT_FLOAT_EQ(*logger.readings[1].max, 71.1f);
    EXPECT_EQ(logger.readings[1].durationS, 60);
    EXPECT_EQ(logger.counts.headerLine, 3);
    // LA90 gets the Statistic role but is not among the chosen columns. Date and Time are joined
    // into one time.
    EXPECT_EQ(logger.columns, QStringLiteral("time 'Date' + 'Time', level 'LAeq', max 'LAFmax', "
                                             "duration 'Duration'"));

    const Read six =
        readText("year,month,day,hour,minute,second,LAeq\n2026,12,10,10,0,1.5,50\n", ',');
    ASSERT_EQ(six.readings.size(), 1u);
    EXPECT_EQ(six.readings[0].time, ten + 1.5 * tdt::kSecond);

    // A time history with record marks and a flag of invalid rows: each counted by its kind.
    const Read history = readText(
        "Record Type , Date/Time           , LAeq  , Invalid\n"
        "Start       , 2026-12-10  10:00:00,       ,\n"
        "Data        , 2026-12-10  10:00:00, 60.0  , 0\n"
        "Data        , 2026-12-10  10:00:01, 99.0  , 1\n"
        "Data        , 2026-12-10  10:00:02, 61.0  , 0\n"
        "Stop        , 2026-12-10  10:00:03,       ,\n",
        ',');
    ASSERT_EQ(history.readings.size(), 2u);
    EXPECT_NEAR(history.readings[1].time, ten + 2 * tdt::kSecond, 1e-9);
    EXPECT_EQ(history.counts[table::Skip::Mark].count, 2);
    EXPECT_EQ(history.counts[table::Skip::Invalid].count, 1);
    EXPECT_EQ(history.counts[table::Skip::Invalid].firstLine, 4);
}

// Without a time column, each reading's time is the start plus the interval times its position
// among the readings. Epoch stamps are turned into wall times by the offset that epochOffset
// returns.
TEST(TableColumns, RowsWithoutATimeTakeTheStartAndIntervalAndEpochsTheirZone) {
    const TDateTime ten = tdt::fromDateTime(QDate(2026, 12, 10), QTime(10, 0, 0));
    table::ReadOptions o;
    o.start = ten;
    o.intervalS = 0.5;
    // A sample numbered log: comment lines, the header, a level a row.
    o.comments = ";";
    const Read sampled = readText(
        "; made by a logic analyser\nsamples,dB(A) F\n1,60.0\n2,61.0\n"
        "3,\n4,62.0\n",
        ',', o);
    // Row 3, with its empty level, is kept as a reading without a level and keeps its place. The
    // fourth reading is therefore at 3 × 0.5 = 1.5 s after the start.
    ASSERT_EQ(sampled.readings.size(), 4u);
    EXPECT_EQ(sampled.readings[3].time, ten + 1.5 * tdt::kSecond);
    EXPECT_FLOAT_EQ(sampled.readings[3].level, 62.0f);
    EXPECT_FALSE(sampled.readings[2].hasLevel);
    // The first line starts with ';', which options.comments names as the comment mark, so it is
    // counted as a comment.
    EXPECT_EQ(sampled.counts[table::Skip::Comment].count, 1);

    // A bare list of levels.
    const Read bare = readText("55.5\n56.5\n", ',', o);
    ASSERT_EQ(bare.readings.size(), 2u);
    EXPECT_EQ(bare.readings[1].time, ten + 0.5 * tdt::kSecond);

    // Millisecond epoch stamps. epochOffset is given a qint64 and here always returns 3600 s. The
    // test expects that offset both to shift the wall time and to be kept in offsetS.
    table::ReadOptions e;
    e.epoch = table::EpochUnit::Milliseconds;
    e.epochOffset = [](qint64) { return 3600; };
    const Read epoch = readText("ts,LAeq\n1765360800250,60\n", ',', e);
    ASSERT_EQ(epoch.readings.size(), 1u);
    // 2025-12-10T10:00:00.250Z is 11:00:00.250 at +01:00.
    EXPECT_NEAR(epoch.readings[0].time,
                tdt::fromDateTime(QDate(2025, 12, 10), QTime(11, 0, 0, 250)), 1e-9);
    EXPECT_EQ(epoch.readings[0].offsetS, 3600);
}

}  // namespace
