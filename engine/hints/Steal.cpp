// The stealing policy.
//
// Moving one cache line between two cores costs a few hundred nanoseconds on the machines this
// runs on, and a hint's work a few nanoseconds, so every hint a worker computes costs the owner
// more (the reader then misses on the slot) than it saves. Workers therefore visit each pool at
// most once per interval and take a few entries per visit: they still take hints, but the
// offering thread barely notices them. Stale entries count too: looking at a slot's tag pulls its
// line away from the owner, who will soon reuse the slot.

#include "engine/hints/Steal.hpp"

#include "engine/hints/Hints.hpp"
#include "engine/hints/Slots.hpp"
#include "engine/hints/TestHooks.hpp"

namespace Lib::hints::detail {

namespace {

constexpr std::int64_t kVisitIntervalNs = 10'000;
constexpr int kTakenPerVisit = 4;

// Runs a slot taken from a pool; true when it computed the value. In the test build the mode is
// checked again after the take: the steal's acquire of bottom pairs with the offer's push, so a
// hint offered after `setMode(workersIdle)` is seen with that mode and left to its reader
// (dropped here, which the protocol allows).
bool runTaken(ThreadRecord& self, Slot* slot) noexcept {
  if (!workersMayTake() || !runHint(*slot)) return false;
  self.workerRuns.add();
  return true;
}

// Whether a pool may hold something to compute: not empty, and pushed to since a visit last
// found nothing to compute in it.
bool mayHaveWork(const Pool& pool) noexcept {
  return !pool.deque.looksEmpty() &&
         pool.idleAt.load(std::memory_order_relaxed) != pool.deque.pushCount();
}

}  // namespace

bool visitPools(ThreadRecord& self, Scanner& scanner) noexcept {
  if (!workersMayTake()) return false;
  Slot* slot = nullptr;
  bool computed = false;
  if (self.pool != nullptr) {
    for (int taken = 0; taken < kTakenPerVisit && self.pool->deque.take(slot); ++taken) {
      computed |= runTaken(self, slot);
    }
    if (computed) return true;
  }
  const int n = poolCount();
  if (n == 0) return false;
  if (scanner.next >= n) scanner.next = 0;
  const std::int64_t now = nowNs();
  for (int k = 0; k < n; ++k) {
    int i = scanner.next + k;
    if (i >= n) i -= n;
    Pool* pool = poolAt(i);
    if (pool == self.pool) continue;
    // Relaxed loads of the thieves' line only, never of the owner's: waiting for a turn costs
    // the owner nothing.
    if (now < pool->nextVisit.load(std::memory_order_relaxed)) continue;
    // Acquire/release on the flag: the next visitor sees the pace set by the last one.
    if (pool->thief.load(std::memory_order_relaxed) ||
        pool->thief.exchange(true, std::memory_order_acquire)) {
      continue;
    }
    const std::int64_t pushes = pool->deque.pushCount();
    for (int stolen = 0; stolen < kTakenPerVisit;) {
      const Steal result = pool->deque.steal(slot);
      if (result == Steal::empty) break;
      if (result == Steal::taken) {
        ++stolen;
        computed |= runTaken(self, slot);
      }
      // Lost: the owner took the last item; look again.
    }
    if (!computed) pool->idleAt.store(pushes, std::memory_order_relaxed);
    pool->nextVisit.store(nowNs() + kVisitIntervalNs, std::memory_order_relaxed);
    pool->thief.store(false, std::memory_order_release);
    if (computed) {
      scanner.next = i + 1;
      return true;
    }
  }
  return false;
}

bool anyWork() noexcept {
  if (!workersMayTake()) return false;
  const int n = poolCount();
  for (int i = 0; i < n; ++i) {
    if (mayHaveWork(*poolAt(i))) return true;
  }
  return false;
}

}  // namespace Lib::hints::detail
