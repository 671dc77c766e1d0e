#pragma once

// The worker threads' lifecycle: n - 1 of them for a thread count of n, started on first need
// or by `setThreadCount`, and stopped before the process exits. An idle worker looks for hints
// (Steal.hpp); with nothing found it spins briefly, then sleeps (Sleep.hpp).

namespace Lib::hints::detail {

// Starts the default number of workers unless the facility has been started (or is exiting).
void ensureWorkersStarted() noexcept;

// Stops the running workers and starts n - 1 new ones (1 <= n <= kMaxThreads).
void restartWorkers(int n);

// The thread count in force: the one last set, or the default.
int threadCountInForce() noexcept;

}  // namespace Lib::hints::detail
