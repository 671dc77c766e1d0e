// One call of libmorvent-g: the driver from a given board.
#include <morvent/LibG.hpp>

#include <cstdio>

int main() {
  const bool ok = Lib::driver(Lib::life, 2, Lib::Board{{1, 1}, {1, 2}, {1, 3}}).toVector() ==
                  std::vector<Lib::Cell>{{1, 2}};
  std::puts(ok ? "ok" : "wrong board");
  return ok ? 0 : 1;
}
