#pragma once

// Counters and switches of the facility, for tests. Only the test build of the engine
// (MORVENT_TESTING) has them; the delivered libraries hold no trace of them.

#ifndef MORVENT_TESTING
#error "engine/hints/Testing.hpp belongs to the test build of the engine (MORVENT_TESTING)"
#endif

#include <cstdint>

namespace Lib::hints::testing {

// Summed over all threads; reset them only while no hint is in flight.
struct Counters {
  std::uint64_t offers = 0;
  std::uint64_t drops = 0;
  std::uint64_t workerRuns = 0;  // values computed by workers
  std::uint64_t readerRuns = 0;  // values computed by readers
};

enum class Mode {
  normal,
  dropAll,      // every offer is dropped
  workersIdle,  // workers take no hint
};

Counters counters() noexcept;
void resetCounters() noexcept;
void setMode(Mode mode) noexcept;

}  // namespace Lib::hints::testing
