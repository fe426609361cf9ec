/*
 * Simulates the meter at the far end of a serial line on a microsecond timeline. Host bytes are
 * queued with arrival times. processUntil replays them in time order together with live-frame
 * emission and logger ticks, so each public entry point first brings the simulation up to its
 * time. Incoming bytes are assembled into fixed-size command frames. handleFrame routes each frame
 * to the block transfer, to a setup word or to a key. Every answer goes through queueOut, which
 * places it behind whatever is still on the line. The faults member injects lost frames, delays,
 * bad sums, noise and cut blocks.
 */
#include "sim/MeterEmulator.h"

#include <algorithm>
#include <cmath>

#include "nx410/Protocol.h"
#include "nx410/Setup.h"
#include "nx410/SetupSequence.h"

namespace {
using nx410::Command;
using nx410::Word;
// This is the delay between the moment a frame is heard and the moment its answer starts.
constexpr qint64 kAnswerUs = 1000;  // the meter's own reaction time
// The Interval key steps through these values in order; after 60 comes 1.
constexpr int kIntervals[] = {1, 2, 5, 10, 30, 60};
// Each host-visible log keeps only its latest kLogLimit entries.
constexpr std::size_t kLogLimit = 10000;

}  // namespace

MeterEmulator::MeterEmulator(const QDateTime& clockStart, std::uint32_t seed)
    : clockStart_(clockStart), rng_(seed) {
    // Max and min start at the starting level.
    maxTenths_ = minTenths_ = level_;
}

void MeterEmulator::setSilent(bool silent) {
    faults.silent = silent;
}

// A negative value unpins the level. A value of zero or more holds the level from now on, and
// stepLevel repeats it on every frame.
void MeterEmulator::setLevelTenths(int tenths) {
    pinned_ = tenths;
    if (tenths >= 0)
        level_ = tenths;
}

QDateTime MeterEmulator::clockAt(qint64 us) const {
    // The us / 1000 truncates to whole milliseconds, and clockShiftMs_ comes from the last clock
    // the host set.
    return clockStart_.addMSecs(us / 1000 + clockShiftMs_);
}

std::uint8_t MeterEmulator::modeByte() const {
    // These are the same bits as the set modes in seedDemoData, where 0x18 means A-weighting and
    // fast.
    return static_cast<std::uint8_t>((weightingA ? 0x08 : 0) | (fast ? 0x10 : 0));
}

void MeterEmulator::hostWrite(const QByteArray& bytes, qint64 atMs) {
    // Earlier events run first, so anything due before this write (frames, log ticks) happens
    // before the bytes arrive.
    processUntil(atMs * 1000);
    hostWrites.push_back(bytes);
    if (hostWrites.size() > kLogLimit)
        hostWrites.pop_front();
    if (faults.silent)
        return;  // the cable is out: nothing reaches the meter
    // New bytes queue after bytes still arriving, kByteUs apart. A write at 10 ms while the last
    // queued byte lands at 10.5 ms starts at 10.5 ms + kByteUs.
    qint64 t = std::max(atMs * 1000, in_.empty() ? qint64(0) : in_.back().us);
    for (char c : bytes) {
        t += kByteUs;
        in_.push_back({t, static_cast<std::uint8_t>(c)});
    }
}

void MeterEmulator::advanceTo(qint64 ms) {
    processUntil(ms * 1000);
}

qint64 MeterEmulator::available(qint64 ms) {
    processUntil(ms * 1000);
    qint64 n = 0;
    // out_ is in time order because every push goes through queueOut, which never goes back before
    // lineFreeUs_.
    for (const Timed& t : out_) {
        if (t.us > nowUs_)
            break;
        ++n;
    }
    return n;
}

// This does not advance time. Only bytes due by the time of the last available, advanceTo or
// hostWrite are returned.
QByteArray MeterEmulator::read(qint64 max) {
    QByteArray data;
    while (!out_.empty() && out_.front().us <= nowUs_ && data.size() < max) {
        data.append(static_cast<char>(out_.front().byte));
        out_.pop_front();
    }
    return data;
}

void MeterEmulator::queueOut(const QByteArray& bytes, qint64 fromUs) {
    if (faults.silent)
        return;
    // A reply due at 5 ms while the line is busy until 7 ms starts at 7 ms. A silent meter sends
    // nothing and counts nothing in sent_.
    qint64 t = std::max(fromUs, lineFreeUs_);
    for (char c : bytes) {
        t += kByteUs;
        out_.push_back({t, static_cast<std::uint8_t>(c)});
    }
    lineFreeUs_ = t;
    sent_ += static_cast<quint64>(bytes.size());
}

