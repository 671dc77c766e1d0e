// The runtime's report lines on standard error.

#include "bench/runtime/Report.hpp"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Runtime::detail {

namespace {

constexpr std::size_t kMaxNameLength = 4095;
// Sizes writeReport()'s fixed array, four vectors to a line, so that a report needs no heap.
constexpr std::size_t kMaxLines = 8;

// Written once at start-up, before any other thread of the runtime exists; read afterwards.
char nameStorage[kMaxNameLength + 1];
std::size_t nameLength = 0;
// Relaxed order is enough because the flag guards no other data.
std::atomic<bool> limitHints{true};

// writev until everything is out; a short write moves the remaining vectors along.
bool writeAll(int fd, iovec* vectors, int count) noexcept {
  // The caller's vectors are modified as output progresses, so they can't be reused after the
  // call.
  while (count > 0) {
    const ssize_t written = ::writev(fd, vectors, count);
    if (written < 0) {
      // A signal interrupted the call before anything was written, so the same vectors are tried
      // again.
      if (errno == EINTR) continue;
      return false;
    }
    auto rest = static_cast<std::size_t>(written);
    // With lengths 4, 2, 10 and 1 and 9 bytes written, the first two vectors are dropped and the
    // third resumes 3 bytes in, with 7 left. Using >= also steps over empty vectors.
    while (count > 0 && rest >= vectors->iov_len) {
      rest -= vectors->iov_len;
      ++vectors;
      --count;
    }
    if (count > 0) {
      vectors->iov_base = static_cast<char*>(vectors->iov_base) + rest;
      vectors->iov_len -= rest;
    }
  }
  return true;
}

iovec piece(std::string_view text) noexcept {
  // writev only reads through the pointer, so casting const away is harmless.
  return iovec{const_cast<char*>(text.data()), text.size()};
}

}  // namespace

void setProgramName(std::string_view name) noexcept {
  // The cut leaves room for the terminating zero in nameStorage.
  nameLength = std::min(name.size(), kMaxNameLength);
  std::memcpy(nameStorage, name.data(), nameLength);
  nameStorage[nameLength] = '\0';
}

std::string_view programName() noexcept {
  return {nameStorage, nameLength};
}

void setLimitHints(bool hints) noexcept {
  limitHints.store(hints, std::memory_order_relaxed);
}

bool writeReport(std::initializer_list<std::string_view> lines) noexcept {
  std::array<iovec, 4 * kMaxLines> vectors{};
  int count = 0;
  for (const auto line : lines) {
    // Each line takes four entries, so count reaches the array's size exactly after kMaxLines
    // lines; further lines are dropped.
    if (count == static_cast<int>(vectors.size())) break;
    vectors[count++] = piece(programName());
    vectors[count++] = piece(": ");
    vectors[count++] = piece(line);
    vectors[count++] = piece("\n");
  }
  return writeAll(STDERR_FILENO, vectors.data(), count);
}

void reportStackOverflow(std::size_t size) noexcept {
  char first[96];
  std::snprintf(first, sizeof first, "Stack space overflow: current size %zu bytes.", size);
  if (limitHints.load(std::memory_order_relaxed)) {
    writeReport({first, "Use `+RTS -Ksize -RTS' to increase it."});
  } else {
    writeReport({first});
  }
}

void reportHeapExhausted(std::optional<std::size_t> limit) noexcept {
  if (!limit) {
    // The text carries its own line end and writeReport() adds another, so a blank line follows
    // the message.
    writeReport({"Out of memory\n"});
    return;
  }
  char second[128];
  // The MB figure is rounded down: 1572864 bytes shows as 1 MB.
  std::snprintf(second, sizeof second, "Current maximum heap size is %zu bytes (%zu MB).", *limit,
                *limit / (std::size_t{1} << 20));
  if (limitHints.load(std::memory_order_relaxed)) {
    writeReport({"Heap exhausted;", second, "Use `+RTS -M<size>' to increase it."});
  } else {
    writeReport({"Heap exhausted;", second});
  }
}

}  // namespace Runtime::detail
