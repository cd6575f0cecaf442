#include "engine/pool_sizing.h"

#include <gtest/gtest.h>

#include <vector>

namespace tf {
namespace {

// Feeds the rate each size gives, measure after measure, and returns the
// sizes the pool took.
template <typename RateOf> std::vector<int> Sizes(PoolSizing &sizing, int measures, RateOf rateOf) {
    std::vector<int> sizes;
    for (int i = 0; i < measures; ++i) {
        sizes.push_back(sizing.size());
        sizing.measured(rateOf(sizing.size(), i));
    }
    return sizes;
}

int Most(const std::vector<int> &sizes) {
    int most = 0;
    for (int size : sizes)
        most = std::max(most, size);
    return most;
}

TEST(PoolSizing, TakesMoreWhileTheRateGrowsAndStaysAtTheMost) {
    PoolSizing sizing(16);
    const auto sizes = Sizes(sizing, 40, [](int size, int) { return 1000.0 * size; });
    EXPECT_EQ(sizes.front(), 1);
    EXPECT_EQ(sizes.back(), 16);
}

TEST(PoolSizing, StaysWhereMoreCopiesGainNothing) {
    // A disk that takes four at once best: eight are no faster.
    PoolSizing sizing(16);
    const auto sizes = Sizes(sizing, 200, [](int size, int) { return 1000.0 * std::min(size, 4); });
    EXPECT_EQ(sizes.back(), 4);
    EXPECT_EQ(Most(sizes), 8);
    int atFour = 0;
    for (int size : sizes)
        atFour += size == 4;
    EXPECT_GT(atFour, 180);
}

TEST(PoolSizing, ADiskThatSlowsUnderParallelWritesKeepsOneCopyAtATime) {
    PoolSizing sizing(16);
    const auto sizes = Sizes(sizing, 300, [](int size, int) { return 1000.0 / size; });
    EXPECT_EQ(Most(sizes), 2);
    int atOne = 0;
    for (int size : sizes)
        atOne += size == 1;
    // The tries at two come ever more rarely.
    EXPECT_GT(atOne, 290);
}

TEST(PoolSizing, BacksOffWhenTheRateFalls) {
    // Fast at first; then the disk's cache is full and every copy more makes
    // it slower (a USB stick that writes its cache out).
    PoolSizing sizing(16);
    auto rate = [](int size, int i) { return i < 20 ? 1000.0 * size : 1000.0 / size; };
    const auto sizes = Sizes(sizing, 60, rate);
    EXPECT_EQ(sizes[19], 16);
    EXPECT_EQ(sizes.back(), 1);
}

} // namespace
} // namespace tf
