/*
 * Produces the points the chart draws for a document's first series and keeps them current as
 * points arrive. sync either appends new points through append or falls back to rebuild. rebuild
 * reuses the kept whole-graph picture, reads only a zoomed stretch, or scans every point. While
 * decimated, addToBlock gathers points into blocks and emitBlock draws each block as at most three
 * points. The block still filling, open_, is drawn again whenever a point joins it.
 */
#include "chart/ChartDecimation.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "graph/GraphDocument.h"

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A level as drawn: a null level breaks the line.
double drawnLevel(const GraphDocument& doc, int i) {
    const float y = doc.y(0, i);
    return y == doc.nullY ? kNaN : static_cast<double>(y);
}
}  // namespace

// Strict comparisons keep the first of equal levels: with levels 50, 40, 40, 60, the first 40 is
// the lowest. A null level counts toward the block's size but never becomes its lowest or highest.
void ChartDecimation::addToBlock(const GraphDocument& doc, Block& b, int i) {
    if (b.count == 0)
        b.firstX = doc.x(0, i);
    ++b.count;
    b.lastI = i;
    const float y = doc.y(0, i);
    if (y == doc.nullY) {
        b.hasNull = true;
        return;
    }
    if (b.minI < 0 || y < doc.y(0, b.minI))
        b.minI = i;
    if (b.maxI < 0 || y > doc.y(0, b.maxI))
        b.maxI = i;
}

template <typename Sink>
void ChartDecimation::emitBlock(const GraphDocument& doc, const Block& b, Sink&& sink) {
    const auto level = [&doc](int i) { return static_cast<double>(doc.y(0, i)); };
    // Lowest and highest go out in index order so times keep increasing, and only once if they are
    // the same point. A block of only null levels gives just its NaN.
    if (b.minI >= 0) {
        const int first = std::min(b.minI, b.maxI);
        const int second = std::max(b.minI, b.maxI);
        sink(doc.x(0, first), level(first));
        if (second != first)
            sink(doc.x(0, second), level(second));
    }
    if (b.hasNull)  // keeps the gap of the null points
        sink(doc.x(0, b.lastI), kNaN);
}

void ChartDecimation::sync(const GraphDocument& doc, const View& view, Series& out) {
    const int n = doc.points();
    // A change before syncedUpTo_ alters points already drawn, which only a rebuild can show.
    bool full =
        doc.layoutChanged() || (doc.firstChanged() >= 0 && doc.firstChanged() < syncedUpTo_);
    if (!full && doc.firstChanged() >= 0) {
        // Only points after the drawn ones changed: append them, as a recording does.
        const int last = std::min(doc.lastChanged(), n - 1);
        double prev = syncedLastX_;
        for (int i = doc.firstChanged(); i <= last && !full; ++i) {
            const double x = doc.x(0, i);
            if (x == 0)
                continue;
            // A time out of order, or while decimated a time repeating the previous one, rebuilds
            // instead; no new point is appended unless all of them pass.
            if (x < prev || (decimated_ && x == prev))
                full = true;
            prev = x;
        }
        if (!full)
            for (int i = doc.firstChanged(); i <= last; ++i)
                if (doc.x(0, i) != 0)  // never written: not part of the line
                    append(doc, i, out);
        // When the appended points grow past kRawLimit undecimated, or past twice kMaxBlocks
        // blocks, a rebuild chooses a new block size.
        if (!decimated_ && !view.zoomed && drawnCount_ > kRawLimit)
            full = true;
        if (decimated_ && blocks_ > 2 * kMaxBlocks)
            full = true;
    }
    if (full)
        rebuild(doc, view, out);
}

// A decimated point may move its block's lowest or highest, so the open block's drawn points are
// removed from its first time and emitted again. A full block is closed, and the next point opens
// a new one.
void ChartDecimation::append(const GraphDocument& doc, int i, Series& out) {
    ++drawnCount_;
    syncedUpTo_ = i + 1;
    syncedLastX_ = doc.x(0, i);
    if (!decimated_) {
        out.add(doc.x(0, i), drawnLevel(doc, i));
        return;
    }
    if (open_.count > 0)
        out.removeFrom(open_.firstX);
    addToBlock(doc, open_, i);
    emitBlock(doc, open_, [&out](double x, double y) { out.add(x, y); });
    if (open_.count == blockSize_) {
        open_ = Block{};
        ++blocks_;
    }
}

bool ChartDecimation::loadOverview(const GraphDocument& doc, const View& view, Series& out) {
    // Besides the points, the saved counters and open block are restored, so later appends
    // continue where that build ended.
    if (view.zoomed || overview_.revision != doc.revision() || !overview_.kept)
        return false;
    out.begin(static_cast<int>(overview_.data.size()));
    for (const auto& [x, y] : overview_.data)
        out.push(x, y);
    out.end(true);
    decimated_ = overview_.decimated;
    blockSize_ = overview_.blockSize;
    blocks_ = overview_.blocks;
    open_ = overview_.open;
    drawnCount_ = overview_.drawnCount;
    syncedUpTo_ = overview_.syncedUpTo;
    syncedLastX_ = overview_.syncedLastX;
    return true;
}

