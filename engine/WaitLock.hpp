#pragma once

// The lock of on-demand production. Most holds are short (one cell of a board), but the first
// cell of a `life` result holds it across the whole concatenation and sort, so a waiter spins
// only briefly and then sleeps on a futex until the holder leaves: a waiter costs no CPU time
// however long production takes.
//
// State: 0 free, 1 held, 2 held and maybe slept on. Uncontended, lock is one CAS and unlock one
// exchange; only an unlock that finds 2 makes a system call.

#include <atomic>
#include <cstdint>

#include "engine/Futex.hpp"

namespace Lib::detail {

class WaitLock {
 public:
  void lock() noexcept {
    std::uint32_t expected = kFree;
    // Acquire: what the previous holder wrote under the lock is visible to us.
    if (state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
      return;
    }
    lockSlowly();
  }

  void unlock() noexcept {
    // Release: our writes under the lock reach the next holder.
    if (state_.exchange(kFree, std::memory_order_release) == kSleptOn) futexWakeOne(state_);
  }

 private:
  static constexpr std::uint32_t kFree = 0, kHeld = 1, kSleptOn = 2;
  static constexpr int kSpins = 128;

  void lockSlowly() noexcept {
    for (int i = 0; i < kSpins; ++i) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
      std::uint32_t expected = kFree;
      if (state_.load(std::memory_order_relaxed) == kFree &&
          state_.compare_exchange_weak(expected, kHeld, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
        return;
      }
    }
    // Marked as slept on before sleeping, so the holder's unlock wakes us; a thread that takes
    // the lock this way keeps the mark, since others may still sleep.
    while (state_.exchange(kSleptOn, std::memory_order_acquire) != kFree)
      futexWait(state_, kSleptOn);
  }

  std::atomic<std::uint32_t> state_{kFree};
};

}  // namespace Lib::detail
