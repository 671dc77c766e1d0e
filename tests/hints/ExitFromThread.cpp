// Calls exit from a second thread while the main thread waits for it and the facility's
// workers are busy: the exit handler must stop the workers without a hang, and nothing may be
// reported as leaked or raced.

#include <cstdlib>
#include <thread>

#include "engine/hints/Hints.hpp"
#include "tests/hints/Works.hpp"

namespace hints = Lib::hints;

int main() {
  hints::setThreadCount(8);
  hints::Batch batch;
  for (int i = 0; i < 5000; ++i)
    hints::offer(batch.make(HintsTest::slowMix, {i, i}));

  std::thread exiter([] {
    hints::Batch own;
    for (int i = 0; i < 20000; ++i)
      hints::offer(own.make(HintsTest::slowMix, {-i, i}));
    std::exit(0);
  });
  exiter.join();  // never returns: the process ends inside exit
  return 1;
}
