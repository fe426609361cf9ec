/*
 * Tests the control panel in two layers. Pure rules turn a value into digit images and a level
 * into a bar width. On a main-window fixture with a fake clock and an emulated meter, decoded live
 * frames redraw only what changed, and status bytes drive the indicators and the MAX/MIN blink
 * timer. Panel keys send command letters that the meter receives. frameOf builds the frames, and
 * letters() reads back what the meter heard.
 */
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include "MainFixture.h"
#include "link/LiveDecoder.h"
#include "panel/PanelUpdate.h"
#include "panel/Upanel.h"

TEST(DisplayRules, Digits) {
    struct Case {
        int value;
        std::array<std::uint8_t, 4> places;
    } cases[] = {
        {1999, {1, 9, 9, 9}}, {10000, {10, 0, 0, 0}}, {825, {10, 8, 2, 5}},
        {1052, {1, 0, 5, 2}}, {50, {10, 0, 5, 0}},    {2500, {10, 5, 0, 0}},
    };
    // The cases follow one rule: the first place holds the thousands digit, or image 10 when that
    // digit is 0, as for 825, 50 and 10000.
    for (const Case& c : cases) {
        std::array<std::uint8_t, 4> got{};
        EXPECT_TRUE(digitImages(c.value, got)) << c.value;
        EXPECT_EQ(got, c.places) << c.value;
    }
    // A value out of range, such as 11000, returns false and leaves the array as it was.
    std::array<std::uint8_t, 4> untouched{7, 7, 7, 7};
    EXPECT_FALSE(digitImages(11000, untouched));
    EXPECT_EQ(untouched, (std::array<std::uint8_t, 4>{7, 7, 7, 7}));
}

TEST(DisplayRules, Bar) {
    // The expected widths grow by two for every two dB, from 1 at 30.0 to 101 at 130.0, and stay
    // at 101 above that. 29.0 still gives 1, but 27.9 gives 0.
    const std::pair<float, int> cases[] = {{30.0f, 1},  {31.9f, 1},    {32.0f, 3},
                                           {80.0f, 51}, {130.0f, 101}, {200.0f, 101},
                                           {29.0f, 1},  {27.9f, 0},    {0.0f, 0}};
    for (auto [level, width] : cases)
        EXPECT_EQ(barWidth(level), width) << level;
}

namespace {
// Byte 0 is 0x02 and byte 18 is 0x03. Status bytes sit at 1 and 2, the value big-endian at 5 and
// 6, and time and date at 11 to 16. The panel prints these as 09:05:07 and 26-12-10. The checksum
// at 17 is computed once those bytes are filled.
LiveFrameBytes frameOf(std::uint8_t s1, std::uint8_t s2, int value, std::uint8_t seconds = 0x07) {
    LiveFrameBytes f{};
    f[0] = 0x02;
    f[1] = s1;
    f[2] = s2;
    f[5] = static_cast<std::uint8_t>(value >> 8);
    f[6] = static_cast<std::uint8_t>(value);
    f[11] = 0x09;
    f[12] = 0x05;
    f[13] = seconds;
    f[14] = 0x26;
    f[15] = 0x12;
    f[16] = 0x10;
    f[17] = frameChecksum(f.data());
    f[18] = 0x03;
    return f;
}
}  // namespace

class PanelFrames : public MainFixture {
protected:
    void SetUp() override { start(false); }
    TfrmPanel& panel() { return *main->panel(); }
    bool shown(const char* name) { return !panel().element(QLatin1String(name))->isHidden(); }
    // Each frame is stamped with the fake clock's milliseconds, so timing follows clock.advance.
    void apply(const LiveFrameBytes& f) { main->DecodeLiveFrame(f, {clock.msecs()}); }
};

TEST_F(PanelFrames, ForceRedrawDrawsEverythingAndAnIdenticalFrameOnlyResetsREC) {
    apply(frameOf(0x19, 0x23, 825));
    EXPECT_EQ(panel().digitImage(0), 10);
    EXPECT_EQ(panel().digitImage(1), 8);
    EXPECT_EQ(panel().digitImage(3), 5);
    EXPECT_EQ(panel().element(QStringLiteral("lblREC"))->text(), QStringLiteral("REC"));
    EXPECT_EQ(panel().element(QStringLiteral("lblFAST"))->text(), QStringLiteral("FAST"));
    EXPECT_EQ(panel().element(QStringLiteral("lbldBA"))->text(), QStringLiteral("dBA"));
    EXPECT_EQ(panel().element(QStringLiteral("lblTime"))->text(), QStringLiteral("09:05:07"));
    EXPECT_EQ(panel().element(QStringLiteral("lblDate"))->text(), QStringLiteral("26-12-10"));
    EXPECT_TRUE(shown("imgBatBar3"));
    EXPECT_EQ(panel().findChild<QWidget*>(QStringLiteral("imgColorBar"))->width(), 53);
    // The first frame draws everything and then clears forceRedraw, so later frames are compared
    // with what was drawn.
    EXPECT_FALSE(panel().displayMemory().forceRedraw);

    const int before = panel().changes();
    apply(frameOf(0x19, 0x23, 825));
    EXPECT_EQ(panel().changes(), before);  // lblREC is set again with the same text

    // 0x19 and 0x18 differ only in the lowest bit, which here removes REC, and 825 to 826 changes
    // only the last digit.
    apply(frameOf(0x18, 0x23, 826));
    EXPECT_EQ(panel().changes(), before + 2);  // one digit, and REC gone
    EXPECT_EQ(panel().digitImage(3), 6);
}

