#pragma once

// The report's charts as inline SVG: per benchmark the batch times against iteration counts with
// the fitted line, and the density of the per-iteration times; across benchmarks their means
// with intervals. Each chart is one <svg> element whose parts carry class names, so that a page
// can style them and a test can find them.

#include <string>
#include <vector>

#include "bench/common/Report.hpp"
#include "bench/driver/files/Density.hpp"

namespace Bench::Files {

std::string regressionChartSvg(const Report& report);
std::string densityChartSvg(const Report& report);
std::string summaryChartSvg(const std::vector<Report>& reports);

}  // namespace Bench::Files
