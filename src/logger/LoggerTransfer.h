#pragma once

#include <QByteArray>

#include <array>
#include <utility>
#include <vector>

#include "nx410/Protocol.h"
#include "nx410/Transfer.h"

class Clock;
class TComPort;

namespace logger {

// What a transfer shows the user; the main window implements it, tests and the command line
// may show nothing.
class TransferView {
public:
    virtual ~TransferView() = default;
    // The notice "Preparing to load ....." while the line is quieted.
    virtual void showInfo() {}
    virtual void closeInfo() {}
    // The progress of the blocks, total bytes.
    virtual void startProgress(int /*total*/) {}
    // After each block (the window repaints here); false stops the transfer (Cancel).
    virtual bool progress(int /*received*/) { return true; }
    virtual void endProgress() {}
};

struct Download {
    int code = 0;      // kOk, kShortTransfer, kBadSize, kNoEcho, kSizeMismatch or kCancelled
    QByteArray image;  // the blocks received, from address 0
    int lastAddress = -1;
};

// The logger's exchanges on a port whose live frames are quieted (see QuietLink): command frames
// with echo check, header reads and writes, and the download of the memory in 65-byte blocks.
// frame is the logger's own command frame: each command sets only the bytes it names.
class LoggerSession {
public:
    LoggerSession(TComPort& port, Clock& clock, nx410::CommandFrame& frame);

    // Sends the frame and verifies its echo: nx410::kEchoTries tries of nx410::kEchoWaitMs. Bytes
    // after the echo stay in the port.
    bool SendLoggerCommand();
    // Sets the command and writes the frame, without echo check.
    void write(nx410::Command command);
    // One header byte read with "r", or -1 when the echo or exactly one byte did not come.
    [[nodiscard]] int readHeaderByte(int address);
    // One byte written with "w"; false when not echoed.
    [[nodiscard]] bool writeHeaderByte(int address, int value);
    // The used size of the logger memory: the 24-bit last used address (header bytes 11-13)
    // plus one; 0 when it cannot be read.
    [[nodiscard]] int ReadUsedMemorySize();
    // Quiets the line, reads the used size and receives the memory up to it.
    [[nodiscard]] Download DownloadMemoryImage(TransferView& view);
    // The header area (the first 1024 bytes, with the readings stored with MEM) by the same
    // block transfer, then FrameTaken; empty when it did not all come.
    [[nodiscard]] QByteArray RecallHeader(TransferView& view);
    static constexpr int kHeaderBytes = nx410::kHeaderBytes;

    // The limits of the recovery: nx410::RecoveryBudget; the waits: nx410/Transfer.h and the
    // cell steps of nx410/SetupSequence.h.
    static constexpr int kMaxBlockErrors = nx410::kMaxBlockErrors;
    static constexpr int kMaxUnanswered = nx410::kMaxUnanswered;
    static constexpr int kMaxRestarts = nx410::kMaxRestarts;

private:
    // nx410::kTransferQuiet: Quiet, then what was on its way to us is drained.
    void quietLine();
    // Receives the blocks of a transfer whose StartTransfer was echoed until size bytes have come
    // (EndTransfer then); the result code. expectedLast, when not -1, must match header bytes 11-13
    // of block 0.
    int receiveBlocks(int size, QByteArray& image, TransferView& view, int expectedLast = -1);
    // Drops what arrives until the line has been quiet for quietMs; the bytes dropped, or -1
    // when it did not go quiet within a few seconds. kept, when given, receives them.
    int drainUntilQuiet(int quietMs, QByteArray* kept = nullptr);
    // After the blocks: each place taken on the guess that a NextBlock was not heard is
    // confirmed by its byte read with ReadByte.
    bool confirmPlaces(const std::vector<nx410::BlockReceiver::Check>& checks);

    TComPort& port_;
    Clock& clock_;
    nx410::CommandFrame& frame_;
};

// The five header writes of the repair: the set count becomes badSetIndex and the last used
// address badSetEnd (24 bits), so that the meter keeps only the sets before the damaged one.
std::array<std::pair<int, int>, 5> repairWrites(int badSetIndex, int badSetEnd);

}  // namespace logger
