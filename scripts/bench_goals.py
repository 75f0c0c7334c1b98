#!/usr/bin/env python3
"""Judges every benchmark goal of bench/goals.txt against the results of a benchmark run.

Usage: bench_goals.py GOALS_FILE RESULTS_DIR [--min-runs N]

GOALS_FILE holds one goal a line, fields separated by " | " (lines starting with # are comments):
  binary | benchmark | baseline benchmark or - | limit (<=X or >=X) | measure | description
The measure is "time" (the benchmark's real time) or the name of one of its counters. RESULTS_DIR holds one
Google Benchmark JSON file per binary, named <binary>.json, from a run with --benchmark_repetitions.

A time is judged on the fastest of the repetitions (at least --min-runs, 5 by default): a busy machine only
ever adds time, so the minimum is the best estimate of what the path itself costs, and it moves far less than a
median when other work shares the cores. From 10 repetitions on it is the fastest but one (a rate the highest
but one), so that one lucky repetition decides nothing. A counter that is not a time (allocations, bytes) is judged on its
largest value, so that no repetition may break it. Beside the verdict the line shows the median and the spread
(max - min over the median, in per cent). With a baseline the figure is the ratio of the two sides' figures,
both times taken in nanoseconds whatever unit each benchmark reports.

A goal whose benchmark, baseline or counter is missing, that ran with an error or with too few repetitions,
or whose line cannot be read, is MISSED. The last line counts the goals; the exit status is 1 when any goal is
missed, else 0.
"""
import argparse
import json
import os
import statistics
import sys

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(results_dir):
    """{(binary, benchmark name): [repetition runs]}, and {binary: reason} for unreadable files."""
    runs, broken = {}, {}
    for f in sorted(os.listdir(results_dir)):
        if not f.endswith(".json"):
            continue
        binary = f[:-5]
        try:
            with open(os.path.join(results_dir, f)) as fh:
                benchmarks = json.load(fh).get("benchmarks", [])
        except (OSError, ValueError) as e:
            broken[binary] = f"results unreadable ({e})"
            continue
        for b in benchmarks:
            if b.get("run_type", "iteration") == "aggregate":
                continue
            runs.setdefault((binary, b["name"]), []).append(b)
    return runs, broken


def values(reps, what):
    """The measure of each repetition; raises LookupError with the reason when it can't be had."""
    out = []
    for r in reps:
        if r.get("error_occurred"):
            raise LookupError(f"ran with an error: {r.get('error_message', '')}".rstrip(": "))
        if what == "time":
            out.append(float(r["real_time"]) * TO_NS.get(r.get("time_unit", "ns"), 1.0))
        elif what in r:
            out.append(float(r[what]))
        else:
            raise LookupError(f"has no counter {what}")
    return out


def spread(vs):
    m = statistics.median(vs)
    return (max(vs) - min(vs)) / abs(m) * 100.0 if m else 0.0


def basis(what):
    """How a measure's repetitions are judged: noise only adds time and only lowers a rate, while counts
    (allocations, bytes held) are exact, so no repetition may break them."""
    if what == "time" or what.startswith("ns_per_"):
        return "fastest", min
    if what.endswith("_per_second"):
        return "highest", max
    return "worst", max


# With this many repetitions a time or rate is judged on the fastest but one: a single repetition that caught
# the machine at its very quietest (a warm cache left by other work, a clock boost) then decides nothing.
SECOND_FROM = 10


def judged(vs, what):
    name, pick = basis(what)
    if name == "worst" or len(vs) < SECOND_FROM:
        return pick(vs)
    ordered = sorted(vs)
    return ordered[1] if name == "fastest" else ordered[-2]


def judged_text(what, n):
    name = basis(what)[0]
    return f"{name} but one" if name != "worst" and n >= SECOND_FROM else name


def shown_time(ns, reps):
    unit = reps[0].get("time_unit", "ns")
    return ns / TO_NS.get(unit, 1.0), unit


def judge(line, runs, broken, min_runs):
    """(met, text) for one goal line."""
    parts = [p.strip() for p in line.split("|", 5)]
    if len(parts) != 6:
        return False, f"{line}: goal line not of 6 fields MISSED"
    binary, bench, base, limit, what, desc = parts
    op = limit[:2]
    try:
        if op not in ("<=", ">="):
            raise ValueError
        bound = float(limit[2:])
    except ValueError:
        return False, f"{desc}: limit '{limit}' is not <=X or >=X MISSED"
    goal = f"goal {op} {bound:g}"

    def missing(reason):
        return False, f"{desc}: not measured, {reason} ({goal}) MISSED"

    if binary in broken:
        return missing(f"{binary} {broken[binary]}")
    measured = []
    for name in [bench] + ([] if base == "-" else [base]):
        reps = runs.get((binary, name))
        if not reps:
            return missing(f"no benchmark {name} in {binary}")
        try:
            vs = values(reps, what)
        except LookupError as e:
            return missing(f"{name} {e}")
        if len(vs) < min_runs:
            return missing(f"{name} ran {len(vs)} times, needs {min_runs}")
        measured.append((reps, vs))
    (reps, vs) = measured[0]
    figure = judged(vs, what)
    median = statistics.median(vs)
    spreads = f"{spread(vs):.1f}%"
    if len(measured) == 2:
        figure /= judged(measured[1][1], what)
        median /= statistics.median(measured[1][1])
        unit = "x"
        spreads += f" / {spread(measured[1][1]):.1f}%"
    elif what == "time":
        figure, unit = shown_time(figure, reps)
        median, _ = shown_time(median, reps)
    else:
        unit = what
    ok = figure <= bound if op == "<=" else figure >= bound
    n = min(len(m[1]) for m in measured)
    runs_text = f"{judged_text(what, n)} of {n}; median {median:.3g}, spread {spreads}"
    return ok, f"{desc}: {figure:.3g} {unit} ({goal}; {runs_text}) {'met' if ok else 'MISSED'}"


def main(argv):
    parser = argparse.ArgumentParser(description="Judges bench/goals.txt against benchmark results.")
    parser.add_argument("goals")
    parser.add_argument("results_dir")
    parser.add_argument("--min-runs", type=int, default=5)
    args = parser.parse_args(argv)
    runs, broken = load(args.results_dir)
    met = missed = 0
    with open(args.goals) as fh:
        for line in fh:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            ok, text = judge(line, runs, broken, args.min_runs)
            print(text)
            met, missed = (met + 1, missed) if ok else (met, missed + 1)
    print(f"bench goals: {met} met, {missed} missed, of {met + missed}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
