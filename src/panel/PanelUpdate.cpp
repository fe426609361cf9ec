/*
 * Turns one decoded live frame into panel changes. digitImages splits the shown value into LCD
 * image indices, barWidth sizes the level bar and panelClockText formats the clock.
 * showFrameOnPanel compares the frame with the PanelMemory of what was last drawn and calls the
 * PanelDisplay only for what differs. PanelMemory is the state carried from frame to frame;
 * forceRedraw makes the next call draw everything and is cleared at its end. The MAX/MIN blink is
 * not drawn here: the call only starts or stops the ClockTimer that drives it.
 */
#include "panel/PanelUpdate.h"

#include <QLocale>
#include <QTime>

#include <cmath>

#include "core/Clock.h"
#include "link/LiveDecoder.h"

// Splits tenths of a dB into four places: 945 gives 0, 9, 4, 5, and the leading 0 then becomes the
// blank image 10. 10234 gives 1, 0, 2, 3, the only kind of value whose first place stays. Negative
// values count as 0 and show a blank, then 0, 0, 0.
bool digitImages(int v, std::array<std::uint8_t, 4>& d) {
    if (v >= 11000)
        return false;
    v = std::max(v, 0);
    d[0] = static_cast<std::uint8_t>(v / 1000);
    d[1] = static_cast<std::uint8_t>((v % 1000) / 100);
    d[2] = static_cast<std::uint8_t>((v % 100) / 10);
    d[3] = static_cast<std::uint8_t>(v % 10);
    if (d[0] != 1)
        d[0] = 10;
    return true;
}

// Example: level 75.4 gives m = trunc(22.7) = 22, so 45 pixels. From 130 up, m is capped at 50, so
// 101 pixels. Level 28 gives m = -1, so -1 pixels, which the clamp turns into 0.
int barWidth(float level) {
    int m = static_cast<int>(std::trunc((level - 30.0) * 0.5));
    if (m > 50)
        m = 50;
    return std::max(0, 2 * m + 1);
}

// Takes the first character of the locale's long time format that is neither a letter nor a space
// as the separator. Only when that is a colon is a valid hh:mm:ss text parsed and written back;
// otherwise the text passes through untouched.
QString panelClockText(const QString& clockText) {
    const QString format = QLocale().timeFormat(QLocale::LongFormat);
    QChar sep = QLatin1Char(':');
    for (QChar c : format)
        if (!c.isLetter() && !c.isSpace()) {
            sep = c;
            break;
        }
    if (sep != QLatin1Char(':'))
        return clockText;
    const QTime t = QTime::fromString(clockText, QStringLiteral("hh:mm:ss"));
    return t.isValid() ? t.toString(QStringLiteral("hh:mm:ss")) : clockText;
}

namespace {
// Both helpers read the panel before writing, so an unchanged item costs no call to its setter.
void showIfDifferent(PanelDisplay& p, PanelItem item, bool shown) {
    if (p.isShown(item) != shown)
        p.setShown(item, shown);
}

void textIfDifferent(PanelDisplay& p, PanelItem item, const QString& text) {
    if (p.text(item) != text)
        p.setText(item, text);
}

// Recording outranks a full memory; neither gives an empty label.
QString recText(const DecodedFrame& d) {
    if (d.meterRecording)
        return QStringLiteral("REC");
    return d.memoryFull ? QStringLiteral("FULL") : QString();
}

void stopBlink(ClockTimer& t) {
    if (t.isActive())
        t.stop();
}
}  // namespace

