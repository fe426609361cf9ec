#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "LinkFixture.h"
#include "core/Guard.h"

namespace {
QByteArray cmd(char letter) {
    return nx410::CommandFrame::of(static_cast<nx410::Command>(letter)).toBytes();
}
}  // namespace

// ---- Reception -------------------------------------------------------------------------------

class Reception : public LinkFixture {
protected:
    void SetUp() override {
        openOn(QStringLiteral("line"));
        link.linkState().Connected = true;
    }
    FakeDevice& line() { return *fakes[QStringLiteral("line")]; }
    std::vector<FakeDevice::Write>& sent() { return writes[QStringLiteral("line")]; }
    void deliver(const QByteArray& bytes) {
        line().input += bytes;
        link.Comm1RxChar();
    }
    int xAnswers() {
        return static_cast<int>(std::count_if(sent().begin(), sent().end(),
                                              [](const auto& w) { return w.bytes == cmd('X'); }));
    }
};

TEST_F(Reception, OneFrameIsDecodedAndAnsweredWithX) {
    deliver(frame());
    ASSERT_EQ(view.frames.size(), 1u);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].bytes, QByteArray::fromHex("0258000000000003"));
    EXPECT_TRUE(link.linkState().ReceiveBuffer.isEmpty());
    EXPECT_TRUE(link.linkState().FrameSeen);
    EXPECT_EQ(link.linkState().FramesDecoded, 1);
    EXPECT_EQ(view.counters, QStringLiteral("0/1"));
}

// Each good frame tells the link whether the meter's logger records.
TEST_F(Reception, EachFrameTellsWhetherTheMeterRecords) {
    for (const bool recording : {true, false, true}) {
        deliver(frame(static_cast<std::uint8_t>(0x18 | (recording ? nx410::kRecording : 0))));
        EXPECT_EQ(link.linkState().MeterRecording, recording);
    }
}

