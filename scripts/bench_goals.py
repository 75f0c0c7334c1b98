#!/usr/bin/env python3
"""Runs and judges every benchmark goal of bench/goals.txt.

Usage: bench_goals.py GOALS_FILE RESULTS_DIR [--run BENCH_DIR] [--repetitions N] [--min-time S] [--reruns K]
                      [--filter REGEX] [--min-runs N]

GOALS_FILE holds one goal a line, fields separated by " | " (lines starting with # are comments):
  binary | benchmark | baseline benchmark or - | limit (<=X or >=X) | measure | description
The measure is "time" (the benchmark's real time) or the name of one of its counters.

RESULTS_DIR holds Google Benchmark JSON results of runs with --benchmark_repetitions: <binary>.json for the
goals judged on one side's repetitions, and pairs/<binary>/<key>-<round>.json for each paired goal's rounds.
With --run, the benchmarks are run first from BENCH_DIR (the goals' benchmarks only); without it the results
already in RESULTS_DIR are judged.

A paired goal is a ratio of two sides measured in time or as a rate (time, ns_per_*, *_per_second). Repetition i
of each side runs beside the other's, in one of PROCESSES_PER_ROUND invocations of the binary a round (run_pair
says how), so that other work on the machine weighs on both alike; each such pair gives one ratio. Ratios of one
process move together (its memory layout moves them all), so the process is the sample: each gives the median of
its ratios, and the goal is judged on the median of those with its distribution-free interval (two order
statistics, from the binomial distribution, at the confidence printed beside it, at least 95 % where it can be):
met when the interval lies within the goal, missed when it lies past it. An interval of too few processes for
95 % decides nothing: the goal is unsure. Pairs that all come from one process (sides that set their own
repetitions, or results judged as found) are the samples themselves, and the line says "of one process": their
interval covers that process only. When the goal is unsure, its pairs are run again (--reruns rounds at most, each
adding as many processes) and judged on all of them; still unsure, it counts as missed. Other work on the
machine slows both sides of a pair alike, where taking each side's fastest repetition on its own lets a lucky
repetition of one side and an unlucky one of the other, minutes apart, decide the ratio.

A goal with one side measured in time is judged on the fastest repetition (the fastest but one from 10
repetitions on, a rate at the highest but one): a busy machine only ever adds time. A counter that is not a
time (allocations, bytes, also as a ratio of two sides) is exact and judged on its largest value, so that no
repetition may break it. The last line counts the goals; the exit status is 1 when any goal is missed (or
unsure), else 0. A goal whose benchmark, baseline or counter is missing, that ran with an error or with too few
repetitions, or whose line cannot be read, is MISSED.
"""
import argparse
import hashlib
import json
import math
import os
import re
import statistics
import subprocess
import sys

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

# With this many repetitions a lone side's time or rate is judged on the fastest but one: a single repetition
# that caught the machine at its very quietest (a warm cache left by other work, a clock boost) then decides
# nothing.
SECOND_FROM = 10
CONFIDENCE = 0.95


class Goal:
    def __init__(self, line):
        parts = [p.strip() for p in line.split("|", 5)]
        self.line = line
        self.error = None
        if len(parts) != 6:
            self.error = f"{line}: goal line not of 6 fields MISSED"
            return
        self.binary, self.bench, self.base, limit, self.what, self.desc = parts
        self.op = limit[:2]
        try:
            if self.op not in ("<=", ">="):
                raise ValueError
            self.bound = float(limit[2:])
        except ValueError:
            self.error = f"{self.desc}: limit '{limit}' is not <=X or >=X MISSED"
            return
        self.text = f"goal {self.op} {self.bound:g}"

    @property
    def names(self):
        return [self.bench] + ([] if self.base == "-" else [self.base])

    @property
    def paired(self):
        return self.base != "-" and is_time_or_rate(self.what)

    @property
    def key(self):
        return hashlib.sha1(f"{self.bench}\0{self.base}\0{self.what}".encode()).hexdigest()[:12]

    def within(self, x):
        return x <= self.bound if self.op == "<=" else x >= self.bound


def is_time_or_rate(what):
    return what == "time" or what.startswith("ns_per_") or what.endswith("_per_second")


def read_goals(path):
    goals = []
    with open(path) as fh:
        for line in fh:
            line = line.strip()
            if line and not line.startswith("#"):
                goals.append(Goal(line))
    return goals


