#pragma once

#include <atomic>
#include <thread>

namespace Lib::detail {

// A small lock for the short critical sections of on-demand production. Uncontended it costs one
// exchange and one store; a waiter spins briefly, then yields, so a descheduled holder does not
// burn its waiters' time slices.
class SpinLock {
 public:
  void lock() noexcept {
    for (int spins = 0; held_.exchange(true, std::memory_order_acquire); ++spins) {
      while (held_.load(std::memory_order_relaxed)) {
        if (spins < 64) {
          __builtin_ia32_pause();
          ++spins;
        } else {
          std::this_thread::yield();
        }
      }
    }
  }
  void unlock() noexcept { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

}  // namespace Lib::detail
