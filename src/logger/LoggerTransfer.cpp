#include "logger/LoggerTransfer.h"

#include <algorithm>
#include <vector>

#include "core/Clock.h"
#include "link/TComPort.h"
#include "logger/MemoryImageParser.h"
#include "nx410/Protocol.h"
#include "nx410/SetupSequence.h"
#include "nx410/Transfer.h"

namespace logger {

namespace {
using nx410::Command;
using nx410::kBlockData;
using nx410::kBlockSize;
using nx410::kEchoWaitMs;
using nx410::kLineQuietMs;
}  // namespace

LoggerSession::LoggerSession(TComPort& port, Clock& clock, nx410::CommandFrame& frame)
    : port_(port), clock_(clock), frame_(frame) {}

bool LoggerSession::SendLoggerCommand() {
    const QByteArray wanted = frame_.toBytes();
    for (int attempt = 0; attempt < nx410::kEchoTries; ++attempt) {
        // After a wrong echo the rest of some answer may still be arriving: it must not spoil
        // the next echo.
        if (attempt > 0)
            drainUntilQuiet(kLineQuietMs);
        port_.PurgeReceive();
        port_.WriteText(wanted);
        // The echo is judged as soon as it is whole, at the latest after kEchoWaitMs.
        if (!port_.WaitForBytes(nx410::CommandFrame::kSize, kEchoWaitMs))
            continue;
        QByteArray echo(nx410::CommandFrame::kSize, '\0');
        port_.ReadBytes(echo.data(), nx410::CommandFrame::kSize, true);
        if (echo == wanted)
            return true;
    }
    return false;
}

int LoggerSession::drainUntilQuiet(int quietMs, QByteArray* kept) {
    constexpr int kLimitMs = 5000;
    const qint64 start = clock_.msecs();
    int dropped = 0;
    for (;;) {
        const int waiting = port_.BytesWaiting();
        if (waiting > 0) {
            QByteArray drop(waiting, '\0');
            port_.ReadBytes(drop.data(), waiting, true);
            dropped += waiting;
            if (kept)
                kept->append(drop);
        }
        if (!port_.WaitForBytes(1, quietMs))
            return dropped;
        if (clock_.msecs() - start > kLimitMs)
            return -1;
    }
}

void LoggerSession::write(Command command) {
    frame_.set(command);
    port_.WriteText(frame_.toBytes());
}

int LoggerSession::readHeaderByte(int address) {
    const nx410::SetupStep step = nx410::cellReadStep(address);
    frame_ = step.frame;
    if (!SendLoggerCommand())
        return -1;
    port_.WaitForBytes(step.answerBytes, step.answerMs);
    clock_.delay(step.pauseAfterMs);
    if (port_.BytesWaiting() != step.answerBytes)
        return -1;
    char b = 0;
    port_.ReadBytes(&b, 1, true);
    return static_cast<std::uint8_t>(b);
}

bool LoggerSession::writeHeaderByte(int address, int value) {
    const nx410::SetupStep step = nx410::cellWriteStep(address, static_cast<std::uint8_t>(value));
    frame_ = step.frame;
    if (!SendLoggerCommand())
        return false;
    if (port_.WaitForBytes(1, step.answerMs))
        clock_.delay(step.pauseAfterMs);
    port_.PurgeReceive();
    return true;
}

int LoggerSession::ReadUsedMemorySize() {
    int last = 0;
    for (int address = nx410::kLastAddressAt; address < nx410::kLastAddressAt + 3; ++address) {
        const int b = readHeaderByte(address);
        if (b < 0)
            return 0;
        last = last << 8 | b;
    }
    return last + 1;
}

void LoggerSession::quietLine() {
    constexpr nx410::TransferQuiet q = nx410::kTransferQuiet;
    port_.PurgeReceive();
    clock_.delay(q.settleMs);
    // Stop the stream and drain what was still on its way.
    write(q.command);
    const qint64 t = clock_.msecs();
    clock_.delay(q.firstLookMs);
    do {
        const int waiting = port_.BytesWaiting();
        if (waiting == 0)
            break;
        QByteArray drop(waiting, '\0');
        port_.ReadBytes(drop.data(), waiting, true);
        port_.PurgeReceive();
        clock_.delay(q.nextLookMs);
    } while (clock_.msecs() - t <= q.limitMs);
}

// Blocks carry no address: a block is known only by the request it answers. So there is never
// more than one request on the line, and a request is never repeated while its answer may still
// come. BlockAgain makes the meter send again the block it sent last, which is certain after a
// block of 65 bytes with a wrong sum followed by a quiet line. When a NextBlock meets a silent line
// (the meter answers within nx410::kBlockWaitMs) or a block cut short, either the meter did not
// hear it or its block was lost on the way: BlockAgain then brings the block before or the wanted
// one, told apart by comparing it with the block before (and, where the two are alike, by one byte
// read with ReadByte once the blocks are in). A block cut short after NextBlock shows that the
// NextBlock was heard: BlockAgain brings the wanted block, which must begin as the cut one did.
// Anything else (bytes beyond a block, a stray byte, an unasked block, a block that differs from
// its earlier copy) leaves the meter's position in doubt; the transfer then starts again from
// address 0 with StartTransfer and checks the blocks it already has against their new copies.
int LoggerSession::receiveBlocks(int size, QByteArray& image, TransferView& view,
                                 int expectedLast) {
    nx410::BlockReceiver rx(size);
    // Whatever ends the transfer, the caller gets the blocks received.
    struct ImageOut {
        nx410::BlockReceiver& rx;
        QByteArray& image;
        ~ImageOut() { image = std::move(rx.image()); }
    } imageOut{rx, image};
    view.startProgress(size);
    struct EndProgress {
        TransferView& v;
        ~EndProgress() { v.endProgress(); }
    } endProgress{view};

    enum class Answer { Block, BadSum, Cut, Silent };
    QByteArray block(kBlockSize, '\0');
    const auto readAnswer = [&] {
        if (!port_.WaitForBytes(1, nx410::kBlockWaitMs))
            return Answer::Silent;
        if (!port_.WaitForBytes(kBlockSize, nx410::kPartialBlockMs))
            return Answer::Cut;
        port_.ReadBytes(block.data(), kBlockSize, true);
        return nx410::blockIntact(block) ? Answer::Block : Answer::BadSum;
    };
    const auto received = [&] { return static_cast<int>(rx.image().size()); };
    const auto stop = [&](int code) {
        write(Command::EndTransfer);
        return code;
    };

    nx410::RecoveryBudget budget;
    Command request = Command::StartTransfer;  // the request the meter answers
    for (;;) {
        if (budget.exhausted())
            return stop(kShortTransfer);
        const Answer answer = readAnswer();
        bool doubt = false;
        if ((answer == Answer::Silent || answer == Answer::Cut) && budget.mayAskAgain()) {
            // A block cut short or none at all: the meter sent at most the wanted one, which
            // it sends again; what came of it is dropped once the line is quiet.
            QByteArray came;
            if (answer == Answer::Cut && drainUntilQuiet(kLineQuietMs, &came) < 0)
                return stop(kShortTransfer);
            port_.PurgeReceive();
            budget.askedAgain();
            if (request == Command::NextBlock)
                rx.nextBlockMissed(came);
            request = Command::BlockAgain;
            write(request);
            continue;
        }
        // A meter that answers nothing at all has stopped: starting again would not help.
        if (answer == Answer::Silent)
            return stop(kShortTransfer);
        budget.heard();
        if (answer == Answer::Block) {
            const QByteArrayView data(block.constData(), kBlockData);
            const nx410::BlockReceiver::Placed placed = rx.place(block);
            doubt = placed.doubt;
            if (!doubt) {
                const int k = placed.block;
                const bool last = rx.isLast(k);
                // The next request goes at once; what arrives while it is on its way was sent
                // before the meter heard it, and is no answer. The look after it counts only
                // when it came in time (a busy computer may have been elsewhere meanwhile).
                const bool before = port_.BytesWaiting() != 0;
                request = last ? Command::EndTransfer : Command::NextBlock;
                const qint64 sent = clock_.msecs();
                write(request);
                clock_.delay(nx410::kTailMs);
                const bool after =
                    clock_.msecs() - sent <= nx410::kTailValidMs && port_.BytesWaiting() != 0;
                bool added = false;
                doubt = !rx.take(k, data, before || after, &added);
                if (!doubt) {
                    if (added) {
                        budget.newBlock();
                        if (k == 0 && expectedLast >= 0 &&
                            imageLastAddress(rx.image()) != expectedLast)
                            return last ? kSizeMismatch : stop(kSizeMismatch);
                    }
                    if (!view.progress(received()))
                        return last ? kCancelled : stop(kCancelled);
                    if (!last)
                        continue;
                    if (confirmPlaces(rx.placeChecks()))
                        return kOk;
                }
            }
        } else if (answer == Answer::BadSum) {
            if (!view.progress(received()))
                return stop(kCancelled);
            if (drainUntilQuiet(kLineQuietMs) == 0) {
                budget.fault();
                port_.PurgeReceive();
                request = Command::BlockAgain;
                write(request);
                continue;
            }
        }
        // Which block the meter stands at is in doubt: start again from address 0.
        budget.fault();
        if (!view.progress(received()))
            return stop(kCancelled);
        if (!budget.restart())
            return stop(kShortTransfer);
        write(Command::EndTransfer);
        if (drainUntilQuiet(nx410::kRestartQuietMs) < 0)
            return stop(kShortTransfer);
        port_.PurgeReceive();
        frame_.set(Command::StartTransfer);
        if (!SendLoggerCommand())
            return stop(kShortTransfer);
        request = Command::StartTransfer;
        rx.restart();
    }
}

bool LoggerSession::confirmPlaces(const std::vector<nx410::BlockReceiver::Check>& checks) {
    for (const auto& c : checks)
        if (readHeaderByte(c.address) != c.value)
            return false;
    return true;
}

Download LoggerSession::DownloadMemoryImage(TransferView& view) {
    Download d;
    view.showInfo();
    struct CloseInfo {
        TransferView& v;
        ~CloseInfo() { v.closeInfo(); }
    } closeInfo{view};
    quietLine();
    view.closeInfo();
    int size = ReadUsedMemorySize();
    d.lastAddress = size - 1;
    if (!nx410::usedSizeAcceptable(size)) {
        d.code = kBadSize;
        return d;
    }
    size = nx410::transferBytes(size);
    frame_.set(Command::StartTransfer);
    if (!SendLoggerCommand()) {
        d.code = kNoEcho;
        return d;
    }
    d.code = receiveBlocks(size, d.image, view, d.lastAddress);
    return d;
}

QByteArray LoggerSession::RecallHeader(TransferView& view) {
    quietLine();
    frame_.set(Command::StartTransfer);
    SendLoggerCommand();  // a missing echo only means that no block will come
    QByteArray buffer;
    const int code = receiveBlocks(kHeaderBytes, buffer, view);
    write(Command::FrameTaken);
    return code == kOk && buffer.size() >= kHeaderBytes ? buffer.left(kHeaderBytes) : QByteArray();
}

std::array<std::pair<int, int>, 5> repairWrites(int badSetIndex, int badSetEnd) {
    using nx410::kLastAddressAt;
    using nx410::kSetCountAt;
    return {{{kSetCountAt, badSetIndex / 256},
             {kSetCountAt + 1, badSetIndex % 256},
             {kLastAddressAt, badSetEnd / 65536},
             {kLastAddressAt + 1, badSetEnd % 65536 / 256},
             {kLastAddressAt + 2, badSetEnd % 256}}};
}

}  // namespace logger
