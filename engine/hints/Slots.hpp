#pragma once

// Type-stable storage for hint slots, and the slot protocol's worker side.
//
// Slots come in blocks taken from one process-wide block pool. A block is never freed while the
// process runs: a stale pointer to a slot (left in some thread's pool after its step ended)
// always points at a live slot, and the slot's tag says whether there is anything to do.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/hints/Hints.hpp"

namespace Lib::hints::detail {

inline constexpr std::size_t kSlotsPerBlock = 4096;
// Blocks a thread keeps once its last batch ends; the rest go back to the block pool, so one
// huge step does not pin its memory in that thread for good.
inline constexpr std::size_t kKeptBlocks = 16;

// Tag = generation << 2 | state.
inline constexpr std::uint64_t kStateBits = 3;
inline constexpr std::uint64_t kOneGeneration = 4;

constexpr SlotState stateOf(std::uint64_t tag) noexcept {
  return static_cast<SlotState>(tag & kStateBits);
}
constexpr std::uint64_t withState(std::uint64_t tag, SlotState state) noexcept {
  return (tag & ~kStateBits) | static_cast<std::uint64_t>(state);
}
// The next generation, in state free.
constexpr std::uint64_t nextGeneration(std::uint64_t tag) noexcept {
  return (tag & ~kStateBits) + kOneGeneration;
}

struct Block {
  Slot slots[kSlotsPerBlock];
  Block* nextAll = nullptr;   // every block ever made, so all of them stay reachable
  Block* nextFree = nullptr;  // the block pool's free list
};

// The slots of one thread: a cursor over the blocks it holds. Used by its own thread only.
struct Arena {
  Slot* next = nullptr;
  Slot* end = nullptr;
  std::size_t used =
      0;          // blocks[0, used) are in use by the open batches; the cursor is in the last
  int depth = 0;  // open batches on this thread
  std::vector<Block*> blocks;
};

// Opens a batch on `arena`; the outermost one rewinds the cursor, so the next slots are recycled.
void enterBatch(Arena& arena) noexcept;
// Closes a batch; when the outermost ends, surplus blocks go back to the block pool.
void leaveBatch(Arena& arena) noexcept;
// Gives every block back to the block pool (the thread is exiting).
void releaseArena(Arena& arena) noexcept;

// A worker's run of a slot it took from a pool: true when it computed and stored the value,
// false when the slot had nothing to do (done, being computed or being refilled).
bool runHint(Slot& slot) noexcept;

}  // namespace Lib::hints::detail