TEST_F(Reception, StreamsAreCutIntoFrames) {
    const QByteArray f = frame();
    struct Case {
        const char* name;
        std::vector<QByteArray> events;
        int decoded;
        int buffered;
    } cases[] = {
        {"split over two events", {f.left(10), f.mid(10)}, 1, 0},
        {"two frames in one event", {f + f}, 2, 0},
        {"garbage before a frame", {QByteArray("\x11\x22\x33", 3) + f}, 1, 0},
        {"runs of 0x02 before a frame", {QByteArray(5, '\x02') + f}, 1, 0},
        {"eighteen bytes without 0x02 stay", {QByteArray(18, 'z')}, 0, 18},
        {"a nineteenth without 0x02 empties the buffer", {QByteArray(18, 'z'), "z"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.linkState() = LinkState{};
        link.linkState().Connected = true;
        view.frames.clear();
        for (const QByteArray& e : c.events)
            deliver(e);
        EXPECT_EQ(static_cast<int>(view.frames.size()), c.decoded);
        EXPECT_EQ(link.linkState().ReceiveBuffer.size(), c.buffered);
    }
}

TEST_F(Reception, FalseStartDropsOneByteAndCountsNothing) {
    QByteArray f = frame();
    f[18] = 0x05;
    deliver(f);
    EXPECT_EQ(link.linkState().ReceiveBuffer.size(), 18);
    EXPECT_EQ(link.linkState().FramesWithTrailer, 0);
    EXPECT_EQ(link.linkState().ChecksumErrors, 0);
}

TEST_F(Reception, BadChecksumIsCountedAndNotAnswered) {
    QByteArray f = frame();
    f[17] = static_cast<char>(f[17] + 1);
    deliver(f);
    EXPECT_EQ(link.linkState().FramesWithTrailer, 1);
    EXPECT_EQ(link.linkState().ChecksumErrors, 1);
    EXPECT_EQ(xAnswers(), 0);
    EXPECT_FALSE(link.linkState().FrameSeen);
    EXPECT_TRUE(view.frames.empty());
    EXPECT_EQ(view.counters, QStringLiteral("1/1"));
}

TEST_F(Reception, NoiseNeverGrowsTheBufferPastOneReadPlus18) {
    std::mt19937 rng(1);
    qsizetype delivered = 0;
    for (int i = 0; i < 400; ++i) {
        QByteArray noise;
        for (int k = 0; k < 300; ++k)
            noise.append(rng() % 3 == 0 ? '\x02' : static_cast<char>(rng() & 0xFF));
        if (i % 7 == 0)
            noise.insert(static_cast<qsizetype>(rng() % 200), frame());
        delivered += noise.size();
        deliver(noise);
        ASSERT_LE(link.linkState().ReceiveBuffer.size(), 18);
        ASSERT_FALSE(link.linkState().ReceiveBusy);
    }
    // At most 256 bytes are taken per event; the rest waits for the next.
    EXPECT_EQ(line().input.size(), delivered - 400 * 256);
}

TEST_F(Reception, FirstFrameWhileNotConnectedRunsTheHandshakeThenIsDecoded) {
    link.linkState().Connected = false;
    link.linkState().PortIndex = 1;
    fakes[QStringLiteral("line")]->answer = [](const QByteArray& w) {
        return w == cmd('K') ? QByteArrayLiteral("410\r") : QByteArray();
    };
    deliver(frame());
    EXPECT_TRUE(link.linkState().Connected);
    EXPECT_EQ(view.frames.size(), 1u);
    // The device by its name, never a made-up "COM2".
    EXPECT_EQ(view.status[0], QStringLiteral("line"));
    EXPECT_EQ(view.status[1], QStringLiteral("On Connection"));
    EXPECT_FALSE(view.noConnection);
    EXPECT_TRUE(view.enabled[LinkView::Command::BtnRun]);
    EXPECT_FALSE(view.enabled[LinkView::Command::BtnStop]);
    QList<QByteArray> letters;
    for (const auto& w : sent())
        letters << w.bytes;
    EXPECT_EQ(letters, (QList<QByteArray>{cmd('K'), cmd('a'), cmd('X')}));
    EXPECT_TRUE(link.mainTimer().isActive());
    EXPECT_TRUE(port.OnRxChar() != nullptr);
}

TEST_F(Reception, ADeviceThatVanishesEndsTheHandlerSilently) {
    fakes[QStringLiteral("line")]->answer = [](const QByteArray&) -> QByteArray {
        throw EComError(5, QStringLiteral("Input/output error"));
    };
    line().input += frame();
    EXPECT_THROW(link.Comm1RxChar(), EAbort);
    EXPECT_FALSE(link.linkState().ReceiveBusy);
    EXPECT_FALSE(port.Active());
}

// ---- SendCommand -----------------------------------------------------------------------------

class Sending : public LinkFixture {
protected:
    void SetUp() override { openOn(QStringLiteral("line")); }
    std::vector<FakeDevice::Write>& sent() { return writes[QStringLiteral("line")]; }
};

TEST_F(Sending, EchoedCommandTakesOneTryThenResumesTheStream) {
    fakes[QStringLiteral("line")]->answer = [](const QByteArray& w) {
        return w == cmd('a') ? QByteArray() : w;
    };
    EXPECT_TRUE(link.sendKey(nx410::Command::Speed));
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[0].bytes, QByteArray::fromHex("0246000000000003"));
    EXPECT_EQ(sent()[1].bytes, QByteArray::fromHex("0261000000000003"));
    EXPECT_TRUE(link.mainTimer().isActive());
    EXPECT_TRUE(port.OnRxChar() != nullptr);
}

TEST_F(Sending, NoEchoGivesThreeTriesHundredMsApartThenA) {
    const qint64 t0 = clock.msecs();
    EXPECT_FALSE(link.sendKey(nx410::Command::Weighting));
    ASSERT_EQ(sent().size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sent()[i].bytes, cmd('C'));
        EXPECT_EQ(sent()[i].at - t0, i * 101);
    }
    EXPECT_EQ(sent()[3].bytes, cmd('a'));
}

TEST_F(Sending, WrongEchoIsSentAgainUpToThreeTimes) {
    fakes[QStringLiteral("line")]->answer = [](const QByteArray& w) {
        QByteArray e = w;
        if (w != cmd('a'))
            e[4] = 1;
        return w == cmd('a') ? QByteArray() : e;
    };
    EXPECT_FALSE(link.sendKey(nx410::Command::Record));
    EXPECT_EQ(sent().size(), 4u);
}

