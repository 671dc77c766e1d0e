// The counters and switches that tests use; only the test build of the engine compiles this.

#include "engine/hints/Testing.hpp"

#include <mutex>

#include "engine/hints/TestHooks.hpp"
#include "engine/hints/Threads.hpp"

namespace Lib::hints {

namespace detail {

constinit std::atomic<testing::Mode> gMode{testing::Mode::normal};

}  // namespace detail

namespace testing {

namespace {

// Reset keeps a baseline instead of writing other threads' counters, which only their own
// threads write. Leaked like the rest of the facility's state.
struct Baseline {
  std::mutex mutex;
  Counters value;
};

Baseline& baseline() {
  static Baseline* const instance = new Baseline;
  return *instance;
}

}  // namespace

Counters counters() noexcept {
  Baseline& base = baseline();
  std::lock_guard lock(base.mutex);
  const Counters raw = detail::rawCounters();
  return {raw.offers - base.value.offers, raw.drops - base.value.drops,
          raw.workerRuns - base.value.workerRuns, raw.readerRuns - base.value.readerRuns};
}

void resetCounters() noexcept {
  Baseline& base = baseline();
  std::lock_guard lock(base.mutex);
  base.value = detail::rawCounters();
}

void setMode(Mode mode) noexcept {
  detail::gMode.store(mode, std::memory_order_seq_cst);
}

}  // namespace testing

}  // namespace Lib::hints