TEST_F(PanelFrames, IndicatorsFollowTheStatusBytes) {
    apply(frameOf(0xC0, 0x51, 825));  // C, SLOW, UNDER, OVER, FULL, READ, battery 1
    EXPECT_EQ(panel().element(QStringLiteral("lbldBA"))->text(), QStringLiteral("dBC"));
    EXPECT_EQ(panel().element(QStringLiteral("lblFAST"))->text(), QStringLiteral("SLOW"));
    EXPECT_EQ(panel().element(QStringLiteral("lblREC"))->text(), QStringLiteral("FULL"));
    EXPECT_TRUE(shown("imgUNDER"));
    EXPECT_TRUE(shown("imgOVER"));
    EXPECT_TRUE(shown("imgREAD"));
    EXPECT_TRUE(shown("lblReadNo"));
    EXPECT_TRUE(shown("imgBatBar1"));
    EXPECT_FALSE(shown("imgBatBar3"));
    EXPECT_FALSE(shown("lblTime"));
}

TEST_F(PanelFrames, MaxMinBlinkStopsOnMaxAndSurvivesTheClosedPanel) {
    // This status pair starts the blink, and each 500 ms tick toggles MAX and MIN together.
    apply(frameOf(0x1C, 0x2F, 600));
    EXPECT_TRUE(main->MaxMinTimer().isActive());
    clock.advance(500);
    EXPECT_TRUE(shown("lblMAX"));
    EXPECT_TRUE(shown("lblMIN"));
    clock.advance(500);
    EXPECT_FALSE(shown("lblMAX"));

    // Closing the panel while blinking leaves the timer running.
    main->mdiArea()->subWindowList().value(0)->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(main->panel(), nullptr);
    EXPECT_TRUE(main->MaxMinTimer().isActive());
    clock.advance(1000);
    // The panel opened again blinks: MAX and MIN together, on and off from tick to tick.
    main->ControlPanel1Click();
    // The reopened panel picks up the timer's current phase, so only agreement and the flip are
    // checked.
    apply(frameOf(0x1C, 0x2F, 600));
    clock.advance(500);
    const bool first = shown("lblMAX");
    EXPECT_EQ(shown("lblMIN"), first);
    clock.advance(500);
    EXPECT_NE(shown("lblMAX"), first);
    EXPECT_EQ(shown("lblMIN"), !first);

    apply(frameOf(0x1C, 0x27, 600));  // selection 0x0C to 0x04
    // Leaving the blinking selection stops the timer and leaves MAX shown alone.
    EXPECT_FALSE(main->MaxMinTimer().isActive());
    EXPECT_TRUE(shown("lblMAX"));
    EXPECT_FALSE(shown("lblMIN"));
}

// Each main window owns its panel and its settings: a second one in the same process takes
// nothing from the first, and once closed leaves the first one's panel drawing.
TEST_F(PanelFrames, EachMainWindowDrawsOnItsOwnPanel) {
    // The second window gets its own folder, ini file and AppSettings, so any sharing would show
    // up as one data folder or one panel.
    QTemporaryDir otherDir;
    MainOptions o;
    o.listSystemPorts = false;
    const QString ini = otherDir.filePath(QStringLiteral("NX330.ini"));
    o.openSettings = [ini] { return std::make_unique<QSettings>(ini, QSettings::IniFormat); };
    o.documentsFolder = otherDir.filePath(QStringLiteral("Documents"));
    AppSettings otherSettings;
    TfrmPanel* mine = main->panel();
    ASSERT_NE(mine, nullptr);
    {
        TfrmMain other(clock, otherSettings, o);
        other.show();
        other.FormShow();
        TfrmPanel* theirs = other.panel();
        ASSERT_NE(theirs, nullptr);
        EXPECT_EQ(main->panel(), mine);
        EXPECT_EQ(main->settings().dataFolder, dir.filePath(QStringLiteral("Documents/NX410/")));
        EXPECT_EQ(other.settings().dataFolder,
                  otherDir.filePath(QStringLiteral("Documents/NX410/")));

        apply(frameOf(0x19, 0x23, 825));
        EXPECT_EQ(mine->digitImage(1), 8);
        // -1 shows that the second panel drew nothing from the first window's frame.
        EXPECT_EQ(theirs->digitImage(1), -1);
        // The other panel's first frame draws whole, whatever the first panel drew before.
        other.DecodeLiveFrame(frameOf(0x19, 0x23, 825), {clock.msecs()});
        EXPECT_EQ(theirs->digitImage(1), 8);

        other.subWindowOf(theirs)->close();
        QCoreApplication::processEvents();
        EXPECT_EQ(other.panel(), nullptr);
        EXPECT_EQ(main->panel(), mine);
    }
    // The second window is destroyed at the end of its scope, and the first panel still draws: the
    // value 925 makes place 1 show 9.
    apply(frameOf(0x19, 0x23, 925));
    EXPECT_EQ(main->panel(), mine);
    EXPECT_EQ(mine->digitImage(1), 9);
}

