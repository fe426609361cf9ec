/*
 * Tests the logic behind the level graph: the state block that GraphDocument saves and loads,
 * figures taken over all points or between cursors, locale-dependent texts, real-time rate
 * helpers, recording, annotations, default setup, and the graph file with its optional trailers.
 * The helpers series and richDocument build the documents most tests start from. Several tests
 * compare fast paths (block summaries, block histograms, pointAt) with a plain scan of the points,
 * including after points change. Nulls, places never written (X of 0) and levels outside 20..140
 * dB are expected to count as no reading throughout.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <random>

#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <climits>

#include "analysis/Summary.h"
#include "core/LocaleText.h"
#include "files/GraphFile.h"
#include "graph/Annotations.h"
#include "graph/CursorTime.h"
#include "graph/GraphDocument.h"
#include "graph/GraphSetup.h"
#include "graph/GraphStatistics.h"
#include "graph/Recording.h"

namespace {

using tdt::kSecond;
// Times are day numbers whose fraction is the time of day (0.25 is 06:00), so steps of kSecond
// move one second.
constexpr double kT0 = 46366.25;  // 2026-12-10 06:00:00

// Builds a document with one series, one point per level, spaced one second apart from start.
// setPoints comes first because setX and setY write into places that already exist.
GraphDocument series(std::initializer_list<float> levels, double start = kT0) {
    GraphDocument d;
    d.setPoints(static_cast<int>(levels.size()));
    int i = 0;
    for (float y : levels) {
        d.setX(0, i, start + i * kSecond);
        d.setY(0, i, y);
        ++i;
    }
    return d;
}

// Fills many parts of the state block at once: manual scales, a look with title, colours, line
// type and grid, a null level at index 1, annotations 5 and 6, and a cursor line. A round trip of
// this document therefore checks more than the points.
GraphDocument richDocument() {
    GraphDocument d = series({60.1f, kNullLevel, 70.5f, 80.2f, 45.0f});
    d.scaleControlX = ScaleControl::ManualMinAndMax;
    d.manualMinX = kT0;
    d.manualMaxX = kT0 + 10 * kSecond;
    d.scaleControlY = ScaleControl::ManualMinAndMax;
    d.manualMinY = 30;
    d.manualMaxY = 130;
    d.look.mainTitle = QStringLiteral("Plant room — north wall");
    d.look.backColor = PEargb(255, 10, 20, 30);
    d.look.subsetLineTypes = {LineType::Dash};
    d.look.gridStyle = GridStyle::Thick;
    d.look.dataHotSpots = true;
    d.annotations[5] = {kT0 + kSecond, 72.5, AnnotationType::Cross, QString(),
                        PEargb(255, 1, 2, 3)};
    d.annotations[6] = {kT0 + 2 * kSecond, 90, AnnotationType::Text, QStringLiteral("door"),
                        PEargb(255, 255, 255, 255)};
    d.vertLines[0] = {kT0, QStringLiteral("|t06:00:00\n60.1dB")};
    return d;
}

// On leaving the scope, the default QLocale goes back to en_US rather than to the locale that was
// set before. The tests here take en_US as their baseline.
struct LocaleScope {
    explicit LocaleScope(const QLocale& l) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

}  // namespace

TEST(StateBlock, RoundTripGivesEqualState) {
    const GraphDocument d = richDocument();
    GraphDocument back;
    QString error;
    // loadState reports failure by returning false and filling the error text. The text is
    // streamed out so a failure shows why.
    ASSERT_TRUE(back.loadState(d.saveState(), &error)) << error.toStdString();
    EXPECT_TRUE(back == d);
    // Equality alone could hide rounding of the times, so one time is compared exactly.
    EXPECT_EQ(back.x(3), d.x(3));  // exact times, not rounded
    EXPECT_EQ(back.annotation(6).text, QStringLiteral("door"));
}

// Each damaged block must be refused, must come with a message, and must leave the target document
// exactly as it was. loadState therefore may not write into the document before the whole block
// has been checked.
TEST(StateBlock, DamagedBlocksAreRefusedAndChangeNothing) {
    const QByteArray good = richDocument().saveState();
    const GraphDocument before = series({50, 51});
    std::vector<QByteArray> bad;
    // Cuts at 0, 3, 7 and 12 bytes end inside the header words. Half and one byte short end inside
    // the points and the tail.
    for (qsizetype n : {qsizetype(0), qsizetype(3), qsizetype(7), qsizetype(12), good.size() / 2,
                        good.size() - 1})
        bad.push_back(good.left(n));
    // Point count forged to two billion, and an annotation count far beyond the block.
    QByteArray forged = good;
    // The tests use this header layout: version at byte 4, series count at byte 8, point count at
    // byte 12.
    qToLittleEndian<qint32>(0x7FFFFFFF, forged.data() + 12);
    bad.push_back(forged);
    // Two billion series of no points: nothing to read, but no chart has them.
    GraphDocument empty;
    QByteArray manySeries = empty.saveState();
    qToLittleEndian<qint32>(0x7FFFFFFF, manySeries.data() + 8);
    bad.push_back(manySeries);
    // A small count of 17 is refused as well, so the limit is on the number of series itself, not
    // only on the bytes that are left.
    qToLittleEndian<qint32>(17, manySeries.data() + 8);
    bad.push_back(manySeries);
    QByteArray wrongVersion = good;
    // An unknown version byte must be refused even though everything after it is valid.
    wrongVersion[4] = 9;
    bad.push_back(wrongVersion);
    // A fixed seed makes the 200 random blocks the same on every run, so a failure can be
    // repeated.
    QRandomGenerator rng(7);
    for (int k = 0; k < 200; ++k) {
        QByteArray r(static_cast<qsizetype>(rng.bounded(1, 400)), Qt::Uninitialized);
        for (char& c : r)
            c = static_cast<char>(rng.bounded(256));
        // Half of the random blocks carry a valid 8-byte header, so parsing gets past the version
        // check into the garbage behind it.
        if (k % 2 == 0)
            r.replace(0, 8, good.left(8));  // right header, garbage behind it
        bad.push_back(r);
    }
    for (const QByteArray& b : bad) {
        // A fresh copy for each block, so a partial write by one failed load cannot carry over
        // into the next comparison.
        GraphDocument d = before;
        QString error;
        EXPECT_FALSE(d.loadState(b, &error)) << b.size();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(d == before);
    }
}

// A level or time that is no number is refused like any other damage: Avg, Max and Min would
// show "nan".
TEST(StateBlock, NumbersThatAreNoNumbersAreRefused) {
    const GraphDocument before = series({50, 51});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each case damages a different field. Indices 0, 2 and 4 exist because richDocument has five
    // points.
    const std::pair<const char*, std::function<void(GraphDocument&)>> cases[] = {
        {"nan level", [nan](GraphDocument& d) { d.setY(0, 2, static_cast<float>(nan)); }},
        {"infinite level", [inf](GraphDocument& d) { d.setY(0, 0, static_cast<float>(-inf)); }},
        {"nan time", [nan](GraphDocument& d) { d.setX(0, 1, nan); }},
        {"infinite time", [inf](GraphDocument& d) { d.setX(0, 4, inf); }},
        {"nan null level", [nan](GraphDocument& d) { d.nullY = static_cast<float>(nan); }},
        {"infinite scale", [inf](GraphDocument& d) { d.manualMaxY = inf; }},
    };
    for (const auto& [name, damage] : cases) {
        SCOPED_TRACE(name);
        GraphDocument bad = richDocument();
        // The damage is made before saving: saveState writes the bad value without complaint, so
        // only loadState can catch it.
        damage(bad);
        GraphDocument d = before;
        QString error;
        // Loaded into a copy of a different document, so that d == before shows nothing was taken
        // over.
        EXPECT_FALSE(d.loadState(bad.saveState(), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(d == before);
    }
}

TEST(GraphDocumentTest, EveryLookSettingRoundTripsAndOldBlocksStillLoad) {
    // Every field of GraphLook gets a value different from its default, so a field skipped by save
    // or load would break the look comparison.
    GraphDocument d = series({60, 61});
    GraphLook& l = d.look;
    l.mainTitle = QStringLiteral("Compressor room");
    l.subTitle = QStringLiteral("night shift");
    l.xAxisLabel = QStringLiteral("Zeit");
    l.yAxisLabel = QStringLiteral("dB(A)");
    l.foreColor = PEargb(255, 1, 2, 3);
    l.backColor = PEargb(255, 4, 5, 6);
    l.deskColor = PEargb(255, 7, 8, 9);
    l.textColor = PEargb(255, 10, 11, 12);
    l.yAxisColor = PEargb(255, 13, 14, 15);
    l.subsetColors = {PEargb(255, 16, 17, 18)};
    l.subsetLineTypes = {LineType::DashDot};
    l.gridStyle = GridStyle::Thick;
    l.viewingStyle = kViewMonochrome;
    // Fonts are held as the comma-separated QFont description strings.
    l.titleFont = QStringLiteral("Serif,14,-1,5,700,0,0,0,0,0");
    l.labelFont = QStringLiteral("Sans,9,-1,5,400,1,0,0,0,0");
    l.axisFont = QStringLiteral("Mono,7,-1,5,400,0,0,0,0,0");
    GraphDocument back;
    ASSERT_TRUE(back.loadState(d.saveState()));
    EXPECT_TRUE(back.look == d.look);

    // A block of the first version (no fonts) loads with the chart's own fonts.
    GraphDocument plain = series({70});
    // Builds a version 1 block from a version 2 block by cutting the fonts out and lowering the
    // version byte.
    QByteArray v2 = plain.saveState();
    // The fonts are three empty strings (12 bytes) before the annotation count and the two
    // cursor lines (4 + 2 x 12 bytes) at the end.
    const qsizetype fonts = v2.size() - 28 - 12;
    // Three zero length words confirm the cut lands exactly on the empty fonts.
    ASSERT_EQ(v2.mid(fonts, 12), QByteArray(12, '\0'));
    QByteArray v1 = v2;
    v1.remove(fonts, 12);
    // Byte 4 is the version. With version 1, the loader must not expect fonts.
    v1[4] = 1;
    GraphDocument old;
    QString error;
    ASSERT_TRUE(old.loadState(v1, &error)) << error.toStdString();
    // Passes only if a block without fonts loads to the same empty fonts that plain saved.
    EXPECT_TRUE(old == plain);
}

// Each case gives the expected mean, highest and lowest with their indices, and the sampling rate.
// The mean is of the dB values themselves: 60, 70, 80 gives 70. On ties, the first index is kept.
TEST(GraphStatisticsTest, WholeGraph) {
    struct Case {
        const char* name;
        std::vector<float> levels;
        double avg;
        float max;
        int maxIndex;
        float min;
        int minIndex;
        double rate;
    } cases[] = {
        {"mean of dB values", {60, 70, 80}, 70.0, 80, 2, 60, 0, 1.0},
        {"ties keep the first", {65, 70, 70, 65}, 67.5, 70, 1, 65, 0, 1.0},
        {"one point", {55.5f}, 55.5, 55.5f, 0, 55.5f, 0, 0.0},
        {"null points are not levels", {kNullLevel, 60, kNullLevel, 80}, 70.0, 80, 3, 60, 1, 1.0},
        {"levels the meter cannot measure are none", {60, 150, 70, 10}, 65.0, 70, 2, 60, 0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphDocument d;
        d.setPoints(static_cast<int>(c.levels.size()));
        for (int i = 0; i < d.points(); ++i) {
            d.setX(0, i, kT0 + i * kSecond);
            d.setY(0, i, c.levels[static_cast<std::size_t>(i)]);
        }
        const GraphStatistics s = graphStatistics(d);
        // count is every point, measured or not. levels, checked below, counts only real readings.
        EXPECT_EQ(s.count, d.points());
        EXPECT_NEAR(s.average, c.avg, 1e-9);
        EXPECT_EQ(s.max, c.max);
        EXPECT_EQ(s.maxIndex, c.maxIndex);
        EXPECT_EQ(s.min, c.min);
        EXPECT_EQ(s.minIndex, c.minIndex);
        // Points one second apart give a rate of 1.0. A single point gives 0, because there is no
        // spacing to measure.
        EXPECT_NEAR(s.samplingRate, c.rate, 1e-6);
        EXPECT_EQ(s.first, kT0);
    }
    // Two nulls leave no level to average, and levels reports 0.
    EXPECT_EQ(graphStatistics(series({kNullLevel, kNullLevel})).levels, 0);
}

TEST(GraphStatisticsTest, PlacesNeverWrittenAreNoPoints) {
    // A recording stopped after 3 of 6 samples, a cancelled conversion, a save mid-recording:
    // the rest keeps X 0 and Y 0 (Clear) or Y null.
    GraphDocument d = series({70, 60, 80, 0, 0, 0});
    // Sets places 3..5 to X of 0, as they would be if never written.
    for (int i = 3; i < 6; ++i)
        d.setX(0, i, 0);
    GraphDocument unwritten = series({0, 70, 60, 80});
    unwritten.setX(0, 0, 0);
    for (const GraphDocument* doc : {&d, &unwritten}) {
        const GraphStatistics s = graphStatistics(*doc);
        EXPECT_EQ(s.levels, 3);
        EXPECT_EQ(s.timed, 3);
        EXPECT_EQ(s.min, 60);
        EXPECT_NEAR(s.average, 70.0, 1e-9);
        // first must come from a written point: taking the X of 0 at index 0 would fail this test.
        EXPECT_GT(s.first, kT0 - kSecond);
        EXPECT_NEAR(s.samplingRate, 1.0, 1e-6);
        // Also checks rangeFigures over the full index range of each document, to confirm it skips
        // the same places as graphStatistics.
        const RangeFigures c = rangeFigures(*doc, 0, doc->points() - 1);
        EXPECT_EQ(c.levels, 3);
        EXPECT_EQ(c.min, 60);
        EXPECT_GT(c.minX, kT0);
    }
    // 2000 places all at zero: count stays 2000, but nothing is timed or measured. The rate comes
    // out as 0.0 rather than a division by zero.
    GraphDocument none;
    none.setPoints(2000);
    none.fillX(0);
    none.fillY(0);
    const GraphStatistics s = graphStatistics(none);
    EXPECT_EQ(s.count, 2000);
    EXPECT_EQ(s.timed, 0);
    EXPECT_EQ(s.levels, 0);
    EXPECT_EQ(s.samplingRate, 0.0);
}

// Fixed series with a repeated 80 and a null at index 5, so one table can cover swapped cursors, a
// single point, ties and nulls.
TEST(GraphStatisticsTest, BetweenCursors) {
    const GraphDocument d = series({60, 80, 70, 80, 50, kNullLevel, 90});
    struct Case {
        int a, b;
        double avg;
        float max;
        double maxX;
        float min;
        double minX;
    } cases[] = {
        {0, 2, 70.0, 80, kT0 + kSecond, 60, kT0},
        {2, 0, 70.0, 80, kT0 + kSecond, 60, kT0},                    // swapped thumbs
        {2, 2, 70.0, 70, kT0 + 2 * kSecond, 70, kT0 + 2 * kSecond},  // one point
        {1, 4, 70.0, 80, kT0 + kSecond, 50, kT0 + 4 * kSecond},      // tie nearest lo
        {4, 6, 70.0, 90, kT0 + 6 * kSecond, 50, kT0 + 4 * kSecond},  // null left out
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE shows the cursor pair in failure output.
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
        const RangeFigures s = rangeFigures(d, c.a, c.b);
        EXPECT_NEAR(s.average, c.avg, 1e-9);
        EXPECT_EQ(s.max, c.max);
        EXPECT_DOUBLE_EQ(s.maxX, c.maxX);
        EXPECT_EQ(s.min, c.min);
        EXPECT_DOUBLE_EQ(s.minX, c.minX);
    }
}

TEST(GraphStatisticsTest, BlockSummariesAnswerAsAScanWould) {
    // A few blocks of points with nulls, unwritten places and ties, ranges across block edges,
    // and points changed between the questions.
    std::mt19937 rng(5);
    GraphDocument d;
    d.setPoints(5000);
    for (int i = 0; i < d.points(); ++i) {
        // Every 97th place from 13 is left unwritten and every 31st from 7 is null, so both kinds
        // of gap fall inside and across summary blocks.
        d.setX(0, i, i % 97 == 13 ? 0.0 : kT0 + i * kSecond);
        d.setY(0, i, i % 31 == 7 ? kNullLevel : static_cast<float>(40 + rng() % 50));
    }
    // Reference scan: it skips places never written and non-levels, and uses strict comparisons so
    // the first index wins ties. levelRange must agree on count, sum and both indices.
    const auto scan = [&d](int lo, int hi) {
        GraphDocument::LevelRange r;
        for (int i = lo; i <= hi; ++i) {
            if (d.x(i) == 0 || !analysis::isLevel(d.y(i)))
                continue;
            ++r.levels;
            r.sum += d.y(i);
            if (r.maxI < 0 || d.y(i) > d.y(r.maxI))
                r.maxI = i;
            if (r.minI < 0 || d.y(i) < d.y(r.minI))
                r.minI = i;
        }
        return r;
    };
    // Three rounds, with changes after each, test that the summaries are brought up to date after
    // setY and setPoints rather than kept stale.
    for (int round = 0; round < 3; ++round) {
        for (int q = 0; q < 300; ++q) {
            const int a = static_cast<int>(rng() % 5000), b = static_cast<int>(rng() % 5000);
            const int lo = std::min(a, b), hi = std::max(a, b);
            const auto fast = d.levelRange(lo, hi);
            const auto slow = scan(lo, hi);
            ASSERT_EQ(fast.levels, slow.levels) << lo << ".." << hi;
            ASSERT_NEAR(fast.sum, slow.sum, 1e-6);
            ASSERT_EQ(fast.maxI, slow.maxI) << lo << ".." << hi;
            ASSERT_EQ(fast.minI, slow.minI) << lo << ".." << hi;
        }
        // A new maximum in the middle, levels the meter cannot measure, an appended point, a
        // cleared stretch.
        d.setY(0, 2500 + round, 200.0f);
        d.setY(0, 2600 + round, 139.9f);
        d.setPoints(d.points() + 1);
        // The appended point has a time but its 10 dB is below 20, so it adds no level.
        d.setX(0, d.points() - 1, kT0);
        d.setY(0, d.points() - 1, 10.0f);
        for (int i = 100; i < 1300; ++i)
            d.setY(0, i, kNullLevel);
    }
    // Unlike rangeFigures, levelRange does not swap a reversed range: lo above hi gives nothing.
    EXPECT_EQ(d.levelRange(3000, 2000).levels, 0);
    // 200 dB never counts, so the loudest over the whole document is the 139.9 written in the
    // rounds.
    EXPECT_EQ(rangeFigures(d, 0, d.points() - 1).max, 139.9f);
}

TEST(GraphStatisticsTest, AcousticFiguresFromBlockHistogramsMatchTheReadings) {
    // Long enough for several histogram blocks; nulls left out. First in order (the blocks are
    // kept and brought up to date as points come), then with unwritten places in between.
    std::mt19937 rng(9);
    GraphDocument d;
    d.setPoints(200'000);
    for (int i = 0; i < d.points(); ++i) {
        d.setX(0, i, kT0 + i * kSecond);
        // Levels are whole tenths from 35.0 to 94.9 dB, with every 777th place null.
        d.setY(0, i, i % 777 == 3 ? kNullLevel : static_cast<float>((350 + rng() % 600) / 10.0));
    }
    // check compares acousticOf with the analysis engine run on a plain copy of x and y, over
    // several index ranges. The ranges are the whole document, two that span many points, and a
    // single point.
    const auto check = [&d] {
        std::vector<double> x;
        std::vector<float> y;
        for (int i = 0; i < d.points(); ++i) {
            x.push_back(d.x(i));
            y.push_back(d.y(i));
        }
        // The copied Timeline is built from the points in index order. The 0 passed with the null
        // level is the same kind of value tests elsewhere give for the null level.
        const analysis::Timeline plain(analysis::Series{x, y, kNullLevel, 0});
        for (const auto& [lo, hi] :
             {std::pair{0, d.points() - 1}, {1, 65'537}, {70'000, 140'000}, {5, 5}}) {
            SCOPED_TRACE(lo);
            const analysis::LevelDistribution want =
                analysis::levelsOf(plain, selectionOf(d, lo, hi), nullptr);
            const analysis::LevelDistribution got = acousticOf(d, lo, hi);
            EXPECT_GT(got.total(), 0);
            EXPECT_EQ(got.total(), want.total());
            EXPECT_NEAR(got.laeq(), want.laeq(), 1e-9);
            for (const int n : {10, 50, 90})
                EXPECT_EQ(got.ln(n), want.ln(n));
        }
    };
    check();
    // While the points are in time order and all written, the document's timeline reads them where
    // they are instead of copying them.
    EXPECT_TRUE(d.timeline().inPlace());
    // A recording goes on: a point more, a level changed in an early block, an exclusion.
    d.setPoints(d.points() + 1);
    d.setX(0, d.points() - 1, kT0 + 200'000.5 * kSecond);
    d.setY(0, d.points() - 1, 99.9f);
    d.setY(0, 10, 120.0f);
    // An exclusion from second 100 to second 90'000 must be left out alike by the block histograms
    // and by the reference.
    d.exclusions = {{analysis::toTick(kT0 + 100 * kSecond),
                     analysis::toTick(kT0 + 90'000 * kSecond), "talking"}};
    check();
    // Point 10 was set to 120 dB and is the loudest of the 21 readings in 0..20, so L1 there is
    // 120.
    EXPECT_EQ(acousticOf(d, 0, 20).ln(1), 120.0);
    // Unwritten places in between: the readings are taken in time order.
    for (int i = 5; i < d.points(); i += 1001)
        d.setX(0, i, 0.0);
    check();
    EXPECT_FALSE(d.timeline().inPlace());
    // A level that is no whole tenth: the readings themselves are taken.
    d.setY(0, 10, 61.25f);
    // A single reading of 61.25 gives an LAeq of 61.25. A figure taken from tenth bins would give
    // 61.2 or 61.3 and fail this check.
    EXPECT_NEAR(acousticOf(d, 10, 10).laeq(), 61.25, 1e-5);
    check();
}

TEST(GraphStatisticsTest, ExportTextOfAWindowNeverFilled) {
    StatisticTexts t;
    t.dataNo = QStringLiteral("0");
    t.avgAll = QStringLiteral("***.* dB ");
    t.samplingRate = QStringLiteral("0.2");
    // Fields never set still print their labels: the level@time fields show a bare "@", and the
    // others end right after the colon.
    EXPECT_EQ(exportStatisticText(t),
              QStringLiteral("Start Time:\nSampling Rate:0.2\nDataNo:0\nAvg.:***.* dB \n"
                             "Maximum:@\nMinimum:@\nCursor A:@\nCursor B:@\n"
                             "Max.Between A and B:@\nMin.Between A and B:@\n"
                             "Avg. Between A and B:\n"
                             "Leq:\nL10:\nL50:\nL90:\nLeq Between A and B:\n"
                             "L10 Between A and B:\nL50 Between A and B:\nL90 Between A and B:\n"));
}

TEST(LocaleTextTest, LevelsTimesAndLabels) {
    LocaleScope en(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(localetext::fixed1(1234.56), QStringLiteral("1234.6"));
    // In en_US the hour carries no leading zero, and no time zone name is appended.
    EXPECT_EQ(localetext::timeText(kT0 + 15 * kSecond).left(7), QStringLiteral("6:00:15"));
    EXPECT_FALSE(localetext::timeText(kT0).contains(QLatin1String("UTC")));
    // A cursor label has the same form as richDocument's cursor line: "|t", the time, a newline,
    // and the level with "dB".
    const QString label = cursorLabel(kT0, 65.3f);
    EXPECT_TRUE(label.startsWith(QLatin1String("|t6:00:00")));
    EXPECT_TRUE(label.endsWith(QLatin1String("\n65.3dB")));
    {
        LocaleScope de(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(localetext::fixed1(1234.5), QStringLiteral("1234,5"));
        // kT0 + 4 h 15 min 30 s is 10:15:30. The German locale writes 65,3 and joins level and
        // time with "@".
        EXPECT_EQ(mouseReadout(kT0 + 30 * kSecond + 15 * 60 * kSecond + 4 * 3600 * kSecond, 65.3),
                  QStringLiteral("65,3dB@10:15:30"));
        EXPECT_EQ(rateListTexts().first(), QStringLiteral("0,25"));
    }
}

TEST(RealTimeRates, EntriesPeriodsAndLists) {
    // The entry of the rate recorded: the next multiple of the meter's 0.25 s frame interval.
    const std::pair<double, int> entries[] = {
        {0.1, 0}, {0.25, 0}, {0.2500001, 0}, {0.26, 1}, {0.5, 1},  {0.75, -1}, {1.0, 2},
        {2.0, 3}, {5.0, 4},  {10.0, 5},      {20.0, 6}, {30.0, 7}, {30.5, -1}, {60.0, -1}};
    for (auto [rate, entry] : entries)
        EXPECT_EQ(rateEntry(rate), entry) << rate;
    // recordedRate rounds up to the next multiple of 0.25 s with 0.25 as the least: 0.6 becomes
    // 0.75 and 1.1 becomes 1.25. Large rates stay as asked.
    const std::pair<double, double> taken[] = {{0.1, 0.25}, {0.2, 0.25}, {0.25, 0.25},
                                               {0.3, 0.5},  {0.5f, 0.5}, {0.6, 0.75},
                                               {1.1, 1.25}, {30, 30},    {86400, 86400}};
    for (auto [asked, rate] : taken)
        EXPECT_DOUBLE_EQ(recordedRate(asked), rate) << asked;
    // No notice is given when the rate asked is the rate recorded. Below one frame, the text says
    // every reading is kept. Otherwise it names both rates.
    EXPECT_TRUE(rateTakenText(0.5).isEmpty());
    EXPECT_TRUE(rateTakenText(0.1).contains(QLatin1String("every reading is recorded")));
    EXPECT_TRUE(rateTakenText(0.3).contains(QLatin1String("every 0.5 s, not every 0.3 s")));
    // 2000 points at 0.2 s are 400 s, shown as 0:6:40. The second argument pads minutes and
    // seconds to two digits.
    EXPECT_EQ(periodText(periodSeconds(2000, 0.2f), false), QStringLiteral("0:6:40"));
    EXPECT_EQ(periodText(periodSeconds(2000, 0.2), true), QStringLiteral("0:06:40"));
    // 99999 × 30 s = 2'999'970 s = 833 h 19 min 30 s. The hours are not wrapped at a day.
    EXPECT_EQ(periodText(periodSeconds(99999, 30), true), QStringLiteral("833:19:30"));
    EXPECT_EQ(periodSeconds(99999, 1e30), INT_MAX);  // typed nonsense stays a number
    // A negative rate gives a period of 0, not a negative time.
    EXPECT_EQ(periodSeconds(10, -2), 0);
    EXPECT_EQ(rateListTexts(),
              QStringList({"0.25", "0.5", "1.0", "2.0", "5.0", "10.0", "20.0", "30.0"}));
}

TEST(Recording, SamplesKeepTheRateAndStopTrimsToThem) {
    RecordingState rec;
    // 0.3 s is asked. Frames arrive every 250 ms, so a sample can only be taken on every second
    // frame.
    rec.rate = 0.3f;
    GraphDocument d;
    startRecording(rec, d, 5, kT0);
    EXPECT_EQ(d.points(), 5);
    // -9999 is the running maximum before any sample.
    EXPECT_EQ(rec.maxLevel, -9999);
    // Frames every 250 ms: only those 0.3 s or more after the last sample are taken.
    double now = kT0;
    std::vector<double> taken;
    for (int f = 1; f <= 8; ++f) {
        now = kT0 + f * 0.25 * kSecond;
        // The third argument is the frame's millisecond count. Frames 1..8 fall at 0.25..2.0 s:
        // frame 1 is taken, frame 2 is only 0.25 s later, frame 3 is 0.5 s later, and so on,
        // giving frames 1, 3, 5 and 7.
        if (recordSample(rec, d, f * 250, {now, 3600}, 60.0f + f, false).taken)
            taken.push_back(now);
    }
    ASSERT_EQ(taken.size(), 4u);
    for (std::size_t i = 1; i < taken.size(); ++i)
        EXPECT_GE((taken[i] - taken[i - 1]) / kSecond, 0.3 - 1e-6);
    EXPECT_EQ(rec.sampleCount, 4);
    EXPECT_EQ(rec.maxLevel, 67.0f);  // frames 1, 3, 5 and 7
    // stopRecording trims the points to the samples taken, ends the X scale at the stop time, and
    // returns the mean of the sampled levels: 61, 63, 65 and 67 give 64.
    const double avg = stopRecording(rec, d, now);
    EXPECT_EQ(d.points(), 4);
    EXPECT_DOUBLE_EQ(d.manualMaxX, now);
    EXPECT_NEAR(avg, (61 + 63 + 65 + 67) / 4.0, 1e-9);
    EXPECT_FALSE(rec.running);
}

TEST(Recording, ANewRecordingStartsWithoutTheOldOnesMarks) {
    RecordingState rec;
    rec.rate = 1.0f;
    GraphDocument d;
    startRecording(rec, d, 3, kT0);
    // Marks added during the first recording must not survive startRecording of the next one.
    d.exclusions.push_back({analysis::toTick(kT0), analysis::toTick(kT0 + kSecond), "door"});
    d.tasks.push_back({"grinding", analysis::toTick(kT0), analysis::toTick(kT0 + kSecond), 2});
    stopRecording(rec, d, kT0 + 2 * kSecond);
    startRecording(rec, d, 3, kT0 + 60 * kSecond);
    EXPECT_TRUE(d.exclusions.empty());
    EXPECT_TRUE(d.tasks.empty());
}

TEST(Recording, AWallClockSetBackDoesNotStopTheSamples) {
    RecordingState rec;
    rec.rate = 1.0f;
    GraphDocument d;
    startRecording(rec, d, 10, kT0);
    // Frames a second apart; after the second the wall clock goes back an hour.
    for (int f = 0; f < 4; ++f) {
        // From frame 2 on, the stamp is an hour earlier while the millisecond count keeps rising.
        // All four frames are still taken, so the spacing is judged on the count, not on the
        // stamp.
        const double stamp = kT0 + f * kSecond - (f >= 2 ? 3600 * kSecond : 0);
        EXPECT_TRUE(recordSample(rec, d, 1000 + f * 1000, {stamp, 3600}, 60, false).taken) << f;
    }
    EXPECT_EQ(rec.sampleCount, 4);
}

TEST(Recording, FullCapacityAndFastestRateRedraws) {
    RecordingState rec;
    rec.rate = 0.1f;
    GraphDocument d;
    startRecording(rec, d, 3, kT0);
    std::vector<bool> redraw, full;
    for (int f = 1; f <= 3; ++f) {
        const double t = kT0 + f * 0.25 * kSecond;
        // The last argument true asks for redraws. The expected pattern shows a redraw only at
        // frame 2, and full only once the third of three places is written.
        const SampleResult r = recordSample(rec, d, f * 250, {t, 3600}, 50, true);
        redraw.push_back(r.redraw);
        full.push_back(r.full);
    }
    EXPECT_EQ(redraw, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(full, (std::vector<bool>{false, false, true}));
    // A recording without capacity is full at its first frame, and writes nothing.
    startRecording(rec, d, 0, kT0);
    // With a capacity of 0, the first frame already reports full and no sample is counted.
    EXPECT_TRUE(recordSample(rec, d, 100'000, {kT0 + 1, 3600}, 50, false).full);
    EXPECT_EQ(rec.sampleCount, 0);
}

TEST(Annotations, ListedErasedAndPlaced) {
    GraphDocument d = series({60, 61, 62});
    // last is the highest annotation index used so far and is advanced by each placement. Starting
    // at 4, the first new annotation gets index 5.
    int last = 4;
    placeAnnotation(d, last, AnnotationType::Cross, kT0, 60, QString());
    placeAnnotation(d, last, AnnotationType::Cross, kT0 + kSecond, 61, QString());
    // A text annotation with empty text still uses up an index (7) but is not listed. After four
    // placements, last is 8 and three rows are listed.
    placeAnnotation(d, last, AnnotationType::Text, kT0 + 2 * kSecond, 62, QString());  // empty
    placeAnnotation(d, last, AnnotationType::Text, kT0 + 2 * kSecond, 62, QStringLiteral("fan"));
    EXPECT_EQ(last, 8);
    auto rows = listAnnotations(d);
    ASSERT_EQ(rows.size(), 3u);
    // A cross is listed with "X" as its contents.
    EXPECT_EQ(rows[0].contents, QStringLiteral("X"));
    EXPECT_EQ(rows[1].index, 6);
    EXPECT_EQ(rows[2].contents, QStringLiteral("fan"));
    eraseAnnotation(d, rows[1].index);
    rows = listAnnotations(d);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].index, 8);
    // Erasing takes an annotation off the list but leaves its position stored.
    EXPECT_DOUBLE_EQ(d.annotation(6).x, kT0 + kSecond);  // an erased one keeps its place
    // markDataPoint writes the fixed hot-spot annotation: a yellow cross whose text ends with the
    // level, one decimal and "dB", after a carriage return.
    markDataPoint(d, 0, 1);
    EXPECT_EQ(d.annotation(kHotSpotAnnotation).type, AnnotationType::Cross);
    EXPECT_EQ(d.annotation(kHotSpotAnnotation).color, PEargb(255, 255, 255, 0));
    EXPECT_TRUE(d.annotation(kHotSpotAnnotation).text.endsWith(QLatin1String("\r61.0 dB")));
    EXPECT_TRUE(listAnnotations(series({1})).empty());
}

TEST(Annotations, NewOnesNeverOverwriteLoadedOrOtherWindowsOnes) {
    // A graph file brings annotations 5..7; the process-wide counter has been reset by a Clear
    // in another window.
    GraphDocument loaded = series({60, 61, 62});
    for (int k = 5; k <= 7; ++k)
        loaded.annotations[k] = {kT0 + kSecond, 70.0 + k, AnnotationType::Cross, QString(),
                                 PEargb(255, 255, 255, 255)};
    const GraphDocument before = loaded;
    const auto listed = listAnnotations(loaded);
    ASSERT_EQ(listed.size(), 3u);  // every annotation of the file can be erased
    EXPECT_EQ(listed.front().index, 5);
    int last = 4;
    // The new index is above both last and the highest index in the document: the file's 5..7 with
    // last at 4 give 8, so no loaded annotation is overwritten.
    EXPECT_EQ(placeAnnotation(loaded, last, AnnotationType::Text, kT0, 65, QStringLiteral("new")),
              8);
    EXPECT_EQ(last, 8);
    for (int k = 5; k <= 7; ++k)
        EXPECT_EQ(loaded.annotation(k), before.annotation(k)) << k;

    // A counter ahead of this window's annotations is respected too.
    GraphDocument other = series({60});
    // In a document with no annotations, a counter already at 8 still gives 9, so annotations of
    // other windows are not reused.
    EXPECT_EQ(placeAnnotation(other, last, AnnotationType::Cross, kT0, 60, QString()), 9);

    // Annotations moved out of view by Clear are not offered for erasing.
    moveOutOfView(loaded, 3, lastUsedAnnotation(loaded));
    EXPECT_TRUE(listAnnotations(loaded).empty());
    // With no annotations, lastUsedAnnotation gives 4, the value just below the first user index.
    EXPECT_EQ(lastUsedAnnotation(series({1})), 4);
}

TEST(GraphSetupTest, DefaultLookAndTemplate) {
    GraphDocument d = series({70, 71});
    d.annotations[5] = {};
    // Without a template, initGraphDocument returns false but still sets up the document. The old
    // points and annotation 5 are replaced by 2000 null places, none drawn, with the scales from
    // the arguments.
    EXPECT_FALSE(initGraphDocument(d, 1, 130, 30, kT0 + 400 * kSecond, kT0, 2000, nullptr));
    EXPECT_EQ(d.points(), 2000);
    EXPECT_FALSE(d.isDrawn(0, 0));
    EXPECT_EQ(d.y(1999), kNullLevel);
    EXPECT_EQ(d.manualMinY, 30);
    EXPECT_EQ(d.manualMaxY, 130);
    EXPECT_EQ(d.manualMinX, kT0);
    EXPECT_EQ(d.look.backColor, PEargb(255, 0, 0, 0));
    EXPECT_EQ(d.look.foreColor, PEargb(255, 190, 190, 190));
    EXPECT_EQ(d.look.subsetColors.front(), PEargb(255, 255, 255, 0));
    EXPECT_EQ(d.look.yAxisColor, PEargb(255, 255, 0, 0));
    EXPECT_EQ(d.look.xAxisLabel, QStringLiteral("Time"));
    EXPECT_EQ(d.look.gridStyle, GridStyle::Dot);

    GraphDocument styled = richDocument();
    styled.look.xAxisLabel = QStringLiteral("Zeit");
    const QByteArray block = styled.saveState();
    GraphDocument e;
    // With a template that loads, only the look is taken from the block. The point count, scales
    // and empty annotations come from the arguments.
    EXPECT_TRUE(initGraphDocument(e, 1, 130, 30, kT0 + 500 * kSecond, kT0, 500, &block));
    EXPECT_EQ(e.look.xAxisLabel, QStringLiteral("Zeit"));
    EXPECT_EQ(e.look.backColor, styled.look.backColor);
    EXPECT_EQ(e.points(), 500);
    EXPECT_EQ(e.manualMinY, 30);
    EXPECT_TRUE(e.annotations.empty());
    EXPECT_FALSE(e.isDrawn(0, 0));
    // A template that does not load leaves the default look.
    const QByteArray broken = block.left(20);
    GraphDocument f;
    EXPECT_FALSE(initGraphDocument(f, 1, 130, 30, 0, 0, 10, &broken));
    EXPECT_EQ(f.look.xAxisLabel, QStringLiteral("Time"));
}

TEST(GraphFileTest, RoundTripAndRefusals) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ghf"));
    const GraphDocument d = richDocument();
    QString error;
    ASSERT_TRUE(writeGraphFile(d, path, &error));
    auto block = readGraphBlock(path, &error);
    ASSERT_TRUE(block.has_value());
    GraphDocument back;
    ASSERT_TRUE(back.loadState(*block));
    EXPECT_TRUE(back == d);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    // The file is a 4-byte little-endian length followed by the block, so the length word equals
    // the file size minus 4.
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData()), quint32(bytes.size() - 4));
    auto write = [&](const QByteArray& b) {
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(b);
    };
    // Extra bytes after the block are accepted.
    write(bytes + QByteArray("trailing"));
    EXPECT_TRUE(readGraphBlock(path, &error).has_value());
    // Too short for the length word, one byte short of the block, or a length of about two billion
    // with three bytes behind it: each gives "Stream read error".
    for (const QByteArray& b : {bytes.left(3), bytes.left(bytes.size() - 1),
                                QByteArray("\xff\xff\xff\x7f"
                                           "abc",
                                           7)}) {
        write(b);
        error.clear();
        EXPECT_FALSE(readGraphBlock(path, &error).has_value());
        EXPECT_EQ(error, QStringLiteral("Stream read error"));
    }
    // A missing file gives a different message, one that begins with "Cannot open file".
    EXPECT_FALSE(readGraphBlock(dir.filePath(QStringLiteral("none.ghf")), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot open file \"")));
}

TEST(GraphFileTest, ExclusionsAndTasksFollowTheBlockOnlyWhenThereAreAny) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ghf"));
    GraphDocument d = richDocument();
    QString error;
    const auto fileBytes = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Without marks: the length and the block, byte for byte as ever.
    ASSERT_TRUE(writeGraphFile(d, path, &error));
    const QByteArray block = d.saveState();
    char length[4];
    qToLittleEndian(static_cast<quint32>(block.size()), length);
    const QByteArray plain = QByteArray(length, 4) + block;
    EXPECT_EQ(fileBytes(), plain);
    // The read must replace marks left from an earlier read: stale marks come back empty when the
    // file has none.
    const GraphMarks stale{{{1, 2, "stale"}}, {}};
    GraphMarks marks = stale;
    ASSERT_TRUE(readGraphBlock(path, &error, &marks).has_value());
    EXPECT_TRUE(marks.empty());

    // With marks: they follow the block; a reader of the block alone reads the same block.
    d.exclusions = {{analysis::toTick(kT0), analysis::toTick(kT0 + 5 * kSecond), "talking"},
                    {analysis::toTick(kT0 + 9 * kSecond), analysis::toTick(kT0 + 10 * kSecond),
                     "rain \xc3\xa9"}};
    d.tasks = {{"grinding", analysis::toTick(kT0), analysis::toTick(kT0 + 60 * kSecond), 2.5}};
    ASSERT_TRUE(writeGraphFile(d, path, &error));
    const QByteArray withMarks = fileBytes();
    // Marks are appended after the block as a trailer tagged "SDAN", so a reader that wants the
    // block alone still reads it unchanged.
    EXPECT_TRUE(withMarks.startsWith(plain));
    EXPECT_TRUE(withMarks.mid(plain.size()).startsWith("SDAN"));
    EXPECT_EQ(*readGraphBlock(path, &error), block);
    ASSERT_TRUE(readGraphBlock(path, &error, &marks).has_value());
    EXPECT_EQ(marks.exclusions, d.exclusions);
    EXPECT_EQ(marks.tasks, d.tasks);
    // A template takes the look only.
    ASSERT_TRUE(writeGraphFile(d, path, &error, false));
    EXPECT_EQ(fileBytes(), plain);

    // Anything after the block that is no whole trailer of ours is ignored, as it always was.
    const QByteArray trailer = withMarks.mid(plain.size());
    QByteArray badTask = trailer;
    // Zeroes the last 8 bytes of the trailer, which belong to the task's hours (2.5 is written
    // there), making the hours 0.
    badTask.chop(8);
    badTask.append(QByteArray(8, '\0'));  // 0 hours
    QByteArray badCount = trailer;
    // A count of 1000 at byte 12 of the trailer promises far more entries than follow.
    qToLittleEndian<qint32>(1000, badCount.data() + 12);
    QByteArray badReserved = trailer;
    badReserved[7] = '\x46';
    for (const QByteArray& after :
         {QByteArray("trailing"), trailer.left(trailer.size() - 1), trailer + "x", badTask,
          badCount, badReserved, QByteArray("SDAN\x02\x00\x00\x00\x00\x00\x00\x00", 12)}) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(plain + after);
        out.close();
        marks = stale;
        const auto read = readGraphBlock(path, &error, &marks);
        ASSERT_TRUE(read.has_value()) << after.toHex().toStdString();
        EXPECT_EQ(*read, block);
        EXPECT_TRUE(marks.empty()) << after.toHex().toStdString();
    }
}

// A recording's offsets follow the block in a trailer of their own, after the marks, only when
// there are any; a zone trailer that is not exactly ours is skipped, the marks still read.
TEST(GraphFileTest, OffsetsFollowInATrailerOfTheirOwn) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ghf"));
    GraphDocument d = richDocument();
    d.exclusions = {{1000, 2000, "door"}};
    // Offset data is written as a second trailer tagged "SDTZ", after the marks trailer.
    d.offsets = {{0, 7200}, {3, 3600}};
    d.nominalIntervalS = 0.25;
    QString error;
    ASSERT_TRUE(writeGraphFile(d, path, &error));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    const QByteArray block = d.saveState();
    const QByteArray marks = marksTrailer({d.exclusions, d.tasks});
    const QByteArray zone = bytes.mid(4 + block.size() + marks.size());
    ASSERT_EQ(bytes.mid(4 + block.size(), marks.size()), marks);
    ASSERT_TRUE(zone.startsWith("SDTZ"));

    // readBack writes the block with the given trailers, reads marks and offsets, and applies them
    // with takeMarks to a freshly loaded document.
    const auto readBack = [&](const QByteArray& trailers) {
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.left(4 + block.size()) + trailers);
        out.close();
        GraphMarks m;
        EXPECT_TRUE(readGraphBlock(path, &error, &m).has_value());
        GraphDocument back;
        EXPECT_TRUE(back.loadState(block));
        takeMarks(back, std::move(m));
        return back;
    };
    // The two trailers are read in either order.
    for (const QByteArray& trailers : {marks + zone, zone + marks}) {
        const GraphDocument back = readBack(trailers);
        EXPECT_EQ(back.offsets, d.offsets);
        EXPECT_EQ(back.nominalIntervalS, 0.25);
        EXPECT_EQ(back.exclusions, d.exclusions);
    }
    // Only offsets: the marks reader of an older program finds no marks of its own there.
    EXPECT_FALSE(readMarksTrailer(zone));
    EXPECT_EQ(readBack(zone).offsets, d.offsets);

    // Not exactly ours: skipped, the marks kept.
    const auto changed = [&](qsizetype at, std::initializer_list<char> b) {
        QByteArray z = zone;
        for (char c : b)
            z[at++] = c;
        return z;
    };
    const struct {
        const char* name;
        QByteArray zone;
    } bad[] = {
        {"another version", changed(4, {2})},
        {"reserved word", changed(6, {1})},
        {"interval of a year", changed(12, {0, 0, 0, 0, 0, 0, 0x7f, 0x41})},
        {"more changes than bytes", changed(20, {9})},
        {"places not rising", changed(36, {0})},
        {"offset beyond a day", changed(47, {0x7f})},
    };
    // A zone trailer with any of these changes is dropped whole, with no offsets and an interval
    // of 0, while the marks trailer before it is still read.
    for (const auto& [name, z] : bad) {
        SCOPED_TRACE(name);
        ASSERT_EQ(z.size(), zone.size());
        const GraphDocument back = readBack(marks + z);
        EXPECT_TRUE(back.offsets.empty());
        EXPECT_EQ(back.nominalIntervalS, 0);
        EXPECT_EQ(back.exclusions, d.exclusions);
    }
    // Without offsets nothing of it is written.
    d.offsets.clear();
    ASSERT_TRUE(writeGraphFile(d, path, &error));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Without offsets, the file ends after the marks trailer.
    EXPECT_EQ(f.readAll(), bytes.left(4 + block.size()) + marks);
}

// The figures between two points leave the exclusions out alike whether the analysis reads the
// points where they are (block summaries) or a copy of them (a recording with offsets from UTC).
// The window's highest, lowest and mean are the engine's, whichever way the points come: levels
// it leaves out (over 140 or under 20 dB) and readings of a time given again count in none.
TEST(GraphStatisticsTest, RangeFiguresAreTheEnginesSummary) {
    struct Case {
        const char* name;
        std::vector<double> seconds;
        std::vector<float> levels;
        bool zoned;
    };
    // Of 60, 150, 70, 10, null and 65, only 60, 70 and 65 count, giving a maximum of 70 and a
    // minimum of 60. The zoned case repeats this with a copied timeline.
    const Case cases[] = {
        {"in order", {0, 1, 2, 3, 4, 5}, {60, 150, 70, 10, kNullLevel, 65}, false},
        {"with a zone", {0, 1, 2, 3, 4, 5}, {60, 150, 70, 10, kNullLevel, 65}, true},
        {"a time given again", {0, 1, 1, 2, 3}, {60, 90, 70, 150, 65}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphDocument d;
        d.setPoints(static_cast<int>(c.levels.size()));
        for (int i = 0; i < d.points(); ++i) {
            d.setX(0, i, kT0 + c.seconds[static_cast<std::size_t>(i)] * kSecond);
            d.setY(0, i, c.levels[static_cast<std::size_t>(i)]);
        }
        if (c.zoned)
            d.offsets.push_back({0, 3600});
        // The engine's summary of the document's timeline is the reference for the window's count,
        // mean, highest and lowest.
        const analysis::Summary want = analysis::summarize(d.timeline(), {});
        const RangeFigures f = rangeFigures(d, 0, d.points() - 1);
        EXPECT_EQ(f.levels, want.count);
        EXPECT_NEAR(f.average, want.average, 1e-9);
        EXPECT_EQ(f.max, want.lmax);
        EXPECT_EQ(f.min, want.lmin);
        EXPECT_EQ(f.max, 70.0f);
        EXPECT_EQ(f.min, 60.0f);
    }
    // A live recording's running highest and lowest, and its mean at the stop, leave them out.
    RecordingState rec;
    rec.rate = 1.0f;
    GraphDocument r;
    startRecording(rec, r, 4, kT0);
    const float levels[] = {60, 150, 10, 70};
    for (int i = 0; i < 4; ++i)
        recordSample(rec, r, (i + 1) * 1000, {kT0 + i * kSecond, 3600}, levels[i], false);
    EXPECT_EQ(rec.maxLevel, 70.0f);
    EXPECT_EQ(rec.minLevel, 60.0f);
    EXPECT_NEAR(stopRecording(rec, r, kT0 + 4 * kSecond), 65.0, 1e-9);
}

TEST(GraphStatisticsTest, RangeFiguresLeaveExclusionsOutOnEveryPath) {
    const double t0 = 46366.0;
    GraphDocument inPlace;
    inPlace.setPoints(5000);
    std::mt19937 random(7);
    for (int i = 0; i < inPlace.points(); ++i) {
        inPlace.setX(0, i, t0 + i * tdt::kSecond);
        inPlace.setY(0, i, 40.0f + static_cast<float>(random() % 500) / 10.0f);
    }
    // 99 dB lies above every random level (at most 89.9), so it would be the maximum if the
    // exclusion were ignored.
    inPlace.setY(0, 1500, 99.0f);  // the loudest, inside the exclusion
    inPlace.exclusions.push_back({analysis::toTick(t0 + 1200 * tdt::kSecond),
                                  analysis::toTick(t0 + 3100 * tdt::kSecond), "x"});
    GraphDocument copied = inPlace;
    // Wall times an hour ahead of UTC: the stretches are instants.
    copied.offsets.push_back({0, 3600});
    for (analysis::Stretch& x : copied.exclusions) {
        x.from -= analysis::kTicksPerHour;
        x.to -= analysis::kTicksPerHour;
    }
    ASSERT_TRUE(inPlace.timeline().inPlace());
    ASSERT_FALSE(copied.timeline().inPlace());
    // The ranges include one that starts before the exclusion, one wholly inside it (no levels),
    // and one with swapped cursors.
    for (const auto& [lo, hi] : {std::pair{0, 4999}, {100, 1300}, {1250, 3000}, {3000, 1100}}) {
        const RangeFigures a = rangeFigures(inPlace, lo, hi);
        const RangeFigures b = rangeFigures(copied, lo, hi);
        // A scan of the kept readings.
        int levels = 0;
        double sum = 0;
        float highest = 0;
        for (int i = std::min(lo, hi); i <= std::max(lo, hi); ++i) {
            // Point i is at second i, so the exclusion from second 1200 to 3100 removes indices
            // 1200..3099.
            if (i >= 1200 && i < 3100)
                continue;
            ++levels;
            sum += inPlace.y(i);
            highest = std::max(highest, inPlace.y(i));
        }
        EXPECT_EQ(a.levels, levels) << lo;
        EXPECT_EQ(b.levels, levels) << lo;
        if (levels == 0)
            continue;
        EXPECT_NEAR(a.average, sum / levels, 1e-9) << lo;
        EXPECT_NEAR(b.average, sum / levels, 1e-9) << lo;
        EXPECT_EQ(a.max, highest);
        EXPECT_EQ(b.max, highest);
        EXPECT_EQ(a.maxX, b.maxX);
        EXPECT_EQ(a.minX, b.minX);
        EXPECT_NE(a.max, 99.0f);
    }
}

TEST(CursorTimeTest, TypedTimesOfADayOrWithTheirDate) {
    const double day = tdt::fromDateTime(QDate(2026, 12, 10), QTime(0, 0));
    // Only the day part of the reference is used by these cases. A bare time falls on that day,
    // and 24:00 is the midnight that ends it.
    const double reference = day + 0.4;
    const struct {
        const char* text;
        double expected;  // -1: refused
    } cases[] = {
        {"10:30", day + 10.5 / 24},
        {" 10:30:15 ", day + (10.5 * 3600 + 15) / 86400},
        {"2:30 PM", day + 14.5 / 24},
        {"12:00 AM", day},
        {"00:00", day},
        {"24:00", day + 1},
        {"12/11/26 1:00:00 AM", day + 1 + 1.0 / 24},
        {"2026-12-11 01:00:00", day + 1 + 1.0 / 24},
        {"2026-12-11T01:00", day + 1 + 1.0 / 24},
        {"24:01", -1},
        {"10:60", -1},
        {"13:00 PM", -1},
        {"abc", -1},
        {"", -1},
        {"12/32/26 10:00", -1},
    };
    for (const auto& c : cases) {
        // A result of -1 in the table means the text must be refused. The tolerance is a
        // ten-thousandth of a second.
        const auto t = parseCursorTime(QLatin1String(c.text), reference);
        if (c.expected < 0) {
            EXPECT_FALSE(t) << c.text;
            continue;
        }
        ASSERT_TRUE(t) << c.text;
        EXPECT_NEAR(*t, c.expected, 1e-4 * tdt::kSecond) << c.text;
    }
}

// The weighting of the levels follows in a trailer of its own, which a reader of marks and
// offsets alone passes by; a file without it is of a weighting not known.
TEST(GraphFileTest, TheWeightingFollowsInATrailerOfItsOwn) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.ghf"));
    GraphDocument d = richDocument();
    d.exclusions = {{1000, 2000, "door"}};
    // The weighting letter goes into a trailer tagged "SDWT", read back into GraphMarks and
    // applied by takeMarks.
    d.weighting = 'C';
    QString error;
    ASSERT_TRUE(writeGraphFile(d, path, &error));
    GraphMarks m;
    const auto block = readGraphBlock(path, &error, &m);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(m.weighting, 'C');
    EXPECT_EQ(m.exclusions, d.exclusions);
    GraphDocument back;
    ASSERT_TRUE(back.loadState(*block));
    takeMarks(back, std::move(m));
    EXPECT_EQ(back.weighting, 'C');

    const QByteArray w = weightingTrailer('C');
    EXPECT_TRUE(w.startsWith("SDWT"));
    EXPECT_EQ(readWeightingTrailer(w), 'C');
    // What an older program reads of it: neither marks nor offsets, so it passes by.
    EXPECT_FALSE(readMarksTrailer(w));
    EXPECT_FALSE(readZoneTrailer(w));
    const QByteArray marks = marksTrailer({d.exclusions, d.tasks});
    EXPECT_EQ(readTrailers(marks + w).exclusions, d.exclusions);
    QByteArray odd = w;
    // Byte 12 holds the letter. An unknown letter refuses the trailer, and readTrailers then
    // reports weighting 0.
    odd[12] = 'X';
    EXPECT_FALSE(readWeightingTrailer(odd));
    EXPECT_EQ(readTrailers(marks + odd).weighting, 0);
    // Without it (an older file, or a weighting not known) nothing of it is written or read.
    d.weighting = 0;
    ASSERT_TRUE(writeGraphFile(d, path, &error));
    GraphMarks none;
    ASSERT_TRUE(readGraphBlock(path, &error, &none).has_value());
    EXPECT_EQ(none.weighting, 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("SDWT"));
}

TEST(GraphStatisticsTest, PointAtFindsWhatAScanOfThePointsFinds) {
    // Uneven spacings (ties for the nearest), then places never written.
    GraphDocument d;
    const std::vector<double> seconds{0, 1, 3, 4, 8, 8.5, 20};
    // Three extra places are left never written. The scan only looks at the seven written points,
    // so pointAt must skip the unwritten ones.
    d.setPoints(static_cast<int>(seconds.size()) + 3);
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        d.setX(0, static_cast<int>(i), kT0 + seconds[i] * kSecond);
        d.setY(0, static_cast<int>(i), 60.0f);
    }
    ASSERT_TRUE(d.timeline().inPlace());
    // Reference search in ticks. Nearest keeps the first of two equal distances, AtOrAfter takes
    // the earliest tick not before x, and Before takes the latest tick before x. Each gives -1
    // when nothing qualifies.
    const auto scan = [&](double x, PointSide side) {
        const analysis::Tick want = analysis::toTick(x);
        int best = -1;
        analysis::Tick bestTick = 0;
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            const analysis::Tick t = analysis::toTick(d.x(static_cast<int>(i)));
            const bool better = side == PointSide::Nearest
                                    ? best < 0 || std::abs(t - want) < std::abs(bestTick - want)
                                : side == PointSide::AtOrAfter
                                    ? t >= want && (best < 0 || t < bestTick)
                                    : t < want && (best < 0 || t > bestTick);
            if (better) {
                best = static_cast<int>(i);
                bestTick = t;
            }
        }
        return best;
    };
    // The probe times include points exactly on a reading, midpoints that tie (2.0, 8.25, 14.25),
    // and times before the first and after the last point.
    for (const double s : {-5.0, 0.0, 0.5, 1.0, 2.0, 2.5, 3.9, 6.0, 8.25, 8.5, 14.25, 20.0, 99.0})
        for (const PointSide side : {PointSide::Nearest, PointSide::AtOrAfter, PointSide::Before})
            EXPECT_EQ(pointAt(d, kT0 + s * kSecond, side), scan(kT0 + s * kSecond, side))
                << s << " " << static_cast<int>(side);
}
