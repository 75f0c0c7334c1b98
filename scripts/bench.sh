#!/usr/bin/env bash
# Builds the release preset and runs and judges every goal of bench/goals.txt (scripts/bench_goals.py says how):
# a ratio of times or rates on pairs of repetitions of its two sides run together, BENCH_REPETITIONS pairs a round
# (20 by default, each repetition at least BENCH_MIN_TIME seconds, 0.1 by default), with up to BENCH_RERUNS more
# rounds (9 by default) for a goal whose interval holds its limit; any other goal on the repetitions of its
# benchmarks. Prints one line per goal and a count; ends with status 1 when any goal is missed or unsure.
# BENCH_FILTER (a benchmark regex) limits the run to the goals naming a benchmark it finds, for a quick look.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
out=build/release/bench-results
rm -rf "$out"
mkdir -p "$out"
python3 scripts/bench_goals.py bench/goals.txt "$out" --run build/release/bench \
  --repetitions "${BENCH_REPETITIONS:-20}" --min-time "${BENCH_MIN_TIME:-0.1}" --reruns "${BENCH_RERUNS:-9}" \
  --filter "${BENCH_FILTER:-}"
