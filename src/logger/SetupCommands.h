#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "nx410/Protocol.h"
#include "nx410/SetupSequence.h"

class Clock;
class TComPort;

namespace logger {

// The interval boxes as BCD bytes (minutes, seconds), or nothing when they are no valid
// interval: not numbers, or not from 00:01 to 01:00 (00:60 is 01:00).
std::optional<std::pair<std::uint8_t, std::uint8_t>> intervalInput(const QString& minutes,
                                                                   const QString& seconds);

// "Meter time updated successfully ..." for the clock frame that was sent.
QString clockSuccessText(const nx410::CommandFrame& clock);
// The meter's "ti" answer as the window shows it: the date in the order dateOrder gives (1 day
// first, 2 month first, 3 year-month-day, 4 year-day-month), two spaces, hh:mm:ss.
QString meterTimeText(const QByteArray& answer, int dateOrder, const QString& separator);
// The firmware version byte in hundredths with two decimals as the locale writes them: "1.23",
// or "1,23" under a decimal comma (QLocale::c() for machine-read output).
QString versionText(std::uint8_t hundredths, const QLocale& locale = QLocale());
// The meter's clock from its 8-byte answer (BCD, year of this century); nothing when a field
// is no date or time.
std::optional<QDateTime> meterDateTime(const QByteArray& answer);
// Header bytes 14-15 as stored: "00:02(mm:ss)".
QString storedIntervalText(const QByteArray& firstBlock);
// Header bytes 9-10.
int storedSetCount(const QByteArray& firstBlock);
// The readings that still fit: (nx410::kReadingsEnd - used) / nx410::kReadingBytes, never below
// 0.
int memoryAvailable(const QByteArray& firstBlock);
// The warning for a cell of the memory test whose reading could not be put back.
QString unrestoredCellText(int address);

using nx410::kTestAddresses;
using nx410::kTestValue;

// The setup commands on a port of their own (the device taken from the live link).
class SetupSession {
public:
    SetupSession(TComPort& port, Clock& clock);

    // Up to nx410::kEchoTries tries of writing the frame and waiting at most ms for exactly its
    // echo. With dataFollows the meter's answer may already stand behind the echo and stays in the
    // port.
    bool SendFrameWithEcho(const nx410::CommandFrame& frame, bool dataFollows = false,
                           int ms = nx410::kSetupAnswerMs);
    void write(const nx410::CommandFrame& frame);
    // Quiet to quiet the meter, and both queues emptied.
    void preamble();
    // Waits at most ms for exactly count bytes; their bytes, or nothing.
    [[nodiscard]] std::optional<QByteArray> answer(int count, int ms);

    // The meter's clock set to the computer's, read right before the clock frame goes out (the
    // echo waits before it take seconds); the time sent, in whole seconds, or nothing when it
    // failed.
    [[nodiscard]] std::optional<QDateTime> setClock();
    // The interval set (then "boot", and the meter's restart waited for); false when "int" was
    // not echoed.
    [[nodiscard]] bool setInterval(std::uint8_t minutes, std::uint8_t seconds, bool boot = true);
    [[nodiscard]] std::optional<std::uint8_t> readVersion();
    [[nodiscard]] std::optional<QByteArray> readMeterTime();
    // The first memory block (header bytes 0..63), then "Qi".
    [[nodiscard]] std::optional<QByteArray> readFirstBlock();
    // The memory test on the eight test addresses, after the pause the meter needs. Each cell's
    // value is read until two reads agree, and written back (and checked) after the test, so that
    // no recorded reading is changed. log gets each reply and the milliseconds it took. It stops at
    // the first failure; a cell whose value could not be confirmed back may hold the test value: it
    // is named.
    struct MemoryTest {
        bool passed = false;
        int unrestoredAddress = -1;  // may now hold kTestValue; -1 when none
    };
    [[nodiscard]] MemoryTest runMemoryTest(
        const std::function<void(const QByteArray& reply, qint64 ms)>& log);
    // "erase" (no answer), and the 2.5 s the meter needs.
    void erase();

    // The stages of the factory sequence, as its notice names them.
    using FactoryStage = nx410::FactoryStage;
    // The factory sequence after the preamble: the clock set (setClock), the interval, the memory
    // erased, then readBack (the window's reading of the information). The meter is restarted
    // with "boot" whatever happened. An interval the meter does not take sends nothing.
    // stage is told as each stage begins; false when a stage failed.
    [[nodiscard]] bool runFactorySequence(const QString& minutes, const QString& seconds,
                                          const std::function<void(FactoryStage)>& stage,
                                          const std::function<bool()>& readBack);

private:
    // Runs one step: its pauses, the frame, the answer it awaits (the answer's bytes; empty
    // when none is awaited) and the purge after it; nothing when the answer did not come. sent
    // receives the time a clock frame went out with.
    std::optional<QByteArray> run(const nx410::SetupStep& step, QDateTime* sent = nullptr);
    // The steps in order; false at the first that failed.
    bool run(const nx410::SetupSequence& steps, QDateTime* sent = nullptr);
    void purge(nx410::SetupStep::Purge what);
    // A pause and both queues emptied between the stages of the factory sequence.
    void settle();
    std::optional<QByteArray> cellExchange(const nx410::CommandFrame& frame);

    TComPort& port_;
    Clock& clock_;
};

}  // namespace logger
