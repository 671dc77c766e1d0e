#pragma once

// The stealing policy: where an idle worker looks for hints and how often it may visit a pool.

#include <chrono>
#include <cstdint>

#include "engine/hints/Threads.hpp"

namespace Lib::hints::detail {

// Steady-clock nanoseconds: the clock of the thieves' pace and of the workers' spinning.
inline std::int64_t nowNs() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A worker's place in the round of pools.
struct Scanner {
  int next;  // the pool the next scan starts at: round-robin
};

// One look for work: the worker's own pool (it has one only if its record came from a thread
// that offered), then the other pools in turn, visiting the first whose turn has come. True when
// it computed something.
bool visitPools(ThreadRecord& self, Scanner& scanner) noexcept;

// Whether any pool may have something to compute: the look of the last worker to fall asleep.
bool anyWork() noexcept;

}  // namespace Lib::hints::detail
