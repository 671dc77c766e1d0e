#pragma once

#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include <morvent/Lib.hpp>
#include "engine/BoardAccess.hpp"

namespace Lib {
inline void PrintTo(const Cell& c, std::ostream* os) {
  *os << "(" << c.x << ", " << c.y << ")";
}
inline void PrintTo(const Board& b, std::ostream* os) {
  *os << "[";
  const char* sep = "";
  for (const Cell& c : b) {
    *os << sep;
    PrintTo(c, os);
    sep = ", ";
  }
  *os << "]";
}
}  // namespace Lib

namespace EngineTest {

inline constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
using Cells = std::vector<Lib::Cell>;

// A stack small enough that any recursion whose depth grows with the input overflows it.
inline constexpr std::size_t kSmallStack = std::size_t{256} << 10;

// Runs `body` on a new thread with a stack of `bytes` and waits for it. A recursion deeper than
// the stack allows crashes the test.
inline void onSmallStack(const std::function<void()>& body, std::size_t bytes = kSmallStack) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// n cells uniform in a square of side sqrt(3n), which gives births and survivals in about the
// proportions of a large random board; fixed seed.
inline Cells randomCells(std::int64_t n, unsigned seed = 42) {
  std::mt19937_64 rng(seed);
  const auto side = static_cast<std::int64_t>(std::sqrt(3.0 * static_cast<double>(n)));
  std::uniform_int_distribution<std::int64_t> coord(0, side - 1);
  Cells cells(static_cast<std::size_t>(n));
  for (Lib::Cell& c : cells)
    c = {coord(rng), coord(rng)};
  return cells;
}

// CPU seconds the calling thread has used.
inline double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The process's resident memory in bytes.
inline std::int64_t residentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  long size = 0, resident = 0;
  const int read = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  if (read != 2) return -1;
  return static_cast<std::int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

// Sanitizer runtimes keep freed memory in quarantine and add shadow memory, so resident memory
// says nothing about the engine there.
inline constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace EngineTest
