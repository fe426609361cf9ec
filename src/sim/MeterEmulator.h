#pragma once

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <deque>
#include <functional>
#include <random>

#include "nx410/Protocol.h"
#include "nx410/SetupSequence.h"
#include "nx410/Transfer.h"
#include "sim/LoggerMemory.h"

// A model of the NX410 meter: its display, keys, clock and logger memory, and its side of the
// serial line at 9600 baud (about 1.04 ms a byte each way). It is driven by time, not by a
// thread: advanceTo(ms) plays everything up to that moment, so it runs the same on a real clock
// and on a test's virtual clock.
//
// The line (the commands are nx410::Command, named here by their enumerators):
//  - 8-byte frames 02 <letter> <5 bytes> 03 come from the computer. Identify answers "410" and a
//    carriage return (4 bytes). StartStream and AskStream start the live stream: a 19-byte frame
//    about every 250 ms. FrameTaken (the answer to each live frame) is taken silently. Every
//    other command frame pauses the stream until the next StartStream.
//  - Keys: the frame is echoed, then the key acts.
//      Weighting A/C         Speed FAST/SLOW         ClockKey: clock shown or hidden
//      Record: logger recording on/off (a new data set at the logger interval; memory full sets
//          FULL)
//      MaxMin: off -> MAX -> MIN -> MAX and MIN blinking -> MAX ... (entering it starts the
//          maximum and minimum afresh)
//      MaxMinOff leaves MAX/MIN mode
//      Memory (MEM) stores the current reading (at most 99)
//      Recall (RECALL) READ mode: first press shows stored reading 1, each press the next; after
//          the last it leaves READ mode. With nothing stored it does nothing.
//      Interval (INTV) steps the logger interval through 1, 2, 5, 10, 30 and 60 s
//      Erase erases the logger memory and the stored readings
//  - Up, Down (the arrows) and Backlight come without echo: in READ mode the arrows step
//    through the stored readings; the backlight only toggles its lamp.
//  - The logger: Quiet stops the stream and answers nothing. ReadByte and WriteByte with
//    kAddressMark in byte 2 and a 24-bit address in bytes 3-5 are echoed; ReadByte then sends
//    the byte at that address, WriteByte stores byte 6 there. StartTransfer is echoed and starts
//    a transfer of the memory from address 0 in 65-byte blocks (64 bytes and their 8-bit sum):
//    NextBlock asks for the next block, BlockAgain for the same again, EndTransfer ends the
//    transfer (outside a transfer the same letter is the RECALL key).
//  - The setup (nx410::Word): "rtc" (echoed) makes the next frame the clock: six BCD bytes
//    (year, month, day, hour, minute, second), echoed, after which the meter's clock runs from
//    there. "int" with BCD minutes and seconds (echoed) sets the logger interval of the next set;
//    "boot" restarts (no answer; for 300 ms it hears nothing). Version answers its echo and the
//    firmware version in hundredths; "ti" answers eight bytes, the clock in BCD (year, -, month,
//    day, hour, minute, second, -). "Pi" is echoed and answered with the first block only; "Qi"
//    ends it. ReadByte and WriteByte answer their echo and the byte read or written (a memory
//    test reads and writes 0x96 this way). "erase" erases without an echo; the key Erase is
//    echoed. Calibration keeps the calibration pair (Lo, Hi).
//
// The level: an ambient level wandering between about 45 and 65 dB with occasional events of a
// few seconds up to about 95 dB, smoothed by the FAST or SLOW time weighting; C weighting reads
// about 3 dB higher. Below 30 dB UNDER and above 130 dB OVER are flagged.
//
// Faults, on request: noise between frames, every n-th frame with a bad checksum, no echo,
// silence (the cable pulled: nothing goes either way) and slow answers.
class MeterEmulator {
public:
    // What befalls one block of a logger transfer on its way.
    struct BlockFault {
        int lateMs = 0;            // it goes out this much later
        bool badSum = false;       // its checksum is wrong
        int cutTo = -1;            // only its first cutTo bytes go out
        bool extra = false;        // the next block follows unasked
        bool strayBefore = false;  // a stray byte goes out before it
    };
    struct Faults {
        bool noise = false;
        int badChecksumEvery = 0;  // 0: none
        bool noEcho = false;
        bool silent = false;
        int answerDelayMs = 0;
        int framePeriodMs = 0;  // 0: about every 250 ms
        // The answer to Identify; another model's too.
        QByteArray modelAnswer = QByteArray(nx410::kModelAnswer);
        // The logger transfer
        int badBlockEvery = 0;     // every n-th block sent with a wrong sum; 0: none
        int cutBlock = -1;         // this block is sent short (its first 30 bytes) once
        int extraBlockAfter = -1;  // after this block the next one follows unasked, once
        int stopAfterBlocks = -1;  // the meter goes quiet after this many blocks of a transfer
        int readAnswerBytes = 1;   // after ReadByte's echo (0 or 2: a faulty answer)
        int readByteDelayMs = 0;   // the byte after ReadByte's echo, this much later
        int deafFrames = 0;        // the next n frames from the computer are not heard
        int lateBlockEvery = 0;    // every n-th block goes out lateBlockMs late; 0: none
        int lateBlockMs = 0;
        int strayByteEvery = 0;    // a stray byte on the line before every n-th block; 0: none
        int loseRequestEvery = 0;  // every n-th block request is not heard; 0: none
        // A schedule of faults by the number of the block sent (from 1, over the meter's life)
        // and of the transfer request heard (from 1); for tests that throw many at the line.
        std::function<BlockFault(int sentNo)> blockFault = {};
        std::function<bool(int requestNo)> loseRequest = {};
        // The setup
        bool noVersionReply = false;  // Version gets no answer
        bool noTimeReply = false;     // "ti" gets no answer
        int badCell = -1;             // a memory address that does not keep what is written
    };

