#pragma once

// Running and timing benchmark batches, and the schedule of batch sizes within the time limit.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bench/common/Report.hpp"
#include "bench/driver/Driver.hpp"

namespace Bench::detail {

// What a meter reads at the start or the end of a batch.
struct Reading {
  double wall = 0;  // seconds of the monotonic clock
  double cpu = 0;   // CPU seconds of the process
  std::optional<std::int64_t> cycles;
  std::optional<std::int64_t> allocated;  // bytes allocated so far, with runtime statistics on
};

// The clocks a batch is measured by. `start` and `stop` read the same things in opposite orders,
// so that each interval nests inside the one read around it.
class Meter {
 public:
  virtual ~Meter() = default;
  virtual Reading start() = 0;
  virtual Reading stop() = 0;
  virtual double now() = 0;  // the monotonic clock alone, for the time limit
};

// The monotonic and CPU clocks, the time-stamp counter and the runtime statistics source that is
// installed when the meter is made.
std::unique_ptr<Meter> systemMeter();

// Set-up, the batch body with `iterations`, tear-down; times the body alone. With the per-run
// flag, each iteration is a batch of one with its own set-up and tear-down, and the times add up.
Measured runBatch(const Benchmark& benchmark, std::int64_t iterations, Meter& meter);

// The fixed-iterations mode's run: the same calls as runBatch, timing nothing.
void runUnmeasured(const Benchmark& benchmark, std::int64_t iterations);

// How batch sizes grow. A batch shorter than `minBatchSeconds` is too close to the clocks'
// resolution and overhead to be a sample: until one batch is long enough, sizes double and the
// batches are not recorded. From then on every batch is recorded and the next size is
// max(k + 1, ceil(k × growth)). Measuring stops after a recorded batch once the time limit has
// passed and `minSamples` batches are recorded.
struct Schedule {
  double minBatchSeconds = 1e-3;
  double growth = 1.05;
  std::size_t minSamples = 4;
  std::int64_t rampLimit = std::int64_t{1} << 30;  // a body this fast does no work; record it
  std::int64_t maxIterations = std::int64_t{1} << 62;
};

struct Measurement {
  std::vector<Measured> batches;  // the recorded ones, in measured order
  double elapsed = 0;             // seconds spent measuring, unrecorded batches included
};

Measurement measure(const Benchmark& benchmark, double timeLimit, Meter& meter,
                    const Schedule& schedule = {});

}  // namespace Bench::detail
