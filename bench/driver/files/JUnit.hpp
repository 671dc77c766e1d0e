#pragma once

// The JUnit summary: one test suite with one passing test case per benchmark, timed by its mean,
// in the XML layout that continuous-integration servers read.

#include <string>
#include <vector>

#include "bench/common/Report.hpp"
#include "bench/driver/files/RunContext.hpp"

namespace Bench::Files {

inline constexpr std::string_view kJunitSuiteName = "benchmarks";

std::string renderJUnit(const std::vector<Report>& reports, const RunContext& context);

// The estimate lines of one benchmark as plain text, the JUnit case's standard output.
std::string estimateText(const Report& report);

}  // namespace Bench::Files
