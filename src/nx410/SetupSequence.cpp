/*
 * Builds the setup steps the logger session runs and the emulator mirrors: each step a frame with
 * its awaited answer, pauses and purge. Sequences are plain vectors assembled from smaller ones;
 * setIntervalSequence takes its restart from bootSequence, and factoryStageSequence picks among
 * the others. MemoryTest is a state machine driven by alternating calls: next() gives the cell
 * frame, answered() takes the decoded byte and moves the phase, address by address through
 * kTestAddresses, until over().
 */
#include "nx410/SetupSequence.h"

#include <iterator>

#include "nx410/Setup.h"

namespace nx410 {

namespace {
using Await = SetupStep::Await;
using Purge = SetupStep::Purge;

// The defaults stand: awaits nothing, no pauses, no purge.
SetupStep say(Word word) {
    SetupStep s;
    s.frame = wordFrame(word);
    return s;
}
}  // namespace

SetupSequence quietSequence() {
    SetupStep quiet = say(Word::Quiet);
    quiet.pauseBeforeMs = kSetupPauseMs;
    quiet.pauseAfterMs = kSetupPauseMs;
    // Emptying both queues keeps stale bytes from being read as the first setup answer.
    quiet.purgeAfter = Purge::Both;
    return {quiet};
}

SetupSequence setClockSequence() {
    SetupStep rtc = say(Word::SetClock);
    rtc.await = Await::Echo;
    rtc.pauseBeforeMs = kSetupPauseMs;
    SetupStep clock;
    // No frame is stored; clockNow has the session build it from the time at sending.
    clock.clockNow = true;
    clock.await = Await::Echo;
    clock.pauseBeforeMs = kSetupPauseMs;
    return {rtc, clock};
}

bool clockFollows(Word word) {
    // Read off setClockSequence itself, so it follows that sequence: SetClock's frame is followed
    // by the clockNow step and gives true, any other word false.
    const SetupSequence steps = setClockSequence();
    for (std::size_t i = 0; i + 1 < steps.size(); ++i)
        if (!steps[i].clockNow && steps[i].frame == wordFrame(word))
            return steps[i + 1].clockNow;
    return false;
}

SetupStep cellReadStep(int address) {
    SetupStep s;
    s.frame = addressFrame(Command::ReadByte, address);
    // Exactly one byte behind the echo; the short settle pause then shows whether more follows.
    s.await = Await::EchoThenData;
    s.answerBytes = 1;
    s.answerMs = kEchoWaitMs;
    s.pauseAfterMs = kByteSettleMs;
    return s;
}

SetupStep cellWriteStep(int address, std::uint8_t value) {
    SetupStep s;
    s.frame = addressFrame(Command::WriteByte, address, value);
    s.await = Await::Echo;
    s.answerMs = kEchoWaitMs;
    s.pauseAfterMs = kByteSettleMs;
    // A meter that answers the written byte has it dropped here, so the next answer starts clean.
    s.purgeAfter = Purge::Receive;
    return s;
}

SetupSequence setIntervalSequence(std::uint8_t minutes, std::uint8_t seconds, bool boot) {
    SetupStep interval;
    interval.frame = intervalFrame(minutes, seconds);
    interval.await = Await::Echo;
    SetupSequence steps{interval};
    // The boot sequence's single Restart step, with its pause for the restart.
    if (boot)
        steps.push_back(bootSequence().front());
    return steps;
}

SetupSequence bootSequence() {
    SetupStep boot = say(Word::Restart);
    boot.pauseBeforeMs = kSetupPauseMs;
    boot.pauseAfterMs = kBootMs;
    return {boot};
}

SetupStep versionStep() {
    SetupStep s = say(Word::Version);
    s.await = Await::Answer;
    s.answerBytes = kVersionAnswerSize;
    return s;
}

SetupStep timeStep() {
    SetupStep s = say(Word::Time);
    s.await = Await::Answer;
    s.answerBytes = kTimeAnswerSize;
    return s;
}

SetupSequence firstBlockSequence() {
    SetupStep first = say(Word::FirstBlock);
    first.await = Await::EchoThenData;
    first.answerBytes = kBlockSize;
    SetupStep end = say(Word::EndFirstBlock);
    end.pauseAfterMs = kSetupPauseMs;
    end.purgeAfter = Purge::Receive;
    return {first, end};
}

SetupSequence eraseSequence() {
    SetupStep erase = say(Word::Erase);
    // Nothing is awaited; the pause covers the time the meter hears nothing while erasing.
    erase.pauseAfterMs = kEraseMs;
    return {erase};
}

SetupSequence factoryStageSequence(FactoryStage stage, std::uint8_t minutes, std::uint8_t seconds) {
    switch (stage) {
        case FactoryStage::Clock:
            return setClockSequence();
        case FactoryStage::Interval:
            return setIntervalSequence(minutes, seconds, false);
        case FactoryStage::Erase:
            return eraseSequence();
        case FactoryStage::Test:
            // Test sends nothing of its own, so it yields the empty sequence.
            break;
    }
    return {};
}

std::optional<CommandFrame> MemoryTest::next() const {
    switch (phase_) {
        case Phase::ReadBefore:
        case Phase::ReadTest:
        case Phase::ReadBack:
            return addressFrame(Command::ReadByte, address());
        case Phase::WriteTest:
            return addressFrame(Command::WriteByte, address(), kTestValue);
        case Phase::Restore:
            return addressFrame(Command::WriteByte, address(), kept_);
        case Phase::Over:
            break;
    }
    return std::nullopt;
}

std::optional<std::uint8_t> MemoryTest::stableRead(std::optional<std::uint8_t> cell, bool* failed) {
    *failed = false;
    // A value counts once two reads in a row agree: 0x12 then 0x12 returns 0x12; a first read is
    // only remembered.
    if (cell && lastRead_ && *lastRead_ == *cell)
        return cell;
    lastRead_ = cell;
    *failed = !cell || ++reads_ >= kCellReads;
    return std::nullopt;
}

void MemoryTest::startReads() {
    reads_ = 0;
    lastRead_.reset();
}

void MemoryTest::stop(bool unrestored) {
    // Kept so unrestoredAddress names the cell that may now hold the test value.
    if (unrestored)
        unrestored_ = address();
    phase_ = Phase::Over;
}

void MemoryTest::answered(std::optional<std::uint8_t> cell) {
    bool failed = false;
    switch (phase_) {
        case Phase::ReadBefore:
            // What the cell holds now: a recorded reading, maybe.
            if (const auto value = stableRead(cell, &failed)) {
                kept_ = *value;
                phase_ = Phase::WriteTest;
            } else if (failed) {
                // Nothing has been written yet, so the cell is not named.
                stop(false);
            }
            return;
        case Phase::WriteTest:
            wroteTest_ = cell == kTestValue;
            // Cleared so a skipped ReadTest counts as a failed one.
            readTest_ = false;
            // The old value goes back whatever the test found.
            phase_ = wroteTest_ ? Phase::ReadTest : Phase::Restore;
            return;
        case Phase::ReadTest:
            readTest_ = cell == kTestValue;
            phase_ = Phase::Restore;
            return;
        case Phase::Restore:
            // With no answer to the restoring write, the cell may still hold the test value.
            if (!cell) {
                stop(true);
                return;
            }
            startReads();
            phase_ = Phase::ReadBack;
            return;
        case Phase::ReadBack: {
            const auto value = stableRead(cell, &failed);
            // A read-back still open changes nothing, and next() repeats the read; one that fails
            // or differs from the kept value leaves the cell named.
            if (failed || (value && *value != kept_)) {
                stop(true);
            } else if (value && (!wroteTest_ || !readTest_)) {
                stop(false);
            } else if (value) {
                // After the eighth address the test has passed.
                if (++index_ == static_cast<int>(std::size(kTestAddresses))) {
                    passed_ = true;
                    phase_ = Phase::Over;
                    return;
                }
                // The next address starts its reads afresh.
                startReads();
                phase_ = Phase::ReadBefore;
            }
            return;
        }
        case Phase::Over:
            return;
    }
}

QByteArray cellAnswer(QByteArrayView frame, std::uint8_t value) {
    // The frame's echo and one byte behind it, the shape versionAnswer reuses.
    return frame.toByteArray() + QByteArray(1, static_cast<char>(value));
}

QByteArray versionAnswer(QByteArrayView frame, std::uint8_t version) {
    return cellAnswer(frame, version);
}

}  // namespace nx410
