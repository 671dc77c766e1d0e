#pragma once

// The worker threads: n - 1 of them for a thread count of n. An idle worker takes from its own
// pool, then visits the others in turn; with nothing found it spins briefly, then sleeps on a
// futex. Offers wake a sleeper only when no worker is awake.

#include <atomic>
#include <cstdint>

namespace Lib::hints::detail {

// Non-zero when an offer should wake a worker: none is awake and at least one sleeps. Alone on
// its cache line: offers read it after every push, and it changes only when workers fall
// asleep or wake.
struct alignas(64) WakeWanted {
  std::atomic<std::uint32_t> value{0};
};
extern constinit WakeWanted gWakeWanted;

// Wakes one sleeping worker, unless that would mean waiting for the sleepers' mutex.
void wakeOne() noexcept;

// Starts the default number of workers unless the facility has been started (or is exiting).
void ensureWorkersStarted() noexcept;

}  // namespace Lib::hints::detail