void MeterEmulator::processUntil(qint64 us) {
    for (;;) {
        // The earliest event at or before us wins. On equal times the input byte is taken first,
        // then the frame, then the log tick, because the later checks need a strictly earlier
        // time.
        qint64 next = us + 1;
        int what = 0;
        if (!in_.empty() && in_.front().us < next) {
            next = in_.front().us;
            what = 1;
        }
        if (streaming_ && nextFrameUs_ < next) {
            next = nextFrameUs_;
            what = 2;
        }
        if (memory_.recording() && nextLogUs_ < next) {
            next = nextLogUs_;
            what = 3;
        }
        if (what == 0)
            break;
        // nowUs_ never moves back.
        nowUs_ = std::max(nowUs_, next);
        if (what == 1) {
            const std::uint8_t b = in_.front().byte;
            in_.pop_front();
            // Bytes outside a frame are dropped until a start byte arrives.
            if (inFrame_.isEmpty() && b != nx410::kStart)
                continue;
            inFrame_.append(static_cast<char>(b));
            if (inFrame_.size() == nx410::CommandFrame::kSize) {
                if (static_cast<std::uint8_t>(inFrame_.back()) == nx410::kEnd) {
                    const QByteArray frame = inFrame_;
                    inFrame_.clear();
                    handleFrame(frame, nowUs_);
                } else {
                    // A full-size buffer without the end byte resynchronises at the next start
                    // byte inside it. A stray start at index 3 keeps the bytes from 3 on, and with
                    // no further start byte the buffer is cleared.
                    const qsizetype start = inFrame_.indexOf(static_cast<char>(nx410::kStart), 1);
                    inFrame_ = start < 0 ? QByteArray() : inFrame_.mid(start);
                }
            }
        } else if (what == 2) {
            stepLevel(next);
            if (faults.noise) {
                QByteArray noise;
                // The noise is 2 to 8 bytes. Each byte is 0x02 with a one-in-four chance and
                // random otherwise.
                const int n = 2 + static_cast<int>(rng_() % 7);
                for (int i = 0; i < n; ++i)
                    noise.append(rng_() % 4 == 0 ? '\x02' : static_cast<char>(rng_() & 0xFF));
                queueOut(noise, next);
            }
            QByteArray frame = liveFrame();
            ++frameNo_;
            // With badChecksumEvery 5, frames 5, 10, 15 and so on carry a checksum raised by one.
            if (faults.badChecksumEvery > 0 && frameNo_ % faults.badChecksumEvery == 0)
                frame[nx410::kChecksum] = static_cast<char>(frame[nx410::kChecksum] + 1);
            queueOut(frame, next);
            // The next frame is timed from the previous schedule rather than from now, so the
            // stream keeps an even cadence.
            nextFrameUs_ += faults.framePeriodMs > 0 ? faults.framePeriodMs * 1000 : kFramePeriodUs;
        } else {
            logTick(next);
        }
    }
    nowUs_ = std::max(nowUs_, us);
}

