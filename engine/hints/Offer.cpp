#include "engine/hints/Hints.hpp"
#include "engine/hints/Sleep.hpp"
#include "engine/hints/Threads.hpp"
#include "engine/hints/Workers.hpp"

namespace Lib::hints {

namespace {

// Offers dropped without a look after a push found the pool full. The paced thieves free a few
// cells per visit while the owner offers thousands, so looking sooner would mostly find it full
// again, at the price of a shared cache line each time.
constexpr std::uint32_t kDropsWhenFull = 1024;

// A thread's first offer: its record and pool, and the workers if nobody has started them.
// Null when even that cannot be allocated; the offer is then lost, which only moves the work to
// the reader.
detail::ThreadRecord* attachForOffer() noexcept {
  try {
    detail::ThreadRecord& record = detail::currentRecord();
    detail::attachPool(record);
    detail::ensureWorkersStarted();
    return &record;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void offer(Slot* slot) noexcept {
  detail::ThreadRecord* record = detail::tlsRecord;
  if (record == nullptr || record->pool == nullptr) [[unlikely]] {
    record = attachForOffer();
    if (record == nullptr) return;
  }
  record->offers.add();
  if (record->dropsAhead != 0 || detail::offersDropped() || slot == nullptr) [[unlikely]] {
    if (record->dropsAhead != 0) --record->dropsAhead;
    record->drops.add();
    return;
  }
  if (!record->pool->deque.push(slot)) [[unlikely]] {
    // Full, and the push has just read the shared top (a cache line that thieves write).
    // Pushing into a full pool again at once would pay for that line on every offer; drop the
    // next ones without looking, while the thieves make room.
    record->dropsAhead = kDropsWhenFull;
    record->drops.add();
    return;
  }
  // Wake a worker only when none is awake: an awake worker will come by, and waking more would
  // put a system call on this path for every worker that then finds the pool already visited.
  //
  // Relaxed, and no fence after the push: this load may be satisfied before the push is visible
  // to other threads, so the last awake worker, falling asleep right now, can miss the hint while
  // we miss its announcement. That wake-up is lost on purpose (as is one skipped because the
  // sleepers' mutex is busy). Nothing waits for the hint: its reader computes the value when
  // nobody else has. And no worker sleeps through a stream of hints: the next offer sees the
  // announcement and wakes one. A fence here would cost every offer more than a hint is worth.
  if (detail::gWakeWanted.value.load(std::memory_order_relaxed) != 0) [[unlikely]] {
    detail::wakeOne();
  }
}

}  // namespace Lib::hints
