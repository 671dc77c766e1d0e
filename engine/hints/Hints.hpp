#pragma once

// The task-hint facility: small units of work offered to idle worker threads.
//
// A hint lives in a slot that its thread recycles from step to step: a worker that takes a stale
// hint (one whose value was already read) only ever touches a live slot, and the slot's tag tells
// it whether there is anything to do. Slot memory is freed only once no pool and no worker holds
// a pointer into it: beyond a few blocks kept for the next step, when the step's batch ends, and
// all of it when the thread exits.
//
// The thread that offers owns the slot: it makes it, offers it, and reads its value. A reader
// never waits for a worker: when no value is stored yet it does the work itself.

#include <atomic>
#include <cstdint>

#include <morvent/Cell.hpp>
#include <morvent/Export.hpp>
#include <morvent/Threads.hpp>

namespace Lib::hints {

// The work of a hint: a pure function of its input cell.
using Work = Cell (*)(Cell) noexcept;

// Tag layout: generation << 2 | state. A zeroed slot is free, so zeroed memory is a valid slot.
enum class SlotState : std::uint64_t { free = 0, pending = 1, computing = 2, done = 3 };

struct alignas(64) Slot {
  std::atomic<std::uint64_t> tag{0};
  std::atomic<Work> work{nullptr};
  std::atomic<std::int64_t> inX{0}, inY{0};
  std::atomic<std::int64_t> outX{0}, outY{0};
};

// Starts the facility with n threads running program code in all, the calling thread among
// them: n - 1 workers. Called once at start-up, before the first offer; a facility used without
// it starts with the default of 4 on first use. n = 1 means no worker. Calling it again stops the
// running workers and starts the new count (for tests and benchmarks; not while hints are
// being offered).
MORVENT_API void setThreadCount(int n);
MORVENT_API int threadCount() noexcept;

// The slots of one step on the calling thread. Slots made through a batch are recycled by the
// next batch on the same thread; when the outermost batch ends, the hints still in the thread's
// pool are dropped and the storage beyond a few blocks is freed.
class MORVENT_API Batch {
 public:
  Batch() noexcept;
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // A fresh pending slot for `work` applied to `input`.
  Slot* make(Work work, Cell input);

 private:
  void* record_;  // the thread's record, once the batch has made a slot or found one
};

// Puts the slot into the calling thread's pool. O(1), lock-free, no system call unless a worker
// sleeps; never blocks, never fails; a full pool drops the hint.
MORVENT_API void offer(Slot* slot) noexcept;

// The slot's value: the stored one, or computed here and stored when nobody has done it yet.
// Only the thread that made the slot reads it, before its batch ends.
MORVENT_API Cell read(Slot& slot) noexcept;

}  // namespace Lib::hints
