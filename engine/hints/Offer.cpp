#include "engine/hints/Hints.hpp"
#include "engine/hints/Threads.hpp"
#include "engine/hints/Workers.hpp"

namespace Lib::hints {

namespace {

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
  // Relaxed: the mode is set by a test before it offers, in this thread or one it synchronised
  // with.
  if (detail::gMode.load(std::memory_order_relaxed) == testing::Mode::dropAll || slot == nullptr ||
      !record->pool->push(slot)) [[unlikely]] {
    record->drops.add();
    return;
  }
  // Relaxed, and no fence after the push: this load may be satisfied before the push is visible
  // to other threads, so a worker that is announcing its sleep right now can miss the hint while
  // we miss its announcement. That wake-up is lost on purpose. Nothing waits for the hint: its
  // reader computes the value when nobody else has. And the worker does not sleep through a
  // stream of hints: the next offer sees its announcement and wakes it. A fence here would cost
  // every offer more than a hint is worth.
  if (detail::gSleepers.value.load(std::memory_order_relaxed) != 0) [[unlikely]] {
    detail::wakeOne();
  }
}

namespace detail {

std::size_t drainOwnPool() noexcept {
  ThreadRecord* record = tlsRecord;
  if (record == nullptr || record->pool == nullptr) return 0;
  std::size_t n = 0;
  for (Slot* slot = nullptr; record->pool->take(slot);)
    ++n;
  return n;
}

}  // namespace detail

}  // namespace Lib::hints
