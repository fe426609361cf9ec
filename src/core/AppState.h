#pragma once

#include <QByteArray>
#include <QString>

#include "core/CommandFrame.h"
#include "core/TDateTime.h"

// What the link and the real-time recording still keep outside their own objects. One instance,
// made before the main window and destroyed after it; see appState().
struct AppState {
    // Identity and connection
    QString ModelName = QStringLiteral("NX410");
    int MeterModel = 410;
    bool Connected = false;
    int PortIndex = 0;
    int SavedPortIndex = 0;
    int SavedModel = 0;
    bool MeterRecording = false;

    // Live link
    QByteArray ReceiveBuffer;
    CommandFrame commandFrame = CommandFrame::withLetter('K');
    CommandFrame loggerFrame = CommandFrame::withLetter(0);
    QByteArray CommandText;
    bool FrameSeen = false;
    int MissCount = 0;
    int MissLimit = 3;
    bool FirstTick = true;
    qint64 LastTickMs = 0;  // monotonic time of the last watchdog tick
    int FramesWithTrailer = 0;
    int ChecksumErrors = 0;
    int FramesDecoded = 0;

    // Busy flags
    bool TimerBusy = false;
    bool ReceiveBusy = false;
};

AppState& appState();
// Back to the initial values; for tests.
void resetAppState();
