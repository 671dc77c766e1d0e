#pragma once

// The places where the facility counts and can be switched for tests. The test build of the
// engine (MORVENT_TESTING) fills them in; in the delivered builds every hook is empty and folds
// away, so the offer path carries no branch of them.

#include <atomic>
#include <cstdint>

#ifdef MORVENT_TESTING
#include "engine/hints/Testing.hpp"
#endif

namespace Lib::hints::detail {

#ifdef MORVENT_TESTING

inline constexpr bool kTestBuild = true;

// A counter that only its own thread writes: a relaxed load and store, no locked instruction.
// The summing reader loads it relaxed and may see a value a little behind.
class TestCounter {
 public:
  void add() noexcept {
    value_.store(value_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
  std::uint64_t get() const noexcept { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> value_{0};
};

// The mode of `testing::setMode`, read on the offer path and by workers.
extern constinit std::atomic<testing::Mode> gMode;

// Relaxed: the mode is set by a test before it offers, in this thread or one it synchronised
// with.
inline bool offersDropped() noexcept {
  return gMode.load(std::memory_order_relaxed) == testing::Mode::dropAll;
}
inline bool workersMayTake() noexcept {
  return gMode.load(std::memory_order_relaxed) != testing::Mode::workersIdle;
}

// Counters summed over every record ever made, without the reset baseline.
testing::Counters rawCounters() noexcept;

#else

inline constexpr bool kTestBuild = false;

struct TestCounter {
  void add() noexcept {}
};

constexpr bool offersDropped() noexcept {
  return false;
}
constexpr bool workersMayTake() noexcept {
  return true;
}

#endif

}  // namespace Lib::hints::detail
