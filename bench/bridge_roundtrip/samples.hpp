#pragma once

#include <vector>

namespace tarvuno::bench {

// The median and 99th percentile (nearest rank) of a set of round-trip times.
struct Summary {
  double median = 0;
  double p99 = 0;
};

// `samples` must not be empty.
Summary summarize(std::vector<double> samples);

}  // namespace tarvuno::bench
