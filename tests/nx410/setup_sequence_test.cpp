#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "nx410/Setup.h"
#include "nx410/SetupSequence.h"

using nx410::Command;
using nx410::SetupStep;

namespace {
// A memory of the eight test cells answering the test's frames; answer may spoil an answer (the
// reply to the n-th frame, 0-based): nothing for a missing or wrong one.
struct Cells {
    std::map<int, std::uint8_t> value;
    std::function<std::optional<std::uint8_t>(int n, const nx410::CommandFrame&,
                                              std::uint8_t meant)>
        answer;
    std::vector<nx410::CommandFrame> frames;

    Cells() {
        int i = 0;
        for (int a : nx410::kTestAddresses)
            value[a] = static_cast<std::uint8_t>(0x10 + i++);
    }
    std::optional<std::uint8_t> reply(const nx410::CommandFrame& f) {
        const int address = *nx410::addressOf(f.toBytes());
        if (f.letter() == nx410::letterOf(Command::WriteByte))
            value[address] = f.bytes[6];
        const std::uint8_t meant = value[address];
        const int n = static_cast<int>(frames.size());
        frames.push_back(f);
        return answer ? answer(n, f, meant) : meant;
    }
    nx410::MemoryTest run() {
        nx410::MemoryTest test;
        for (int guard = 0; guard < 1000; ++guard) {
            const auto f = test.next();
            if (!f)
                break;
            test.answered(reply(*f));
        }
        EXPECT_TRUE(test.over());
        return test;
    }
};
}  // namespace

// A cell is read until two reads agree, the test value written and read, the kept value written
// back and confirmed by two reads: seven frames a cell, the same cells before and after.
TEST(Nx410MemoryTest, AWorkingMemoryPassesAndKeepsEveryCell) {
    Cells cells;
    const auto before = cells.value;
    const nx410::MemoryTest test = cells.run();
    EXPECT_TRUE(test.passed());
    EXPECT_EQ(test.unrestoredAddress(), -1);
    EXPECT_EQ(cells.value, before);
    ASSERT_EQ(cells.frames.size(), 7u * std::size(nx410::kTestAddresses));
    const char r = nx410::letterOf(Command::ReadByte), w = nx410::letterOf(Command::WriteByte);
    const char order[] = {r, r, w, r, w, r, r};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(cells.frames[i].letter(), order[i]) << i;
    EXPECT_EQ(cells.frames[2].bytes[6], nx410::kTestValue);
    EXPECT_EQ(cells.frames[4].bytes[6], 0x10);  // the kept reading goes back
}

// Each way an answer can fail, and what the test then says and leaves in the cells.
TEST(Nx410MemoryTest, FailuresStopTheTestAndNameACellThatMayHoldTheTestValue) {
    constexpr int first = nx410::kTestAddresses[0];
    const struct {
        const char* why;
        std::function<std::optional<std::uint8_t>(int, const nx410::CommandFrame&, std::uint8_t)>
            answer;
        int frames;  // sent in all
        int unrestored;
    } cases[] = {
        {"the first read is missing: nothing is written",
         [](int n, auto&, std::uint8_t v) { return n == 0 ? std::nullopt : std::optional(v); }, 1,
         -1},
        {"reads never agree: nothing is written",
         [](int n, auto&, std::uint8_t) { return std::optional<std::uint8_t>(n); }, 4, -1},
        {"the test value does not stick: the cell is put back and the test stops",
         [](int n, auto&, std::uint8_t v) {
             return n == 2 ? std::optional<std::uint8_t>(0x5A) : std::optional(v);
         },
         6, -1},
        {"the test value reads back wrong: put back, then the test stops",
         [](int n, auto&, std::uint8_t v) {
             return n == 3 ? std::optional<std::uint8_t>(0x00) : std::optional(v);
         },
         7, -1},
        {"the write back is not answered: the cell is named",
         [](int n, auto&, std::uint8_t v) { return n == 4 ? std::nullopt : std::optional(v); }, 5,
         first},
        {"the cell reads back other than kept: the cell is named",
         [](int n, auto&, std::uint8_t v) {
             return n >= 5 ? std::optional<std::uint8_t>(0x77) : std::optional(v);
         },
         7, first},
        {"a failure at the last cell names the last cell",
         [](int n, auto&, std::uint8_t v) { return n == 53 ? std::nullopt : std::optional(v); }, 54,
         nx410::kTestAddresses[7]},
    };
    for (const auto& c : cases) {
        Cells cells;
        cells.answer = c.answer;
        const nx410::MemoryTest test = cells.run();
        EXPECT_FALSE(test.passed()) << c.why;
        EXPECT_EQ(static_cast<int>(cells.frames.size()), c.frames) << c.why;
        EXPECT_EQ(test.unrestoredAddress(), c.unrestored) << c.why;
    }
}