TEST_F(Sending, ShortEchoIsAFailedTryAndNothingIsReadAfterIt) {
    int tries = 0;
    fakes[QStringLiteral("line")]->answer = [&tries](const QByteArray& w) {
        return w != cmd('a') && ++tries == 1 ? w.left(5) : QByteArray();
    };
    EXPECT_FALSE(link.sendKey(nx410::Command::ClockKey));
    EXPECT_EQ(sent().size(), 4u);
    EXPECT_EQ(fakes[QStringLiteral("line")]->input.size(), 5);
}

TEST_F(Sending, EchoBehindTheRestOfALiveFrameCountsOnTheFirstTry) {
    fakes[QStringLiteral("line")]->answer = [](const QByteArray& w) {
        return w == cmd('a') ? QByteArray() : frame().mid(7) + w;
    };
    EXPECT_TRUE(link.sendKey(nx410::Command::MaxMin));
    EXPECT_EQ(sent().size(), 2u);
}

TEST_F(Sending, APortFailureGivesTheHandlerAndTimerBack) {
    port.Close();
    link.mainTimer().stop();
    EXPECT_THROW(link.sendKey(nx410::Command::Speed), EAbort);
    EXPECT_TRUE(port.OnRxChar() != nullptr);
    EXPECT_TRUE(link.mainTimer().isActive());
}

// The real Delay's wait, on a tick counter the test moves: it returns once more than the
// milliseconds asked for have passed, and no later than the pause after that, also across a wrap
// of the 32-bit counter.
TEST(DelayTest, DoesNotReturnBefore101Ticks) {
    for (quint32 base : {0u, 0xFFFFFFC0u, 0xFFFFFFFFu}) {
        for (quint32 step : {1u, 7u, 60u}) {
            SCOPED_TRACE(testing::Message() << base << " step " << step);
            quint32 now = base;
            int pauses = 0;
            const quint32 passed = waitTicks([&now] { return now; }, 100,
                                             [&] {
                                                 now += step;
                                                 ++pauses;
                                             });
            EXPECT_GE(passed, 101u);
            EXPECT_LT(passed, 101u + step);
            EXPECT_EQ(passed, static_cast<quint32>(now - base));
            EXPECT_EQ(pauses, static_cast<int>((100 + step) / step));
        }
    }
    // The virtual clock keeps the same rule, so the link's waits take the same time in tests.
    VirtualClock clock(46000.0, 0xFFFFFFC0u);
    const quint32 start = clock.tickCount();
    clock.delay(100);
    EXPECT_EQ(static_cast<quint32>(clock.tickCount() - start), 101u);
}

// ---- Discovery and watchdog ------------------------------------------------------------------

TEST_F(LinkFixture, SearchFindsTheMeterOnTheSecondOfThreePorts) {
    link.ports = {QStringLiteral("ttyS0"), QStringLiteral("meter"), QStringLiteral("ttyS2")};
    EXPECT_TRUE(link.FindMeter());
    EXPECT_EQ(link.ports.size(), 3);
    EXPECT_EQ(link.linkState().PortIndex, 1);
    EXPECT_TRUE(link.linkState().Connected);
    EXPECT_TRUE(port.Active());
    EXPECT_EQ(port.DeviceName(), QStringLiteral("meter"));
    EXPECT_EQ(writes[QStringLiteral("ttyS0")].size(), 1u);  // tried, then closed again
    EXPECT_EQ(view.splash, (QStringList{QStringLiteral("Searching Meter on ttyS0"),
                                        QStringLiteral("Searching Meter on meter")}));
    link.applySearchOutcome(true);
    EXPECT_EQ(view.status[0], QStringLiteral("meter"));
    EXPECT_EQ(view.status[1], QStringLiteral("On Connection"));
    EXPECT_TRUE(view.enabled[LinkView::Command::BtnRun]);
}

// An earlier session left the meter streaming: its live frames come around the answer to 'K',
// wherever the frame cycle stands when the search asks.
TEST_F(LinkFixture, SearchFindsAMeterThatIsAlreadyStreaming) {
    for (int phase = 0; phase < 250; phase += 10) {
        SCOPED_TRACE(phase);
        port.setOnRxChar(nullptr);  // the frames wait in the port: no handshake of ours
        openOn(QStringLiteral("meter"));
        port.WriteBytes(cmd('a').constData(), 8, true);
        clock.advance(1000 + phase);
        link.ports = {QStringLiteral("meter")};
        EXPECT_TRUE(link.FindMeter());
        EXPECT_TRUE(link.linkState().Connected);
    }
}

