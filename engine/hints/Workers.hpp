#pragma once

// The worker threads: n - 1 of them for a thread count of n. An idle worker takes from its own
// pool, then steals from the others; with nothing found it spins briefly, then sleeps on a futex.

#include <atomic>
#include <cstdint>

namespace Lib::hints::detail {

// Wake tokens: how many workers announced that they are going to sleep and have not been woken
// yet. Alone on its cache line: offers read it on every push, sleepers and wakers change it.
struct alignas(64) SleeperCount {
  std::atomic<std::uint32_t> value{0};
};
extern constinit SleeperCount gSleepers;

// Wakes one sleeping worker, if one still holds a token.
void wakeOne() noexcept;

// Starts the default number of workers unless the facility has been started (or is exiting).
void ensureWorkersStarted() noexcept;

}  // namespace Lib::hints::detail
