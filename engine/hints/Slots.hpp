#pragma once

// Storage for hint slots, and the slot protocol's worker side.
//
// Each thread holds the blocks of slots its batches make. A stale pointer to a slot (one left in
// the thread's pool after its step read the value) only ever points into a block the thread
// still holds, and the slot's tag says whether there is anything to do. A block is given back to
// the system only after the pool has been emptied and no thief is inside it (`quiesce`), so no
// pointer into it is left anywhere: when an outermost batch ends, the thread keeps a few blocks
// for its next step and frees the rest; when it exits, it frees them all.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/hints/Hints.hpp"

namespace Lib::hints::detail {

// A block is one huge page (2 MiB): a step that needs fresh blocks takes one page fault per
// block rather than one per 4 KiB.
inline constexpr std::size_t kBlockBytes = std::size_t{2} << 20;
inline constexpr std::size_t kSlotsPerBlock = kBlockBytes / sizeof(Slot);
// Blocks a thread keeps once its last batch ends (4 MiB), so that steps of moderate size reuse
// warm memory; the rest are freed, so that one huge step does not pin its memory.
inline constexpr std::size_t kKeptBlocks = 2;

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

// Mapped from the system directly, aligned to its size, so that freeing it returns its memory at
// once. Fresh pages are zero, and a zero tag is a free slot.
struct Block {
  Slot slots[kSlotsPerBlock];
};
static_assert(sizeof(Block) == kBlockBytes);

struct Pool;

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
// Closes a batch; when the outermost ends, the blocks beyond the kept ones are freed, after
// `pool` (the thread's, where its hints went; null if it has none) is quiesced.
void leaveBatch(Arena& arena, Pool* pool) noexcept;
// Frees every block (the thread is exiting), after quiescing `pool` likewise.
void releaseArena(Arena& arena, Pool* pool) noexcept;

// Empties the pool (owner only) and waits until no thief is inside it: afterwards no thread
// holds or can take a pointer to a slot that the pool held.
void quiesce(Pool& pool) noexcept;

// A worker's run of a slot it took from a pool: true when it computed and stored the value,
// false when the slot had nothing to do (done, being computed or being refilled).
bool runHint(Slot& slot) noexcept;

}  // namespace Lib::hints::detail
