#pragma once

// The benchmark program's module: its two benchmarks over the engine's steps and the main
// action that hands them to the benchmark driver.

#include <cstdint>
#include <string>
#include <vector>

#include <morvent/Lib.hpp>
#include "bench/driver/Driver.hpp"

namespace Main {

// Boards in one iteration's generation sequence, the start board included.
inline constexpr std::int64_t kGenerationCount = 100'000'000;

// b(n) of b(1) = startBoard, b(k + 1) = step(b(k)), computed as far as its first cell: n - 1
// calls of the step, one after the other, each on the board the one before returned, itself
// computed as far as its first cell. n <= 0 throws Lib::EmptySequenceError before any work.
Lib::Board runGenerations(Lib::StepFunction::Pointer step, std::int64_t n);

// For tests: the same loop over any step function.
Lib::Board runGenerationsWith(Lib::StepFunction step, std::int64_t n);

// The batch body of a benchmark over `step`: k iterations of runGenerations with
// kGenerationCount; nothing for k <= 0.
void runBatch(Lib::StepFunction::Pointer step, std::int64_t k);

// A benchmark named `name` whose batch body is runBatch over `step`, with nothing to set up.
Bench::Benchmark benchmarkOver(std::string name, Lib::StepFunction::Pointer step);

// "Sequential 100,000,000" over `life`, then "Parallel 100,000,000" over `morvent`.
const std::vector<Bench::Benchmark>& benchmarkList();

// The main action: the driver's default configuration and the benchmark list, handed to the
// driver with the program's arguments.
void main(const std::vector<std::string>& args, const std::string& programName);
// The same over another list of benchmarks.
void mainWith(const std::vector<Bench::Benchmark>& benchmarks, const std::vector<std::string>& args,
              const std::string& programName);

}  // namespace Main
