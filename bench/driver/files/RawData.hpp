#pragma once

// The raw data: JSON Lines, one object per measured batch of every benchmark, in the order the
// batches ran.

#include <string>
#include <vector>

#include "bench/common/Report.hpp"

namespace Bench::Files {

std::string renderRawData(const std::vector<Report>& reports);

}  // namespace Bench::Files
