// The entry of morvent-bench: its benchmarks, handed to the runtime and the driver.

#include "bench/Main.hpp"
#include "bench/Start.hpp"

int main(int argc, char** argv) {
  Main::start(argc, argv, Main::benchmarkList());
}
