#pragma once

// Fake reports for the file-writer tests and benchmarks: shaped like the driver's analysis
// (batches of growing size, per-iteration samples, fences from the samples' quartiles) but made
// from a seeded generator, so every run writes the same numbers.

#include <cstdint>
#include <string>
#include <vector>

#include "bench/common/Report.hpp"
#include "bench/driver/Driver.hpp"

namespace FilesTest {

using namespace Bench;

// One benchmark of `samples` batches around `perIteration` seconds, with a few high outliers.
Report makeReport(int number, std::string name, int samples, double perIteration,
                  std::uint32_t seed);

// Tukey's fences over `r.samples` and the counts of the samples outside them.
void classifyOutliers(Report& r);

// 50 samples: 42 around `main` seconds, and 8 (every sixth batch) around `far`.
Report twoClusterReport(int number, std::string name, double main, double far);

// Twenty benchmarks of 30 samples, from 0.9 ns to 3.7 ms per iteration.
std::vector<Report> manyReports();

// Two benchmarks of 200 samples each.
std::vector<Report> largeReports();

// Three samples, a name that needs escaping everywhere (markup, quotes and a control
// character), a regression with two predictors, and undefined (NaN, infinite) values in places.
std::vector<Report> tinyReports();
inline const std::string awkwardName =
    "a<b>&\"c'\x01"
    "d";

}  // namespace FilesTest