void MeterEmulator::handleFrame(const QByteArray& frame, qint64 us) {
    if (us < restartedAtUs_)
        return;  // still restarting after "boot": nothing is heard
    // Deaf frames vanish before logging, as if they were never sent.
    if (faults.deafFrames > 0) {
        --faults.deafFrames;
        return;
    }
    receivedFrames.push_back(frame);
    ++framesReceived_;
    if (receivedFrames.size() > kLogLimit)
        receivedFrames.pop_front();
    const std::optional<Command> command = nx410::commandOf(frame[1]);
    const qint64 answerAt = us + kAnswerUs + static_cast<qint64>(faults.answerDelayMs) * 1000;
    // During a transfer, block requests bypass setup handling. EndTransfer is never lost. With
    // loseRequestEvery 3, requests 3, 6, 9 and so on are dropped.
    if (transfer_.active() && command && nx410::BlockSender::isRequest(*command)) {
        if (command != Command::EndTransfer) {
            ++requestsHeard_;
            const bool lost =
                (faults.loseRequestEvery > 0 && requestsHeard_ % faults.loseRequestEvery == 0) ||
                (faults.loseRequest && faults.loseRequest(requestsHeard_));
            if (lost)
                return;  // lost on the line: the meter never heard it
        }
        handleLogger(frame, answerAt);
        return;
    }
    // Any frame that is not a block request ends a transfer.
    transfer_.stop();
    if (handleSetup(frame, us, answerAt))
        return;
    // An unknown command byte falls through to the default branch as Quiet.
    switch (command.value_or(Command::Quiet)) {
        case Command::ReadByte:
        case Command::WriteByte:
        case Command::StartTransfer:
            streaming_ = false;
            handleLogger(frame, answerAt);
            return;
        case Command::StartStream:
        case Command::AskStream:
            // The first frame comes 20 ms after the answer time. If the stream is already running,
            // it keeps its schedule.
            if (!streaming_)
                nextFrameUs_ = answerAt + 20000;
            streaming_ = true;
            return;
        case Command::FrameTaken:
            return;
        case Command::Identify:
            streaming_ = false;
            if (!faults.noEcho)
                queueOut(faults.modelAnswer, answerAt);
            return;
        case Command::Up:
        case Command::Down:
        case Command::Backlight:
            // Up, Down and Backlight act without an echo. The other echoed keys below are echoed
            // and then applied.
            applyKey(*command, us);
            return;
        default:
            break;
    }
    // Any other command frame pauses the stream until the next StartStream.
    streaming_ = false;
    if (!command || !nx410::isEchoedKey(*command))
        return;
    if (!faults.noEcho)
        queueOut(frame, answerAt);
    applyKey(*command, us);
}

QByteArray MeterEmulator::memoryBlock(int k) const {
    // Block k holds the memory bytes from k * kBlockData on.
    if (k < 0 || k >= nx410::kMemoryBlocks)
        return {};  // no such block: the transfer stops at the end of the memory
    return nx410::blockOf(
        QByteArrayView(memory_.bytes())
            .sliced(static_cast<qsizetype>(k) * nx410::kBlockData, nx410::kBlockData));
}

void MeterEmulator::sendBlock(int k, qint64 at) {
    // stopAfterBlocks limits the blocks sent in one transfer, counted from the last StartTransfer.
    if (faults.stopAfterBlocks >= 0 && transferSent_ >= faults.stopAfterBlocks)
        return;
    QByteArray block = memoryBlock(k);
    ++blocksSent_;
    ++transferSent_;
    // The per-block callback comes first. The periodic faults are then OR-ed in, and the lateness
    // takes the larger of the two delays.
    BlockFault f = faults.blockFault ? faults.blockFault(blocksSent_) : BlockFault{};
    const auto every = [this](int n) { return n > 0 && blocksSent_ % n == 0; };
    f.badSum = f.badSum || every(faults.badBlockEvery);
    if (every(faults.lateBlockEvery))
        f.lateMs = std::max(f.lateMs, faults.lateBlockMs);
    f.strayBefore = f.strayBefore || every(faults.strayByteEvery);
    // cutBlock and extraBlockAfter each fire only once per emulator: cutDone_ and extraDone_ are
    // never cleared here.
    if (k == faults.cutBlock && !cutDone_) {
        cutDone_ = true;
        f.cutTo = 30;
    }
    if (k == faults.extraBlockAfter && !extraDone_) {
        extraDone_ = true;
        f.extra = true;
    }
    // The byte right after the block's data is raised by one.
    if (f.badSum)
        block[nx410::kBlockData] = static_cast<char>(block[nx410::kBlockData] + 1);
    if (f.cutTo >= 0)
        block.truncate(std::min<qsizetype>(f.cutTo, block.size()));
    at += static_cast<qint64>(std::max(0, f.lateMs)) * 1000;
    if (f.strayBefore)
        queueOut(QByteArray(1, static_cast<char>(rng_() & 0xFF)), at);
    queueOut(block, at);
    // The extra block follows straight behind this one at the same time.
    if (f.extra) {
        // Past the end of the memory there is nothing more to send.
        if (const auto next = transfer_.skip())
            sendBlock(*next, at);
    }
}

