// The sleep protocol of the workers.
//
// A waker unlists a sleeper and counts it awake before waking it, so the count is exact and at
// most one wake is in flight while no worker is awake. A sleeper reads its word under the mutex
// when it lists itself; a waker changes the word under the mutex when it unlists it; so the
// kernel either sees the changed word and does not sleep, or the wake finds the sleeper queued.

#include "engine/hints/Sleep.hpp"

#include <ctime>
#include <mutex>

#include "engine/Futex.hpp"
#include "engine/hints/Steal.hpp"

namespace Lib::hints::detail {

constinit WakeWanted gWakeWanted;

namespace {

// A sleeper looks again after this long even if nobody woke it: a backstop only. A wake-up lost
// by design (see `offer`) is made good by the next offer, and a hint nobody takes is computed by
// its reader. Each timed wake costs tens of microseconds of CPU, so it is kept rare.
constexpr long kSleepNanoseconds = 999'000'000;

using Lib::detail::futexWait;
using Lib::detail::futexWakeOne;

// Who sleeps, and how many workers are awake.
struct SleepState {
  std::mutex mutex;
  Sleeper* listed = nullptr;
  int awake = 0;

  void publish() noexcept {
    // Relaxed: the flag is a hint for offers; the mutex orders everything else.
    gWakeWanted.value.store(awake == 0 && listed != nullptr ? 1 : 0, std::memory_order_relaxed);
  }
  void list(Sleeper& s) noexcept {
    s.next = listed;
    listed = &s;
    s.listed = true;
  }
  void unlist(Sleeper& s) noexcept {
    for (Sleeper** p = &listed; *p != nullptr; p = &(*p)->next) {
      if (*p == &s) {
        *p = s.next;
        break;
      }
    }
    s.next = nullptr;
    s.listed = false;
  }
};

// Leaked on purpose: the atexit handler and late offers may use it during static destruction.
SleepState& sleepState() {
  static SleepState* const instance = new SleepState;
  return *instance;
}

}  // namespace

void wakeOne() noexcept {
  SleepState& state = sleepState();
  std::unique_lock lock(state.mutex, std::try_to_lock);
  // A busy mutex: a worker is falling asleep or waking right now. Skipping the wake is a lost
  // wake-up of the kind `offer` accepts; the next offer tries again.
  if (!lock.owns_lock()) return;
  Sleeper* sleeper = state.listed;
  if (sleeper == nullptr || state.awake != 0) return;
  state.unlist(*sleeper);
  ++state.awake;
  state.publish();
  sleeper->word.fetch_add(1, std::memory_order_relaxed);
  lock.unlock();
  futexWakeOne(sleeper->word);
}

void sleepOnce(Sleeper& me, const std::atomic<bool>& stop) noexcept {
  SleepState& state = sleepState();
  std::uint32_t word;
  bool last;
  {
    std::lock_guard lock(state.mutex);
    last = --state.awake == 0;
    state.list(me);
    state.publish();
    word = me.word.load(std::memory_order_relaxed);
  }
  // The last worker to fall asleep looks once more after announcing it: an offer that came
  // before saw a worker awake (this one) and woke nobody. The others leave that to it. The stop
  // flag is read after the mutex, so a stopper that set it before taking the mutex is seen here.
  if (!stop.load(std::memory_order_acquire) && !(last && anyWork())) {
    const timespec timeout{0, kSleepNanoseconds};
    futexWait(me.word, word, &timeout);
  }
  std::lock_guard lock(state.mutex);
  if (me.listed) {  // not woken by a waker (which would have unlisted us and counted us awake)
    state.unlist(me);
    ++state.awake;
    state.publish();
  }
}

void countAwake(int delta) noexcept {
  SleepState& state = sleepState();
  std::lock_guard lock(state.mutex);
  state.awake += delta;
  state.publish();
}

void wakeAllToStop(const std::unique_ptr<Sleeper>* sleepers, std::size_t count) noexcept {
  SleepState& state = sleepState();
  {
    std::lock_guard lock(state.mutex);
    while (state.listed != nullptr)
      state.unlist(*state.listed);
    for (std::size_t i = 0; i < count; ++i) {
      sleepers[i]->word.fetch_add(1, std::memory_order_relaxed);
    }
  }
  for (std::size_t i = 0; i < count; ++i)
    futexWakeOne(sleepers[i]->word);
}

void resetSleepers() noexcept {
  SleepState& state = sleepState();
  std::lock_guard lock(state.mutex);
  state.awake = 0;
  state.listed = nullptr;
  state.publish();
}

}  // namespace Lib::hints::detail
