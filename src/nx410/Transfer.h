#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

#include "nx410/Protocol.h"

// The block transfer of the logger memory (StartTransfer, then NextBlock, BlockAgain and
// EndTransfer), its bookkeeping without the line: which block an answer is, whether it can be
// taken, what a start again keeps, and which bytes prove the places taken on a guess. The
// logger's session moves the bytes and waits; the emulator sends the blocks by the same layout.
namespace nx410 {

// The bytes a transfer of usedSize bytes receives: whole blocks.
constexpr int transferBytes(int usedSize) {
    return (usedSize + kBlockData - 1) / kBlockData * kBlockData;
}

// The used size (last used address plus one) a download takes: a header and a data set's
// start at least, the whole memory at most. Any other is a misread header.
inline constexpr int kMinUsedSize = 256;
inline constexpr int kMaxUsedSize = kMemorySize;
constexpr bool usedSizeAcceptable(int size) {
    return size >= kMinUsedSize && size <= kMaxUsedSize;
}

// How long a block may take to start after it was asked for; a meter that is busy writing its
// flash answers late, and a request is never repeated while its answer may still come.
inline constexpr int kBlockWaitMs = 2000;
// How long a block may stay incomplete once it has started.
inline constexpr int kPartialBlockMs = 1500;
// The line counts as quiet after this long without a byte...
inline constexpr int kLineQuietMs = 20;
// ... and before a new start, long enough for a late answer to have come.
inline constexpr int kRestartQuietMs = 300;
// After a block, while the next request is still on its way to the meter: a byte arriving now
// was sent before the meter heard it, so it is no answer to it.
inline constexpr int kTailMs = 2;
// The look counts only this soon after the request, well inside its 8 byte times.
inline constexpr int kTailValidMs = 5;

// The quieting before a transfer: the receive queue emptied, a pause of settleMs, the command
// letter on the session's frame, then what was still on its way dropped firstLookMs after it and
// every nextLookMs while bytes keep coming, for at most limitMs from the command on.
struct TransferQuiet {
    Command command = Command::Quiet;
    int settleMs = kSessionSettleMs;
    int firstLookMs = 1000;
    int nextLookMs = 500;
    int limitMs = 6000;
};
inline constexpr TransferQuiet kTransferQuiet{};

// Errors in a row without a new block; more end the transfer.
inline constexpr int kMaxBlockErrors = 20;
// Times in a row a silent line (or a block cut short) is met with BlockAgain before the transfer
// gives up or starts again.
inline constexpr int kMaxUnanswered = 2;
// Starts from address 0 again when it is not certain which block the meter sends.
inline constexpr int kMaxRestarts = 4;

// What a download may still try after a fault, by the limits above.
class RecoveryBudget {
public:
    // Too many errors without a new block: the transfer ends.
    bool exhausted() const { return errors_ > kMaxBlockErrors; }
    // Whether a silent line or a block cut short may still be met with BlockAgain.
    bool mayAskAgain() const { return silences_ < kMaxUnanswered; }
    // BlockAgain after silence or a block cut short.
    void askedAgain() {
        ++silences_;
        ++errors_;
    }
    // Something came that was no silence.
    void heard() { silences_ = 0; }
    // A block not held before was taken: a long memory may meet many faults, each recovered.
    void newBlock() { errors_ = 0; }
    // A block with a wrong sum, or one that leaves the meter's place in doubt.
    void fault() { ++errors_; }
    // A start again from address 0; false when the starts or the errors are used up.
    [[nodiscard]] bool restart() { return ++restarts_ <= kMaxRestarts && !exhausted(); }

private:
    int errors_ = 0;
    int silences_ = 0;
    int restarts_ = 0;
};

// Blocks carry no address: a block is known only by the request it answers. The receiver keeps
// the image received so far and what is known of the meter's place in it.
class BlockReceiver {
public:
    // A transfer of size bytes (whole blocks) from address 0.
    explicit BlockReceiver(int size);

    const QByteArray& image() const { return image_; }
    QByteArray& image() { return image_; }
    // The block the meter answers with, when it heard the last NextBlock.
    int current() const { return current_; }
    bool isLast(int k) const { return k == blocks_ - 1; }

    // A NextBlock met a silent line or a block cut short; came holds what arrived of it. Two
    // bytes or more show the meter heard it and stands at the wanted block, which must begin as
    // they did; less (a lone byte may be noise) leaves it open whether the answer will be the
    // block before.
    void nextBlockMissed(const QByteArray& came);

    // Which block an intact answer (kBlockSize bytes, its sum last) is: the wanted one, or the one
    // before when a NextBlock was perhaps not heard (the place then counts as unsure unless the
    // block before and the wanted one can be told apart). doubt: it is no answer the meter could
    // have sent.
    struct Placed {
        int block = 0;
        bool doubt = false;
    };
    Placed place(QByteArrayView block);

    // Takes block k's data once the next request has gone without doubt on the line
    // (lineDoubt: bytes that were no answer to it); false when the meter's place is in doubt (a
    // block taken earlier came back different). A block not yet held is appended.
    [[nodiscard]] bool take(int k, QByteArrayView data, bool lineDoubt, bool* added = nullptr);

    // A start again from address 0: what came after the first unsure place is dropped.
    void restart();

    // For each place taken on a guess, the address whose byte, read back with ReadByte, tells
    // whether the blocks from there on stand where they belong (the first that differs from the
    // byte a block earlier; none where all are alike), with the byte it must hold.
    struct Check {
        int address = 0;
        std::uint8_t value = 0;
    };
    std::vector<Check> placeChecks() const;

private:
    bool have(int k) const;
    QByteArrayView stored(int k) const;

    int blocks_ = 0;
    QByteArray image_;
    std::vector<int> unsure_;      // blocks taken after a NextBlock was perhaps not heard
    int current_ = 0;              // the block the meter answers with, when it heard the NextBlock
    bool nextUnanswered_ = false;  // a NextBlock met silence: the answer may be the block before
    QByteArray cutStart_;          // the start of the wanted block, cut short after its NextBlock
};

// The meter's side of a transfer: the block each request is answered with. StartTransfer begins
// at block 0, NextBlock moves on, BlockAgain sends the same block again, EndTransfer ends it;
// past the memory's last block nothing more is sent.
class BlockSender {
public:
    // Whether a transfer runs: only then are NextBlock, BlockAgain and EndTransfer its requests.
    bool active() const { return block_ >= 0; }
    static bool isRequest(Command c) {
        return c == Command::NextBlock || c == Command::BlockAgain || c == Command::EndTransfer;
    }
    // The block that answers StartTransfer or a request of the running transfer; nothing for
    // EndTransfer, past the memory's end or outside a transfer.
    std::optional<int> answer(Command request);
    // The meter moved on by itself (a block sent twice over): the block it then sends, if any.
    std::optional<int> skip();
    // Any other frame ends the transfer.
    void stop() { block_ = -1; }
    int block() const { return block_; }

private:
    std::optional<int> current() const;
    int block_ = -1;  // -1 outside a transfer
};

}  // namespace nx410
