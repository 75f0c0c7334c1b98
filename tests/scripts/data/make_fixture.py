#!/usr/bin/env python3
"""Writes bench_results/demo_bench.json: a Google Benchmark JSON result of five repetitions per benchmark
(the repetition runs plus aggregate lines, which the judgement must skip), in the form the library writes; and
loaded_results/pairs/loaded_bench/<key>-0.json: paired rounds of 20 repetitions from a loaded machine."""
import json
import os


def reps(name, t, unit, count=5, **counters):
    out = []
    for i, dt in enumerate([0, 0.02, -0.01, 0.03, -0.02][:count]):
        r = {"name": name, "run_name": name, "run_type": "iteration", "repetitions": count, "repetition_index": i,
             "iterations": 100, "real_time": t * (1 + dt), "cpu_time": t * (1 + dt), "time_unit": unit}
        r.update(counters)
        out.append(r)
    out.append({"name": name + "_median", "run_name": name, "run_type": "aggregate", "aggregate_name": "median",
                "real_time": 999999.0, "cpu_time": 999999.0, "time_unit": unit})
    return out


def noisy(name, times):
    """Repetitions of one benchmark on a busy machine: some runs share their cores with other work."""
    return [{"name": name, "run_name": name, "run_type": "iteration", "repetitions": len(times),
             "repetition_index": i, "iterations": 100, "real_time": t, "cpu_time": t, "time_unit": "ns"}
            for i, t in enumerate(times)]


benchmarks = (noisy("BM_Busy", [100.0, 300.0, 310.0, 320.0, 105.0]) +
              noisy("BM_BusyBase", [100.0, 102.0, 101.0, 300.0, 99.0]) + reps("BM_Fast", 120.0, "us") + reps("BM_Plain", 0.1, "ms") +
              reps("BM_Count", 5.0, "ns", bytes_per_item=48.0) +
              reps("BM_Download/real_time", 200.0, "ms", bytes_per_second=1.0e9) +
              reps("BM_Tool/real_time", 210.0, "ms", bytes_per_second=1.05e9) + reps("BM_FewRuns", 1.0, "ns", count=3))
benchmarks.append({"name": "BM_Broken", "run_name": "BM_Broken", "run_type": "iteration", "error_occurred": True,
                   "error_message": "server did not start", "iterations": 0, "real_time": 0, "cpu_time": 0,
                   "time_unit": "ns"})
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "bench_results", "demo_bench.json"), "w") as fh:
    json.dump({"context": {}, "benchmarks": benchmarks}, fh, indent=1)


# A loaded machine: the load factor of each repetition, shared by the two sides of a pair (they run seconds
# apart), with quiet moments that only one side of a pair caught.
LOAD = [1.0, 1.4, 1.1, 2.0, 1.2, 1.0, 1.6, 1.3, 1.1, 1.9, 1.0, 1.5, 1.2, 1.7, 1.1, 1.0, 1.8, 1.3, 1.2, 1.4]


def loaded(name, per_rep):
    return [{"name": name, "run_name": name, "run_type": "iteration", "repetitions": len(per_rep),
             "repetition_index": i, "iterations": 100, "real_time": t, "cpu_time": t, "time_unit": "ns"}
            for i, t in enumerate(per_rep)]


def pair_key(bench, base, what="time"):
    import hashlib
    return hashlib.sha1(f"{bench}\0{base}\0{what}".encode()).hexdigest()[:12]


# True ratio 1.05, but the baseline caught two quiet moments (0.7 of its usual time) in pairs 3 and 9: judged on
# each side's fastest but one, the ratio is 105 / 70 = 1.5.
lucky_base = loaded("BM_Steady", [105.0 * f for f in LOAD]) + loaded(
    "BM_SteadyBase", [100.0 * (0.7 if i in (3, 9) else f) for i, f in enumerate(LOAD)])
# True ratio 1.5, but the path caught two quiet moments (0.6 of its usual time) in pairs 1 and 16: judged on each
# side's fastest but one, the ratio is 150 * 0.6 / 100 = 0.9.
lucky_path = loaded("BM_Slow", [150.0 * (0.6 if i in (1, 16) else f) for i, f in enumerate(LOAD)]) + loaded(
    "BM_SlowBase", [100.0 * f for f in LOAD])
pairs = os.path.join(here, "loaded_results", "pairs", "loaded_bench")
os.makedirs(pairs, exist_ok=True)
for bench, base, runs in (("BM_Steady", "BM_SteadyBase", lucky_base), ("BM_Slow", "BM_SlowBase", lucky_path)):
    with open(os.path.join(pairs, pair_key(bench, base) + "-0.json"), "w") as fh:
        json.dump({"context": {}, "benchmarks": runs}, fh, indent=1)