void showFrameOnPanel(PanelMemory& m, const DecodedFrame& d, PanelDisplay& p,
                      ClockTimer& blinkTimer) {
    showIfDifferent(p, PanelItem::lblDate, d.clockShown);
    showIfDifferent(p, PanelItem::lblTime, d.clockShown);
    if (d.readMode) {
        showIfDifferent(p, PanelItem::lblReadNo, true);
        showIfDifferent(p, PanelItem::imgREAD, true);
        textIfDifferent(p, PanelItem::lblReadNo, QString::number(d.storedNumber));
    } else {
        showIfDifferent(p, PanelItem::lblReadNo, false);
        showIfDifferent(p, PanelItem::imgREAD, false);
    }
    // The clock and date are rewritten only when the frame's seconds differ from those last drawn,
    // not on every frame.
    if (d.seconds != m.shownSeconds || m.forceRedraw) {
        p.setText(PanelItem::lblTime, panelClockText(d.clockText));
        p.setText(PanelItem::lblDate, d.dateText);
        m.shownSeconds = d.seconds;
    }
    std::array<std::uint8_t, 4> digits{};
    // For values of 11000 and up the digits keep what they showed. Otherwise each place is redrawn
    // only if its image changed.
    if (digitImages(d.displayValue, digits)) {
        for (int i = 0; i < 4; ++i) {
            if (digits[i] != m.shownDigits[i] || m.forceRedraw) {
                p.setDigit(i, digits[i]);
                m.shownDigits[i] = digits[i];
            }
        }
    }
    // Everything inside depends on the two status bytes, so it is skipped while both match what
    // was drawn.
    if (d.status1 != m.shownStatus[0] || d.status2 != m.shownStatus[1] || m.forceRedraw) {
        if (!d.maxMinMode) {
            stopBlink(blinkTimer);
            showIfDifferent(p, PanelItem::lblMAX, false);
            showIfDifferent(p, PanelItem::lblMIN, false);
        } else {
            // Selection 0x04 or 0x08 shows MAX or MIN steadily. 0x00 stops the blink but leaves
            // both labels as they stand. Any other value starts the timer, which then toggles both
            // labels.
            switch (d.selection) {
                case 0x00:
                    stopBlink(blinkTimer);
                    break;
                case 0x04:
                    showIfDifferent(p, PanelItem::lblMAX, true);
                    showIfDifferent(p, PanelItem::lblMIN, false);
                    stopBlink(blinkTimer);
                    break;
                case 0x08:
                    showIfDifferent(p, PanelItem::lblMAX, false);
                    showIfDifferent(p, PanelItem::lblMIN, true);
                    stopBlink(blinkTimer);
                    break;
                default:
                    if (!blinkTimer.isActive())
                        blinkTimer.start();
                    break;
            }
        }
        p.setText(PanelItem::lblREC, recText(d));
        showIfDifferent(p, PanelItem::imgAutoOff, false);
        p.setText(PanelItem::lblFAST, d.fast ? QStringLiteral("FAST") : QStringLiteral("SLOW"));
        p.setText(PanelItem::lbldBA, d.weightingA ? QStringLiteral("dBA") : QStringLiteral("dBC"));
        showIfDifferent(p, PanelItem::imgUNDER, d.under);
        showIfDifferent(p, PanelItem::imgOVER, d.over);
        // A new panel shows no battery bar until told: the first frame draws it.
        if (d.battery != m.shownBattery || m.forceRedraw) {
            // All four bars are hidden before one is shown, so only the bar picked by the low two
            // bits of the battery value stays visible.
            for (PanelItem b : {PanelItem::imgBatBar0, PanelItem::imgBatBar1, PanelItem::imgBatBar2,
                                PanelItem::imgBatBar3})
                showIfDifferent(p, b, false);
            static constexpr PanelItem kBars[] = {PanelItem::imgBatBar0, PanelItem::imgBatBar1,
                                                  PanelItem::imgBatBar2, PanelItem::imgBatBar3};
            showIfDifferent(p, kBars[d.battery & 3], true);
            m.shownBattery = static_cast<std::uint8_t>(d.battery);
        }
        m.shownStatus = {d.status1, d.status2};
    }
    // The REC text and the level bar are set on every frame, outside the status check.
    p.setText(PanelItem::lblREC, recText(d));
    p.setBarWidth(barWidth(d.level));
    // Cleared last, so every test above saw it set during a forced redraw.
    m.forceRedraw = false;
}
