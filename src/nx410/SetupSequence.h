#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <vector>

#include "nx410/Protocol.h"

// The setup's sequences as the meter wants them: what is sent, in which order, with which pauses,
// which answer is awaited and how many bytes it has. The logger's session only moves the bytes
// and waits, step by step; the emulator answers by the same definitions (nx410/Setup.h).
namespace nx410 {

// How long the meter may take to answer a setup frame.
inline constexpr int kSetupAnswerMs = 2500;
// How long it may take to answer a memory cell.
inline constexpr int kCellAnswerMs = 1500;
// The pause the meter needs between two setup frames.
inline constexpr int kSetupPauseMs = 100;
// A meter restarting after "boot" hears nothing for this long...
inline constexpr int kRestartMs = 300;
// ... so the line goes back to the live link (whose StartStream starts the stream) only after
// this.
inline constexpr int kBootMs = 400;
static_assert(kBootMs > kRestartMs);
// The meter erases its memory in this time and hears nothing meanwhile.
inline constexpr int kEraseMs = 2500;
// Tries of a frame whose echo did not come (or not as sent).
inline constexpr int kEchoTries = 3;
// Tries of the first block's request when the block did not come whole.
inline constexpr int kFirstBlockTries = 3;

// One step of a setup sequence.
struct SetupStep {
    enum class Await {
        Nothing,      // no answer: the meter acts
        Echo,         // exactly the frame's echo (kEchoTries tries)
        Answer,       // exactly answerBytes bytes
        EchoThenData  // the echo, answerBytes bytes behind it
    };
    // What follows a step: the queues emptied, receive only or both ways.
    enum class Purge { None, Receive, Both };

    CommandFrame frame;
    // The frame is the clock frame of the computer's time as it goes out (whole seconds).
    bool clockNow = false;
    Await await = Await::Nothing;
    int answerBytes = 0;
    // How long the echo and the answer may each take.
    int answerMs = kSetupAnswerMs;
    int pauseBeforeMs = 0;
    int pauseAfterMs = 0;
    Purge purgeAfter = Purge::None;

    bool operator==(const SetupStep&) const = default;
};
using SetupSequence = std::vector<SetupStep>;

// The line quieted before any setup: Quiet, then both queues emptied.
SetupSequence quietSequence();
// "rtc", echoed, then the clock frame of the time it leaves at, echoed.
SetupSequence setClockSequence();
// "int" with the BCD minutes and seconds, echoed; with boot the meter is then restarted.
SetupSequence setIntervalSequence(std::uint8_t minutes, std::uint8_t seconds, bool boot);
// "boot", and the time the meter takes to restart.
SetupSequence bootSequence();
// Version: its echo and the version byte (see versionOfAnswer).
SetupStep versionStep();
// "ti": the clock's eight bytes (see timeOfAnswer).
SetupStep timeStep();
// "Pi": its echo and the first block of the memory (the header), then "Qi".
SetupSequence firstBlockSequence();
// "erase": no answer, the meter then busy erasing.
SetupSequence eraseSequence();

// A logger session's frame: its echo may take this long (kEchoTries tries), and so may a memory
// cell's byte after it.
inline constexpr int kEchoWaitMs = 200;
// After a cell's byte: ten byte times on a 9600-baud line show whether anything follows it.
inline constexpr int kByteSettleMs = 10;
// A header cell read by the logger session: ReadByte, echoed, then exactly one byte (none or more
// is a line that cannot be trusted), nothing more for pauseAfterMs.
SetupStep cellReadStep(int address);
// A header cell written by the logger session: WriteByte, echoed. A meter that answers the
// written byte sends it within answerMs (then pauseAfterMs) and it is dropped, so that it is not
// taken for the start of the next answer.
SetupStep cellWriteStep(int address, std::uint8_t value);

// Whether the frame after this word's is the clock frame (the set clock's sequence).
bool clockFollows(Word word);

// The factory reset's stages in order: the clock set, the interval (no "boot" yet), the memory
// erased, then the information read back with its memory test. The line settles before each
// stage; the meter is restarted (bootSequence) however the reset ends.
enum class FactoryStage { Clock, Interval, Erase, Test };
inline constexpr FactoryStage kFactoryStages[] = {FactoryStage::Clock, FactoryStage::Interval,
                                                  FactoryStage::Erase, FactoryStage::Test};
// What a stage sends; the Test stage is the reading back of the information (version, clock,
// first block, memory test), nothing of its own.
SetupSequence factoryStageSequence(FactoryStage stage, std::uint8_t minutes, std::uint8_t seconds);

// The test addresses of the memory test: 0x8F00 to 0xFF00 in steps of 0x1000.
inline constexpr int kTestAddresses[] = {0x8F00, 0x9F00, 0xAF00, 0xBF00,
                                         0xCF00, 0xDF00, 0xEF00, 0xFF00};
inline constexpr std::uint8_t kTestValue = 0x96;
// The meter needs this pause after the first block before its cells answer reliably.
inline constexpr int kMemoryTestPauseMs = 1500;
// Reads of a cell before its value counts as unknown: it is taken when two in a row agree.
inline constexpr int kCellReads = 4;

// The memory test, step by step: each test address is read until two reads agree (one byte on
// the line is no proof), the test value written and read back, and the kept value written back
// and confirmed, so that no recorded reading is changed. It stops at the first failure; a cell
// whose value could not be confirmed back may hold the test value and is named.
class MemoryTest {
public:
    // The cell frame (ReadByte or WriteByte) to send next; nothing once the test is over.
    std::optional<CommandFrame> next() const;
    // Whether the next frame writes the test value (the one whose reply the setup window logs).
    bool nextWritesTestValue() const { return phase_ == Phase::WriteTest; }
    // The cell's byte the meter answered to the frame next() gave (see cellOfAnswer); nothing
    // when the answer was missing or no answer to it.
    void answered(std::optional<std::uint8_t> cell);

    bool over() const { return phase_ == Phase::Over; }
    bool passed() const { return passed_; }
    // The cell that may now hold kTestValue; -1 when none.
    int unrestoredAddress() const { return unrestored_; }

private:
    enum class Phase { ReadBefore, WriteTest, ReadTest, Restore, ReadBack, Over };
    int address() const { return kTestAddresses[index_]; }
    // A read of a cell until two agree: the value once they do, nothing while open; false in
    // *failed when the reads are used up or one is missing.
    std::optional<std::uint8_t> stableRead(std::optional<std::uint8_t> cell, bool* failed);
    void startReads();
    void stop(bool unrestored);

    Phase phase_ = Phase::ReadBefore;
    int index_ = 0;
    int reads_ = 0;
    std::optional<std::uint8_t> lastRead_;
    std::uint8_t kept_ = 0;
    bool wroteTest_ = false;
    bool readTest_ = false;
    bool passed_ = false;
    int unrestored_ = -1;
};

// The meter's answer to a memory cell frame: its echo, then the cell's byte (see cellOfAnswer).
QByteArray cellAnswer(QByteArrayView frame, std::uint8_t value);
// The meter's answer to Version: its echo, then the version (see versionOfAnswer).
QByteArray versionAnswer(QByteArrayView frame, std::uint8_t version);

}  // namespace nx410
