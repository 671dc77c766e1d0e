#pragma once

// The representation of a board produced on demand.
//
// Cells are appended one at a time by `produce`, always under the representation's lock, into
// chunks whose addresses never change (chunk k holds kFirstChunk << k cells). `ready` counts the
// cells that readers may touch: every cell and chunk pointer below it was written before the
// release store that raised it, so a reader that loads it with acquire reads them without the
// lock. `finished` is set, with release, after the last cell; `ready` no longer changes then.

#include <atomic>
#include <bit>
#include <cstddef>
#include <mutex>

#include <morvent/Board.hpp>
#include "engine/SpinLock.hpp"

namespace Lib::detail {

class LazyRep : public Rep {
 public:
  LazyRep() noexcept : Rep{{1}, RepKind::lazy, &destroyLazy} {}
  virtual ~LazyRep();
  LazyRep(const LazyRep&) = delete;
  LazyRep& operator=(const LazyRep&) = delete;

  Window window(std::size_t index);
  bool knownEmpty() const noexcept {
    return finished_.load(std::memory_order_acquire) && ready_.load(std::memory_order_relaxed) == 0;
  }
  // Cells produced so far (a probe for tests).
  std::size_t produced() const noexcept { return ready_.load(std::memory_order_acquire); }

 protected:
  // Produces the next cell into `out`, or returns false at the end. Called under the lock, one
  // call at a time, never again after it returned false.
  virtual bool produce(Cell& out) = 0;
  // Drops whatever only production needed, once the last cell is known.
  virtual void finish() noexcept {}

 private:
  static constexpr std::size_t kFirstChunk = 16;
  static constexpr int kMaxChunks = 48;

  static void destroyLazy(Rep* rep) noexcept { delete static_cast<LazyRep*>(rep); }

  static int chunkOf(std::size_t index) noexcept {
    return std::bit_width(index / kFirstChunk + 1) - 1;
  }
  static std::size_t chunkStart(int k) noexcept {
    return kFirstChunk * ((std::size_t{1} << k) - 1);
  }
  static std::size_t chunkCapacity(int k) noexcept { return kFirstChunk << k; }

  void produceThrough(std::size_t index);

  std::atomic<std::size_t> ready_{0};
  std::atomic<bool> finished_{false};
  SpinLock lock_;
  Cell* chunks_[kMaxChunks] = {};
};

}  // namespace Lib::detail
