#include "graph/Recording.h"

#include <QLocale>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

#include "analysis/Timeline.h"
#include "core/LocaleText.h"
#include "graph/GraphDocument.h"
#include "graph/GraphStatistics.h"

namespace {
using tdt::kSecond;
}

int rateEntry(double r) {
    const double taken = recordedRate(r);
    for (int i = 0; i < static_cast<int>(std::size(kRealTimeRates)); ++i)
        if (kRealTimeRates[i] == taken)
            return i;
    return -1;
}

QString rateText(double rate) {
    const double tenths = rate * 10;
    const bool oneDecimal = !std::isfinite(rate) || std::abs(tenths - std::round(tenths)) < 1e-3;
    return oneDecimal ? localetext::fixed1(rate) : QLocale().toString(rate, 'f', 2);
}

QStringList rateListTexts() {
    QStringList out;
    for (double r : kRealTimeRates)
        out << rateText(r);
    return out;
}

QString rateTakenText(double asked) {
    const double taken = recordedRate(asked);
    if (asked < kFrameIntervalS)
        return QStringLiteral(
                   "The meter sends a reading every %1 s, so no rate is faster: every "
                   "reading is recorded, %1 s apart.")
            .arg(rateText(kFrameIntervalS));
    if (std::abs(taken - asked) > 1e-6)
        return QStringLiteral(
                   "The meter sends a reading every %1 s: a sample is taken every "
                   "%2 s, not every %3 s.")
            .arg(rateText(kFrameIntervalS), rateText(taken), rateText(asked));
    return {};
}

int periodSeconds(int samples, double rate) {
    const double s = std::trunc(samples * rate + 0.5);
    // Whatever was typed as the rate, the period stays a number the clock can show.
    if (!(s > 0))
        return 0;
    return s >= INT_MAX ? INT_MAX : static_cast<int>(s);
}

QString periodText(int seconds, bool twoDigits) {
    const int h = seconds / 3600;
    const int m = seconds % 3600 / 60;
    const int s = seconds % 60;
    if (!twoDigits)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m).arg(s);
    return QStringLiteral("%1:%2:%3")
        .arg(h)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

double recordedRate(double rate) {
    if (!(rate > kFrameIntervalS))
        return kFrameIntervalS;
    // A rate typed as 0.5 may come as 0.5000001 through a float.
    return std::ceil(rate / kFrameIntervalS - 1e-4) * kFrameIntervalS;
}

namespace {
// Writes the next point with its offset; the offsets list changes only where the offset does.
void putSample(RecordingState& rec, GraphDocument& doc, WallTime stamp, float level) {
    if (doc.offsets.empty() || doc.offsets.back().seconds != stamp.offsetS)
        doc.offsets.push_back({static_cast<std::size_t>(rec.sampleCount), stamp.offsetS});
    doc.setX(0, rec.sampleCount, stamp.wall);
    doc.setY(0, rec.sampleCount, level);
    ++rec.sampleCount;
}

qint64 rateMs(const RecordingState& rec) {
    return std::llround(recordedRate(rec.rate) * 1000.0);
}
}  // namespace

SampleResult recordSample(RecordingState& rec, GraphDocument& doc, qint64 arrivalMs, WallTime stamp,
                          float level, bool fastestEntry) {
    SampleResult r;
    // At the frame interval every frame is a sample, however close a busy program read two.
    constexpr qint64 kFrameMs = 250;
    const qint64 rate = rateMs(rec);
    if (rate > kFrameMs && arrivalMs - rec.lastSampleMs < rate - kFrameMs / 2)
        return r;
    // A recording without capacity has nowhere to put a sample: it is full at once.
    if (rec.sampleCount >= doc.points()) {
        r.full = true;
        return r;
    }
    r.taken = true;
    rec.lastSampleMs = arrivalMs;
    rec.unsaved = true;
    const TDateTime frameTime = stamp.wall;
    // The running highest and lowest are the engine's: a level it leaves out is none of them.
    const bool counts = analysis::isLevel(level, doc.nullY);
    if (counts && level > rec.maxLevel) {
        rec.maxLevel = level;
        r.newMax = true;
    }
    if (counts && level < rec.minLevel) {
        rec.minLevel = level;
        r.newMin = true;
    }
    putSample(rec, doc, stamp, level);
    // The scale is applied at every redraw; the drawn points stay as they are.
    if (doc.manualMaxX < frameTime)
        doc.manualMaxX = frameTime + 30 * kSecond;
    // At the fastest rate only every second sample is drawn.
    r.redraw = !(fastestEntry && rec.sampleCount % 2 == 1);
    r.full = rec.sampleCount > doc.points() - 1;
    return r;
}

SampleResult recordGap(RecordingState& rec, GraphDocument& doc, const StampAnchor& anchor,
                       qint64 fromMs, qint64 toMs) {
    SampleResult r;
    const qint64 rate = rateMs(rec);
    if (toMs <= fromMs)
        return r;
    const qint64 last = rec.sampleCount > 0 ? rec.lastSampleMs : fromMs;
    // The slots last + k x rate that fell in the gap; the one the next frame takes is no gap.
    const double gapSlots =
        std::floor(static_cast<double>(toMs - last) / static_cast<double>(rate) - 0.5);
    const int room = doc.points() - rec.sampleCount;
    const int missed = static_cast<int>(std::clamp(gapSlots, 0.0, static_cast<double>(room)));
    for (int k = 1; k <= missed; ++k)
        putSample(rec, doc, anchor.wallOf(last + k * rate), doc.nullY);
    if (missed > 0) {
        r.taken = r.redraw = true;
        rec.unsaved = true;
        if (doc.manualMaxX < doc.x(0, rec.sampleCount - 1))
            doc.manualMaxX = doc.x(0, rec.sampleCount - 1) + 30 * kSecond;
    }
    r.full = rec.sampleCount > doc.points() - 1;
    return r;
}

void startRecording(RecordingState& rec, GraphDocument& doc, int n, TDateTime start) {
    doc.setPoints(n);
    doc.fillX(0);
    doc.fillY(0);
    rec.sampleCount = 0;
    doc.offsets.clear();
    // The marks were of the readings that went: a new recording starts without them.
    doc.exclusions.clear();
    doc.weighting = 0;  // the live frames say theirs, reading by reading
    doc.tasks.clear();
    doc.nominalIntervalS = recordedRate(rec.rate);
    rec.maxLevel = -9999;
    rec.minLevel = 9999;
    doc.scaleControlX = ScaleControl::ManualMinAndMax;
    doc.manualMinX = start;
    doc.manualMaxX = start + 100 * kSecond;
    rec.running = true;
}

double stopRecording(RecordingState& rec, GraphDocument& doc, TDateTime end) {
    rec.running = false;
    const int count = rec.sampleCount;
    if (count > 0 && count < doc.points())
        doc.setPoints(count);
    doc.manualMaxX = end;
    // The mean as every window shows it (a new recording has no exclusions).
    const RangeFigures f = rangeFigures(doc, 0, doc.points() - 1);
    return f.levels > 0 ? f.average : 0.0;
}
