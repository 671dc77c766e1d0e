#!/usr/bin/env python3
"""Times morvent-bench against its floor.

Runs `morvent-bench --iters 3 Seq`, `morvent-bench --iters 3 Par` and the floor program
(3 x 99,999,999 empty calls through a function pointer into a shared library) in turn, several
rounds, and prints the median wall-clock and CPU times and each benchmark's ratio to the floor
(target: at most 1.25). Then it times one default run of both benchmarks (measure and analyse,
5 s time limit each; target: at most 12 s in all) and shows its output.

Exit status 0 when every target is met, 1 when one is missed, 2 when a run fails.
"""

import argparse
import os
import resource
import statistics
import subprocess
import sys
import time

RATIO_TARGET = 1.25
DEFAULT_RUN_TARGET = 12.0


def timed(command, expect_out=None):
    """Runs `command`; returns (wall seconds, CPU seconds of the child, standard output)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if result.returncode != 0 or result.stderr or (
            expect_out is not None and result.stdout != expect_out):
        sys.stderr.write("run failed: %s\nstatus %d\n--- stdout:\n%s--- stderr:\n%s" %
                         (" ".join(command), result.returncode, result.stdout, result.stderr))
        sys.exit(2)
    return wall, cpu, result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", required=True, help="path of morvent-bench")
    parser.add_argument("--floor", required=True, help="path of the floor program")
    parser.add_argument("--rounds", type=int, default=5, help="runs of each program (default 5)")
    parser.add_argument("--no-default-run", action="store_true",
                        help="skip the timed default run of both benchmarks")
    args = parser.parse_args()
    if args.rounds < 1:
        parser.error("--rounds must be at least 1")

    bench = os.path.abspath(args.bench)
    programs = [
        ("floor", [os.path.abspath(args.floor)], ""),
        ("Seq --iters 3", [bench, "--iters", "3", "Seq"],
         "benchmarking Sequential 100,000,000\n"),
        ("Par --iters 3", [bench, "--iters", "3", "Par"],
         "benchmarking Parallel 100,000,000\n"),
    ]
    walls = {name: [] for name, _, _ in programs}
    cpus = {name: [] for name, _, _ in programs}
    # Alternating rounds spread any slow phase of the shared machine over all three.
    for _ in range(args.rounds):
        for name, command, expect_out in programs:
            wall, cpu, _ = timed(command, expect_out)
            walls[name].append(wall)
            cpus[name].append(cpu)

    floor = statistics.median(walls["floor"])
    missed = False
    print("%-14s %10s %10s %8s   (medians of %d runs; wall times %s)" %
          ("program", "wall s", "cpu s", "ratio", args.rounds, "min..max"))
    for name, _, _ in programs:
        wall = statistics.median(walls[name])
        ratio = wall / floor
        verdict = ""
        if name != "floor":
            ok = ratio <= RATIO_TARGET
            missed = missed or not ok
            verdict = "ok" if ok else "OVER %.2f" % RATIO_TARGET
        print("%-14s %10.3f %10.3f %8.3f   %.3f..%.3f %s" %
              (name, wall, statistics.median(cpus[name]), ratio, min(walls[name]),
               max(walls[name]), verdict))

    if not args.no_default_run:
        wall, cpu, out = timed([bench])
        ok = wall <= DEFAULT_RUN_TARGET
        missed = missed or not ok
        print("\ndefault run of both benchmarks: %.2f s wall, %.2f s cpu (target %.0f s): %s" %
              (wall, cpu, DEFAULT_RUN_TARGET, "ok" if ok else "OVER"))
        sys.stdout.write(out)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
