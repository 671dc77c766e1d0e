// The floor of the benchmark program: the same number of step calls as `--iters 3` of one
// benchmark (3 x 99,999,999), each through a function pointer into a shared library of its own,
// each call fed the value the one before returned. Nothing else runs, so its time is what the
// calls alone cost, process start-up included.

#include <cstdint>
#include <cstdio>

#include "perf/engine/Floor.hpp"

namespace {

// The optimiser cannot see through the pointer, so every call is made.
FloorValue (*volatile floorStep)(FloorValue) = &morventFloorStep;

constexpr std::int64_t kIterations = 3;
constexpr std::int64_t kStepsPerIteration = 99'999'999;

}  // namespace

int main() {
  FloorValue value{1, 2};
  for (std::int64_t i = 0; i < kIterations; ++i) {
    auto step = floorStep;
    for (std::int64_t n = kStepsPerIteration; n != 0; --n)
      value = step(value);
  }
  // The final value is used, so the chain of calls is too.
  return value.a == 1 && value.b == 2 ? 0 : 1;
}
