#pragma once

// The start of a benchmark program: the runtime's start-up settings, the task-hint facility's
// thread count and the allocation statistics, then the driver over `benchmarks`.

#include <vector>

#include "bench/driver/Driver.hpp"

namespace Main {

[[noreturn]] void start(int argc, char** argv, const std::vector<Bench::Benchmark>& benchmarks);

}  // namespace Main
