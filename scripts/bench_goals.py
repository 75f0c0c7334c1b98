#!/usr/bin/env python3
"""Prints one line per benchmark goal: the measured figure or ratio and the goal beside it.

bench/goals.txt holds one goal a line, fields separated by " | ":
  binary | benchmark | baseline benchmark or - | limit (<=X or >=X) | measure | description
The measure is "time" (the benchmark's real time in its own unit) or the name of a counter.
With a baseline the figure is the ratio of the two measures.
"""
import json
import os
import sys


def load(results_dir):
    runs = {}
    for f in sorted(os.listdir(results_dir)):
        if f.endswith(".json"):
            with open(os.path.join(results_dir, f)) as fh:
                for b in json.load(fh).get("benchmarks", []):
                    if b.get("run_type") != "aggregate":
                        runs[(f[:-5], b["name"])] = b
    return runs


def measure(run, what):
    return float(run["real_time"] if what == "time" else run[what])


def main():
    goals_file, results_dir = sys.argv[1], sys.argv[2]
    runs = load(results_dir)
    for line in open(goals_file):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        binary, bench, base, limit, what, desc = [p.strip() for p in line.split("|")]
        op, value = limit[:2], float(limit[2:])
        run, base_run = runs.get((binary, bench)), runs.get((binary, base))
        if run is None or (base != "-" and base_run is None):
            print(f"{desc}: not measured (goal {op} {value:g})")
            continue
        figure = measure(run, what)
        unit = run.get("time_unit", "") if what == "time" else what
        if base_run is not None:
            figure /= measure(base_run, what)
            unit = "x"
        ok = figure <= value if op == "<=" else figure >= value
        print(f"{desc}: {figure:.3g} {unit} (goal {op} {value:g}) {'met' if ok else 'MISSED'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