def read_results(path):
    """[repetition runs] of one JSON file, aggregates left out; raises ValueError or OSError when unreadable."""
    with open(path) as fh:
        benchmarks = json.load(fh).get("benchmarks", [])
    return [b for b in benchmarks if b.get("run_type", "iteration") != "aggregate"]


def load(results_dir):
    """{(binary, benchmark name): [repetition runs]}, and {binary: reason} for unreadable files."""
    runs, broken = {}, {}
    for f in sorted(os.listdir(results_dir)):
        if not f.endswith(".json"):
            continue
        binary = f[:-5]
        try:
            for b in read_results(os.path.join(results_dir, f)):
                runs.setdefault((binary, b["name"]), []).append(b)
        except (OSError, ValueError) as e:
            broken[binary] = f"results unreadable ({e})"
    return runs, broken


def pair_files(results_dir, goal):
    d = os.path.join(results_dir, "pairs", goal.binary)
    if not os.path.isdir(d):
        return []
    prefix = goal.key + "-"
    return sorted(os.path.join(d, f) for f in os.listdir(d) if f.startswith(prefix) and f.endswith(".json"))


def value(r, what):
    if r.get("error_occurred"):
        raise LookupError(f"ran with an error: {r.get('error_message', '')}".rstrip(": "))
    if what == "time":
        return float(r["real_time"]) * TO_NS.get(r.get("time_unit", "ns"), 1.0)
    if what in r:
        return float(r[what])
    raise LookupError(f"has no counter {what}")


def values(reps, what):
    """The measure of each repetition; raises LookupError with the reason when it can't be had."""
    return [value(r, what) for r in reps]


def spread(vs):
    m = statistics.median(vs)
    return (max(vs) - min(vs)) / abs(m) * 100.0 if m else 0.0


def basis(what):
    """How a lone side's repetitions are judged: noise only adds time and only lowers a rate, while counts
    (allocations, bytes held) are exact, so no repetition may break them."""
    if what == "time" or what.startswith("ns_per_"):
        return "fastest", min
    if what.endswith("_per_second"):
        return "highest", max
    return "worst", max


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


