/*
 * Runs the application against an in-process simulated meter on a virtual clock and injects line
 * faults while a real-time recording runs. The FaultMatrix fixture reloads the meter's memory,
 * starts the main window and a recording in begin(), and routes every port open through its own
 * hook, so each row can switch meter.faults or the unplugged flag from outside. A row's act and
 * optional heal run, then the test waits for the link to come back and checks the shown words, a
 * whole download where asked, and the earlier samples. The second test fails the first port opens
 * and expects a later open to succeed.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <QTimer>

#include <set>

#include "../logger/ImageBuilder.h"
#include "MainFixture.h"
#include "Modal.h"
#include "PluggableDevice.h"
#include "chart/PESGraph.h"
#include "graphui/Ugraph.h"
#include "link/SimDevice.h"
#include "logger/MemoryImageParser.h"
#include "panel/Upanel.h"

// Every way the line can fail, on the in-process meter and virtual time, while a real-time
// recording runs. Each row ends with the live link back ("On Connection"), nothing hung, the user
// told in words (the status bar or a message), and nothing lost: the recording keeps every sample
// it had and goes on when frames return.
namespace {

// Holds the state the openDevice hook reads, unplugged and heldOpens, and counts opens, so a row
// changes what the next open does without touching the link code; begin() resets all of it before
// each row.
class FaultMatrix : public MainFixture {
public:
    // The rows below reach these through a reference.
    using MainFixture::clock;
    using MainFixture::main;
    using MainFixture::meter;

    struct Row {
        const char* name;
        std::function<void(FaultMatrix&)> act;  // the fault and what the user does meanwhile
        std::function<void(FaultMatrix&)> heal;
        // An empty string skips the check on shown words, because the loop tests only *row.told.
        const char* told;  // a status text or a message that must have been shown
        // A download that must have come whole: the shown data sets are the meter's.
        bool wholeDownload = false;
    };

    // Faults, flags and the memory image are reset before start(), so the first connection and any
    // later download see a healthy meter; seen is cleared after start() so start-up texts never
    // count for a row.
    void begin() {
        meter.faults = {};
        meter.setSilent(false);
        meter.setLevelTenths(-1);
        unplugged = false;
        heldOpens = 0;
        opens = 0;
        meter.memory().erase();
        // Readings that differ from block to block, so that a block out of place shows.
        ImageBuilder b;
        ImageBuilder::Set set;
        for (int i = 0; i < 200; ++i)
            set.tenths.push_back(300 + i * 37 % 900);
        b.add(set);
        meter.memory().load(b.finish());
        start(true);
        seen.clear();
        clock.advance(1500);
        ASSERT_TRUE(main->link().linkState().Connected);
        // Armed before btnRunClick opens the dialog; textEdited is emitted by hand because
        // QLineEdit::setText does not emit it, and the dialog may react only to that signal.
        whenModal([](QWidget* w) {
            auto* n = child<QLineEdit>(w, "edtRealTimeNo");
            n->setText(QStringLiteral("100000"));
            emit n->textEdited(n->text());
            child<QComboBox>(w, "txtRate")->setCurrentText(QStringLiteral("0.5"));
            child<QPushButton>(w, "btnStart")->click();
        });
        main->btnRunClick();
        ASSERT_TRUE(main->recording().running);
        clock.advance(3000);
        // More than three samples give each row a non-empty history to compare afterwards.
        ASSERT_GT(main->recording().sampleCount, 3);
    }
    // Advances, noting every status text shown on the way.
    void during(qint64 ms) {
        // The status bar is sampled every 100 ms, so a text shown and replaced within one step is
        // not noted.
        for (qint64 t = 0; t < ms; t += 100) {
            clock.advance(100);
            seen.insert(main->statusText(1));
        }
    }
    const GraphDocument& doc() const { return main->realTimeGraph()->chart()->doc(); }

    void SetUpOptions(MainOptions& o) override {
        // While heldOpens is above zero an open throws a busy error and uses one up; after that,
        // while unplugged, it throws a no-such-file error; otherwise it wraps a new simulated
        // device in a PluggableDevice that is given the unplugged flag.
        o.openDevice = [this](const QString& name) -> std::unique_ptr<ComDevice> {
            ++opens;
            if (heldOpens > 0) {
                --heldOpens;
                throw EComError(16, QStringLiteral("Device or resource busy"));
            }
            if (unplugged)
                throw EComError(2, QStringLiteral("No such file or directory"));
            Q_UNUSED(name);
            return std::make_unique<PluggableDevice>(openSimDevice(meter, clock), unplugged);
        };
    }

    bool unplugged = false;
    int heldOpens = 0;
    int opens = 0;
    std::set<QString> seen;
};

}  // namespace

TEST_F(FaultMatrix, EveryRowEndsOnTheLiveLinkWithNothingLost) {
    // Yes to going on with the recording running, then the row's own answers.
    const auto load = [](FaultMatrix& f) {
        // The cast relies on the fixture having installed ScriptedDialogs; push_front makes Yes
        // the very next answer given, ahead of any already queued.
        static_cast<ScriptedDialogs&>(Dialogs::instance()).answers.push_front(Dialogs::Answer::Yes);
        f.main->LoadData1Click();
    };
    const Row rows[] = {
        {"noise between frames",
         [](FaultMatrix& f) {
             f.meter.faults.noise = true;
             f.during(5000);
         },
         nullptr, "On Connection"},
        {"bad checksums every 3rd frame",
         [](FaultMatrix& f) {
             f.meter.faults.badChecksumEvery = 3;
             f.during(5000);
         },
         nullptr, "On Connection"},
        {"a missing echo",
         [](FaultMatrix& f) {
             f.meter.faults.noEcho = true;
             f.main->panel()->sendKey(nx410::Command::Speed);
             f.during(2000);
         },
         nullptr, "On Connection"},
        {"slow answers",
         [](FaultMatrix& f) {
             f.meter.faults.answerDelayMs = 150;
             f.main->panel()->sendKey(nx410::Command::Weighting);
             f.during(3000);
         },
         nullptr, "On Connection"},
        {"silence and its end",
         [](FaultMatrix& f) {
             f.meter.setSilent(true);
             f.during(6000);
         },
         [](FaultMatrix& f) { f.meter.setSilent(false); }, "No Connection"},
        {"the device failing mid-frame",
         [](FaultMatrix& f) {
             f.clock.advance(130);
             f.unplugged = true;
             f.during(4000);
         },
         [](FaultMatrix& f) { f.unplugged = false; }, "Device Gone"},
        {"the device failing during a key press",
         [](FaultMatrix& f) {
             f.unplugged = true;
             f.main->panel()->sendKey(nx410::Command::Speed);
             f.during(4000);
         },
         [](FaultMatrix& f) { f.unplugged = false; }, "Device Gone"},
        {"the port vanishing from the list and coming back",
         [](FaultMatrix& f) {
             f.unplugged = true;
             f.during(8000);
         },
         [](FaultMatrix& f) { f.unplugged = false; }, "Device Gone"},
        {"'K' answered by another model",
         [](FaultMatrix& f) {
             // The meter first answers as another model, then falls silent so the link is dropped,
             // then speaks again, so the link must be rebuilt.
             f.meter.faults.modelAnswer = QByteArray("880\r");
             f.meter.setSilent(true);
             f.during(4500);
             f.meter.setSilent(false);
             f.during(3000);
         },
         nullptr, "No Connection"},
        {"frames faster than expected",
         [](FaultMatrix& f) {
             f.meter.faults.framePeriodMs = 40;
             f.during(4000);
         },
         nullptr, "On Connection"},
        {"the wall clock jumping",
         [](FaultMatrix& f) {
             f.clock.shiftWallClock(-3'600'000);
             f.during(3000);
             f.clock.shiftWallClock(86'400'000);
             f.meter.setSilent(true);
             f.during(4500);
         },
         [](FaultMatrix& f) { f.meter.setSilent(false); }, "No Connection"},
        {"logger: a partial block",
         [&load](FaultMatrix& f) {
             f.meter.faults.cutBlock = 5;
             load(f);
         },
         nullptr, "", true},
        {"logger: an extra block, then a bad one",
         [&load](FaultMatrix& f) {
             f.meter.faults.extraBlockAfter = 2;
             f.meter.faults.badBlockEvery = 6;
             load(f);
         },
         nullptr, "", true},
        {"logger: a slow meter with bad blocks",
         [&load](FaultMatrix& f) {
             f.meter.faults.answerDelayMs = 150;
             f.meter.faults.badBlockEvery = 5;
             load(f);
         },
         nullptr, "", true},
        {"logger: the meter stopping mid-transfer",
         [&load](FaultMatrix& f) {
             f.meter.faults.stopAfterBlocks = 3;
             load(f);
         },
         nullptr, "There was error when reading data from meter"},
        {"logger: a damaged set",
         [&load](FaultMatrix& f) {
             f.meter.memory().cutOffLastSet();
             load(f);
         },
         nullptr, "Data error !"},
        {"logger: the device failing mid-download",
         [&load](FaultMatrix& f) {
             // A zero-delay timer fires only once the event loop runs, which is after
             // LoadData1Click has begun, so the device goes away during the transfer rather than
             // before it.
             QTimer::singleShot(0, [&f] { f.unplugged = true; });
             load(f);
             f.during(3000);
         },
         [](FaultMatrix& f) { f.unplugged = false; }, "There was error when reading data"},
    };
    // Each row gets its own main window: begin() starts one and main.reset() at the end of the row
    // destroys it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        begin();
        // A failed ASSERT inside begin() only returns from begin(), so the fatal failure is
        // checked here to stop the whole matrix.
        if (HasFatalFailure())
            return;
        const int before = main->recording().sampleCount;
        std::vector<float> levels;
        // The levels shown before the fault are copied so they can be compared sample by sample
        // afterwards.
        for (int i = 0; i < before; ++i)
            levels.push_back(doc().y(i));
        const qint64 start = clock.msecs();
        row.act(*this);
        if (row.heal)
            row.heal(*this);
        // Back on the live link by itself, in a bounded time.
        EXPECT_TRUE(clock.advanceUntil(
            [this] {
                return main->link().linkState().Connected &&
                       main->statusText(1) == QLatin1String("On Connection");
            },
            15'000, 100));
        // Measured from before act, so this bound includes the row's own during() time, up to 8000
        // ms in the longest row.
        EXPECT_LT(clock.msecs() - start, 60'000);
        // Told in words.
        if (*row.told) {
            // seen is filled only by during(), so rows that just load rely on a shown message;
            // startsWith lets a row give only the opening words of a longer message.
            const bool inStatus = seen.count(QString::fromUtf8(row.told)) > 0;
            bool inMessage = false;
            for (const QString& m : dialogs->shown)
                inMessage = inMessage || m.startsWith(QString::fromUtf8(row.told));
            EXPECT_TRUE(inStatus || inMessage)
                << "shown: " << dialogs->shown.join(QLatin1Char('|')).toStdString();
        }
        if (row.wholeDownload) {
            // The meter's own image, parsed at the current virtual time, is the reference the
            // downloaded sets must equal.
            const logger::ParseResult meterSets = logger::parseMemoryImage(
                meter.memory().bytes(), meter.memory().lastAddress(), clock.now());
            ASSERT_EQ(meterSets.code, logger::kOk);
            EXPECT_EQ(main->loggerData().sets.readings, meterSets.sets.readings);
            EXPECT_EQ(main->loggerData().sets.startTimes, meterSets.sets.startTimes);
        }
        // Nothing lost, and the recording goes on.
        ASSERT_TRUE(main->recording().running);
        ASSERT_GE(main->recording().sampleCount, before);
        for (int i = 0; i < before; ++i)
            ASSERT_EQ(doc().y(i), levels[static_cast<std::size_t>(i)]) << i;
        const int now = main->recording().sampleCount;
        clock.advance(3000);
        // More than three new samples in 3000 ms show the recording still takes frames after the
        // fault.
        EXPECT_GT(main->recording().sampleCount, now + 3);
        main.reset();
    }
}

// With heldOpens = 3 the first three opens throw busy; opens above 3 proves the link kept retrying
// and the connection came from a later open.
TEST_F(FaultMatrix, APortHeldByAnotherProgramAtStartUpIsTakenWhenItIsFree) {
    // The first opens fail as a port another program holds; the link comes when it lets go.
    heldOpens = 3;
    start(true);
    EXPECT_FALSE(main->link().linkState().Connected);
    during(2000);
    EXPECT_TRUE(seen.count(QStringLiteral("Off Connection")) ||
                seen.count(QStringLiteral("Device Gone")));
    EXPECT_TRUE(clock.advanceUntil(
        [this] {
            return main->link().linkState().Connected &&
                   main->statusText(1) == QLatin1String("On Connection");
        },
        15'000, 100));
    EXPECT_GT(opens, 3);
}
