#include <gtest/gtest.h>

#include "nx410/Transfer.h"

using nx410::BlockReceiver;
using nx410::kBlockData;

namespace {
// Block k of a memory whose blocks are told apart by their first byte (k + 1), or all alike.
QByteArray data(int k, bool alike = false) {
    QByteArray d(kBlockData, '\x11');
    if (!alike)
        d[0] = static_cast<char>(k + 1);
    return d;
}
QByteArray block(int k, bool alike = false) {
    return nx410::blockOf(data(k, alike));
}
// The answer placed and taken as the session does; the block it was taken as, or -1.
int answer(BlockReceiver& rx, const QByteArray& b, bool lineDoubt = false) {
    const BlockReceiver::Placed p = rx.place(b);
    if (p.doubt || !rx.take(p.block, QByteArrayView(b).first(kBlockData), lineDoubt))
        return -1;
    return p.block;
}
}  // namespace

TEST(Nx410Transfer, SizesAreWholeBlocks) {
    const int cases[][2] = {{1, 64}, {64, 64}, {65, 128}, {1024, 1024}, {98304, 98304}};
    for (const auto& c : cases)
        EXPECT_EQ(nx410::transferBytes(c[0]), c[1]) << c[0];
}

TEST(Nx410Transfer, BlocksInTurnMakeTheImage) {
    BlockReceiver rx(3 * kBlockData);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(rx.isLast(k), k == 2);
        EXPECT_EQ(answer(rx, block(k)), k);
    }
    EXPECT_EQ(rx.image(), data(0) + data(1) + data(2));
    EXPECT_TRUE(rx.placeChecks().empty());
}

// What an answer means after a NextBlock met silence or a cut block, and after doubt.
TEST(Nx410Transfer, AnswersAfterAMissedRequest) {
    {  // Silence, then the block before: the NextBlock was not heard; the wanted block follows.
        BlockReceiver rx(3 * kBlockData);
        answer(rx, block(0));
        rx.nextBlockMissed({});
        EXPECT_EQ(answer(rx, block(0)), 0);
        EXPECT_EQ(rx.current(), 1);
        EXPECT_EQ(answer(rx, block(1)), 1);
        EXPECT_EQ(rx.image(), data(0) + data(1));
    }
    {  // Silence, then the wanted block.
        BlockReceiver rx(3 * kBlockData);
        answer(rx, block(0));
        rx.nextBlockMissed({});
        EXPECT_EQ(answer(rx, block(1)), 1);
        EXPECT_TRUE(rx.placeChecks().empty());
    }
    {  // A cut block seen: only a block that begins as it did is the wanted one.
        BlockReceiver rx(3 * kBlockData);
        answer(rx, block(0));
        rx.nextBlockMissed(block(1).left(30));
        EXPECT_TRUE(rx.place(block(0)).doubt);
        EXPECT_FALSE(rx.place(block(1)).doubt);
        rx.nextBlockMissed(block(1) + block(2));  // more than a block came: no answer fits
        EXPECT_TRUE(rx.place(block(1)).doubt);
    }
    {  // A lone byte proves nothing: the block before may still come.
        BlockReceiver rx(3 * kBlockData);
        answer(rx, block(0));
        rx.nextBlockMissed(QByteArray(1, '\x02'));
        EXPECT_EQ(rx.place(block(0)).block, 0);
    }
    {  // A block taken earlier that comes back different, or bytes on the line: doubt.
        BlockReceiver rx(3 * kBlockData);
        answer(rx, block(0));
        rx.restart();
        EXPECT_EQ(answer(rx, block(1)), -1);
        EXPECT_EQ(answer(rx, block(0), true), -1);
        EXPECT_EQ(rx.current(), 0);
        EXPECT_EQ(answer(rx, block(0)), 0);
        EXPECT_EQ(rx.image(), data(0));
    }
}