TEST_F(LinkFixture, SearchDropsAPortHeldByAnotherProgram) {
    link.ports = {QStringLiteral("held"), QStringLiteral("meter")};
    EXPECT_TRUE(link.FindMeter());
    EXPECT_EQ(link.ports, QStringList{QStringLiteral("meter")});
    EXPECT_EQ(link.linkState().PortIndex, 0);
}

TEST_F(LinkFixture, NoAnswerAnywhereSelectsTheSavedPortAndAsksEveryTick) {
    link.ports = {QStringLiteral("ttyS0"), QStringLiteral("ttyS1"), QStringLiteral("ttyS2")};
    link.linkState().SavedPortIndex = 2;
    EXPECT_FALSE(link.FindMeter());
    link.applySearchOutcome(false);
    EXPECT_EQ(link.selectedPort, 2);
    EXPECT_EQ(view.status[0], QStringLiteral("ttyS2"));
    EXPECT_EQ(view.status[1], QStringLiteral("Off Connection"));
    EXPECT_TRUE(view.noConnection);
    link.startLiveLink();
    link.mainTimer().start();
    clock.advance(300);  // the first two ticks, 100 ms apart, set the period
    writes[QStringLiteral("ttyS2")].clear();
    clock.advance(3000);
    int asks = 0;
    for (const auto& w : writes[QStringLiteral("ttyS2")])
        asks += w.bytes == cmd('A');
    EXPECT_EQ(asks, 3);
}

TEST_F(LinkFixture, StartsOnTheSimulatedMeterAndStaysConnected) {
    ASSERT_TRUE(startOn({QStringLiteral("meter")}));
    clock.advance(5000);
    EXPECT_TRUE(link.linkState().Connected);
    EXPECT_GE(link.linkState().FramesDecoded, 15);
    EXPECT_EQ(link.linkState().ChecksumErrors, 0);
    EXPECT_EQ(view.status[1], QStringLiteral("On Connection"));
    int answers = 0;
    for (const QByteArray& f : meter.receivedFrames)
        answers += f == cmd('X');
    EXPECT_EQ(answers, link.linkState().FramesDecoded);
}

TEST_F(LinkFixture, UnplugDropsTheConnectionAndReplugRestoresIt) {
    ASSERT_TRUE(startOn({QStringLiteral("ttyS0"), QStringLiteral("meter")}));
    clock.advance(3000);
    ASSERT_TRUE(link.linkState().Connected);

    meter.setSilent(true);
    clock.advance(4500);
    EXPECT_FALSE(link.linkState().Connected);
    EXPECT_EQ(view.status[1], QStringLiteral("No Connection"));
    EXPECT_TRUE(link.linkState().ReceiveBuffer.isEmpty());
    EXPECT_TRUE(view.noConnection);
    for (auto c : {LinkView::Command::BtnRun, LinkView::Command::Run1, LinkView::Command::BtnStop,
                   LinkView::Command::Stop1, LinkView::Command::BtnDataLogger,
                   LinkView::Command::DataLoggerMenu})
        EXPECT_FALSE(view.enabled[c]);

    meter.setSilent(false);
    clock.advance(4000);
    EXPECT_TRUE(link.linkState().Connected);
    // The device by its name, as the port list shows it, never a made-up "COM2".
    EXPECT_EQ(view.status[0], QStringLiteral("meter"));
    EXPECT_EQ(view.status[1], QStringLiteral("On Connection"));
    EXPECT_TRUE(view.enabled[LinkView::Command::BtnDataLogger]);
}

