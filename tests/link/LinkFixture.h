/*
 * Runs a MeterLink on a VirtualClock against devices picked by name, and records what the link
 * shows and sends. The port's opener lambda decides for each name. "held" throws a busy error.
 * "meter" gives the emulator wrapped together with the unplugged flag. Any other name gives a
 * FakeDevice whose writes go into writes[name] and whose replies come from fakeAnswer.
 * RecordingView stores every view call so tests can check buttons, status texts and decoded
 * frames. Members are built in declaration order, so clock, meter, the maps and view exist before
 * port and link are built on them.
 */
#pragma once

#include <gtest/gtest.h>

#include <QMap>

#include <functional>
#include <memory>

#include "PluggableDevice.h"
#include "core/Clock.h"
#include "link/MeterLink.h"
#include "link/SimDevice.h"
#include "link/TComPort.h"
#include "nx410/Protocol.h"
#include "sim/MeterEmulator.h"

// A device on the test's clock: records every write with its time and answers from a script.
class FakeDevice : public ComDevice {
public:
    struct Write {
        qint64 at;
        QByteArray bytes;
    };
    // Holds references only, so the clock and the log must outlive the device; the fixture passes
    // its own clock and the writes entry for this device's name.
    FakeDevice(Clock& clock, std::vector<Write>& log) : clock_(clock), log_(log) {}
    qint64 bytesWaiting() override { return input.size(); }
    // Hands out at most count bytes from the front of input and removes them, so a short input
    // returns fewer bytes than asked.
    QByteArray read(qint64 count) override {
        QByteArray d = input.left(count);
        input.remove(0, d.size());
        return d;
    }
    // Never waits and ignores the timeout: it only tells whether enough bytes are already queued,
    // so a wait for more bytes fails at once on virtual time.
    bool waitForBytes(qint64 count, int) override { return input.size() >= count; }
    // Logs the write with the current time before the script runs, so the log keeps the write even
    // when answer throws; the reply is queued at once, as an echo would be.
    void write(const QByteArray& bytes, bool) override {
        log_.push_back({clock_.msecs(), bytes});
        if (answer)
            input += answer(bytes);
    }
    // Drops any scripted reply that has not been read yet.
    void purgeReceive() override { input.clear(); }
    void purgeTransmit() override {}
    void close() override {}

    // Bytes the link reads next; tests append to it directly to make bytes arrive.
    QByteArray input;
    // Maps each written block to the bytes sent back; an empty result means the device stays
    // silent.
    std::function<QByteArray(const QByteArray&)> answer;

private:
    Clock& clock_;
    std::vector<Write>& log_;
};

// Each setter keeps only the last value, except splash texts, frames and arrivals, which
// accumulate.
class RecordingView : public LinkView {
public:
    void setCommandEnabled(Command c, bool on) override { enabled[c] = on; }
    void showDataLogger() override { loggerShown = true; }
    void setStatus(int panel, const QString& text) override { status[panel] = text; }
    void setNoConnectionShown(bool shown) override { noConnection = shown; }
    void setSplashStatus(const QString& text) override { splash << text; }
    void setCounters(const QString& text) override { counters = text; }
    // Frame and arrival time go into parallel vectors at the same index.
    void liveFrame(const LiveFrameBytes& f, FrameArrival a) override {
        frames.push_back(f);
        arrivals.push_back(a.steadyMs);
    }
    std::vector<qint64> arrivals;

    QMap<Command, bool> enabled;
    bool loggerShown = false;
    // Indexed by panel: in these tests 0 holds the device name and 1 the connection text.
    QString status[2];
    bool noConnection = false;
    QStringList splash;
    QString counters;
    std::vector<LiveFrameBytes> frames;
};

// The link on virtual time, with named devices: "meter" is the simulated meter, "held" cannot be
// opened, any other name opens a fake device that records what it is sent.
class LinkFixture : public ::testing::Test {
protected:
    LinkFixture()
        : meter(QDateTime(QDate(2026, 12, 10), QTime(10, 0, 0)), 7),
          port([this](const QString& name) -> std::unique_ptr<ComDevice> {
              // Fails as a port already in use would, so the search's dropping of such ports can
              // be tested.
              if (name == QLatin1String("held"))
                  throw EComError(16, QStringLiteral("Device or resource busy"));
              if (name == QLatin1String("meter")) {
                  // Counted before the unplugged check, so failed opens count as tries too.
                  ++meterOpens;
                  if (unplugged)
                      throw EComError(2, QStringLiteral("No such file or directory"));
                  return std::make_unique<PluggableDevice>(openSimDevice(meter, clock), unplugged);
              }
              // Each open of another name makes a new FakeDevice that logs into the same
              // writes[name]; fakes[name] points at the newest one and owns nothing.
              auto d = std::make_unique<FakeDevice>(clock, writes[name]);
              fakes[name] = d.get();
              // Copied when the device opens, so fakeAnswer must be set before openOn.
              if (fakeAnswer)
                  d->answer = fakeAnswer;
              return d;
          }),
          link(clock, port, view) {
        port.OnError = abortOnComError;
        // Incoming bytes call the link's receive handler; Reception tests also call it directly.
        port.setOnRxChar([this](TComPort*) { link.Comm1RxChar(); });
    }
    ~LinkFixture() override {
        // Cleared before closing: members are destroyed in reverse order, so link goes before
        // port, and the port must hold no handler that reaches it.
        port.setOnRxChar(nullptr);
        port.Close();
    }

    // Start-up on these ports: the search, its outcome, the live stream and the watchdog.
    bool startOn(const QStringList& names) {
        link.ports = names;
        const bool found = link.FindMeter();
        // Takes the search's result, so FindMeter must run first.
        link.applySearchOutcome(found);
        link.startLiveLink();
        // Started last; on the virtual clock it fires only while a test advances time.
        link.mainTimer().start();
        return found;
    }

    // Closes first so the shared port can switch devices even when it is already open.
    void openOn(const QString& name) {
        port.Close();
        port.setDeviceName(name);
        port.Open();
    }

    // A valid live frame with the given status bytes and display value.
    static QByteArray frame(std::uint8_t s1 = 0x18, std::uint8_t s2 = 0x23, int value = 825) {
        using namespace nx410;
        // Starts all zero, so fields not set below stay zero; the default value 825 gives display
        // bytes 825 >> 8 = 3 and 825 & 0xFF = 0x39.
        QByteArray f(kFrameSize, '\0');
        f[0] = static_cast<char>(kStart);
        f[kStatus1] = static_cast<char>(s1);
        f[kStatus2] = static_cast<char>(s2);
        f[kDisplay] = static_cast<char>(value >> 8);
        f[kDisplay + 1] = static_cast<char>(value & 0xFF);
        f[kHour] = 0x10;
        f[kSecond] = 0x30;
        f[kYear] = 0x26;
        // Set after the payload fields so the sum covers their final values.
        f[kChecksum] =
            static_cast<char>(frameChecksum(reinterpret_cast<const std::uint8_t*>(f.constData())));
        f[kTrailer] = static_cast<char>(kEnd);
        return f;
    }

    // One time source for the link, the write stamps of the fake devices and the link's timer.
    VirtualClock clock;
    bool unplugged = false;  // the simulated meter's adapter pulled out
    int meterOpens = 0;      // tries to open the simulated meter
    MeterEmulator meter;
    std::map<QString, std::vector<FakeDevice::Write>> writes;
    std::map<QString, FakeDevice*> fakes;
    std::function<QByteArray(const QByteArray&)> fakeAnswer;
    RecordingView view;
    TComPort port;
    MeterLink link;
};
