/*
 * Runs one download of the logger memory end to end through TComPort and a real serial device. The
 * test builds a two-set image, writes it to a temporary file and starts the simulator process on
 * it. It reads the pseudo-terminal path from the simulator's first output line and downloads
 * through LoggerSession on that path. The result is compared byte for byte with the image, then
 * parsed back into the sets that were built.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "ImageBuilder.h"
#include "core/Clock.h"
#include "link/SerialDevice.h"
#include "link/TComPort.h"
#include "logger/LoggerTransfer.h"
#include "logger/MemoryImageParser.h"
#include "nx410/Protocol.h"

// A download through the real serial stack: sonodesk-meter-sim serves a small memory on a
// pseudo-terminal at the line's pace, with a bad block on the way. Bounded by the transfer's own
// time limits.
TEST(PseudoTerminal, DownloadsTheLoggerMemory) {
    ImageBuilder b;
    b.add(120);
    ImageBuilder::Set s;
    s.tenths = {655, 702, 1180};
    s.minutes = 0x01;
    s.seconds = 0x00;
    b.add(s);
    const QByteArray image = b.finish();
    QTemporaryDir dir;
    const QString memory = dir.filePath(QStringLiteral("memory.rec"));
    {
        QFile f(memory);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(image);
    }
    QProcess sim;
    sim.start(QStringLiteral(SONODESK_SIM_PATH),
              {QStringLiteral("--seconds"), QStringLiteral("900"), QStringLiteral("--memory"),
               memory, QStringLiteral("--bad-block"), QStringLiteral("7")});
    // The simulator prints the device path as its first line; the test waits up to 60 s for it and
    // stops if nothing comes.
    ASSERT_TRUE(sim.waitForReadyRead(60000));
    const QString pty = QString::fromLocal8Bit(sim.readLine()).trimmed();
    ASSERT_TRUE(pty.startsWith(QStringLiteral("/dev/")));

    RealClock clock;
    TComPort port([](const QString& name) { return openSerialDevice(name); });
    port.OnError = abortOnComError;
    port.setDeviceName(pty);
    port.Open();
    nx410::CommandFrame frame;
    logger::LoggerSession session(port, clock, frame);
    logger::TransferView view;
    const logger::Download d = session.DownloadMemoryImage(view);
    ASSERT_EQ(d.code, logger::kOk);
    // The download buffer may be longer than the image: lastAddress marks where the data ends, so
    // only the first image.size() bytes are compared.
    EXPECT_EQ(d.lastAddress, image.size() - 1);
    EXPECT_EQ(d.image.left(image.size()), image);
    const logger::ParseResult r = logger::parseMemoryImage(d.image, d.lastAddress, clock.now());
    ASSERT_EQ(r.code, logger::kOk);
    ASSERT_EQ(r.sets.size(), 2);
    EXPECT_EQ(r.sets.counts[0], 120);
    // The second set was built with minutes 0x01 and seconds 0x00, which parses to an interval of
    // 60 s.
    EXPECT_EQ(r.sets.intervals[1], 60);
    // The last reading of 1180 tenths comes back as 118.0.
    EXPECT_EQ(r.sets.readings.back(), 118.0f);
    port.Close();
    sim.kill();
    sim.waitForFinished();
}