def median_interval(xs):
    """(low, high, confidence): the distribution-free interval of the median of xs, the order statistics k and
    n + 1 - k with the largest k whose binomial tail P(X < k) stays within (1 - CONFIDENCE) / 2, and its confidence
    1 - 2 P(X < k); the extremes, at a lower confidence, when no k does (fewer than six values)."""
    xs = sorted(xs)
    n = len(xs)
    tail, k, cumulative, below_k = (1.0 - CONFIDENCE) / 2.0, 1, 0.0, 0.0
    for j in range(n // 2):
        cumulative += math.comb(n, j) / 2.0 ** n  # P(X <= j)
        if cumulative > tail:
            break
        k, below_k = j + 1, cumulative
    if k == 1:
        below_k = 0.5 ** n  # P(X < 1): every value on one side of the median
    return xs[k - 1], xs[n - k], 1.0 - 2.0 * below_k


def samples_of(processes):
    """(samples, unit text): the median of each process's ratios where the pairs come from several processes, else
    the one process's ratios themselves. processes is a list of lists of ratios, one a process."""
    pairs = sum(len(p) for p in processes)
    if len(processes) >= 2:
        return [statistics.median(p) for p in processes], f"{len(processes)} process medians ({pairs} pairs)"
    return [r for p in processes for r in p], f"{pairs} pairs of one process"


def sides_paired(reps_a, reps_b):
    """Pairs of (a, b) runs: the same repetition index of both sides (their i-th repetitions in one interleaved
    run), or the order in the file where a run has no index."""
    def by_index(reps):
        if all("repetition_index" in r for r in reps):
            return {int(r["repetition_index"]): r for r in reps}
        return dict(enumerate(reps))
    a, b = by_index(reps_a), by_index(reps_b)
    return [(a[i], b[i]) for i in sorted(a) if i in b]


def judge_paired(goal, rounds, min_runs):
    """(verdict, text) with verdict 'met', 'missed' or 'unsure'; rounds is a list of ({name: reps}, where)."""
    def missing(reason):
        return "missed", f"{goal.desc}: not measured, {reason} ({goal.text}) MISSED"

    processes = {}  # (round, process) -> its ratios
    for round_index, (by_name, where) in enumerate(rounds):
        if where == "broken":
            return missing(by_name)
        for name in goal.names:
            if not by_name.get(name):
                return missing(f"no benchmark {name} in {goal.binary}")
        for a, b in sides_paired(by_name[goal.bench], by_name[goal.base]):
            sides = []
            for name, r in ((goal.bench, a), (goal.base, b)):
                try:
                    sides.append(value(r, goal.what))
                except LookupError as e:
                    return missing(f"{name} {e}")
            if sides[1] == 0:
                return missing(f"{goal.base} measured 0")
            processes.setdefault((round_index, a.get("process", 0)), []).append(sides[0] / sides[1])
    pairs = sum(len(p) for p in processes.values())
    if pairs < min_runs:
        return missing(f"{pairs} pairs ran, needs {min_runs}")
    samples, unit = samples_of(list(processes.values()))
    median = statistics.median(samples)
    low, high, confidence = median_interval(samples)
    if len(processes) >= 2 and confidence < CONFIDENCE:
        verdict, word = "unsure", "unsure MISSED"
    elif goal.within(low) and goal.within(high):
        verdict, word = "met", "met"
    elif not goal.within(low) and not goal.within(high):
        verdict, word = "missed", "MISSED"
    else:
        verdict, word = "unsure", "unsure MISSED"
    text = (f"{goal.desc}: {median:.3g} x ({goal.text}; median of {unit} in {len(rounds)} "
            f"round{'s' if len(rounds) != 1 else ''}, {confidence:.1%} interval {low:.3g}-{high:.3g}) {word}")
    return verdict, text


def judge_sides(goal, runs, broken, min_runs):
    """(met, text) for a goal judged on each side's repetitions: a lone side, or a ratio of counts."""
    def missing(reason):
        return False, f"{goal.desc}: not measured, {reason} ({goal.text}) MISSED"

    if goal.binary in broken:
        return missing(f"{goal.binary} {broken[goal.binary]}")
    measured = []
    for name in goal.names:
        reps = runs.get((goal.binary, name))
        if not reps:
            return missing(f"no benchmark {name} in {goal.binary}")
        try:
            vs = values(reps, goal.what)
        except LookupError as e:
            return missing(f"{name} {e}")
        if len(vs) < min_runs:
            return missing(f"{name} ran {len(vs)} times, needs {min_runs}")
        measured.append((reps, vs))
    (reps, vs) = measured[0]
    figure = judged(vs, goal.what)
    median = statistics.median(vs)
    spreads = f"{spread(vs):.1f}%"
    if len(measured) == 2:
        figure /= judged(measured[1][1], goal.what)
        median /= statistics.median(measured[1][1])
        unit = "x"
        spreads += f" / {spread(measured[1][1]):.1f}%"
    elif goal.what == "time":
        figure, unit = shown_time(figure, reps)
        median, _ = shown_time(median, reps)
    else:
        unit = goal.what
    ok = goal.within(figure)
    n = min(len(m[1]) for m in measured)
    runs_text = f"{judged_text(goal.what, n)} of {n}; median {median:.3g}, spread {spreads}"
    return ok, f"{goal.desc}: {figure:.3g} {unit} ({goal.text}; {runs_text}) {'met' if ok else 'MISSED'}"


def paired_rounds(goal, results_dir, runs, broken):
    """The goal's rounds from its pair files, or its sides' runs in the binary's own results where it has none."""
    files = pair_files(results_dir, goal)
    if not files:
        if goal.binary in broken:
            return [(f"{goal.binary} {broken[goal.binary]}", "broken")]
        return [({n: runs.get((goal.binary, n), []) for n in goal.names}, "binary")]
    rounds = []
    for f in files:
        try:
            reps = read_results(f)
        except (OSError, ValueError) as e:
            return [(f"{goal.binary} results unreadable ({e})", "broken")]
        by_name = {}
        for r in reps:
            by_name.setdefault(r["name"], []).append(r)
        rounds.append((by_name, f))
    return rounds


def run_binary(bench_dir, binary, names, out, repetitions, min_time):
    """Runs exactly the named benchmarks of one binary into out; False when it failed (its goals then go missed)."""
    exe = os.path.join(bench_dir, binary)
    pattern = "^(" + "|".join(re.escape(n) for n in names) + ")$"
    os.makedirs(os.path.dirname(out), exist_ok=True)
    cmd = [exe, f"--benchmark_repetitions={repetitions}", f"--benchmark_min_time={min_time}",
           "--benchmark_enable_random_interleaving=true", f"--benchmark_filter={pattern}",
           "--benchmark_format=json", f"--benchmark_out={out}", "--benchmark_out_format=json"]
    try:
        p = subprocess.run(cmd, stdout=subprocess.DEVNULL)
    except OSError as e:
        print(f"{binary} could not run ({e}); its goals count as missed", file=sys.stderr)
        return False
    if p.returncode != 0:
        print(f"{binary} failed (status {p.returncode}); its goals count as missed", file=sys.stderr)
        return False
    return True


# A round's pairs come from this many invocations: pairs of one process share its memory layout (where its
# objects and their cache sets fell), which moves a ratio from one process to the next more than anything
# within one, so the process is the sample, and six are the fewest whose median interval reaches 95 %.
PROCESSES_PER_ROUND = 6


def run_pair(bench_dir, goal, out, repetitions, min_time):
    """Runs the goal's two sides alone, their repetitions interleaved at random within each invocation: repetition i
    of one side then runs within a few repetitions of repetition i of the other, so that each pair shares the
    machine's state of that moment, and the benchmarks' own set-up (files, scenes) is made once an invocation
    rather than once a repetition. The round's repetitions are spread over PROCESSES_PER_ROUND invocations, each run
    marked with its invocation ("process"). Sides that set their own repetitions (a name with "repeats:") run in
    one. False when a run failed."""
    if any("repeats:" in n for n in goal.names) or repetitions < 2 * PROCESSES_PER_ROUND:
        return run_binary(bench_dir, goal.binary, goal.names, out, repetitions, min_time)
    runs, part = [], out + ".part"
    done = 0
    for k in range(PROCESSES_PER_ROUND):
        count = (repetitions - done) // (PROCESSES_PER_ROUND - k)
        if not run_binary(bench_dir, goal.binary, goal.names, part, count, min_time):
            return False
        try:
            reps = read_results(part)
        except (OSError, ValueError):
            return False
        for r in reps:
            r["repetition_index"] = done + int(r.get("repetition_index", 0))
            r["process"] = k
        runs.extend(reps)
        done += count
    os.remove(part)
    with open(out, "w") as fh:
        json.dump({"benchmarks": runs}, fh)
    return True


def main(argv):
    parser = argparse.ArgumentParser(description="Runs and judges bench/goals.txt.")
    parser.add_argument("goals")
    parser.add_argument("results_dir")
    parser.add_argument("--run", metavar="BENCH_DIR", help="run the goals' benchmarks from this folder first")
    parser.add_argument("--repetitions", type=int, default=20)
    parser.add_argument("--min-time", default="0.1")
    parser.add_argument("--reruns", type=int, default=9, help="rounds added to a paired goal left unsure")
    parser.add_argument("--filter", default="", help="only the goals naming a benchmark this regex finds")
    parser.add_argument("--min-runs", type=int, default=5)
    args = parser.parse_args(argv)
    goals = read_goals(args.goals)
    if args.filter:
        rx = re.compile(args.filter)
        goals = [g for g in goals if g.error or any(rx.search(n) for n in g.names)]
    valid = [g for g in goals if not g.error]

    if args.run:
        singles = {}
        for g in valid:
            if not g.paired:
                singles.setdefault(g.binary, set()).update(g.names)
        for binary, names in sorted(singles.items()):
            print(f"running {binary}: {len(names)} benchmarks", file=sys.stderr)
            out = os.path.join(args.results_dir, binary + ".json")
            if not run_binary(args.run, binary, sorted(names), out, args.repetitions, args.min_time):
                if os.path.exists(out):
                    os.remove(out)

    runs, broken = load(args.results_dir)
    met = missed = 0
    for g in goals:
        if g.error:
            ok, text = False, g.error
        elif g.paired:
            rounds_run, verdict = 0, None
            while args.run and (rounds_run == 0 or (verdict == "unsure" and rounds_run <= args.reruns)):
                out = os.path.join(args.results_dir, "pairs", g.binary, f"{g.key}-{rounds_run}.json")
                print(f"running {g.binary}: {g.desc[:60]} (round {rounds_run + 1})", file=sys.stderr)
                if not run_pair(args.run, g, out, args.repetitions, args.min_time):
                    with open(out, "w") as fh:
                        fh.write("{}")
                rounds_run += 1
                verdict, text = judge_paired(g, paired_rounds(g, args.results_dir, runs, broken), args.min_runs)
            if not args.run:
                verdict, text = judge_paired(g, paired_rounds(g, args.results_dir, runs, broken), args.min_runs)
            ok = verdict == "met"
        else:
            ok, text = judge_sides(g, runs, broken, args.min_runs)
        print(text, flush=True)
        met, missed = (met + 1, missed) if ok else (met, missed + 1)
    print(f"bench goals: {met} met, {missed} missed, of {met + missed}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
