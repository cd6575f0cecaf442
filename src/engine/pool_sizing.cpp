#include "engine/pool_sizing.h"

#include <algorithm>

namespace tf {

namespace {

// More copies at once are kept when they gain this share of rate at least:
// less is within what the same copies measure from one time to the next.
constexpr double kWorthGain = 0.10;
// A settled size whose rate falls below this share of what it gave is too
// many for the disk now.
constexpr double kFallShare = 0.70;
// Measures at a settled size before more copies are tried again; twice as
// many after each try that gained nothing, up to kMostHoldMeasures, so that a
// disk that takes one copy best is rarely given two.
constexpr int kHoldMeasures = 8;
constexpr int kMostHoldMeasures = 128;

} // namespace

PoolSizing::PoolSizing(int most) : most_(std::max(1, most)), hold_(kHoldMeasures) {}

int PoolSizing::measured(double rate) {
    if (shrunkFromRate_ > 0) {
        // Fewer copies after a fall: fewer again while that gains.
        const bool gained = rate >= shrunkFromRate_ * (1 + kWorthGain);
        settled_ = size_;
        settledRate_ = rate;
        shrunkFromRate_ = 0;
        if (gained && size_ > 1) {
            shrunkFromRate_ = rate;
            size_ = std::max(1, size_ / 2);
            return size_;
        }
        holdLeft_ = hold_;
    } else if (settledRate_ == 0) {
        // The first measure: the reference.
        settledRate_ = rate;
    } else if (size_ > settled_) {
        // Trying more: kept while it gains, given back once it does not.
        if (rate >= settledRate_ * (1 + kWorthGain)) {
            hold_ = kHoldMeasures;
            settled_ = size_;
            settledRate_ = rate;
        } else {
            size_ = settled_;
            holdLeft_ = hold_;
            hold_ = std::min(kMostHoldMeasures, hold_ * 2);
            return size_;
        }
    } else if (rate < settledRate_ * kFallShare) {
        // The disk takes fewer now, or the files cost more each: half as
        // many, and fewer again while that is faster.
        if (size_ == 1) {
            settledRate_ = rate;
            return size_;
        }
        shrunkFromRate_ = rate;
        size_ = std::max(1, size_ / 2);
        return size_;
    } else {
        // The files change along the tree: the reference follows them.
        settledRate_ = (settledRate_ + rate) / 2;
    }
    if (holdLeft_ > 0) {
        --holdLeft_;
        return size_;
    }
    size_ = std::min(most_, settled_ * 2);
    return size_;
}

} // namespace tf
