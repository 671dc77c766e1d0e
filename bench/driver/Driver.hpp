#pragma once

// The statistical benchmark driver: owns the command line and all output of a benchmark
// program. The program hands it a configuration and its named benchmarks.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/common/Config.hpp"
#include "bench/common/ExitRequest.hpp"

namespace Bench {

Config defaultConfig();

// What set-up hands the batch body; the program's benchmarks need nothing.
struct Environment {};

struct Benchmark {
  std::string name;
  std::function<Environment(std::int64_t)> setUp;
  std::function<void(const Environment&, std::int64_t)> batch;
  std::function<void(std::int64_t, const Environment&)> tearDown;
  bool perRun = false;
};

// Allocation statistics of the runtime, when it collects them ("+RTS -T").
struct RuntimeStats {
  std::int64_t bytesAllocated = 0;
};
// Installed by the program's runtime; returns nothing when statistics are not collected.
using RuntimeStatsSource = std::function<std::optional<RuntimeStats>()>;
void setRuntimeStatsSource(RuntimeStatsSource source);

// Parses `args` (the program's arguments, without its name) and runs the selected mode,
// writing to `out` and `err`. Help, an invalid command line and names that select nothing end
// with an ExitRequest carrying 0, 1 or 64.
void defaultMainWith(const Config& config, const std::vector<Benchmark>& benchmarks,
                     const std::vector<std::string>& args, std::string_view programName,
                     std::ostream& out, std::ostream& err);

}  // namespace Bench
