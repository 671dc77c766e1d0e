// A program linked against morvent-lib-object alone: the engine's code and data, start board
// included, with no library of the engine.

#include <morvent/Lib.hpp>

#include <cstdio>
#include <vector>

namespace {

bool expect(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "failed: %s\n", what);
  return ok;
}

}  // namespace

int main() {
  const std::vector<Lib::Cell> column{{1, 1}, {1, 2}, {1, 3}};
  const std::vector<Lib::Cell> one{{1, 2}};
  bool ok = true;
  ok &= expect(Lib::startBoard.toVector() == column, "startBoard");
  ok &= expect(Lib::driver(Lib::life, 2).toVector() == one, "driver(life, 2)");
  ok &= expect(Lib::driver(Lib::morvent, 2).toVector() == one, "driver(morvent, 2)");
  ok &= expect(Lib::driver(Lib::life, 3).empty(), "driver(life, 3)");
  ok &= expect(Lib::driver(Lib::morvent, 3).empty(), "driver(morvent, 3)");
  return ok ? 0 : 1;
}
