/*
 * Formats the meter's answers for the setup window and drives the setup exchanges with the meter
 * over a serial port. The free functions turn interval boxes, BCD answers and header blocks into
 * bytes or text. SetupSession wraps a TComPort and a Clock and runs nx410 step descriptions: each
 * step's pause, its frame, the echo or answer it awaits, and its purge. Sequences run their steps
 * in order and stop at the first failure. The higher commands, such as setClock, readFirstBlock
 * and runFactorySequence, are built from those sequences. Once runFactorySequence has accepted the
 * interval, a scoped guard runs the boot sequence on every way out.
 */
#include "logger/SetupCommands.h"

#include <algorithm>

#include "core/Clock.h"
#include "core/Guard.h"
#include "link/TComPort.h"
#include "nx410/Setup.h"

using nx410::bcdByte;
using nx410::CommandFrame;

namespace logger {

namespace {
using nx410::byteAt;

// Two uppercase hex digits, zero-padded. A BCD byte therefore shows as its decimal digits: 0x25
// gives "25" and 0x07 gives "07".
QString hex2(std::uint8_t b) {
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}

// A box of the interval: one or two decimal digits.
std::optional<int> boxNumber(const QString& text) {
    // Only surrounding blanks are dropped. A sign, an inner space or a third character rejects the
    // box, so "7" and "07" both give 7 but "+7" gives nothing.
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 2)
        return std::nullopt;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return t.toInt();
}
}  // namespace

std::optional<std::pair<std::uint8_t, std::uint8_t>> intervalInput(const QString& minutes,
                                                                   const QString& seconds) {
    const auto m = boxNumber(minutes);
    const auto s = boxNumber(seconds);
    // The meter takes 00:01 to 01:00; it reads a set's interval over 60 s back as 2 s, so every
    // time stamp of such a set would be wrong.
    const int total = (m && s) ? *m * 60 + *s : 0;
    if (!m || !s || *s > 60 || total < 1 || total > 60)
        return std::nullopt;
    // Each part is sent as BCD. "1" and "0" give 0x01, 0x00, and "0" and "60" give 0x00, 0x60. "1"
    // and "1" (61 s) was rejected above.
    return std::make_pair(bcdByte(*m), bcdByte(*s));
}

// Frame bytes 1 to 6 are read as year, month, day, hour, minute and second. They are printed in
// hex, so their BCD digits appear as decimal.
QString clockSuccessText(const CommandFrame& c) {
    const auto b = [&c](int i) { return hex2(c.bytes[static_cast<std::size_t>(i)]); };
    return QStringLiteral("Meter time updated successfully \n") + QStringLiteral("Today is Day ") +
           b(3) + QStringLiteral(" of Month ") + b(2) + QStringLiteral(" of Year 20") + b(1) +
           QStringLiteral("\n") + QStringLiteral("The time is Second") + b(6) +
           QStringLiteral(" of Minute ") + b(5) + QStringLiteral(" of Hour ") + b(4);
}

// Any dateOrder other than 1, 3 or 4, including 2, falls to month-day-year. The fields are shown
// as hex of the BCD bytes, with no check that they form a date.
QString meterTimeText(const QByteArray& a, int dateOrder, const QString& sep) {
    const auto b = [&a](int i) { return hex2(byteAt(a, i)); };
    const QString day = b(nx410::kTimeDay), month = b(nx410::kTimeMonth),
                  year = b(nx410::kTimeYear);
    QStringList parts;
    switch (dateOrder) {
        case 1:
            parts = {day, month, year};
            break;
        case 3:
            parts = {year, month, day};
            break;
        case 4:
            parts = {year, day, month};
            break;
        default:
            parts = {month, day, year};
            break;
    }
    return parts.join(sep) + QStringLiteral("  ") + b(nx410::kTimeHour) + QLatin1Char(':') +
           b(nx410::kTimeMinute) + QLatin1Char(':') + b(nx410::kTimeSecond);
}

std::optional<QDateTime> meterDateTime(const QByteArray& a) {
    return nx410::timeOfAnswer(a);
}

// The byte counts hundredths: 123 gives "1.23", and 5 gives "0.05".
QString versionText(std::uint8_t hundredths, const QLocale& locale) {
    return locale.toString(hundredths * 0.01, 'f', 2);
}

QString storedIntervalText(const QByteArray& block) {
    return hex2(byteAt(block, nx410::kIntervalAt)) + QLatin1Char(':') +
           hex2(byteAt(block, nx410::kIntervalAt + 1)) + QStringLiteral("(mm:ss)");
}

int storedSetCount(const QByteArray& block) {
    return nx410::headerSetCount(block);
}

// Integer division floors the result. A last address at or past kReadingsEnd gives 0 instead of a
// negative count.
int memoryAvailable(const QByteArray& block) {
    return std::max(0,
                    (nx410::kReadingsEnd - nx410::headerLastAddress(block)) / nx410::kReadingBytes);
}

