// One call of libmorvent or libmorvent-b: the driver from its start board. Both are compiled
// against the main header: libmorvent-b offers the same operations under the same signatures.
#include <morvent/Lib.hpp>

#include <morvent/Threads.hpp>

#include <cstdio>
#include <string_view>

static_assert(MORVENT_VERSION_MAJOR == 0 && MORVENT_VERSION_MINOR == 1);

int main() {
  if (std::string_view(MORVENT_VERSION) != "0.1.0") return 2;
  Lib::hints::setThreadCount(2);
  if (Lib::hints::threadCount() != 2) return 3;
#ifdef USE_B
  const std::vector<Lib::Cell> expected{{1, 2}, {2, 1}, {2, 3}, {3, 2}, {3, 3}};
#else
  const std::vector<Lib::Cell> expected{{1, 2}};
#endif
  const bool ok = Lib::driver(Lib::morvent, 2).toVector() == expected;
  std::puts(ok ? "ok" : "wrong board");
  return ok ? 0 : 1;
}
