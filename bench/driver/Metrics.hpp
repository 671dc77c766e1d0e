#pragma once

// The metrics of one batch that "--regress" may name, in the order the help text lists them.

#include <optional>
#include <span>
#include <string_view>

#include "bench/common/Report.hpp"

namespace Bench::detail {

struct Metric {
  std::string_view name;
  std::string_view description;
  // The metric's value in one batch; nothing when it was not measured.
  std::optional<double> (*read)(const Measured&);
};

std::span<const Metric> metricTable();
const Metric* findMetric(std::string_view name);

}  // namespace Bench::detail
