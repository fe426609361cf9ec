#include "analysis/LevelIndex.h"

#include <algorithm>

namespace analysis {

void LevelIndex::refresh(const Timeline& t, std::size_t unchangedBelow) {
    const bool same = built_ && t.nominal() == nominal_ && t.steady() == steady_;
    if (same && t.size() == size_ && unchangedBelow >= size_)
        return;
    std::size_t from = same && t.size() >= size_ ? std::min(unchangedBelow, size_) : 0;
    // A reading's time depends on the next one (unless steady): the one before a change (or
    // before the first new reading) changed too.
    if (from > 0)
        --from;
    const std::size_t blocks = (t.size() + kBlock - 1) / kBlock;
    const std::size_t first = from / kBlock;
    bins_.resize(blocks * kLevelBins);
    if (first == 0)
        tenths_ = true;
    const std::size_t n = t.size();
    Tick at = first * kBlock < n ? t.tick(first * kBlock) : 0;
    for (std::size_t b = first; b < blocks; ++b) {
        Tick* bins = bins_.data() + b * kLevelBins;
        std::fill(bins, bins + kLevelBins, 0);
        const std::size_t end = std::min(n, (b + 1) * kBlock);
        // Each stamp made once: it is the span's end of the reading before.
        for (std::size_t i = b * kBlock; i < end; ++i) {
            const Tick next = i + 1 < n ? t.tick(i + 1) : 0;
            const Tick span = t.steady() || i + 1 >= n ? t.nominal() : t.spanTo(at, next);
            at = next;
            if (!t.hasLevel(i))
                continue;
            const int bin = levelBin(t.level(i));
            if (bin < 0)
                tenths_ = false;
            else
                bins[bin] += span;
        }
    }
    size_ = t.size();
    nominal_ = t.nominal();
    steady_ = t.steady();
    built_ = true;
}

bool LevelIndex::addRange(const Timeline& t, std::size_t lo, std::size_t hi,
                          LevelDistribution& d) const {
    if (!built_ || !tenths_ || size_ != t.size() || nominal_ != t.nominal() ||
        steady_ != t.steady())
        return false;
    hi = std::min(hi, t.size());
    const auto take = [&](std::size_t i) {
        if (t.hasLevel(i))
            d.add(t.level(i), t.span(i));
    };
    std::size_t i = lo;
    for (; i < hi && i % kBlock != 0; ++i)
        take(i);
    for (; i + kBlock <= hi; i += kBlock)
        d.addBins(bins_.data() + (i / kBlock) * kLevelBins);
    for (; i < hi; ++i)
        take(i);
    return true;
}

}  // namespace analysis