void MeterEmulator::handleLogger(const QByteArray& frame, qint64 answerAt) {
    const std::optional<Command> command = nx410::commandOf(frame[1]);
    const auto byte = [&frame](int i) { return static_cast<std::uint8_t>(frame[i]); };
    switch (command.value_or(Command::Quiet)) {
        case Command::NextBlock:
        case Command::BlockAgain:
        case Command::EndTransfer:
        case Command::StartTransfer: {
            // Only StartTransfer is echoed, and it restarts the per-transfer count for
            // stopAfterBlocks.
            if (command == Command::StartTransfer) {
                if (!faults.noEcho)
                    queueOut(frame, answerAt);
                transferSent_ = 0;
            }
            // Past the end of the memory nothing more is sent.
            if (const auto k = transfer_.answer(*command))
                sendBlock(*k, answerAt);
            return;
        }
        default:
            break;
    }
    // ReadByte and WriteByte address the memory with kAddressMark and a 24-bit address.
    const std::optional<int> address = nx410::addressOf(frame);
    // An address that is missing or out of range gets no answer at all.
    if (!address || *address >= LoggerMemory::kSize)
        return;
    // Without an echo, a write answers with the written byte alone.
    if (command == Command::WriteByte) {
        // A cell that does not work keeps its old value.
        if (*address != faults.badCell)
            memory_.bytes()[*address] = static_cast<char>(byte(6));
        queueOut(faults.noEcho ? QByteArray(1, static_cast<char>(byte(6)))
                               : nx410::cellAnswer(frame, byte(6)),
                 answerAt);
        return;
    }
    if (!faults.noEcho)
        queueOut(frame, answerAt);
    const char value =
        *address == faults.badCell ? static_cast<char>(0x5A) : memory_.bytes()[*address];
    // The read answer is readAnswerBytes copies of the cell, so 0 sends nothing. The bad cell
    // always reads 0x5A.
    queueOut(QByteArray(std::max(0, faults.readAnswerBytes), value),
             answerAt + static_cast<qint64>(faults.readByteDelayMs) * 1000);
}

bool MeterEmulator::handleSetup(const QByteArray& frame, qint64 us, qint64 answerAt) {
    const QByteArray body = frame.mid(1, 6);
    const auto echo = [&] {
        if (!faults.noEcho)
            queueOut(frame, answerAt);
    };
    // The frame after a clock-announcing word is tried once as a clock. Anything else is then
    // handled as an ordinary frame.
    if (expectClock_) {
        expectClock_ = false;
        if (const auto set = nx410::clockOfFrame(frame)) {
            streaming_ = false;
            echo();
            // The shift is cleared first so that clockAt gives the unshifted clock. A base time of
            // 10:00:00 and a requested time of 10:00:05 give a shift of 5000 ms.
            clockShiftMs_ = 0;
            clockShiftMs_ = clockAt(us).msecsTo(*set);
            return true;
        }
    }
    const std::optional<Command> command = nx410::commandOf(frame[1]);
    // Calibration values are taken without any answer.
    if (command == Command::Calibration) {
        const nx410::CalibrationPair pair = nx410::calibrationOfFrame(frame);
        calibrationLo = pair.lo;
        calibrationHi = pair.hi;
        return true;
    }
    const std::optional<Word> word = nx410::wordOf(body);
    if (!word)
        return false;
    // The frame after some words is the clock, as the set clock's sequence sends it.
    expectClock_ = nx410::clockFollows(*word);
    switch (*word) {
        case Word::SetClock:
            streaming_ = false;
            echo();
            return true;
        case Word::Interval:
            streaming_ = false;
            echo();
            memory_.setIntervalSeconds(nx410::intervalOfFrame(frame));
            return true;
        case Word::Restart:
            streaming_ = false;
            ++boots;
            // handleFrame ignores every frame heard before us + kRestartUs.
            restartedAtUs_ = us + kRestartUs;
            return true;
        case Word::Erase:
            streaming_ = false;
            memory_.erase();
            // An erased memory can record again.
            full_ = false;
            return true;
        case Word::Time: {
            streaming_ = false;
            if (faults.noTimeReply)
                return true;
            queueOut(nx410::timeAnswer(clockAt(us)), answerAt);
            return true;
        }
        case Word::FirstBlock:
            streaming_ = false;
            echo();
            // Block 0 is sent outside transfer_, so block requests that follow are not part of a
            // transfer.
            queueOut(memoryBlock(0), answerAt);
            return true;
        case Word::EndFirstBlock:
            return true;
        case Word::Version:
            streaming_ = false;
            if (!faults.noVersionReply)
                queueOut(faults.noEcho ? QByteArray(1, static_cast<char>(firmwareVersion))
                                       : nx410::versionAnswer(frame, firmwareVersion),
                         answerAt);
            return true;
        // Quiet returns false, and handleFrame goes on to the command switch.
        case Word::Quiet:
            break;
    }
    return false;
}

