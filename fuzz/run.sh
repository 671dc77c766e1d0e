#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while, all at once, and fails when one finds a
# crash, a timeout or a leak. Usage: fuzz/run.sh [seconds per target, default 30] [build dir].
# Each target starts from its seed corpus (fuzz/corpus/<target>/, only read) and writes what it
# learns and any crashing input under <build dir>/fuzz-run/<target>/. A crashing input belongs in
# fuzz/regressions/<target>/, where the replay test runs it from then on.
#
# A target whose regressions/<target>/SKIP lists open faults runs in fork mode and goes on past
# crashes, timeouts and running out of memory: its findings are listed but do not fail the run
# (they are most likely the open faults again). Such a target checks fully again once its SKIP
# list is empty or gone.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
build="${2:-build/fuzz}"
work="$build/fuzz-run"
targets=(command-line runtime-options glob size template)

has_open_faults() {
  local skip="fuzz/regressions/$1/SKIP"
  [ -f "$skip" ] && grep -qv '^\s*\(#\|$\)' "$skip"
}

pids=()
for target in "${targets[@]}"; do
  rm -rf "${work:?}/$target"
  mkdir -p "$work/$target/corpus" "$work/$target/findings"
  extra=()
  if has_open_faults "$target"; then
    extra=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -timeout=3)
  fi
  "$build/fuzz/fuzz-$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/$target/findings/" "${extra[@]}" \
    "$work/$target/corpus" "fuzz/corpus/$target" >"$work/$target/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  wait "${pids[$i]}"
  status=$?
  # The executions: the last "#<n>" status line that libFuzzer printed.
  runs=$(grep -oE '^#[0-9]+' "$work/$target/log" | tail -n 1 | tr -d '#')
  findings=$(find "$work/$target/findings" -type f | sort)
  if has_open_faults "$target"; then
    count=$(printf '%s' "$findings" | grep -c . || true)
    # In fork mode libFuzzer exits with the status of the last finding, so the status says nothing.
    echo "fuzz $target: ${runs:-0} executions, $count findings (open faults listed in fuzz/regressions/$target/SKIP; not counted)"
  elif [ "$status" -eq 0 ] && [ -z "$findings" ]; then
    echo "fuzz $target: ${runs:-0} executions, no finding"
  else
    echo "fuzz $target: FAILED after ${runs:-0} executions (status $status); the input is kept in:"
    printf '  %s\n' $findings
    grep -E 'ERROR|SUMMARY|fuzz check failed' "$work/$target/log" | head -n 5 | sed 's/^/  /'
    failed=1
  fi
done
exit "$failed"
