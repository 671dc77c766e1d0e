#pragma once

#include <cstdint>

// A trivially copyable 16-byte value, passed and returned in registers.
struct FloorValue {
  std::int64_t a;
  std::int64_t b;
};

extern "C" __attribute__((visibility("default"))) FloorValue morventFloorStep(FloorValue v);