TEST_F(LinkFixture, ARepluggedAdapterComesBackWithoutTheUser) {
    ASSERT_TRUE(startOn({QStringLiteral("meter")}));
    clock.advance(3000);
    ASSERT_TRUE(link.linkState().Connected);

    unplugged = true;
    clock.advance(5000);
    EXPECT_FALSE(port.Active());
    EXPECT_FALSE(link.linkState().Connected);
    EXPECT_EQ(view.status[0], QStringLiteral("meter"));
    EXPECT_EQ(view.status[1], MeterLink::deviceGoneText());
    EXPECT_TRUE(view.noConnection);

    unplugged = false;
    const qint64 back = clock.msecs();
    int ticks = 0;
    link.mainTimer().onTimeout = [this, &ticks] {
        ++ticks;
        try {
            link.MainTimerTimer();
        } catch (const EAbort&) {
        }
    };
    ASSERT_TRUE(clock.advanceUntil([this] { return link.linkState().Connected; }, 5000));
    // Gone for 5 s, the device was last tried about 4 s after it went: the next try (and the
    // link) comes within the back-off then reached.
    EXPECT_LE(ticks, 4) << clock.msecs() - back << " ms";
    EXPECT_TRUE(port.Active());
    EXPECT_EQ(view.status[1], QStringLiteral("On Connection"));
    EXPECT_FALSE(view.noConnection);
}

// Unplugged and back within three ticks: the link never dropped the connection, so no
// handshake runs; the first frame puts the status bar and the panel's label right again.
TEST_F(LinkFixture, AShortOutageIsShownOverOnceFramesFlowAgain) {
    ASSERT_TRUE(startOn({QStringLiteral("ttyS0"), QStringLiteral("meter")}));
    clock.advance(3000);
    ASSERT_TRUE(link.linkState().Connected);
    unplugged = true;
    ASSERT_TRUE(clock.advanceUntil([this] { return view.status[1] == MeterLink::deviceGoneText(); },
                                   3000, 10));
    EXPECT_TRUE(view.noConnection);
    ASSERT_TRUE(link.linkState().Connected);  // the outage is shorter than the watchdog's patience
    unplugged = false;
    const int before = link.linkState().FramesDecoded;
    clock.advance(3000);
    EXPECT_TRUE(link.linkState().Connected);
    EXPECT_GT(link.linkState().FramesDecoded, before + 5);
    EXPECT_EQ(view.status[0], QStringLiteral("meter"));
    EXPECT_EQ(view.status[1], QStringLiteral("On Connection"));
    EXPECT_FALSE(view.noConnection);
    int handshakes = 0;
    for (const QByteArray& f : meter.receivedFrames)
        handshakes += f == cmd('K');
    EXPECT_EQ(handshakes, 1);  // the search's only
}