class PanelKeys : public MainFixture {
protected:
    void SetUp() override {
        // One second of fake time must connect the link, or every key test stops here.
        start(true);
        clock.advance(1000);
        ASSERT_TRUE(main->link().linkState().Connected);
    }
    QWidget* key(const char* name) { return main->panel()->element(QLatin1String(name)); }
    // The frames the meter received since the last call, as letters.
    QString letters() {
        QString s;
        for (const QByteArray& f : meter.receivedFrames)
            if (f[1] != 'X')
                s += QLatin1Char(f[1]);
        meter.receivedFrames.clear();
        return s;
    }
};

TEST_F(PanelKeys, KeysWorkTheMeter) {
    letters();
    const bool fast = meter.fast;
    QTest::mouseClick(key("btnFast"), Qt::LeftButton);
    clock.advance(50);
    EXPECT_EQ(letters(), QStringLiteral("Fa"));
    EXPECT_NE(meter.fast, fast);
    QTest::mouseClick(key("btnLevel"), Qt::LeftButton);
    clock.advance(50);
    EXPECT_EQ(letters(), QStringLiteral("l"));
    QTest::mouseClick(key("btnAC"), Qt::LeftButton);
    // The weighting key gets 600 ms, and the label is checked against the meter's own weighting
    // rather than a fixed text.
    clock.advance(600);
    EXPECT_EQ(letters(), QStringLiteral("Ca"));
    EXPECT_EQ(main->panel()->element(QStringLiteral("lbldBA"))->text(),
              meter.weightingA ? QStringLiteral("dBA") : QStringLiteral("dBC"));
}

TEST_F(PanelKeys, MinMaxClickAndLongPress) {
    letters();
    // A one-second press counts as a click.
    QTest::mousePress(key("btnMaxMin"), Qt::LeftButton);
    clock.advance(1000);
    QTest::mouseRelease(key("btnMaxMin"), Qt::LeftButton);
    clock.advance(50);
    EXPECT_EQ(letters(), QStringLiteral("Ma"));
    EXPECT_EQ(meter.maxMinMode, 1);

    QTest::mousePress(key("btnMaxMin"), Qt::LeftButton);
    // Nothing is sent by 2900 ms, but 'N' has gone by 3200 ms while the key is still down. The
    // long press acts while held, and the release adds nothing.
    clock.advance(2900);
    EXPECT_EQ(letters(), QString());
    clock.advance(300);
    EXPECT_EQ(letters(), QStringLiteral("Na"));
    clock.advance(800);
    QTest::mouseRelease(key("btnMaxMin"), Qt::LeftButton);
    clock.advance(50);
    EXPECT_EQ(letters(), QString());
    EXPECT_EQ(meter.maxMinMode, 0);
}

TEST_F(PanelKeys, MinMaxWithoutConnectionSaysSoAndSendsNothing) {
    meter.setSilent(true);
    clock.advance(4000);
    ASSERT_FALSE(main->link().linkState().Connected);
    // The silent meter hears nothing: judge by what went onto the line.
    meter.hostWrites.clear();
    QTest::mousePress(key("btnMaxMin"), Qt::LeftButton);
    QTest::mouseRelease(key("btnMaxMin"), Qt::LeftButton);
    EXPECT_EQ(dialogs->shown.value(0), QStringLiteral("No Connection"));
    clock.advance(3500);
    EXPECT_FALSE(main->panel()->maxMinHeld());
    // Only 8-byte writes count as frames, and their second byte is taken as the letter.
    QString written;
    for (const QByteArray& w : meter.hostWrites)
        if (w.size() == 8)
            written += QLatin1Char(w[1]);
    EXPECT_FALSE(written.isEmpty());  // the watchdog still asks with 'A'
    EXPECT_FALSE(written.contains(QLatin1Char('M')) || written.contains(QLatin1Char('N')))
        << written.toStdString();
}

TEST_F(PanelKeys, PowerKeyClosesThePanel) {
    // The power key closes the panel and also unchecks the ControlPanel1 action.
    QTest::mouseClick(key("btnPower"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(main->panel(), nullptr);
    EXPECT_FALSE(main->action(QStringLiteral("ControlPanel1"))->isChecked());
}
