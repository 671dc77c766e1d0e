#pragma once

// The analysis lines of one benchmark on standard output.

#include <iosfwd>

#include "bench/common/Format.hpp"
#include "bench/common/Report.hpp"
#include "bench/driver/Driver.hpp"

namespace Bench::detail {

// The estimate lines: time, its R², mean, standard deviation and each "--regress" regression.
void printEstimates(std::ostream& out, const Report& report, const Config& config,
                    Encoding encoding);

// The outlier lines (verbosity 2) and the line on the outliers' effect on the variance (verbosity
// 2, or 1 when the effect is moderate or severe).
void printOutliers(std::ostream& out, const Report& report, Verbosity verbosity);

// ", ci 0.990" unless the confidence level is the default 95 %.
std::string confidenceSuffix(double confInterval);

}  // namespace Bench::detail