SetupSession::SetupSession(TComPort& port, Clock& clock) : port_(port), clock_(clock) {}

void SetupSession::write(const CommandFrame& frame) {
    port_.WriteText(frame.toBytes());
}

// Fewer bytes (a timeout) and more bytes both give nothing. The buffer is prefilled with 0xFF
// before the read.
std::optional<QByteArray> SetupSession::answer(int count, int ms) {
    port_.WaitForBytes(count, ms);
    // Exactly the answer: more is a line that cannot be trusted.
    if (port_.BytesWaiting() != count)
        return std::nullopt;
    QByteArray bytes(count, '\xFF');
    port_.ReadBytes(bytes.data(), count, true);
    return bytes;
}

// Without dataFollows an attempt succeeds only when exactly the frame's own bytes come back alone.
// With dataFollows only the first kSize bytes are read and compared, and whatever follows stays
// queued for the caller.
bool SetupSession::SendFrameWithEcho(const CommandFrame& frame, bool dataFollows, int ms) {
    const QByteArray wanted = frame.toBytes();
    for (int attempt = 0; attempt < nx410::kEchoTries; ++attempt) {
        // A retry first drops what a failed attempt left behind. Otherwise the old bytes would be
        // read as this attempt's echo.
        if (dataFollows && attempt > 0)
            port_.PurgeReceive();
        write(frame);
        if (!dataFollows) {
            const auto echo = answer(CommandFrame::kSize, ms);
            if (echo && *echo == wanted)
                return true;
            continue;
        }
        // The answer runs on behind the echo: a reader a little late finds both waiting.
        port_.WaitForBytes(CommandFrame::kSize, ms);
        if (port_.BytesWaiting() >= CommandFrame::kSize) {
            QByteArray echo(CommandFrame::kSize, '\xFF');
            port_.ReadBytes(echo.data(), CommandFrame::kSize, true);
            if (echo == wanted)
                return true;
        }
    }
    return false;
}

void SetupSession::purge(nx410::SetupStep::Purge what) {
    if (what == nx410::SetupStep::Purge::None)
        return;
    port_.PurgeReceive();
    if (what == nx410::SetupStep::Purge::Both)
        port_.PurgeTransmit();
}

std::optional<QByteArray> SetupSession::run(const nx410::SetupStep& step, QDateTime* sent) {
    using Await = nx410::SetupStep::Await;
    if (step.pauseBeforeMs > 0)
        clock_.delay(step.pauseBeforeMs);
    CommandFrame frame = step.frame;
    // Milliseconds are cut so the frame and the returned time agree to the second. For example,
    // 12:00:05.730 becomes 12:00:05.000.
    if (step.clockNow) {
        // The time as the frame leaves, not as the command began.
        QDateTime now = tdt::toDateTime(clock_.now());
        now = now.addMSecs(-now.time().msec());
        frame = nx410::clockFrame(now);
        if (sent)
            *sent = now;
    }
    // This starts as an empty array, not as nothing, so a step that awaits nothing, or an echo
    // that came, counts as success with empty bytes.
    std::optional<QByteArray> got = QByteArray();
    switch (step.await) {
        case Await::Nothing:
            write(frame);
            break;
        case Await::Echo:
            if (!SendFrameWithEcho(frame, false, step.answerMs))
                got.reset();
            break;
        case Await::Answer:
            write(frame);
            got = answer(step.answerBytes, step.answerMs);
            break;
        case Await::EchoThenData: {
            if (!SendFrameWithEcho(frame, true, step.answerMs))
                return std::nullopt;
            got.reset();
            // Each try needs exactly answerBytes waiting. After a wrong count, every try but the
            // last purges and resends the frame with its echo. A failed echo ends the step, and a
            // wrong count on the last try leaves nothing.
            for (int attempt = 0; attempt < nx410::kFirstBlockTries && !got; ++attempt) {
                port_.WaitForBytes(step.answerBytes, step.answerMs);
                if (port_.BytesWaiting() == step.answerBytes) {
                    got = QByteArray(step.answerBytes, '\0');
                    port_.ReadBytes(got->data(), step.answerBytes, true);
                } else if (attempt < nx410::kFirstBlockTries - 1) {
                    port_.PurgeReceive();
                    if (!SendFrameWithEcho(frame, true, step.answerMs))
                        return std::nullopt;
                }
            }
            break;
        }
    }
    if (!got)
        return std::nullopt;
    // The pause after and the purge happen only when the step succeeded. A failed step returns
    // with the port as it was.
    if (step.pauseAfterMs > 0)
        clock_.delay(step.pauseAfterMs);
    purge(step.purgeAfter);
    return got;
}

