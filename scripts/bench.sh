#!/usr/bin/env bash
# Builds the release preset, runs every benchmark BENCH_REPETITIONS times (20 by default, each of at least
# BENCH_MIN_TIME seconds, 0.1 by default, interleaved at random) and judges each goal of bench/goals.txt on
# the fastest repetitions, with the medians and spreads beside them. Many short repetitions rather than a
# few long ones: on a shared machine a slow stretch then spoils a few of them instead of every one, and the
# fastest is the path's own cost. Prints one line per goal and a count;
# ends with status 1 when any goal is missed.
# BENCH_FILTER (a benchmark regex) limits the run, for a quick look at a few goals.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
out=build/release/bench-results
reps="${BENCH_REPETITIONS:-20}"
min_time="${BENCH_MIN_TIME:-0.1}"
rm -rf "$out"
mkdir -p "$out"
for b in build/release/bench/*_bench; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  # A binary that fails leaves its goals unmeasured, which the judgement reports as missed.
  "$b" --benchmark_repetitions="$reps" --benchmark_min_time="$min_time" --benchmark_enable_random_interleaving=true \
    --benchmark_filter="${BENCH_FILTER:-.}" \
    --benchmark_format=json --benchmark_out="$out/$name.json" --benchmark_out_format=json >/dev/null ||
    echo "$name failed (status $?); its goals count as missed" >&2
done
python3 scripts/bench_goals.py bench/goals.txt "$out"