void ChartDecimation::loadZoomedStretch(const GraphDocument& doc, const View& view, Series& out) {
    // The view and as much again on either side, found by halving: a zoom into a month of
    // readings takes what it shows, not the month.
    const double size = view.to - view.from;
    // For example, a view from 10 to 12 reads times from 8 to 14.
    const double lo = view.from - size, hi = view.to + size;
    const int last = overview_.lastWritten;
    // The first index from `from` on whose time is past the limit (times are in order).
    const auto firstPast = [&doc, last](int from, double limit, bool inclusive) {
        int a = from, b = last + 1;
        while (a < b) {
            const int m = a + (b - a) / 2;
            const double x = doc.x(0, m);
            if (inclusive ? x <= limit : x < limit)
                a = m + 1;
            else
                b = m;
        }
        return a;
    };
    // One point beyond each end, so the line runs to the edges of the view.
    const int from = std::max(0, firstPast(0, lo, false) - 1);
    const int to = std::min(last, firstPast(from, hi, true));
    out.begin(std::max(0, to - from + 1));
    for (int i = from; i <= to; ++i)
        out.push(doc.x(0, i), drawnLevel(doc, i));
    out.end(true);
    // The counters come from the overview so that sync measures appends from the last drawn point,
    // not from the end of the stretch.
    decimated_ = false;
    drawnCount_ = overview_.drawnCount;
    syncedUpTo_ = overview_.syncedUpTo;
    syncedLastX_ = overview_.syncedLastX;
}

void ChartDecimation::rebuild(const GraphDocument& doc, const View& view, Series& out) {
    if (loadOverview(doc, view, out))
        return;
    if (view.zoomed && overview_.revision == doc.revision() && overview_.orderedWithoutHoles) {
        loadZoomedStretch(doc, view, out);
        return;
    }
    const int n = doc.points();
    bool sorted = true;
    bool holes = false;
    int drawn = 0;
    int lastWritten = -1;
    double last = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
        const double x = doc.x(0, i);
        if (x == 0)
            continue;
        // Unwritten points at the start also count as a hole. Times must strictly increase to
        // count as sorted.
        if (lastWritten != i - 1)
            holes = true;
        lastWritten = i;
        ++drawn;
        if (x <= last)
            sorted = false;
        last = x;
    }
    decimated_ = sorted && !view.zoomed && drawn > kRawLimit;
    blockSize_ = 1;
    // This picks the smallest power of two that leaves at most kMaxBlocks full blocks: 20000
    // points give 8, making 2500 blocks.
    while (decimated_ && drawn / blockSize_ > kMaxBlocks)
        blockSize_ *= 2;
    blocks_ = 0;
    open_ = Block{};
    drawnCount_ = drawn;
    syncedUpTo_ = 0;
    syncedLastX_ = -std::numeric_limits<double>::infinity();

    // Only a picture of few points is worth keeping (the decimated one always is); it is taken
    // as it goes out, while it stays that small.
    constexpr std::size_t kKeptLimit = 3 * (kMaxBlocks + 1);
    bool keep = !view.zoomed;
    std::vector<std::pair<double, double>> picture;
    const auto push = [&](double x, double y) {
        out.push(x, y);
        if (!keep)
            return;
        if (picture.size() < kKeptLimit) {
            picture.emplace_back(x, y);
        } else {
            keep = false;
            picture = {};
        }
    };
    // Decimated, this allows three points per block plus the partial last block.
    const int expected = decimated_ ? 3 * (drawn / blockSize_ + 1) : drawn;
    if (keep)
        picture.reserve(std::min(static_cast<std::size_t>(expected), kKeptLimit));
    out.begin(expected);
    for (int i = 0; i < n; ++i) {
        const double x = doc.x(0, i);
        if (x == 0)
            continue;
        syncedUpTo_ = i + 1;
        // Unsorted points make the largest time the one appends must follow.
        syncedLastX_ = std::max(syncedLastX_, x);
        if (!decimated_) {
            push(x, drawnLevel(doc, i));
            continue;
        }
        addToBlock(doc, open_, i);
        if (open_.count == blockSize_) {
            emitBlock(doc, open_, push);
            open_ = Block{};
            ++blocks_;
        }
    }
    // The partial block is drawn but stays in open_, so append can redraw it.
    if (decimated_ && open_.count > 0)
        emitBlock(doc, open_, push);
    out.end(sorted);
    // A zoomed build leaves the overview as it was, for later whole-graph rebuilds and zoomed
    // stretches.
    if (!view.zoomed) {
        overview_.revision = doc.revision();
        overview_.kept = keep;
        overview_.data = std::move(picture);
        overview_.blockSize = blockSize_;
        overview_.blocks = blocks_;
        overview_.open = open_;
        overview_.drawnCount = drawnCount_;
        overview_.syncedUpTo = syncedUpTo_;
        overview_.syncedLastX = syncedLastX_;
        overview_.decimated = decimated_;
        overview_.orderedWithoutHoles = sorted && !holes;
        overview_.lastWritten = lastWritten;
    }
}
