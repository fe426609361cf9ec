/*
 * Builds a simulated meter from the command line, sets its fault switches and logger memory, and
 * hands it to a PtyServer that serves it on a new pseudo-terminal or a given serial device until
 * run returns. The order of steps matters: memory is seeded or loaded before cutOffLastSet and
 * setSetCount alter it, and the line is opened before the log, the speed and the printed path are
 * set up. The path goes to stdout and is flushed at once so that a script can read it before the
 * run starts. Frame counts go to stderr at the end. A failure to read the memory file, open the
 * line or write the log exits with 1.
 */
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <cstdio>

#include "sim/MeterEmulator.h"
#include "sim/PtyServer.h"

// sonodesk-meter-sim: the simulated NX410 on a pseudo-terminal or a serial device, so that the
// real serial path can be exercised without a meter.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sonodesk-meter-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SONODESK_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves a simulated NX410 sound level meter on a new pseudo-terminal (its path is printed) "
        "or on a serial device."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("Serve on this serial device instead of a pty."),
                                    QStringLiteral("PATH"));
    const QCommandLineOption log(QStringLiteral("log"),
                                 QStringLiteral("Write every frame received to FILE."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption noise(QStringLiteral("noise"),
                                   QStringLiteral("Noise between frames."));
    const QCommandLineOption bad(QStringLiteral("bad-checksum"),
                                 QStringLiteral("Every N-th frame with a bad checksum."),
                                 QStringLiteral("N"));
    const QCommandLineOption noEcho(QStringLiteral("no-echo"),
                                    QStringLiteral("Do not echo command frames."));
    const QCommandLineOption slow(QStringLiteral("slow"),
                                  QStringLiteral("Answer commands MS milliseconds late."),
                                  QStringLiteral("MS"));
    const QCommandLineOption silence(
        QStringLiteral("silence"),
        QStringLiteral("Pull the cable after START seconds for LENGTH seconds."),
        QStringLiteral("START:LENGTH"));
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("Stop after this many seconds."),
                                     QStringLiteral("S"));
    const QCommandLineOption demoData(
        QStringLiteral("demo-data"), QStringLiteral("Start with recorded data sets and readings."));
    const QCommandLineOption memory(
        QStringLiteral("memory"),
        QStringLiteral("Start with the logger memory of FILE (a memory image, e.g. a .rec file)."),
        QStringLiteral("FILE"));
    const QCommandLineOption badBlock(
        QStringLiteral("bad-block"),
        QStringLiteral("Send every N-th logger block with a wrong checksum."), QStringLiteral("N"));
    const QCommandLineOption cutBlock(QStringLiteral("cut-block"),
                                      QStringLiteral("Send logger block K short, once."),
                                      QStringLiteral("K"));
    const QCommandLineOption extraBlock(
        QStringLiteral("extra-block"),
        QStringLiteral("After logger block K send the next one unasked, once."),
        QStringLiteral("K"));
    const QCommandLineOption stopBlocks(QStringLiteral("stop-after-blocks"),
                                        QStringLiteral("Go quiet after sending N logger blocks."),
                                        QStringLiteral("N"));
    const QCommandLineOption cutOff(
        QStringLiteral("cut-off-last-set"),
        QStringLiteral("Damage the last data set as an interrupted recording leaves it."));
    const QCommandLineOption speed(
        QStringLiteral("speed"),
        QStringLiteral("Run the meter's time and the line N times faster (soak tests)."),
        QStringLiteral("N"));
    const QCommandLineOption lateBlock(
        QStringLiteral("late-block"),
        QStringLiteral("Send every N-th logger block MS milliseconds late."),
        QStringLiteral("N:MS"));
    const QCommandLineOption strayByte(
        QStringLiteral("stray-byte"),
        QStringLiteral("Put a stray byte on the line before every N-th logger block."),
        QStringLiteral("N"));
    const QCommandLineOption loseRequest(
        QStringLiteral("lose-request"),
        QStringLiteral("Do not hear every N-th request for a logger block."), QStringLiteral("N"));
    const QCommandLineOption setCount(
        QStringLiteral("set-count"),
        QStringLiteral("Write N as the header's data set count, whatever the sets."),
        QStringLiteral("N"));
    // Every option declared above must appear in this list; one left out is unknown to the parser,
    // which then rejects it on the command line.
    for (const auto& o : {device,  log,      noise,  bad,       noEcho,    slow,       silence,
                          seconds, demoData, memory, badBlock,  cutBlock,  extraBlock, stopBlocks,
                          cutOff,  setCount, speed,  lateBlock, strayByte, loseRequest})
        parser.addOption(o);
    // process answers --help and --version and exits on an unknown option or a missing value, all
    // before the meter is built.
    parser.process(app);

    // The meter starts from the current local time and the current seconds since the epoch, cut to
    // 32 bits.
    MeterEmulator meter(QDateTime::currentDateTime(),
                        static_cast<std::uint32_t>(QDateTime::currentSecsSinceEpoch()));
    meter.faults.noise = parser.isSet(noise);
    // An unset option reads as an empty string, and toInt of that or of any non-number is 0, so 0
    // here means no bad checksums.
    meter.faults.badChecksumEvery = parser.value(bad).toInt();
    meter.faults.noEcho = parser.isSet(noEcho);
    meter.faults.answerDelayMs = parser.value(slow).toInt();
    if (parser.isSet(demoData))
        meter.seedDemoData();
    if (parser.isSet(memory)) {
        QFile file(parser.value(memory));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "sonodesk-meter-sim: cannot read %s\n",
                         qPrintable(parser.value(memory)));
            return 1;
        }
        // At most LoggerMemory::kSize bytes are read, so a longer file contributes only its head.
        meter.memory().load(file.read(LoggerMemory::kSize));
    }
    // Gives fallback when the option is unset or its value is no integer. For example,
    // --cut-block=abc yields -1 and --cut-block=3 yields 3, while the plain toInt reads above turn
    // abc into 0.
    const auto number = [&parser](const QCommandLineOption& o, int fallback) {
        bool ok = false;
        const int v = parser.value(o).toInt(&ok);
        return parser.isSet(o) && ok ? v : fallback;
    };
    meter.faults.badBlockEvery = number(badBlock, 0);
    // The every-N options fall back to 0 and the block-K options to -1.
    meter.faults.cutBlock = number(cutBlock, -1);
    meter.faults.extraBlockAfter = number(extraBlock, -1);
    meter.faults.stopAfterBlocks = number(stopBlocks, -1);
    if (parser.isSet(lateBlock)) {
        // A missing part reads as an empty string and so as 0. For example, "5" gives every 5th
        // block with 0 ms delay, and "5:200" gives every 5th block 200 ms late.
        const QStringList parts = parser.value(lateBlock).split(QLatin1Char(':'));
        meter.faults.lateBlockEvery = parts.value(0).toInt();
        meter.faults.lateBlockMs = parts.value(1).toInt();
    }
    meter.faults.strayByteEvery = number(strayByte, 0);
    meter.faults.loseRequestEvery = number(loseRequest, 0);
    // Runs after the demo data or memory image is in place, so it damages whichever memory was
    // loaded.
    if (parser.isSet(cutOff))
        meter.memory().cutOffLastSet();
    // Runs after the cut-off, so the written count stands whatever the sets are; a value that is
    // no integer writes 0.
    if (parser.isSet(setCount))
        meter.memory().setSetCount(number(setCount, 0));

    PtyServer server(meter);
    const bool ok =
        parser.isSet(device) ? server.openDevice(parser.value(device)) : server.openPty();
    if (!ok) {
        std::fprintf(stderr, "sonodesk-meter-sim: %s\n", qPrintable(server.error()));
        return 1;
    }
    std::FILE* logFile = nullptr;
    if (parser.isSet(log)) {
        // Mode "w" empties an existing file; the path is passed in the local 8-bit encoding.
        logFile = std::fopen(parser.value(log).toLocal8Bit().constData(), "w");
        if (!logFile) {
            std::fprintf(stderr, "sonodesk-meter-sim: cannot write %s\n",
                         qPrintable(parser.value(log)));
            return 1;
        }
        server.setLog(logFile);
    }
    // Unset or not an integer runs at normal speed 1.
    server.setSpeed(number(speed, 1));
    // stdout is block-buffered when piped, so the flush makes the path reach a reading script now
    // rather than at exit.
    std::printf("%s\n", qPrintable(server.slavePath()));
    std::fflush(stdout);

    // -1 means the line is never silenced.
    qint64 silentFrom = -1, silentFor = 0;
    if (parser.isSet(silence)) {
        const QStringList parts = parser.value(silence).split(QLatin1Char(':'));
        // Seconds become milliseconds: "30:10" gives silence from 30000 ms for 10000 ms, and "30"
        // alone gives 30000 ms for 0 ms.
        silentFrom = parts.value(0).toLongLong() * 1000;
        silentFor = parts.value(1).toLongLong() * 1000;
    }
    // -1 runs without a time limit; --seconds 5 gives 5000 ms.
    const qint64 stopAfter = parser.isSet(seconds) ? parser.value(seconds).toLongLong() * 1000 : -1;
    server.run(stopAfter, silentFrom, silentFor);
    std::fprintf(stderr, "sonodesk-meter-sim: %d frames sent, %llu frames received\n",
                 meter.framesSent(), static_cast<unsigned long long>(meter.framesReceived()));
    // The log is closed only after run returns, because the server writes to it for the whole run.
    if (logFile)
        std::fclose(logFile);
    return 0;
}
