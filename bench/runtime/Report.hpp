#pragma once

// The runtime's reports on standard error: each line is the program's name, ": ", the line's text
// and a line end. Writing goes straight to file descriptor 2 with one writev per report and
// allocates nothing, so it also serves when the heap is exhausted or the process is failing.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace Runtime::detail {

// Kept in static storage (names longer than 4095 bytes are cut).
void setProgramName(std::string_view name) noexcept;
std::string_view programName() noexcept;

// Whether the limit reports end with the line naming the option that raises the limit.
void setLimitHints(bool hints) noexcept;

// Writes the lines; false when not all of it reached standard error.
bool writeReport(std::initializer_list<std::string_view> lines) noexcept;

// "Stack space overflow: current size <size> bytes." and its hint.
void reportStackOverflow(std::size_t size) noexcept;

// The three "Heap exhausted;" lines under a limit, "Out of memory\n" without one.
void reportHeapExhausted(std::optional<std::size_t> limit) noexcept;

}  // namespace Runtime::detail
