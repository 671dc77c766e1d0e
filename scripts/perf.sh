#!/usr/bin/env bash
# Builds the perf targets (release) and runs them, printing each figure beside its goal. One
# command for anyone who changes a hot path; not a test, and not run by CI (the figures depend on
# the machine and its load: run it on a quiet machine and compare before and after a change).
# The iteration-vs-floor figure comes from perf/program/compare.py: morvent-bench's step loop
# against a program that makes the same calls into an empty step. Exit status 1 when a goal is
# missed.
# Usage: scripts/perf.sh [--default-run]   (also times one default run of the program against
# its goal of 12 s, with the program's own output)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target perf_engine hints_perf driver_perf morvent-bench program_floor
out=build/perf
mkdir -p "$out"
for target in engine/perf_engine hints/hints_perf driver/driver_perf; do
  name="${target##*/}"
  echo "running $name ..." >&2
  "build/release/perf/$target" --benchmark_format=json >"$out/$name.json" 2>"$out/$name.log"
done

status=0
python3 - "$out" <<'PY' || status=1
import json
import sys

out = sys.argv[1]
ns = {}
for name in ("perf_engine", "hints_perf", "driver_perf"):
    with open(f"{out}/{name}.json") as f:
        for b in json.load(f)["benchmarks"]:
            scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
            ns[b["name"]] = b["real_time"] * scale

missed = []


def row(what, value, goal, unit="x"):
    ok = value <= goal
    if not ok:
        missed.append(what)
    shown = f"{value:.3f}{unit}" if unit == "x" else f"{value:.2f} {unit}"
    print(f"  {what:<44} {shown:>12}   goal <= {goal:g}{unit if unit == 'x' else ' ' + unit}"
          f"   {'ok' if ok else 'MISSED'}")


def get(name):
    if name not in ns:
        sys.exit(f"perf.sh: no benchmark named {name!r}; the perf targets changed")
    return ns[name]


sizes = (1000, 100000, 1000000)
print("step vs std::stable_sort of the 9n cells (BM_LifeRandomBoard / BM_StableSortOfSquares)")
for n in sizes:
    row(f"n = {n}", get(f"BM_LifeRandomBoard/{n}") / get(f"BM_StableSortOfSquares/{n}"), 1.25)
print("morvent vs life (BM_MorventRandomBoard / BM_LifeRandomBoard)")
for n in sizes:
    for t in (1, 4, 15):
        row(f"n = {n}, {t} threads",
            get(f"BM_MorventRandomBoard/cells:{n}/threads:{t}") / get(f"BM_LifeRandomBoard/{n}"), 1.1)
floor = get("BM_FloorEmptyCall")
print(f"empty-board step vs bare call (BM_*EmptyBoard / BM_FloorEmptyCall, {floor:.2f} ns)")
row("life", get("BM_LifeEmptyBoard") / floor, 1.25)
row("morvent", get("BM_MorventEmptyBoard") / floor, 1.25)
print("offer cost (hints_perf)")
for t in (1, 4, 15):
    row(f"offer, {t} threads", get(f"offer/threads:{t}"), 5, "ns")
row("offer to a full pool", get("offerToFullPool"), 5, "ns")
print("analysis time (driver_perf analyseSamples/<samples>/<resamples>)")
row("200 samples, 1000 resamples", get("analyseSamples/200/1000") / 1e6, 50, "ms")
row("50 samples, 1000 resamples", get("analyseSamples/50/1000") / 1e6, 50, "ms")
print("all goals met" if not missed else f"{len(missed)} goal(s) missed: " + "; ".join(missed))
sys.exit(1 if missed else 0)
PY

echo "iteration vs floor (perf/program/compare.py: the program's step loop / the floor program)"
default_run=(--no-default-run)
[ "${1:-}" = "--default-run" ] && default_run=()
python3 perf/program/compare.py --bench build/release/bench/morvent-bench \
  --floor build/release/perf/program/program_floor "${default_run[@]}" || status=1
exit "$status"
