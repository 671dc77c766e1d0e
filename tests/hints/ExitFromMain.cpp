// Returns from main while eight threads run the facility and workers are busy with hints, some
// of them never read, and after another offering thread has exited. The process must end with
// status 0: no hang, no crash in static destruction, no leak report.

#include <thread>

#include "engine/hints/Hints.hpp"
#include "tests/hints/Works.hpp"

namespace hints = Lib::hints;

int main() {
  hints::setThreadCount(8);
  std::thread early([] {
    hints::Batch batch;
    for (int i = 0; i < 3000; ++i)
      hints::offer(batch.make(HintsTest::slowMix, {i, -i}));
  });
  early.join();

  hints::Batch batch;
  for (int i = 0; i < 20000; ++i) {
    hints::Slot* slot = batch.make(HintsTest::slowMix, {i, 2 * i});
    hints::offer(slot);
    if (i % 2 == 0 && hints::read(*slot) != HintsTest::slowMix({i, 2 * i})) return 1;
  }
  return 0;
}