void MeterEmulator::applyKey(Command key, qint64 us) {
    keyLog.push_back(QByteArray(1, nx410::letterOf(key)));
    if (keyLog.size() > kLogLimit)
        keyLog.pop_front();
    // The count is read before the key, so Recall sees the number as it was.
    const int stored = memory_.storedCount();
    switch (key) {
        case Command::Weighting:
            weightingA = !weightingA;
            break;
        case Command::Speed:
            fast = !fast;
            break;
        case Command::ClockKey:
            clockShown = !clockShown;
            break;
        case Command::Backlight:
            backlight = !backlight;
            break;
        case Command::MaxMinOff:
            maxMinMode = 0;
            break;
        case Command::MaxMin:
            // From off, MaxMin resets max and min to the present level. Later presses cycle 1, 2,
            // 3, 1, which liveFrame maps to max, min and both.
            if (maxMinMode == 0) {
                maxTenths_ = minTenths_ = level_;
                maxMinMode = 1;
            } else {
                maxMinMode = maxMinMode % 3 + 1;
            }
            break;
        case Command::Record:
            // Record toggles a set. After a failed start, full_ blocks new sets until an erase.
            if (memory_.recording()) {
                memory_.endSet();
            } else if (!full_) {
                if (memory_.startSet(modeByte(), clockAt(us))) {
                    // The first reading is due at once.
                    nextLogUs_ = us;
                } else {
                    full_ = true;
                }
            }
            break;
        case Command::Memory:
            // At 99 stored readings the key does nothing.
            memory_.storeReading(modeByte(), clockAt(us), level_);
            break;
        case Command::Recall:
            // With 3 stored, Recall presses show readings 1, 2 and 3, and the next press leaves
            // read mode.
            if (!readMode) {
                if (stored > 0) {
                    readMode = true;
                    readIndex = 0;
                }
            } else if (++readIndex >= stored) {
                readMode = false;
                readIndex = 0;
            }
            break;
        case Command::Up:
        case Command::Down:
            if (readMode && stored > 0)
                readIndex = (readIndex + (key == Command::Up ? 1 : stored - 1)) % stored;
            break;
        case Command::Interval: {
            const int current = memory_.intervalSeconds();
            const auto* it = std::find(std::begin(kIntervals), std::end(kIntervals), current);
            // 5 steps to 10, 60 wraps to 1, and an unlisted value such as 3 goes to 1.
            const auto* next = (it == std::end(kIntervals) || it + 1 == std::end(kIntervals))
                                   ? std::begin(kIntervals)
                                   : it + 1;
            memory_.setIntervalSeconds(*next);
            break;
        }
        case Command::Erase:
            memory_.erase();
            full_ = false;
            readMode = false;
            readIndex = 0;
            break;
        default:
            break;
    }
}

void MeterEmulator::logTick(qint64 us) {
    // A full memory ends the set and sets full_, and no further ticks are scheduled.
    if (!memory_.addReading(level_)) {
        memory_.endSet();
        full_ = true;
        return;
    }
    // The interval is at least 1 s, so a zero interval cannot schedule the next tick at the same
    // time.
    nextLogUs_ = us + static_cast<qint64>(std::max(1, memory_.intervalSeconds())) * 1000000;
}

void MeterEmulator::stepLevel(qint64) {
    if (pinned_ >= 0) {
        level_ = pinned_;
    } else {
        std::normal_distribution<double> step(0.0, 0.35);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        // The ambient level drifts randomly, pulled 1 % toward 55 dB, and is held within 45 to 65
        // dB.
        ambient_ += step(rng_) + (55.0 - ambient_) * 0.01;
        ambient_ = std::clamp(ambient_, 45.0, 65.0);
        double raw = ambient_;
        if (eventTicks_ > 0) {
            --eventTicks_;
            // An event is a triangle that peaks at eventLevel_ when eventTicks_ % 20 is 10 and
            // lies 6 dB lower at 0. It is added by energy: 60 dB plus 60 dB gives about 63 dB.
            const double e = eventLevel_ - 6.0 * std::abs(eventTicks_ % 20 - 10) / 10.0;
            raw = 10.0 * std::log10(std::pow(10.0, raw / 10.0) + std::pow(10.0, e / 10.0));
        } else if (unit(rng_) < 0.008) {
            // An event lasts 12 to 39 frames at a peak of 70 to 95 dB.
            eventTicks_ = 12 + static_cast<int>(rng_() % 28);
            eventLevel_ = 70.0 + unit(rng_) * 25.0;
        }
        raw += step(rng_) * 2.0;
        if (!weightingA)
            raw += 3.0;
        // Exponential smoothing per frame, with a factor of 0.7 for fast and 0.25 for slow. The
        // result is in tenths, clamped to 0 to 1400.
        weighted_ += (raw - weighted_) * (fast ? 0.7 : 0.25);
        level_ = std::clamp(static_cast<int>(std::lround(weighted_ * 10.0)), 0, 1400);
    }
    // Max and min follow a pinned level as well.
    maxTenths_ = std::max(maxTenths_, level_);
    minTenths_ = std::min(minTenths_, level_);
}

