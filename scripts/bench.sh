#!/usr/bin/env bash
# Builds the release preset, runs every benchmark and prints one line per goal of bench/goals.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
out=build/release/bench-results
mkdir -p "$out"
for b in build/release/bench/*_bench; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  "$b" --benchmark_format=json --benchmark_out="$out/$name.json" --benchmark_out_format=json >/dev/null
done
python3 scripts/bench_goals.py bench/goals.txt "$out"
