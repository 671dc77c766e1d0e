#pragma once

// How idle workers sleep and how offers wake them: each worker sleeps on a futex word of its
// own, listed on the sleepers' list, and the facility counts the workers that are awake. An
// offer wakes a sleeper only when no worker is awake.
//
// Workers take the sleepers' mutex to fall asleep and to leave a sleep on their own; an offer
// only try_locks it, so an offer never waits.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Lib::hints::detail {

// Non-zero when an offer should wake a worker: none is awake and at least one sleeps. Alone on
// its cache line: offers read it after every push, and it changes only when workers fall
// asleep or wake.
struct alignas(64) WakeWanted {
  std::atomic<std::uint32_t> value{0};
};
extern constinit WakeWanted gWakeWanted;

// One per worker: the futex word it sleeps on and its place on the sleepers' list. Never freed
// (a waker may still touch it after the worker is gone: harmless, nobody waits on it).
struct Sleeper {
  std::atomic<std::uint32_t> word{0};
  Sleeper* next = nullptr;  // guarded by the sleepers' mutex
  bool listed = false;      // guarded by the sleepers' mutex
};

// Wakes one sleeping worker, unless that would mean waiting for the sleepers' mutex.
void wakeOne() noexcept;

// Sleeps once, for at most about a second, unless `stop` is set or, when this is the last
// worker to fall asleep, some pool may have work. Returns counted awake again.
void sleepOnce(Sleeper& me, const std::atomic<bool>& stop) noexcept;

// Counts a worker awake (+1) or no longer running (-1): a worker starting, or one that will not
// run after all.
void countAwake(int delta) noexcept;

// Stopping: unlists every sleeper and wakes each of the first `count` workers' words, so that a
// worker about to sleep or asleep returns (it reads the stop flag, set before this call).
void wakeAllToStop(const std::unique_ptr<Sleeper>* sleepers, std::size_t count) noexcept;

// After the stopped workers are joined: nobody is awake and nobody sleeps.
void resetSleepers() noexcept;

}  // namespace Lib::hints::detail
