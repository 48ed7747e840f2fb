/*
 * Checks the median and the 99th percentile against worked sets, from a single sample up to 2000.
 */
#include "samples.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace tarvuno::bench {
namespace {

// Counting up from 1 makes each value its own rank, so an expected percentile can be read off as a
// rank.
std::vector<double> one_to(int n) {
  std::vector<double> values(static_cast<std::size_t>(n));
  std::iota(values.begin(), values.end(), 1.0);
  return values;
}

TEST(Summarize, MedianAndNearestRankP99) {
  struct Case {
    std::vector<double> samples;
    double median;
    double p99;
  };
  const Case cases[] = {
      {{7}, 7, 7},
      {{3, 1, 2}, 2, 3},        // unsorted input
      {{4, 1, 3, 2}, 2.5, 4},   // even count: mean of the middle two
      {one_to(100), 50.5, 99},  // rank ceil(0.99 * 100) = 99
      {one_to(101), 51, 100},   // rank ceil(99.99) = 100
      {one_to(2000), 1000.5, 1980},
  };
  for (const Case& c : cases) {
    const Summary summary = summarize(c.samples);
    // The sample count in the message tells which case failed, as all cases share this loop.
    EXPECT_DOUBLE_EQ(summary.median, c.median) << c.samples.size() << " samples";
    EXPECT_DOUBLE_EQ(summary.p99, c.p99) << c.samples.size() << " samples";
  }
}

}  // namespace
}  // namespace tarvuno::bench