// Among alike blocks the place taken after a silence is a guess: a byte read back decides, and a
// start again drops what came after it.
TEST(Nx410Transfer, AGuessedPlaceIsCheckedAndDroppedOnAStartAgain) {
    BlockReceiver rx(4 * kBlockData);
    answer(rx, block(0, true));
    rx.nextBlockMissed({});
    EXPECT_EQ(answer(rx, block(0, true)), 0);  // the block before, or the wanted one alike
    EXPECT_EQ(answer(rx, block(1, true)), 1);
    QByteArray third = data(2, true);
    third[5] = '\x77';
    EXPECT_EQ(answer(rx, nx410::blockOf(third)), 2);
    const auto checks = rx.placeChecks();
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].address, 2 * kBlockData + 5);
    EXPECT_EQ(checks[0].value, 0x77);

    rx.restart();
    EXPECT_EQ(rx.image().size(), kBlockData);
    EXPECT_TRUE(rx.placeChecks().empty());
}

// The meter's side: the block each request of a sequence is answered with ('-' for none).
TEST(Nx410Transfer, TheMeterAnswersEachRequestWithItsBlock) {
    const struct {
        const char* requests;  // the command letters the meter hears
        const char* blocks;
    } cases[] = {
        {"Pyyy", "0123"},   {"Pynny", "01112"},
        {"PyQyn", "01---"},  // after EndTransfer the requests are no transfer's
        {"ynQ", "---"},      // no transfer yet
        {"PyPy", "0101"},    // a start again begins at block 0
    };
    for (const auto& c : cases) {
        nx410::BlockSender meter;
        QByteArray got;
        for (const char* r = c.requests; *r; ++r) {
            const auto k = meter.answer(*nx410::commandOf(*r));
            got += k ? static_cast<char>('0' + *k) : '-';
        }
        EXPECT_EQ(got, QByteArray(c.blocks)) << c.requests;
    }
    // Past the memory's last block nothing more comes, not even again.
    nx410::BlockSender meter;
    ASSERT_EQ(meter.answer(nx410::Command::StartTransfer), 0);
    for (int k = 1; k < nx410::kMemoryBlocks; ++k)
        ASSERT_EQ(meter.answer(nx410::Command::NextBlock), k);
    EXPECT_EQ(meter.skip(), std::nullopt);
    EXPECT_EQ(meter.answer(nx410::Command::BlockAgain), std::nullopt);
    EXPECT_TRUE(meter.active());
    meter.stop();
    EXPECT_EQ(meter.skip(), std::nullopt);
}

// A misread header must not start a download of a size no meter has.
TEST(Nx410Transfer, UsedSizesADownloadTakes) {
    const struct {
        int size;
        bool taken;
    } cases[] = {{-1, false},  {0, false},    {255, false},   {256, true},
                 {1024, true}, {98304, true}, {98305, false}, {1 << 24, false}};
    for (const auto& c : cases)
        EXPECT_EQ(nx410::usedSizeAcceptable(c.size), c.taken) << c.size;
}

// The recovery's limits: silences in a row, errors without a new block, starts again.
TEST(Nx410Transfer, TheRecoveryGivesUpAtItsLimits) {
    nx410::RecoveryBudget silent;
    for (int i = 0; i < nx410::kMaxUnanswered; ++i) {
        ASSERT_TRUE(silent.mayAskAgain()) << i;
        silent.askedAgain();
    }
    EXPECT_FALSE(silent.mayAskAgain());
    silent.heard();
    EXPECT_TRUE(silent.mayAskAgain());

    nx410::RecoveryBudget faults;
    for (int i = 0; i < nx410::kMaxBlockErrors; ++i)
        faults.fault();
    EXPECT_FALSE(faults.exhausted());
    faults.fault();
    EXPECT_TRUE(faults.exhausted());
    EXPECT_FALSE(faults.restart());  // a start again needs errors to spare
    faults.newBlock();
    EXPECT_FALSE(faults.exhausted());

    nx410::RecoveryBudget starts;
    for (int i = 0; i < nx410::kMaxRestarts; ++i)
        EXPECT_TRUE(starts.restart()) << i;
    starts.newBlock();  // new blocks do not give starts back
    EXPECT_FALSE(starts.restart());
}
