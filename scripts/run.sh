#!/usr/bin/env bash
# Builds the release configuration and runs morvent-bench with its defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --run-only
cmake --preset release -DMORVENT_BUILD_TESTS=OFF -DMORVENT_BUILD_PERF=OFF >/dev/null
cmake --build --preset release --target morvent-bench
exec build/release/bench/morvent-bench "$@"
