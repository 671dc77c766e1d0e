#pragma once

// Selection of benchmarks by the names of the command line.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/driver/Driver.hpp"
#include "bench/driver/Options.hpp"

namespace Bench::detail {

// No benchmark selected, or a glob pattern that does not compile; the message is the text of the
// "Error: %s" line.
class SelectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The positions of the selected benchmarks, in list order. No names select every benchmark.
std::vector<std::size_t> selectBenchmarks(const std::vector<Benchmark>& benchmarks, MatchKind match,
                                          const std::vector<std::string>& names);

}  // namespace Bench::detail
