// The facility's public thread-count calls: the argument's check, then the workers' lifecycle.

#include <stdexcept>
#include <string>

#include <morvent/Threads.hpp>
#include "engine/hints/Workers.hpp"

namespace Lib::hints {

void setThreadCount(int n) {
  if (n < 1 || n > kMaxThreads) {
    throw std::invalid_argument("hints::setThreadCount: the thread count must be between 1 and " +
                                std::to_string(kMaxThreads) + ", not " + std::to_string(n));
  }
  detail::restartWorkers(n);
}

int threadCount() noexcept {
  return detail::threadCountInForce();
}

}  // namespace Lib::hints
