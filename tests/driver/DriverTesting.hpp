#pragma once

// Shared fixtures of the driver's tests: a fake clock that benchmarks advance by a known cost,
// and a run of the driver's entry that captures both streams and the exit status.

#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/driver/Driver.hpp"
#include "bench/driver/Measure.hpp"
#include "bench/driver/Run.hpp"

namespace DriverTest {

using namespace Bench;
using namespace Bench::detail;

// Time in seconds. Costs that are multiples of a power of two keep every sum and difference
// exact, so that the statistics of a fake benchmark are known exactly.
struct FakeClock {
  double now = 0;
  double cpu = 0;
  std::int64_t allocated = 0;
  bool statistics = false;

  void advance(double seconds) {
    now += seconds;
    cpu += seconds;
  }
};

class FakeMeter final : public detail::Meter {
 public:
  explicit FakeMeter(FakeClock& clock) : clock_(clock) {}
  detail::Reading start() override { return read(); }
  detail::Reading stop() override { return read(); }
  double now() override { return clock_.now; }

 private:
  detail::Reading read() const {
    detail::Reading reading;
    reading.wall = clock_.now;
    reading.cpu = clock_.cpu;
    reading.cycles = static_cast<std::int64_t>(clock_.now * 1024 * 1024);
    if (clock_.statistics) reading.allocated = clock_.allocated;
    return reading;
  }
  FakeClock& clock_;
};

inline constexpr double kCostUnit = 1.0 / 1024;  // 976.5625 μs, exact in binary

// A benchmark whose batch of k iterations takes k × perIteration on `clock` and records k.
inline Benchmark fakeBenchmark(std::string name, FakeClock& clock, double perIteration,
                               std::vector<std::int64_t>* batches = nullptr) {
  Benchmark benchmark;
  benchmark.name = std::move(name);
  benchmark.setUp = [](std::int64_t) { return Environment{}; };
  benchmark.batch = [&clock, perIteration, batches](const Environment&, std::int64_t k) {
    if (batches != nullptr) batches->push_back(k);
    clock.advance(perIteration * static_cast<double>(k));
    if (clock.statistics) clock.allocated += 64 * k;  // 64 bytes per iteration
  };
  benchmark.tearDown = [](std::int64_t, const Environment&) {};
  return benchmark;
}

struct RunResult {
  std::optional<int> status;  // the exit request's status; nothing when the driver returned
  std::string out;
  std::string err;
};

inline RunResult runWith(const std::vector<Benchmark>& benchmarks,
                         const std::vector<std::string>& args, detail::Meter& meter,
                         Encoding encoding = Encoding::utf8,
                         const Config& config = defaultConfig()) {
  std::ostringstream out;
  std::ostringstream err;
  RunResult result;
  detail::RunSettings settings;
  settings.meter = &meter;
  settings.encoding = encoding;
  try {
    detail::runDriver(config, benchmarks, args, "/usr/local/bin/morvent-bench", out, err, settings);
  } catch (const ExitRequest& request) {
    result.status = request.status();
  }
  result.out = out.str();
  result.err = err.str();
  return result;
}

}  // namespace DriverTest
