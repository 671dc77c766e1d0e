#!/usr/bin/env bash
# Builds everything and runs every test: the release build, then the engine and the driver
# again under AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer.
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
