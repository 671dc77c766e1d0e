// One call of libmorvent-c, -d, -e or -f: the generic driver's instance of the library.
#ifdef USE_F
#include <morvent/LibF.hpp>
#else
#include <morvent/LibCDE.hpp>
#endif

#include <cstdint>
#include <cstdio>

int main() {
  const std::vector<Lib::Cell> expected{{1, 1}, {2, 0}, {2, 2}, {3, 0}, {3, 2}, {4, 1},
                                        {5, 1}, {6, 0}, {6, 2}, {7, 0}, {7, 2}, {8, 1}};
  const bool ok = Lib::driver<std::int64_t, std::int64_t>(Lib::morvent, 3).toVector() == expected;
  std::puts(ok ? "ok" : "wrong board");
  return ok ? 0 : 1;
}
