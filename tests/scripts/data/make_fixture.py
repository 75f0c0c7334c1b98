#!/usr/bin/env python3
"""Writes bench_results/demo_bench.json: a Google Benchmark JSON result of five repetitions per benchmark
(the repetition runs plus aggregate lines, which the judgement must skip), in the form the library writes."""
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
