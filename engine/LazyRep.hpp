#pragma once

// The representation of a board produced on demand.
//
// Cells are appended one at a time by `produce`, always under the representation's lock, into
// chunks whose addresses never change (chunk k holds kFirstChunk << k cells; the pointers to
// chunks after the first live in a table made when the second chunk is). `ready` counts the
// cells that readers may touch: every cell, chunk pointer and the table below it were written
// before the release store that raised it, so a reader that loads it with acquire reads them
// without the lock. `finished` is set, with release, after the last cell; `ready` no longer
// changes then.
//
// A representation is small (a long chain of unread results holds one per result) and knows the
// board its production will read first, so that a reader can produce a chain of such boards from
// its far end, one at a time, instead of nesting one production in the next.

#include <atomic>
#include <bit>
#include <cstddef>
#include <mutex>

#include <morvent/Board.hpp>

#include "engine/WaitLock.hpp"

namespace Lib::detail {

// Before a step reads `board`: when it is an unread result whose production reads another unread
// board, and so on, produces those boards one at a time from the far end of the chain, so that
// the step's own read of `board` nests one production at most.
void produceChainBelow(const Board& board);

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
  // Cells produced so far (read by the probes of the test build).
  std::size_t produced() const noexcept { return ready_.load(std::memory_order_acquire); }
  bool finished() const noexcept { return finished_.load(std::memory_order_acquire); }
  // The board that production will read before its first cell, while production has not
  // started; the empty board otherwise.
  Board inputBeforeProduction();

 protected:
  // Produces the next cell into `out`, or returns false at the end. Called under the lock, one
  // call at a time, never again after it returned false.
  virtual bool produce(Cell& out) = 0;
  // Drops whatever only production needed, once the last cell is known.
  virtual void finish() noexcept {}
  // `inputBeforeProduction`, called under the lock.
  virtual Board unstartedInput() const { return Board{}; }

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
  Cell* chunk(int k) const noexcept { return k == 0 ? first_ : rest_[k - 1]; }

  std::atomic<std::size_t> ready_{0};
  std::atomic<bool> finished_{false};
  WaitLock lock_;
  Cell* first_ = nullptr;
  Cell** rest_ = nullptr;  // kMaxChunks - 1 entries
};

}  // namespace Lib::detail
