#!/usr/bin/env bash
# Builds the release preset, runs every benchmark BENCH_REPETITIONS times (5 by default, interleaved at random
# so that a slow moment of the machine spreads over all of them) and judges each goal of bench/goals.txt on
# the fastest repetitions, with the medians and spreads beside them. Prints one line per goal and a count;
# ends with status 1 when any goal is missed.
# BENCH_FILTER (a benchmark regex) limits the run, for a quick look at a few goals.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
out=build/release/bench-results
reps="${BENCH_REPETITIONS:-5}"
rm -rf "$out"
mkdir -p "$out"
for b in build/release/bench/*_bench; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  # A binary that fails leaves its goals unmeasured, which the judgement reports as missed.
  "$b" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
    --benchmark_filter="${BENCH_FILTER:-.}" \
    --benchmark_format=json --benchmark_out="$out/$name.json" --benchmark_out_format=json >/dev/null ||
    echo "$name failed (status $?); its goals count as missed" >&2
done
python3 scripts/bench_goals.py bench/goals.txt "$out"
