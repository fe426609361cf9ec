#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "LinkFixture.h"
#include "core/Guard.h"
#include "link/SerialDevice.h"

// The real serial stack end to end: sonodesk-meter-sim on a pseudo-terminal, found and read
// through QSerialPort. Waits for the line's events, bounded.
TEST(PseudoTerminal, FindsTheMeterReceivesFramesAndAnswersX) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("frames.log"));
    QProcess sim;
    sim.start(QStringLiteral(SONODESK_SIM_PATH),
              {QStringLiteral("--seconds"), QStringLiteral("900"), QStringLiteral("--log"), log});
    ASSERT_TRUE(sim.waitForReadyRead(60000));
    const QString pty = QString::fromLocal8Bit(sim.readLine()).trimmed();
    ASSERT_TRUE(pty.startsWith(QStringLiteral("/dev/")));

    RealClock clock;
    RecordingView view;
    TComPort port([](const QString& name) { return openSerialDevice(name); });
    port.OnError = abortOnComError;
    MeterLink link(clock, port, view);
    port.setOnRxChar([&link](TComPort*) { link.Comm1RxChar(); });
    link.ports = {pty};
    ASSERT_TRUE(link.FindMeter());
    link.applySearchOutcome(true);
    link.startLiveLink();
    link.mainTimer().start();

    QElapsedTimer t;
    t.start();
    while (link.linkState().FramesDecoded < 4 && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(link.linkState().FramesDecoded, 4);
    EXPECT_EQ(link.linkState().ChecksumErrors, 0);
    EXPECT_TRUE(link.linkState().Connected);
    EXPECT_FALSE(view.frames.empty());

    // The meter logged our 'X' answers.
    t.restart();
    bool answered = false;
    while (!answered && t.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QFile f(log);
        answered = f.open(QIODevice::ReadOnly) && f.readAll().contains("02 58 00 00 00 00 00 03");
    }
    EXPECT_TRUE(answered);

    // A second open of the held device fails: it is the "held by another program" case.
    TComPort other([](const QString& name) { return openSerialDevice(name); });
    other.OnError = abortOnComError;
    other.setDeviceName(pty);
    port.setOnRxChar(nullptr);
    port.Close();
    port.setDeviceName(pty);
    port.Open();
    EXPECT_THROW(other.Open(), EAbort);

    port.Close();
    sim.kill();
    sim.waitForFinished();
}

#ifdef Q_OS_LINUX
// A terminal another program has open without any lock is left alone: no open, no 'A'.
TEST(PseudoTerminal, APortAnotherProgramHoldsIsLeftAlone) {
    // Our end stays ours: the holder must not inherit it (it would serve the pair).
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const QString slave = QString::fromLocal8Bit(ptsname(master));
    QProcess holder;
    holder.setStandardInputFile(slave);
    holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(holder.waitForStarted());
    EXPECT_TRUE(otherHolderOf(slave).contains(QLatin1String("(sleep)")))
        << otherHolderOf(slave).toStdString();
    QString why;
    EXPECT_FALSE(probeSerialDevice(slave, &why));
    EXPECT_TRUE(why.contains(QLatin1String("has it open"))) << why.toStdString();
    EXPECT_THROW(openSerialDevice(slave), EComError);
    holder.kill();
    holder.waitForFinished();
    // Free again: ours to open.
    EXPECT_TRUE(probeSerialDevice(slave));
    EXPECT_NO_THROW(openSerialDevice(slave));
    ::close(master);
}
#endif
