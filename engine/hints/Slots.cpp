// The slot protocol: the owner makes and reads slots, workers run them.
//
// A slot's tag is generation << 2 | state. Only three transitions exist:
// - owner, `make`:  (g, free | done) -> (g + 1, pending), or via (g + 1, free) from (g, pending);
//                   never from computing;
// - anyone, claim:  (g, pending) -> (g, computing) by CAS, a worker or the reading owner;
// - claimer:        (g, computing) -> (g, done) by a plain store.
// Because the owner never touches a computing slot and a claim names its generation, a worker
// holding a stale pointer either claims exactly the hint whose input it then reads, or does
// nothing; and its final store cannot land on a newer generation.

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <thread>

#include "engine/hints/Slots.hpp"
#include "engine/hints/Threads.hpp"

namespace Lib::hints {

namespace detail {

namespace {

// A zeroed block mapped from the system, on a huge-page boundary and advised to be backed by a
// huge page (advice only: without, it works the same with more faults); throws std::bad_alloc
// when none can be had.
Block* mapBlock() {
  constexpr std::size_t kSpan = 2 * kBlockBytes;
  void* p = ::mmap(nullptr, kSpan, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // The span is cut at the first block boundary inside it, as offsets from the mapping itself.
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::size_t head = ((start + kBlockBytes - 1) & ~(std::uintptr_t{kBlockBytes} - 1)) - start;
  char* const block = static_cast<char*>(p) + head;
  if (head != 0) ::munmap(p, head);
  ::munmap(block + kBlockBytes, kBlockBytes - head);  // head < kBlockBytes: a tail is left
  (void)::madvise(block, kBlockBytes, MADV_HUGEPAGE);
  return static_cast<Block*>(static_cast<void*>(block));
}

void unmapBlocks(Block* const* first, Block* const* last) noexcept {
  for (; first != last; ++first)
    ::munmap(*first, sizeof(Block));
}

// Moves the cursor to the next block, taking one from the pool when the arena holds no more.
void nextBlock(Arena& arena) {
  if (arena.used == arena.blocks.size()) {
    // Room first (growing geometrically), so that a block taken below is never lost to a
    // failing push.
    if (arena.blocks.size() == arena.blocks.capacity()) {
      arena.blocks.reserve(2 * arena.blocks.size() + 1);
    }
    arena.blocks.push_back(mapBlock());
  }
  Block* block = arena.blocks[arena.used++];
  arena.next = block->slots;
  arena.end = block->slots + kSlotsPerBlock;
}

// Counts a value computed by its reader, in the test build only: on a thread that may have no
// record yet, which is then attached (or, when even that fails, nothing is counted).
void countReaderRun() noexcept {
  if constexpr (kTestBuild) {
    ThreadRecord* record = tlsRecord;
    if (record == nullptr) {
      try {
        record = &attachRecord();
      } catch (...) {
        return;
      }
    }
    record->readerRuns.add();
  }
}

[[noreturn]] void unmadeSlot() noexcept {
  std::fputs("morvent: hints::read of a slot that no open batch made\n", stderr);
  std::abort();
}

}  // namespace

void enterBatch(Arena& arena) noexcept {
  if (arena.depth++ > 0) return;  // a nested batch continues after the slots of the open one
  arena.used = 0;
  arena.next = arena.end = nullptr;
}

void leaveBatch(Arena& arena, Pool* pool) noexcept {
  if (--arena.depth > 0) return;
  if (arena.blocks.size() > kKeptBlocks) {
    if (pool != nullptr) quiesce(*pool);
    unmapBlocks(arena.blocks.data() + kKeptBlocks, arena.blocks.data() + arena.blocks.size());
    arena.blocks.resize(kKeptBlocks);
  }
  arena.used = 0;
  arena.next = arena.end = nullptr;
}

void releaseArena(Arena& arena, Pool* pool) noexcept {
  if (pool != nullptr) quiesce(*pool);
  unmapBlocks(arena.blocks.data(), arena.blocks.data() + arena.blocks.size());
  arena.blocks.clear();
  arena.blocks.shrink_to_fit();
  arena.used = 0;
  arena.depth = 0;
  arena.next = arena.end = nullptr;
}

void quiesce(Pool& pool) noexcept {
  pool.deque.clear();
  // Acquire: pairs with the thief's release when it leaves, so its runs of slots it took before
  // the clear happen before the caller frees them. A thief that took a slot before the clear
  // set the flag before its take, which the clear read (see Deque::clear), so the flag is seen
  // set until that thief leaves. A thief holds it for a few tiny hints; waiting is short.
  for (int spins = 0; pool.thief.load(std::memory_order_acquire); ++spins) {
    if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    } else {
      std::this_thread::yield();
    }
  }
}

bool runHint(Slot& slot) noexcept {
  // Acquire, though only as a filter: the CAS below is what orders the reads of the input.
  std::uint64_t tag = slot.tag.load(std::memory_order_acquire);
  if (stateOf(tag) != SlotState::pending) return false;
  // Acquire: the CAS reads the owner's release publish of this very generation, so the work
  // and the input read below are the ones made with it. A failed CAS means the owner, its
  // reader or another worker got there first; the pointer was stale or the work is taken.
  if (!slot.tag.compare_exchange_strong(tag, withState(tag, SlotState::computing),
                                        std::memory_order_acquire, std::memory_order_relaxed)) {
    return false;
  }
  // Relaxed: ordered by the CAS above; nobody writes these while the slot is computing.
  const Work work = slot.work.load(std::memory_order_relaxed);
  const Cell input{slot.inX.load(std::memory_order_relaxed),
                   slot.inY.load(std::memory_order_relaxed)};
  const Cell out = work(input);
  // Relaxed: published by the release store of `done`.
  slot.outX.store(out.x, std::memory_order_relaxed);
  slot.outY.store(out.y, std::memory_order_relaxed);
  // Release: a reader that sees `done` with acquire sees the value complete, and the owner's
  // next `make` of this slot (an acquire of this tag) orders its overwrite after our reads. A
  // plain store is enough: no other thread changes the tag of a computing slot.
  slot.tag.store(withState(tag, SlotState::done), std::memory_order_release);
  return true;
}

}  // namespace detail

using detail::Arena;
using detail::stateOf;
using detail::withState;

Batch::Batch() noexcept : record_(nullptr) {
  // A thread without a record yet opens the arena at its first make (which may allocate).
  if (detail::tlsRecord != nullptr) {
    record_ = detail::tlsRecord;
    detail::enterBatch(detail::tlsRecord->arena);
  }
}

Batch::~Batch() {
  if (record_ == nullptr) return;
  auto* record = static_cast<detail::ThreadRecord*>(record_);
  detail::leaveBatch(record->arena, record->pool);
}

Slot* Batch::make(Work work, Cell input) {
  if (work == nullptr) throw std::invalid_argument("hints::Batch::make: the work must not be null");
  if (record_ == nullptr) {
    detail::ThreadRecord& record = detail::currentRecord();
    detail::enterBatch(record.arena);
    record_ = &record;
  }
  Arena& arena = static_cast<detail::ThreadRecord*>(record_)->arena;
  for (;;) {
    if (arena.next == arena.end) detail::nextBlock(arena);
    Slot& slot = *arena.next++;
    // Acquire: pairs with the release store of `done` by whoever ran the slot's last hint, so
    // that run's reads of the old input happen before we overwrite it.
    std::uint64_t tag = slot.tag.load(std::memory_order_acquire);
    if (stateOf(tag) == SlotState::computing) continue;  // a worker with a stale pointer is at it
    std::uint64_t fresh = detail::nextGeneration(tag);   // the new generation, state free
    if (stateOf(tag) == SlotState::pending) {
      // An old hint nobody ran: a worker may claim it at any moment, so first retire its
      // generation (its CAS then fails), and only then write the new input. Acquire as above.
      if (!slot.tag.compare_exchange_strong(tag, fresh, std::memory_order_acquire,
                                            std::memory_order_acquire)) {
        if (stateOf(tag) == SlotState::computing) continue;  // a worker claimed it just now
        // The claimer finished between the load and the CAS: `tag` is its `done`.
        fresh = detail::nextGeneration(tag);
      }
    }
    // From (g, free | done), or retired to (g + 1, free): no worker can claim the slot until the
    // publish below, because claims only succeed on pending. Relaxed stores: published by it.
    slot.work.store(work, std::memory_order_relaxed);
    slot.inX.store(input.x, std::memory_order_relaxed);
    slot.inY.store(input.y, std::memory_order_relaxed);
    // Release: a worker whose claim reads this tag sees the work and input complete.
    slot.tag.store(withState(fresh, SlotState::pending), std::memory_order_release);
    return &slot;
  }
}

Cell read(Slot& slot) noexcept {
  // Acquire: pairs with the release store of `done` by a worker, so its value is complete.
  std::uint64_t tag = slot.tag.load(std::memory_order_acquire);
  if (stateOf(tag) == SlotState::done) {
    return {slot.outX.load(std::memory_order_relaxed), slot.outY.load(std::memory_order_relaxed)};
  }
  if (stateOf(tag) == SlotState::free) detail::unmadeSlot();
  // Relaxed: the reading thread made the slot and wrote these itself.
  const Work work = slot.work.load(std::memory_order_relaxed);
  const Cell input{slot.inX.load(std::memory_order_relaxed),
                   slot.inY.load(std::memory_order_relaxed)};
  if (stateOf(tag) == SlotState::pending &&
      slot.tag.compare_exchange_strong(tag, withState(tag, SlotState::computing),
                                       std::memory_order_acquire, std::memory_order_acquire)) {
    // We claimed it: compute, store and publish like a worker, so a later read returns it.
    const Cell out = work(input);
    slot.outX.store(out.x, std::memory_order_relaxed);
    slot.outY.store(out.y, std::memory_order_relaxed);
    // Release: a worker holding a stale pointer then sees `done` and leaves the slot alone;
    // our own next `make` of this slot reads it in program order anyway.
    slot.tag.store(withState(tag, SlotState::done), std::memory_order_release);
    detail::countReaderRun();
    return out;
  }
  if (stateOf(tag) == SlotState::done) {
    // A worker finished between our load and the CAS; the failed CAS read its `done` with
    // acquire, so its value is complete.
    return {slot.outX.load(std::memory_order_relaxed), slot.outY.load(std::memory_order_relaxed)};
  }
  // A worker is computing it: do the work here as well rather than wait, and store nothing (the
  // worker's store of the same value is on its way).
  detail::countReaderRun();
  return work(input);
}

}  // namespace Lib::hints
