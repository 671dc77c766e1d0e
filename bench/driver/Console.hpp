#pragma once

// The analysis lines of one benchmark on standard output.

#include <iosfwd>

#include "bench/driver/Driver.hpp"
#include "bench/driver/Format.hpp"
#include "bench/driver/Report.hpp"

namespace Bench::detail {

// The estimate lines: time, its R², mean, standard deviation and each "--regress" regression.
void printEstimates(std::ostream& out, const Report& report, const Config& config,
                    Encoding encoding);

// The outlier lines (verbosity 2) and the line on the outliers' effect on the variance (verbosity
// 2, or 1 when the effect is moderate or severe).
void printOutliers(std::ostream& out, const Report& report, Verbosity verbosity);

// "%-20s %-10s (%s .. %s%s)\n" with widths in characters.
std::string estimateLine(std::string_view label, std::string_view point, std::string_view lower,
                         std::string_view upper, std::string_view suffix);

// ", ci 0.990" unless the confidence level is the default 95 %.
std::string confidenceSuffix(double confInterval);

}  // namespace Bench::detail
