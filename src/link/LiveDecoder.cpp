#include "link/LiveDecoder.h"

int frameWord(const LiveFrameBytes& f, int a) {
    return nx410::frameWord(f.data(), a);
}

int frameBcd(const LiveFrameBytes& f, int a) {
    return nx410::frameBcd(f.data(), a);
}

namespace {
QString hexJoin(const LiveFrameBytes& f, int from, QChar sep) {
    QString s;
    for (int i = 0; i < 3; ++i) {
        if (i)
            s += sep;
        s += QStringLiteral("%1").arg(f[from + i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return s;
}
}  // namespace

DecodedFrame decodeLiveFrame(const LiveFrameBytes& f) {
    using namespace nx410;
    DecodedFrame d;
    const std::uint8_t s1 = f[kStatus1];
    const std::uint8_t s2 = f[kStatus2];
    d.status1 = s1;
    d.status2 = s2;
    d.meterRecording = s1 & kRecording;
    d.maxMinMode = s1 & kMaxMinMode;
    d.weightingA = s1 & kWeightingA;
    d.fast = s1 & kFast;
    d.under = s1 & kUnder;
    d.over = s1 & kOver;
    d.battery = s2 & kBatteryMask;
    d.selection = s2 & kSelectionMask;
    d.memoryFull = s2 & kMemoryFull;
    d.clockShown = s2 & kClockShown;
    d.readMode = s2 & kReadMode;
    d.storedNumber = static_cast<std::int8_t>(f[kStoredNumber]);
    if (d.maxMinMode) {
        d.displayValue = d.selection == kSelectMax   ? frameWord(f, kMax)
                         : d.selection == kSelectMin ? frameWord(f, kMin)
                                                     : frameWord(f, kDisplay);
        d.level = static_cast<float>(frameWord(f, kDisplay) * 0.1);
    } else {
        d.displayValue = d.readMode ? frameBcd(f, kDisplay) : frameWord(f, kDisplay);
        d.level = static_cast<float>(d.displayValue * 0.1);
    }
    d.seconds = f[kSecond];
    d.clockText = hexJoin(f, kHour, QLatin1Char(':'));
    d.dateText = hexJoin(f, kYear, QLatin1Char('-'));
    return d;
}