// What each sequence sends and awaits.
TEST(Nx410SetupSequence, FramesAnswersAndPauses) {
    using Await = SetupStep::Await;
    const auto words = [](const nx410::SetupSequence& s) {
        QByteArray w;
        for (const SetupStep& step : s)
            w += step.clockNow ? QByteArray("<clock>")
                               : step.frame.toBytes().mid(1, 6).replace('\0', "") + ' ';
        return w.trimmed();
    };
    const auto clock = nx410::setClockSequence();
    EXPECT_EQ(words(clock), "rtc <clock>");
    for (const SetupStep& s : clock)
        EXPECT_EQ(s.await, Await::Echo);

    const auto interval = nx410::setIntervalSequence(0x01, 0x00, true);
    ASSERT_EQ(interval.size(), 2u);
    EXPECT_EQ(interval[0].frame, nx410::intervalFrame(0x01, 0x00));
    EXPECT_EQ(interval[0].await, Await::Echo);
    EXPECT_EQ(words({interval[1]}), "boot");
    EXPECT_EQ(interval[1].await, Await::Nothing);
    EXPECT_EQ(interval[1].pauseAfterMs, nx410::kBootMs);
    EXPECT_EQ(nx410::setIntervalSequence(0x01, 0x00, false).size(), 1u);

    const auto first = nx410::firstBlockSequence();
    EXPECT_EQ(words(first), "Pi Qi");
    EXPECT_EQ(first[0].await, Await::EchoThenData);
    EXPECT_EQ(first[0].answerBytes, nx410::kBlockSize);
    EXPECT_EQ(first[1].purgeAfter, SetupStep::Purge::Receive);

    EXPECT_EQ(nx410::versionStep().answerBytes, nx410::kVersionAnswerSize);
    EXPECT_EQ(nx410::timeStep().answerBytes, nx410::kTimeAnswerSize);
    EXPECT_EQ(words(nx410::eraseSequence()), "erase");
    EXPECT_EQ(nx410::eraseSequence()[0].pauseAfterMs, nx410::kEraseMs);
    EXPECT_EQ(nx410::quietSequence()[0].purgeAfter, SetupStep::Purge::Both);

    // The factory reset boots once, at its end: its interval stage does not.
    using nx410::FactoryStage;
    EXPECT_EQ(nx410::factoryStageSequence(FactoryStage::Clock, 0, 2), clock);
    EXPECT_EQ(nx410::factoryStageSequence(FactoryStage::Interval, 0, 2),
              nx410::setIntervalSequence(0, 2, false));
    EXPECT_EQ(nx410::factoryStageSequence(FactoryStage::Erase, 0, 2), nx410::eraseSequence());
    EXPECT_TRUE(nx410::factoryStageSequence(FactoryStage::Test, 0, 2).empty());
}

// The emulator's answers read back as the session reads them; a spoilt one reads as none.
TEST(Nx410SetupSequence, CellAndVersionAnswersReadBack) {
    const auto f = nx410::addressFrame(Command::WriteByte, 0x8F00, 0x96);
    const QByteArray a = nx410::cellAnswer(f.toBytes(), 0x96);
    EXPECT_EQ(nx410::cellOfAnswer(a, f), 0x96);
    EXPECT_EQ(nx410::cellOfAnswer(a.chopped(1), f), std::nullopt);
    EXPECT_EQ(nx410::cellOfAnswer(a + 'x', f), std::nullopt);
    EXPECT_EQ(nx410::cellOfAnswer(a, nx410::addressFrame(Command::WriteByte, 0x9F00, 0x96)),
              std::nullopt);
    const QByteArray v = nx410::versionAnswer(nx410::versionStep().frame.toBytes(), 123);
    EXPECT_EQ(nx410::versionOfAnswer(v), 123);
    EXPECT_EQ(nx410::versionOfAnswer(v.chopped(1)), std::nullopt);
}

// Only "rtc" is followed by the clock frame; the emulator takes the next frame as the clock by it.
TEST(Nx410SetupSequence, OnlyTheSetClockWordIsFollowedByTheClock) {
    using nx410::Word;
    for (Word w : {Word::Quiet, Word::SetClock, Word::Interval, Word::Restart, Word::Erase,
                   Word::Time, Word::FirstBlock, Word::EndFirstBlock, Word::Version})
        EXPECT_EQ(nx410::clockFollows(w), w == Word::SetClock) << nx410::textOf(w);
}

// A cell read awaits exactly its byte behind the echo; a write awaits the echo and drops what
// follows it.
TEST(Nx410SetupSequence, HeaderCellSteps) {
    using Await = SetupStep::Await;
    const SetupStep read = nx410::cellReadStep(0x00000C);
    EXPECT_EQ(read.frame, nx410::addressFrame(Command::ReadByte, 0x0C));
    EXPECT_EQ(read.await, Await::EchoThenData);
    EXPECT_EQ(read.answerBytes, 1);
    EXPECT_EQ(read.purgeAfter, SetupStep::Purge::None);
    const SetupStep write = nx410::cellWriteStep(0x01020D, 0x7F);
    EXPECT_EQ(write.frame, nx410::addressFrame(Command::WriteByte, 0x01020D, 0x7F));
    EXPECT_EQ(write.await, Await::Echo);
    EXPECT_EQ(write.purgeAfter, SetupStep::Purge::Receive);
    for (const SetupStep& s : {read, write}) {
        EXPECT_EQ(s.answerMs, nx410::kEchoWaitMs);
        EXPECT_EQ(s.pauseAfterMs, nx410::kByteSettleMs);
    }
}