    explicit MeterEmulator(const QDateTime& clockStart = QDateTime::currentDateTime(),
                           std::uint32_t seed = 410);

    // The line, as seen from the computer. Times are milliseconds of the caller's clock.
    void hostWrite(const QByteArray& bytes, qint64 atMs);
    void advanceTo(qint64 ms);
    qint64 available(qint64 ms);
    QByteArray read(qint64 max);
    // Drops what has reached the computer; bytes still on the wire arrive later.
    void purgeOutput() {
        while (!out_.empty() && out_.front().us <= nowUs_)
            out_.pop_front();
    }
    quint64 bytesSent() const { return sent_; }

    Faults faults;
    void setSilent(bool silent);

    // What the meter received, frame by frame; for the simulator's log and for tests.
    std::deque<QByteArray> receivedFrames;
    // Every write of the computer as it went onto the line, heard or not (a silent meter hears
    // nothing); the latest ones, for tests.
    std::deque<QByteArray> hostWrites;
    std::deque<QByteArray> keyLog;  // letters of the key frames acted on

    // Fills the logger with two recorded data sets and three stored readings, as a meter that has
    // been used would have; for the demo.
    void seedDemoData();

    // The display frame the meter would send now.
    QByteArray liveFrame() const;
    // Block k of the memory as the transfer sends it: 64 bytes and their 8-bit sum.
    QByteArray memoryBlock(int k) const;
    bool transferring() const { return transfer_.active(); }
    // The meter's own clock now (set by the clock frame).
    QDateTime clockNow() const { return clockAt(nowUs_); }
    int firmwareVersion = 123;                   // hundredths: 1.23
    int calibrationLo = -1, calibrationHi = -1;  // the last Calibration pair
    int boots = 0;
    int blocksSent() const { return blocksSent_; }
    int requestsHeard() const { return requestsHeard_; }
    int framesSent() const { return frameNo_; }
    // Frames the computer sent, counted past the receive log's limit.
    quint64 framesReceived() const { return framesReceived_; }

    // State, for tests and the demo.
    bool streaming() const { return streaming_; }
    bool weightingA = true;
    bool fast = true;
    int maxMinMode = 0;  // 0 off, 1 MAX, 2 MIN, 3 both blinking
    bool clockShown = true;
    bool backlight = false;
    bool readMode = false;
    int readIndex = 0;  // 0-based stored reading shown in READ mode
    int battery = 3;
    void setLevelTenths(int tenths);  // pins the level (tests); -1 lets it wander again
    LoggerMemory& memory() { return memory_; }
    bool memoryFull() const { return full_; }

    static constexpr qint64 kByteUs = 1042;  // one byte on a 9600-baud line, microseconds
    static constexpr qint64 kFramePeriodUs = 250000;

private:
    struct Timed {
        qint64 us;
        std::uint8_t byte;
    };
    void processUntil(qint64 us);
    void handleFrame(const QByteArray& frame, qint64 us);
    void applyKey(nx410::Command key, qint64 us);
    void handleLogger(const QByteArray& frame, qint64 answerAt);
    bool handleSetup(const QByteArray& frame, qint64 us, qint64 answerAt);
    void sendBlock(int k, qint64 at);
    void queueOut(const QByteArray& bytes, qint64 fromUs);
    void stepLevel(qint64 us);
    void logTick(qint64 us);
    QDateTime clockAt(qint64 us) const;
    std::uint8_t modeByte() const;

    QDateTime clockStart_;
    std::mt19937 rng_;
    std::deque<Timed> in_;   // bytes on their way to the meter
    std::deque<Timed> out_;  // bytes on their way to the computer
    QByteArray inFrame_;
    qint64 nowUs_ = 0;
    qint64 lineFreeUs_ = 0;  // when the meter's transmitter is free again
    qint64 nextFrameUs_ = 0;
    qint64 nextLogUs_ = 0;
    quint64 sent_ = 0;
    bool streaming_ = false;
    int frameNo_ = 0;
    quint64 framesReceived_ = 0;
    bool expectClock_ = false;  // "rtc" came: the next frame is the clock
    // "boot" restarts the meter: it hears no frame for this long.
    static constexpr qint64 kRestartUs = qint64(nx410::kRestartMs) * 1000;
    qint64 restartedAtUs_ = 0;
    qint64 clockShiftMs_ = 0;  // the clock frame's time minus clockStart_ + elapsed
    nx410::BlockSender transfer_;
    int blocksSent_ = 0;
    int transferSent_ = 0;   // blocks sent since the transfer began
    int requestsHeard_ = 0;  // block requests heard in transfers
    bool cutDone_ = false;
    bool extraDone_ = false;

    LoggerMemory memory_;
    bool full_ = false;
    double ambient_ = 55.0;
    double eventLevel_ = 0;
    int eventTicks_ = 0;
    double weighted_ = 55.0;
    int level_ = 550;
    int pinned_ = -1;
    int maxTenths_ = 0;
    int minTenths_ = 0;
};
