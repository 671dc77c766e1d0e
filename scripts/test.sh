#!/usr/bin/env bash
# Builds everything and runs every test: the release build, then the whole tree again (engine,
# driver, runtime, the program and its end-to-end tests, the fuzz replays) under
# AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer. Tests that need the
# program's own allocation functions skip under a sanitizer's allocator and say why.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
presets=(release asan-ubsan tsan)
[ "$#" -gt 0 ] && presets=("$@")
for preset in "${presets[@]}"; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