// The same sent pointer goes to every step; only a step with clockNow writes it.
bool SetupSession::run(const nx410::SetupSequence& steps, QDateTime* sent) {
    for (const nx410::SetupStep& step : steps)
        if (!run(step, sent))
            return false;
    return true;
}

// The quiet sequence's outcome is not checked.
void SetupSession::preamble() {
    (void)run(nx410::quietSequence());
}

std::optional<QDateTime> SetupSession::setClock() {
    QDateTime sent;
    if (!run(nx410::setClockSequence(), &sent))
        return std::nullopt;
    return sent;
}

bool SetupSession::setInterval(std::uint8_t minutes, std::uint8_t seconds, bool boot) {
    return run(nx410::setIntervalSequence(minutes, seconds, boot));
}

std::optional<std::uint8_t> SetupSession::readVersion() {
    const auto a = run(nx410::versionStep());
    if (!a)
        return std::nullopt;
    return nx410::versionOfAnswer(*a);
}

std::optional<QByteArray> SetupSession::readMeterTime() {
    return run(nx410::timeStep());
}

// Only the first step's answer decides the result. The remaining steps run afterwards, and their
// outcomes are ignored.
std::optional<QByteArray> SetupSession::readFirstBlock() {
    const nx410::SetupSequence steps = nx410::firstBlockSequence();
    const auto block = run(steps.front());
    if (!block)
        return std::nullopt;
    for (std::size_t i = 1; i < steps.size(); ++i)
        (void)run(steps[i]);
    return block;
}

std::optional<QByteArray> SetupSession::cellExchange(const CommandFrame& f) {
    // Stale bytes are dropped first so they cannot shift this reply. The reply must also match the
    // frame by cellOfAnswer.
    port_.PurgeReceive();
    write(f);
    const auto reply = answer(nx410::kCellAnswerSize, nx410::kCellAnswerMs);
    if (!reply || !nx410::cellOfAnswer(*reply, f))
        return std::nullopt;
    return reply;
}

QString unrestoredCellText(int address) {
    return QStringLiteral(
               "The memory test could not confirm that the cell at address 0x%1 holds "
               "its reading again: it may now hold 0x%2.")
        .arg(QString::number(address, 16).toUpper().rightJustified(4, QLatin1Char('0')),
             QString::number(kTestValue, 16).toUpper());
}

SetupSession::MemoryTest SetupSession::runMemoryTest(
    const std::function<void(const QByteArray& reply, qint64 ms)>& log) {
    // The test object yields frames until it is done. Only the frames that write the test value
    // are logged. A failed exchange is logged as an all-0xFF reply, and nothing is handed to
    // answered.
    clock_.delay(nx410::kMemoryTestPauseMs);
    nx410::MemoryTest test;
    while (const auto frame = test.next()) {
        const bool logged = test.nextWritesTestValue();
        const qint64 start = clock_.msecs();
        const auto reply = cellExchange(*frame);
        if (logged && log)
            log(reply.value_or(QByteArray(nx410::kCellAnswerSize, '\xFF')), clock_.msecs() - start);
        test.answered(reply ? nx410::cellOfAnswer(*reply, *frame) : std::nullopt);
    }
    return {test.passed(), test.unrestoredAddress()};
}

void SetupSession::erase() {
    (void)run(nx410::eraseSequence());
}

void SetupSession::settle() {
    // Pauses come on both sides of emptying both queues, so late bytes from the previous stage are
    // dropped before the next one starts.
    clock_.delay(nx410::kSetupPauseMs);
    port_.PurgeReceive();
    port_.PurgeTransmit();
    clock_.delay(nx410::kSetupPauseMs);
}

bool SetupSession::runFactorySequence(const QString& minutes, const QString& seconds,
                                      const std::function<void(FactoryStage)>& stage,
                                      const std::function<bool()>& readBack) {
    // Nothing is sent for an interval the meter does not take.
    const auto interval = intervalInput(minutes, seconds);
    if (!interval)
        return false;
    // The meter restarts however the sequence ends.
    struct Boot {
        SetupSession& s;
        ~Boot() {
            // On the way out of a sequence whose failure is already being told: a port that
            // fails now is the live link's to tell once it takes the device back.
            try {
                guardedCall([this] { (void)s.run(nx410::bootSequence()); });
            } catch (const EComError&) {
                return;  // the port's own failure: closed, and told by the live link
            }
        }
    } boot{*this};
    for (const FactoryStage next : nx410::kFactoryStages) {
        stage(next);
        // Only the first stage waits a single pause; each later stage settles first. The Test
        // stage returns readBack's result without sending its own sequence. A stage list with no
        // Test stage ends in false.
        if (next == nx410::kFactoryStages[0])
            clock_.delay(nx410::kSetupPauseMs);
        else
            settle();
        if (next == FactoryStage::Test)
            return readBack();
        if (!run(nx410::factoryStageSequence(next, interval->first, interval->second)))
            return false;
    }
    return false;
}

}  // namespace logger