QByteArray MeterEmulator::liveFrame() const {
    using namespace nx410;
    QByteArray f(kFrameSize, '\0');
    auto put = [&f](int i, int v) { f[i] = static_cast<char>(v & 0xFF); };
    put(0, kStart);
    put(kStatus1, (memory_.recording() ? kRecording : 0) | (maxMinMode ? kMaxMinMode : 0) |
                      (weightingA ? kWeightingA : 0) | (fast ? kFast : 0) |
                      (level_ < 300 ? kUnder : 0) | (level_ > 1300 ? kOver : 0));
    static constexpr std::uint8_t kSelection[] = {0, kSelectMax, kSelectMin, kSelectBoth};
    put(kStatus2, (battery & kBatteryMask) | kSelection[maxMinMode & 3] |
                      (full_ ? kMemoryFull : 0) | (clockShown ? kClockShown : 0) |
                      (readMode ? kReadMode : 0));
    put(kStoredNumber, readMode ? readIndex + 1 : 0);
    int display = level_;
    // In read mode the display shows the stored level as BCD digits instead of binary tenths. A
    // missing reading (-1) shows as 0.
    if (readMode) {
        const int v = std::max(0, memory_.storedLevel(readIndex));
        display = bcdDigits(v);
    }
    // The two-byte fields are high byte first, and put keeps the low 8 bits.
    put(kDisplay, display >> 8);
    put(kDisplay + 1, display);
    put(kMax, maxTenths_ >> 8);
    put(kMax + 1, maxTenths_);
    put(kMin, minTenths_ >> 8);
    put(kMin + 1, minTenths_);
    const QDateTime now = clockAt(nowUs_);
    put(kHour, nx410::bcdByte(now.time().hour()));
    put(kMinute, nx410::bcdByte(now.time().minute()));
    put(kSecond, nx410::bcdByte(now.time().second()));
    put(kYear, nx410::bcdByte(now.date().year() % 100));
    put(kMonth, nx410::bcdByte(now.date().month()));
    put(kDay, nx410::bcdByte(now.date().day()));
    // The trailer is still zero when the checksum is computed. processUntil may corrupt the
    // checksum afterwards.
    put(kChecksum, frameChecksum(reinterpret_cast<const std::uint8_t*>(f.constData())));
    put(kTrailer, kEnd);
    return f;
}

void MeterEmulator::seedDemoData() {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The two sets start on the day before the clock's start, at 9:00 with A-weighting and fast at
    // 1 s, and at 14:00 with fast only at 2 s. Their levels are base + 6 sin(i / 40) + up to 4 dB
    // of noise.
    const QDateTime day = clockStart_.addDays(-1);
    const struct {
        int hour, interval, count;
        bool a;
        double base;
    } sets[] = {{9, 1, 600, true, 58.0}, {14, 2, 900, false, 66.0}};
    for (const auto& s : sets) {
        memory_.setIntervalSeconds(s.interval);
        memory_.startSet(static_cast<std::uint8_t>((s.a ? 0x08 : 0) | 0x10),
                         QDateTime(day.date(), QTime(s.hour, 0, 0)));
        for (int i = 0; i < s.count; ++i) {
            const double wave = 6.0 * std::sin(i / 40.0) + 4.0 * unit(rng_);
            memory_.addReading(static_cast<int>(std::lround((s.base + wave) * 10.0)));
        }
        memory_.endSet();
    }
    // After the sets, the interval goes back to 1 s, and three readings are stored at 16:10:12,
    // 16:17:12 and 16:24:12.
    memory_.setIntervalSeconds(1);
    const int stored[] = {623, 781, 545};
    for (int i = 0; i < 3; ++i)
        memory_.storeReading(0x18, QDateTime(day.date(), QTime(16, 10 + i * 7, 12)), stored[i]);
}
