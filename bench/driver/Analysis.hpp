#pragma once

// From the recorded batches of one benchmark to its report: the regression of batch time on
// iterations, the mean and standard deviation of the per-iteration times with bootstrap
// intervals, the "--regress" regressions, and the outliers.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/Report.hpp"
#include "bench/driver/Driver.hpp"

namespace Bench::detail {

// An analysis that cannot be done on these measurements; the message is the text of the
// "*** Error: %s" line.
class AnalysisError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The seed of the bootstrap's resamples.
inline constexpr std::uint64_t kBootstrapSeed = 0x6d6f7276656e7431;

Report analyse(const std::string& name, int number, const std::vector<Measured>& batches,
               const Config& config);

}  // namespace Bench::detail