// A device that stays away is tried after 1, 2, 4 ... at most 30 s, not on every tick.
TEST_F(LinkFixture, ALostDeviceIsTriedLessAndLessOften) {
    ASSERT_TRUE(startOn({QStringLiteral("meter")}));
    clock.advance(3000);
    unplugged = true;
    meterOpens = 0;
    clock.advance(64'000);
    EXPECT_GE(meterOpens, 5);
    EXPECT_LE(meterOpens, 8);
    EXPECT_EQ(view.status[1], MeterLink::deviceGoneText());
    meterOpens = 0;
    clock.advance(120'000);
    EXPECT_GE(meterOpens, 3);  // 30 s apart from here on
    EXPECT_LE(meterOpens, 5);
    unplugged = false;
    ASSERT_TRUE(clock.advanceUntil([this] { return link.linkState().Connected; }, 40'000, 100));
    EXPECT_EQ(view.status[1], QStringLiteral("On Connection"));
}

// An open that hangs (a Bluetooth port whose partner is away) is asked on a thread of its own:
// the watchdog goes on ticking, and the device is opened only once it answers.
TEST_F(LinkFixture, AnOpenThatHangsNeverHoldsTheWatchdog) {
    ASSERT_TRUE(startOn({QStringLiteral("meter")}));
    clock.advance(3000);
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
        int asked = 0;
        bool ended = false;  // the question's thread has stored its answer and let go
    };
    // The last copy of the question is the thread's, dropped after the answer is stored: its
    // end is the event the test waits for, whatever real time the thread takes.
    struct End {
        explicit End(std::shared_ptr<Gate> g) : gate(std::move(g)) {}
        End(const End&) = delete;
        End& operator=(const End&) = delete;
        ~End() {
            std::lock_guard lock(gate->m);
            gate->ended = true;
            gate->cv.notify_all();
        }
        std::shared_ptr<Gate> gate;
    };
    auto gate = std::make_shared<Gate>();
    link.probe = [gate, end = std::make_shared<End>(gate)](const QString&) {
        std::unique_lock lock(gate->m);
        ++gate->asked;
        gate->cv.notify_all();
        gate->cv.wait(lock, [&] { return gate->open; });
        return true;
    };
    unplugged = true;
    meterOpens = 0;
    int ticks = 0;
    link.mainTimer().onTimeout = [this, &ticks] {
        ++ticks;
        try {
            link.MainTimerTimer();
        } catch (const EAbort&) {
        }
    };
    clock.advance(64'000);
    EXPECT_GE(ticks, 60);  // the window's timers go on
    // The question's thread has started (it may lag the virtual clock); the limit only keeps a
    // thread that never starts from hanging the suite.
    {
        std::unique_lock lock(gate->m);
        gate->cv.wait_for(lock, std::chrono::minutes(1), [&] { return gate->asked > 0; });
        EXPECT_EQ(gate->asked, 1);
    }
    EXPECT_EQ(meterOpens, 0);  // nothing is opened on the window's thread meanwhile
    EXPECT_EQ(view.status[1], MeterLink::deviceGoneText());
    unplugged = false;
    const int before = link.linkState().FramesDecoded;
    // The thread holds its own copy of the question; the link asks no other.
    link.probe = nullptr;
    {
        std::lock_guard lock(gate->m);
        gate->open = true;
    }
    gate->cv.notify_all();
    {
        std::unique_lock lock(gate->m);
        gate->cv.wait_for(lock, std::chrono::minutes(1), [&] { return gate->ended; });
        ASSERT_TRUE(gate->ended);
    }
    // The answer is there: the next ticks take it and connect.
    ASSERT_TRUE(clock.advanceUntil(
        [this, before] {
            return link.linkState().Connected && link.linkState().FramesDecoded > before;
        },
        10'000));
    EXPECT_EQ(meterOpens, 1);
    EXPECT_EQ(view.status[1], QStringLiteral("On Connection"));
}

TEST_F(LinkFixture, TheWatchdogIgnoresTheWallClockJumping) {
    ASSERT_TRUE(startOn({QStringLiteral("meter")}));
    for (qint64 jump : {-3'600'000LL, 86'400'000LL, -400LL * 86'400'000LL}) {
        SCOPED_TRACE(jump);
        meter.setSilent(false);
        ASSERT_TRUE(clock.advanceUntil([this] { return link.linkState().Connected; }, 5000));
        clock.advance(2000);
        clock.shiftWallClock(jump);
        // A lost meter is reported within four ticks, whichever way the clock went.
        meter.setSilent(true);
        clock.advance(4500);
        EXPECT_FALSE(link.linkState().Connected);
        EXPECT_EQ(view.status[1], QStringLiteral("No Connection"));
        EXPECT_GE(link.mainTimer().interval(), 500);
        EXPECT_LE(link.mainTimer().interval(), 1100);
        // A disconnected meter is asked again on every tick.
        meter.hostWrites.clear();
        clock.advance(3000);
        int asks = 0;
        for (const QByteArray& w : meter.hostWrites)
            asks += w == cmd('A');
        EXPECT_EQ(asks, 3);
    }
}

TEST_F(LinkFixture, ASavedPortPastTheListSelectsAndSavesTheSamePort) {
    link.ports = {QStringLiteral("ttyS0"), QStringLiteral("ttyS1")};
    link.linkState().SavedPortIndex = 7;
    EXPECT_FALSE(link.FindMeter());
    link.applySearchOutcome(false);
    EXPECT_EQ(link.selectedPort, 1);
    EXPECT_EQ(link.linkState().PortIndex, 1);
    EXPECT_EQ(view.status[0], QStringLiteral("ttyS1"));
}

TEST_F(LinkFixture, PickingAnotherPortDropsTheConnectionWithinThreeSeconds) {
    ASSERT_TRUE(startOn({QStringLiteral("meter"), QStringLiteral("ttyS1")}));
    clock.advance(2500);
    ASSERT_TRUE(link.linkState().Connected);
    link.ComboBoxDeviceNameChange(1);
    EXPECT_EQ(link.linkState().SavedPortIndex, 1);
    // A frame seen just before the change still counts for the next tick: three empty ticks
    // follow it.
    clock.advance(3000);
    EXPECT_TRUE(link.linkState().Connected);
    clock.advance(1100);
    EXPECT_FALSE(link.linkState().Connected);
}

// The status bar names the port picked at once, off connection until its meter's frames come.
TEST_F(LinkFixture, PickingAnotherPortShowsItInTheStatusBarAtOnce) {
    ASSERT_TRUE(startOn({QStringLiteral("meter"), QStringLiteral("ttyS1")}));
    clock.advance(2500);
    ASSERT_EQ(view.status[1], QStringLiteral("On Connection"));
    link.ComboBoxDeviceNameChange(1);
    EXPECT_EQ(view.status[0], QStringLiteral("ttyS1"));
    EXPECT_EQ(view.status[1], QStringLiteral("Off Connection"));
    // Back on the meter's port: on connection again once its frames come.
    link.ComboBoxDeviceNameChange(0);
    EXPECT_EQ(view.status[0], QStringLiteral("meter"));
    clock.advance(2000);
    EXPECT_EQ(view.status[1], QStringLiteral("On Connection"));
}

TEST_F(LinkFixture, TickIntervalKeepsNearOneSecond) {
    link.mainTimer().setInterval(100);
    link.MainTimerTimer();  // first tick only notes the time
    EXPECT_EQ(link.mainTimer().interval(), 100);
    struct Step {
        int waitedMs;
        int expected;
    } steps[] = {{100, 1000}, {1000, 1000}, {1300, 700}, {1400, 500}, {500, 1000}};
    for (const Step& s : steps) {
        clock.delay(static_cast<quint32>(s.waitedMs - 1));
        link.MainTimerTimer();
        EXPECT_EQ(link.mainTimer().interval(), s.expected) << "after " << s.waitedMs << " ms";
    }
    EXPECT_FALSE(link.linkState().TimerBusy);
}

// Opening without a word to the user still tells whether the port is open: a port held by
// another program is not, with or without the port's error handler.
TEST_F(LinkFixture, OpenPortQuietlyTellsWhetherThePortOpened) {
    const struct {
        const char* device;
        bool withHandler;
        bool opened;
    } cases[] = {{"line", true, true}, {"held", true, false}, {"held", false, false}};
    for (const auto& c : cases) {
        port.Close();
        port.OnError = c.withHandler ? TComPort::ErrorHandler(abortOnComError) : nullptr;
        port.setDeviceName(QString::fromLatin1(c.device));
        EXPECT_EQ(MeterLink::OpenPortQuietly(port), c.opened) << c.device << " " << c.withHandler;
        EXPECT_EQ(port.Active(), c.opened) << c.device << " " << c.withHandler;
    }
}

TEST_F(LinkFixture, TickThatFailsToSendStillClearsTimerBusy) {
    fakeAnswer = [](const QByteArray&) -> QByteArray {
        throw EComError(5, QStringLiteral("Input/output error"));
    };
    openOn(QStringLiteral("ttyS0"));
    EXPECT_THROW(link.MainTimerTimer(), EAbort);
    EXPECT_FALSE(link.linkState().TimerBusy);
}

// A program that hangs reads several frames at once: each is timed by when its bytes came,
// those read together spread back at the meter's frame interval, never before the one before.
TEST_F(LinkFixture, FramesReadTogetherAreTimedBackAtTheFrameInterval) {
    ASSERT_TRUE(startOn({QStringLiteral("meter")}));
    clock.advance(3000);
    for (int stall = 0; stall < 3; ++stall) {
        const std::size_t before = view.arrivals.size();
        ASSERT_GT(before, 0u);
        clock.delay(799);  // hangs for 0.8 s: nothing is read
        const qint64 readAt = clock.msecs();
        clock.advance(1);
        ASSERT_GE(view.arrivals.size(), before + 3) << stall;
        const std::vector<qint64> a(view.arrivals.begin() + static_cast<std::ptrdiff_t>(before) - 1,
                                    view.arrivals.end());
        EXPECT_EQ(a.back(), readAt);  // the overdue poll reads at once
        for (std::size_t i = 2; i < a.size(); ++i)
            EXPECT_EQ(a[i] - a[i - 1], MeterLink::kFrameIntervalMs) << stall << " " << i;
        EXPECT_GT(a[1], a[0]);
        clock.advance(2000);
    }
    // Between stalls every frame is read as it comes.
    for (std::size_t i = view.arrivals.size() - 6; i < view.arrivals.size(); ++i)
        EXPECT_NEAR(static_cast<double>(view.arrivals[i] - view.arrivals[i - 1]), 250, 10);
}
