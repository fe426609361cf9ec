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
    for (std::size_t b = first; b < blocks; ++b) {
        Tick* bins = bins_.data() + b * kLevelBins;
        std::fill(bins, bins + kLevelBins, 0);
        const std::size_t end = std::min(t.size(), (b + 1) * kBlock);
        for (std::size_t i = b * kBlock; i < end; ++i) {
            if (!t.hasLevel(i))
                continue;
            const int bin = levelBin(t.level(i));
            if (bin < 0)
                tenths_ = false;
            else
                bins[bin] += t.span(i);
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
