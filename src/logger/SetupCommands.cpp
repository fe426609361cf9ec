#include "logger/SetupCommands.h"

#include <algorithm>

#include "core/Clock.h"
#include "core/Guard.h"
#include "link/TComPort.h"
#include "nx410/Setup.h"

using nx410::bcdByte;
using nx410::Command;
using nx410::CommandFrame;
using nx410::Word;
using nx410::wordFrame;

namespace logger {

namespace {
constexpr int kAnswerMs = 2500;
// A meter restarting after "boot" hears nothing for a while: the line goes back to the live
// link (whose StartStream starts the stream) only after this.
constexpr int kBootMs = 400;
constexpr int kCellMs = 1500;

using nx410::byteAt;

QString hex2(std::uint8_t b) {
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}

// A box of the interval: one or two decimal digits.
std::optional<int> boxNumber(const QString& text) {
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
    return std::make_pair(bcdByte(*m), bcdByte(*s));
}

QString clockSuccessText(const CommandFrame& c) {
    const auto b = [&c](int i) { return hex2(c.bytes[static_cast<std::size_t>(i)]); };
    return QStringLiteral("Meter time updated successfully \n") + QStringLiteral("Today is Day ") +
           b(3) + QStringLiteral(" of Month ") + b(2) + QStringLiteral(" of Year 20") + b(1) +
           QStringLiteral("\n") + QStringLiteral("The time is Second") + b(6) +
           QStringLiteral(" of Minute ") + b(5) + QStringLiteral(" of Hour ") + b(4);
}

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

int memoryAvailable(const QByteArray& block) {
    return std::max(0, (64255 - nx410::headerLastAddress(block)) / 2);
}

SetupSession::SetupSession(TComPort& port, Clock& clock) : port_(port), clock_(clock) {}

void SetupSession::write(const CommandFrame& frame) {
    port_.WriteText(frame.toBytes());
}

std::optional<QByteArray> SetupSession::answer(int count, int ms) {
    port_.WaitForBytes(count, ms);
    // Exactly the answer: more is a line that cannot be trusted.
    if (port_.BytesWaiting() != count)
        return std::nullopt;
    QByteArray bytes(count, '\xFF');
    port_.ReadBytes(bytes.data(), count, true);
    return bytes;
}

bool SetupSession::SendFrameWithEcho(const CommandFrame& frame, bool dataFollows) {
    const QByteArray wanted = frame.toBytes();
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (dataFollows && attempt > 0)
            port_.PurgeReceive();
        write(frame);
        if (!dataFollows) {
            const auto echo = answer(8, kAnswerMs);
            if (echo && *echo == wanted)
                return true;
            continue;
        }
        // The answer runs on behind the echo: a reader a little late finds both waiting.
        port_.WaitForBytes(8, kAnswerMs);
        if (port_.BytesWaiting() >= 8) {
            QByteArray echo(8, '\xFF');
            port_.ReadBytes(echo.data(), 8, true);
            if (echo == wanted)
                return true;
        }
    }
    return false;
}

void SetupSession::preamble() {
    clock_.delay(100);
    write(wordFrame(Word::Quiet));
    clock_.delay(100);
    port_.PurgeReceive();
    port_.PurgeTransmit();
}

std::optional<QDateTime> SetupSession::setClock() {
    clock_.delay(100);
    if (!SendFrameWithEcho(wordFrame(Word::SetClock)))
        return std::nullopt;
    clock_.delay(100);
    // The time as the frame leaves, not as the command began.
    QDateTime now = tdt::toDateTime(clock_.now());
    now = now.addMSecs(-now.time().msec());
    if (!SendFrameWithEcho(nx410::clockFrame(now)))
        return std::nullopt;
    return now;
}

bool SetupSession::setInterval(std::uint8_t minutes, std::uint8_t seconds, bool boot) {
    if (!SendFrameWithEcho(nx410::intervalFrame(minutes, seconds)))
        return false;
    if (boot) {
        clock_.delay(100);
        write(wordFrame(Word::Restart));
        clock_.delay(kBootMs);
    }
    return true;
}

std::optional<std::uint8_t> SetupSession::readVersion() {
    write(wordFrame(Word::Version));
    const auto a = answer(nx410::kVersionAnswerSize, kAnswerMs);
    if (!a)
        return std::nullopt;
    return nx410::versionOfAnswer(*a);
}

std::optional<QByteArray> SetupSession::readMeterTime() {
    write(wordFrame(Word::Time));
    return answer(nx410::kTimeAnswerSize, kAnswerMs);
}

std::optional<QByteArray> SetupSession::readFirstBlock() {
    const CommandFrame p = wordFrame(Word::FirstBlock);
    if (!SendFrameWithEcho(p, true))
        return std::nullopt;
    std::optional<QByteArray> block;
    for (int attempt = 0; attempt < 3 && !block; ++attempt) {
        port_.WaitForBytes(nx410::kBlockSize, kAnswerMs);
        if (port_.BytesWaiting() == nx410::kBlockSize) {
            block = QByteArray(nx410::kBlockSize, '\0');
            port_.ReadBytes(block->data(), nx410::kBlockSize, true);
        } else if (attempt < 2) {
            port_.PurgeReceive();
            if (!SendFrameWithEcho(p, true))
                return std::nullopt;
        }
    }
    if (!block)
        return std::nullopt;
    write(wordFrame(Word::EndFirstBlock));
    clock_.delay(100);
    port_.PurgeReceive();
    return block;
}

std::optional<QByteArray> SetupSession::cellExchange(Command readOrWrite, int address,
                                                     std::uint8_t value) {
    const CommandFrame f = nx410::addressFrame(readOrWrite, address, value);
    port_.PurgeReceive();
    write(f);
    const auto reply = answer(nx410::kCellAnswerSize, kCellMs);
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

std::optional<std::uint8_t> SetupSession::stableCell(int address) {
    // One byte on the line is no proof: the value is taken when two reads in a row agree.
    std::optional<std::uint8_t> last;
    for (int read = 0; read < 4; ++read) {
        const auto reply = cellExchange(Command::ReadByte, address, 0);
        if (!reply)
            return std::nullopt;
        const auto value = static_cast<std::uint8_t>((*reply)[8]);
        if (last && *last == value)
            return value;
        last = value;
    }
    return std::nullopt;
}

SetupSession::MemoryTest SetupSession::runMemoryTest(
    const std::function<void(const QByteArray& reply, qint64 ms)>& log) {
    MemoryTest result;
    for (int address : kTestAddresses) {
        // What the cell holds now: a recorded reading, maybe.
        const auto before = stableCell(address);
        if (!before)
            return result;
        const std::uint8_t kept = *before;
        const qint64 start = clock_.msecs();
        const auto written = cellExchange(Command::WriteByte, address, kTestValue);
        if (log)
            log(written.value_or(QByteArray(9, '\xFF')), clock_.msecs() - start);
        const bool ok = written && static_cast<std::uint8_t>((*written)[8]) == kTestValue;
        const auto read = ok ? cellExchange(Command::ReadByte, address, 0) : std::nullopt;
        const bool same = read && static_cast<std::uint8_t>((*read)[8]) == kTestValue;
        // Put the old value back whatever the test found, and make sure it is back.
        const auto restored = cellExchange(Command::WriteByte, address, kept);
        const auto check = restored ? stableCell(address) : std::nullopt;
        if (!check || *check != kept) {
            result.unrestoredAddress = address;
            return result;
        }
        if (!ok || !same)
            return result;
    }
    result.passed = true;
    return result;
}

void SetupSession::erase() {
    write(wordFrame(Word::Erase));
    clock_.delay(2500);
}

void SetupSession::settle() {
    clock_.delay(100);
    port_.PurgeReceive();
    port_.PurgeTransmit();
    clock_.delay(100);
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
                guardedCall([this] {
                    s.clock_.delay(100);
                    s.write(wordFrame(Word::Restart));
                    s.clock_.delay(kBootMs);
                });
            } catch (const EComError&) {
                return;  // the port's own failure: closed, and told by the live link
            }
        }
    } boot{*this};
    stage(FactoryStage::Clock);
    clock_.delay(100);
    if (!setClock())
        return false;
    stage(FactoryStage::Interval);
    settle();
    if (!setInterval(interval->first, interval->second, false))
        return false;
    stage(FactoryStage::Erase);
    settle();
    erase();
    stage(FactoryStage::Test);
    settle();
    return readBack();
}

}  // namespace logger
