#include "nx410/Transfer.h"

#include <algorithm>

namespace nx410 {

BlockReceiver::BlockReceiver(int size) : blocks_(size / kBlockData) {
    image_.reserve(size);
}

bool BlockReceiver::have(int k) const {
    return static_cast<qsizetype>(k + 1) * kBlockData <= image_.size();
}

QByteArrayView BlockReceiver::stored(int k) const {
    return QByteArrayView(image_).sliced(static_cast<qsizetype>(k) * kBlockData, kBlockData);
}

void BlockReceiver::nextBlockMissed(const QByteArray& came) {
    if (came.size() >= 2)
        cutStart_ = came;
    else
        nextUnanswered_ = true;
}

BlockReceiver::Placed BlockReceiver::place(QByteArrayView block) {
    const QByteArrayView data = block.first(std::min<qsizetype>(block.size(), kBlockData));
    Placed p{current_, false};
    if (!cutStart_.isEmpty()) {
        // The wanted block again: anything else was no answer to the NextBlock.
        p.doubt = !block.startsWith(cutStart_);
    } else if (nextUnanswered_ && current_ > 0 && data == stored(current_ - 1)) {
        // The block before: the meter did not hear the NextBlock. Unless its answer was lost and
        // the wanted block is the same as the one before; when that cannot be ruled out here, a
        // byte read back at the end decides.
        p.block = current_ - 1;
        if (!have(current_) || stored(current_) == data)
            unsure_.push_back(current_);
    }
    return p;
}

bool BlockReceiver::take(int k, QByteArrayView data, bool lineDoubt, bool* added) {
    if (added)
        *added = false;
    if (lineDoubt || (have(k) && stored(k) != data))
        return false;
    nextUnanswered_ = false;
    cutStart_.clear();
    current_ = k + 1;
    if (!have(k)) {
        image_.append(data);
        if (added)
            *added = true;
    }
    return true;
}

void BlockReceiver::restart() {
    current_ = 0;
    nextUnanswered_ = false;
    cutStart_.clear();
    // What came after an unsure place comes again.
    if (!unsure_.empty()) {
        image_.truncate(static_cast<qsizetype>(unsure_.front()) * kBlockData);
        unsure_.clear();
    }
}

std::vector<BlockReceiver::Check> BlockReceiver::placeChecks() const {
    std::vector<Check> checks;
    for (int k : unsure_) {
        // Had the meter's answer been lost, every block from k on would stand one place early:
        // the first byte that differs from the byte a block earlier tells which is true.
        for (qsizetype a = static_cast<qsizetype>(k) * kBlockData; a < image_.size(); ++a) {
            if (image_[a] == image_[a - kBlockData])
                continue;
            checks.push_back({static_cast<int>(a), static_cast<std::uint8_t>(image_[a])});
            break;
        }
    }
    return checks;
}

std::optional<int> BlockSender::current() const {
    if (block_ < 0 || block_ >= kMemoryBlocks)
        return std::nullopt;
    return block_;
}

std::optional<int> BlockSender::answer(Command request) {
    if (request == Command::StartTransfer) {
        block_ = 0;
        return current();
    }
    if (!active() || !isRequest(request))
        return std::nullopt;
    switch (request) {
        case Command::NextBlock:
            ++block_;
            break;
        case Command::EndTransfer:
            stop();
            break;
        default:
            break;
    }
    return current();
}

std::optional<int> BlockSender::skip() {
    if (!active())
        return std::nullopt;
    ++block_;
    return current();
}

}  // namespace nx410
