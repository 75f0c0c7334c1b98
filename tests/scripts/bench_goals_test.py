#!/usr/bin/env python3
"""scripts/bench_goals.py on a small results fixture (tests/scripts/data, made by make_fixture.py)."""
import importlib.util
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "bench_goals.py")
DATA = os.path.join(HERE, "data")
RESULTS = os.path.join(DATA, "bench_results")


def judge(goals, results=RESULTS):
    p = subprocess.run([sys.executable, SCRIPT, os.path.join(DATA, goals), results], capture_output=True, text=True)
    return p.returncode, p.stdout.splitlines()


class BenchGoals(unittest.TestCase):
    def test_every_goal_met_gives_status_0_and_the_count(self):
        status, lines = judge("goals_met.txt")
        self.assertEqual(status, 0, lines)
        self.assertEqual(lines[-1], "bench goals: 4 met, 0 missed, of 4")
        self.assertTrue(all(line.endswith(" met") for line in lines[:-1]), lines)
        # The fastest repetitions (120 us x 0.98 over 0.1 ms x 0.98), not the aggregate lines of the file;
        # times of different units compared in one unit; the median beside it.
        self.assertIn("fast against plain, in different time units: 1.2 x (goal <= 1.25; median of 5 pairs of one process "
                      "in 1 round, 93.8% interval 1.2-1.2) met", lines)
        self.assertIn("fast on its own, in its unit: 118 us (goal <= 130; fastest of 5; median 120", lines[1])
        # Counts are judged at their worst, rates at their highest.
        self.assertIn("bytes per item from a counter: 48 bytes_per_item (goal <= 64; worst of 5", lines[2])
        self.assertIn("download against the tool: 0.952 x (goal >= 0.9; median of 5 pairs of one process", lines[3])

    def test_a_ratio_whose_pairs_disagree_is_unsure_without_a_rerun(self):
        # Three of five runs of the path and one of the baseline were slowed by other work, in different pairs: the
        # pair ratios 100/100, 300/102, 310/101, 320/300, 105/99 have the median 320/300 = 1.07, but with five pairs
        # the interval is their extremes, 1.0 to 3.07, which holds the goal; judged alone, the goal can't be decided.
        # The extremes of five cover the median with 1 - 2 / 2^5 = 93.75 %.
        with tempfile.TemporaryDirectory() as tmp:
            with open(os.path.join(tmp, "busy.txt"), "w") as fh:
                fh.write("demo_bench | BM_Busy | BM_BusyBase | <=1.1 | time | busy against its baseline\n")
            p = subprocess.run([sys.executable, SCRIPT, os.path.join(tmp, "busy.txt"), RESULTS],
                               capture_output=True, text=True)
        lines = p.stdout.splitlines()
        self.assertEqual(p.returncode, 1, lines)
        self.assertEqual(lines[0], "busy against its baseline: 1.07 x (goal <= 1.1; median of 5 pairs of one process "
                                   "in 1 round, 93.8% interval 1-3.07) unsure MISSED")

    def test_on_a_loaded_run_pairs_decide_where_the_fastest_runs_of_each_side_decide_wrongly(self):
        # Twenty pairs from a loaded machine (make_fixture.py): the load of each repetition hits both sides of a pair,
        # but a few quiet moments reached one side only.
        loaded = os.path.join(DATA, "loaded_results")
        cases = [
            # The path costs 1.05x its baseline; the baseline's two quiet repetitions make the fastest runs 1.5x.
            ("loaded_bench | BM_Steady | BM_SteadyBase | <=1.3 | time | steady", "BM_Steady", "BM_SteadyBase",
             False, "steady: 1.05 x (goal <= 1.3; median of 20 pairs of one process in 1 round, "
                    "95.9% interval 1.05-1.05) met"),
            # The path costs 1.5x; its own two quiet repetitions make the fastest runs 0.9x.
            ("loaded_bench | BM_Slow | BM_SlowBase | <=1.3 | time | slow", "BM_Slow", "BM_SlowBase",
             True, "slow: 1.5 x (goal <= 1.3; median of 20 pairs of one process in 1 round, "
                   "95.9% interval 1.5-1.5) MISSED"),
        ]
        for goal, path, base, fastest_met, expected in cases:
            with self.subTest(path):
                # The old judgement, worked out here: each side's fastest but one, on its own.
                runs = {}
                for f in os.listdir(os.path.join(loaded, "pairs", "loaded_bench")):
                    with open(os.path.join(loaded, "pairs", "loaded_bench", f)) as fh:
                        for r in json.load(fh)["benchmarks"]:
                            runs.setdefault(r["name"], []).append(r["real_time"])
                fastest_ratio = sorted(runs[path])[1] / sorted(runs[base])[1]
                self.assertEqual(fastest_ratio <= 1.3, fastest_met, fastest_ratio)
                with tempfile.TemporaryDirectory() as tmp:
                    with open(os.path.join(tmp, "goals.txt"), "w") as fh:
                        fh.write(goal + "\n")
                    p = subprocess.run([sys.executable, SCRIPT, os.path.join(tmp, "goals.txt"), loaded],
                                       capture_output=True, text=True)
                self.assertEqual(p.stdout.splitlines()[0], expected)
                self.assertEqual(p.returncode, 0 if not fastest_met else 1)

    def test_each_kind_of_missing_or_failed_goal_is_missed(self):
        status, lines = judge("goals_missed.txt")
        self.assertEqual(status, 1)
        self.assertEqual(lines[-1], "bench goals: 0 met, 10 missed, of 10")
        reasons = [
            ("over its limit", "1.2 x (goal <= 1.1"),
            ("benchmark not in the binary", "no benchmark BM_Gone in demo_bench"),
            ("baseline not in the binary", "no benchmark BM_GoneBase in demo_bench"),
            ("name without its real-time suffix", "no benchmark BM_Download in demo_bench"),
            ("binary that never ran", "no benchmark BM_Fast in other_bench"),
            ("counter the benchmark lacks", "BM_Count has no counter allocs_per_item"),
            ("benchmark that ran with an error", "BM_Broken ran with an error: server did not start"),
            ("too few repetitions", "BM_FewRuns ran 3 times, needs 5"),
            ("limit without a comparison", "limit '5' is not <=X or >=X"),
            ("demo_bench | BM_Fast | - | <=5", "goal line not of 6 fields"),
        ]
        self.assertEqual(len(lines) - 1, len(reasons))
        for line, (desc, reason) in zip(lines, reasons):
            with self.subTest(desc):
                self.assertTrue(line.startswith(desc + ":"), line)
                self.assertIn(reason, line)
                self.assertTrue(line.endswith("MISSED"), line)

    def test_a_benchmark_gone_from_the_binary_turns_its_goal_missed(self):
        with tempfile.TemporaryDirectory() as tmp:
            with open(os.path.join(RESULTS, "demo_bench.json")) as fh:
                doc = json.load(fh)
            doc["benchmarks"] = [b for b in doc["benchmarks"] if b["run_name"] != "BM_Plain"]
            with open(os.path.join(tmp, "demo_bench.json"), "w") as fh:
                json.dump(doc, fh)
            shutil.copy(os.path.join(DATA, "goals_met.txt"), tmp)
            status, lines = judge("goals_met.txt", tmp)
        self.assertEqual(status, 1)
        self.assertEqual(lines[0], "fast against plain, in different time units: not measured, no benchmark BM_Plain "
                                   "in demo_bench (goal <= 1.25) MISSED")
        self.assertEqual(lines[-1], "bench goals: 3 met, 1 missed, of 4")

    def test_an_unreadable_results_file_misses_the_goals_of_its_binary(self):
        with tempfile.TemporaryDirectory() as tmp:
            with open(os.path.join(tmp, "demo_bench.json"), "w") as fh:
                fh.write('{"benchmarks": [')
            status, lines = judge("goals_met.txt", tmp)
        self.assertEqual(status, 1)
        self.assertEqual(lines[-1], "bench goals: 0 met, 4 missed, of 4")
        self.assertIn("demo_bench results unreadable", lines[0])

    def test_from_ten_repetitions_one_lucky_repetition_decides_nothing(self):
        # The baseline's one repetition at half its usual time would make the ratio 2 on the fastest runs.
        def rep(name, ns):
            return {"name": name, "run_type": "iteration", "real_time": ns, "time_unit": "ns", "iterations": 10}
        runs = [rep("BM_A", 100.0 + i) for i in range(12)] + [rep("BM_B", 100.0 + i) for i in range(11)]
        runs.append(rep("BM_B", 50.0))
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "b.json"), "w") as fh:
                json.dump({"benchmarks": runs}, fh)
            goals = os.path.join(d, "goals.txt")
            with open(goals, "w") as fh:
                fh.write("b | BM_A | BM_B | <=1.5 | time | a against b\n")
            p = subprocess.run([sys.executable, SCRIPT, goals, d], capture_output=True, text=True)
        lines = p.stdout.splitlines()
        self.assertEqual(p.returncode, 0, lines)
        # Runs without repetition indices pair in file order: eleven ratios of 1 and 111 / 50, median 1; of twelve
        # values the 3rd and 10th, at 1 - 2 P(X <= 2) = 1 - 2 * 79 / 4096 = 96.1 %.
        self.assertIn("a against b: 1 x (goal <= 1.5; median of 12 pairs of one process in 1 round, 96.1% interval "
                      "1-1) met", lines[0])

    def test_the_interval_is_two_order_statistics_of_the_pair_ratios(self):
        # 20 pair ratios 1.00 .. 1.19 (shuffled): P(X <= 5) = 0.0207 for X ~ Bin(20, 1/2) is the last tail within
        # 0.025, so the interval is the 6th and 15th smallest, 1.05 and 1.14, at 1 - 2 * 0.0207 = 95.9 %; the
        # median is 1.095.
        order = [7, 0, 19, 3, 12, 5, 16, 9, 1, 14, 18, 2, 11, 6, 15, 4, 17, 10, 13, 8]
        runs = []
        for i, k in enumerate(order):
            runs.append({"name": "BM_A", "repetition_index": i, "real_time": 100.0 + k, "time_unit": "ns"})
            runs.append({"name": "BM_B", "repetition_index": i, "real_time": 100.0, "time_unit": "ns"})
        for limit, verdict in (("<=1.2", "met"), ("<=1.1", "unsure MISSED"), ("<=1.04", "MISSED"),
                               (">=1.05", "met"), (">=1.15", "MISSED")):
            with self.subTest(limit), tempfile.TemporaryDirectory() as d:
                with open(os.path.join(d, "b.json"), "w") as fh:
                    json.dump({"benchmarks": runs}, fh)
                with open(os.path.join(d, "goals.txt"), "w") as fh:
                    fh.write(f"b | BM_A | BM_B | {limit} | time | a against b\n")
                p = subprocess.run([sys.executable, SCRIPT, os.path.join(d, "goals.txt"), d],
                                   capture_output=True, text=True)
                self.assertIn("median of 20 pairs of one process in 1 round, 95.9% interval 1.05-1.14) " + verdict,
                              p.stdout.splitlines()[0])

    def judge_runs(self, runs, limit):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "b.json"), "w") as fh:
                json.dump({"benchmarks": runs}, fh)
            with open(os.path.join(d, "goals.txt"), "w") as fh:
                fh.write(f"b | BM_A | BM_B | {limit} | time | a against b\n")
            p = subprocess.run([sys.executable, SCRIPT, os.path.join(d, "goals.txt"), d], capture_output=True, text=True)
        return p.returncode, p.stdout.splitlines()

    @staticmethod
    def process_runs(ratios_by_process):
        """BM_A and BM_B runs, BM_B at 100 ns, each process's pairs at its ratios, marked with the process."""
        runs, i = [], 0
        for k, ratios in enumerate(ratios_by_process):
            for ratio in ratios:
                runs.append({"name": "BM_A", "repetition_index": i, "process": k, "real_time": 100.0 * ratio,
                             "time_unit": "ns"})
                runs.append({"name": "BM_B", "repetition_index": i, "process": k, "real_time": 100.0, "time_unit": "ns"})
                i += 1
        return runs

    def test_the_interval_takes_each_process_as_one_sample(self):
        # Six processes of four pairs that agree within each: 1.00, 1.02, 1.04, 1.06, 1.08, 1.30. Taken as 24 samples
        # the pairs would give the 7th and 18th, 1.02-1.08, within <= 1.1; as six samples the processes give their
        # extremes, 1.0-1.3, at 96.9 %: one process in six can lie past the goal, so it is not met.
        runs = self.process_runs([[r] * 4 for r in (1.00, 1.02, 1.04, 1.06, 1.08, 1.30)])
        status, lines = self.judge_runs(runs, "<=1.1")
        self.assertEqual(status, 1, lines)
        self.assertEqual(lines[0], "a against b: 1.05 x (goal <= 1.1; median of 6 process medians (24 pairs) in 1 "
                                   "round, 96.9% interval 1-1.3) unsure MISSED")
        status, lines = self.judge_runs(runs, "<=1.35")
        self.assertEqual(status, 0, lines)

    def test_too_few_processes_for_95_percent_decide_nothing(self):
        # Three processes whose pairs all give 1.0: the interval 1-1 lies within the goal, but the extremes of three
        # cover the median with 1 - 2 / 2^3 = 75 % only.
        status, lines = self.judge_runs(self.process_runs([[1.0] * 4] * 3), "<=1.1")
        self.assertEqual(status, 1, lines)
        self.assertEqual(lines[0], "a against b: 1 x (goal <= 1.1; median of 3 process medians (12 pairs) in 1 round, "
                                   "75.0% interval 1-1) unsure MISSED")

    def test_the_interval_of_the_process_medians_covers_the_true_ratio_at_its_confidence(self):
        # Simulated rounds: each process moves all its ratios by its own amount (spread 3 %), each pair adds a little
        # noise of its own (0.5 %), around a true ratio of 1. Six processes of 3, 3, 3, 3, 4 and 4 pairs, as a round
        # runs them. Their medians are independent and symmetric about 1, so their extremes cover 1 with
        # 1 - 2 / 2^6 = 96.9 %; the 20 pairs taken as samples would cover it far less often.
        spec = importlib.util.spec_from_file_location("bench_goals", SCRIPT)
        bench_goals = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(bench_goals)
        rng = random.Random(7)
        trials, by_process, by_pair = 4000, 0, 0
        for _ in range(trials):
            processes = []
            for count in (3, 3, 3, 3, 4, 4):
                shift = rng.gauss(0.0, 0.03)
                processes.append([1.0 + shift + rng.gauss(0.0, 0.005) for _ in range(count)])
            samples, unit = bench_goals.samples_of(processes)
            self.assertEqual(unit, "6 process medians (20 pairs)")
            low, high, confidence = bench_goals.median_interval(samples)
            self.assertAlmostEqual(confidence, 1 - 2 / 64)
            by_process += low <= 1.0 <= high
            low, high, _ = bench_goals.median_interval([r for p in processes for r in p])
            by_pair += low <= 1.0 <= high
        self.assertGreater(by_process / trials, 0.95)
        self.assertLess(by_pair / trials, 0.85)


FAKE_BENCH = r"""#!/usr/bin/env python3
# Stands in for a benchmark binary: writes repetitions of the benchmarks its filter names. While NOISY_CALLS calls of
# BM_A have not been made, every second call (a process whose memory layout slows the path) runs BM_A at 1.6 times
# BM_B in all its repetitions; every other call, and every call after those, at 1.0.
import json, os, re, sys
flags = dict(a[2:].split("=", 1) for a in sys.argv[1:])
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "calls.txt"), "a") as fh:
    fh.write(flags["benchmark_filter"] + "\n")
names = flags["benchmark_filter"][2:-2].split("|")
with open(os.path.join(here, "calls.txt")) as fh:
    calls = sum("BM_A" in line for line in fh)
slow = calls <= int(open(os.path.join(here, "noisy.txt")).read()) and calls % 2 == 0
runs = []
for i in range(int(flags["benchmark_repetitions"])):
    for n in names:
        t = 160.0 if n == "BM_A" and slow else 100.0
        runs.append({"name": n, "repetition_index": i, "real_time": t, "time_unit": "ns", "bytes_per_item": 48.0})
with open(flags["benchmark_out"], "w") as fh:
    json.dump({"benchmarks": runs}, fh)
"""


class Runs(unittest.TestCase):
    def run_goals(self, noisy_calls, reruns):
        d = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, d)
        bench = os.path.join(d, "bin")
        os.makedirs(bench)
        exe = os.path.join(bench, "fake_bench")
        with open(exe, "w") as fh:
            fh.write(FAKE_BENCH)
        os.chmod(exe, 0o755)
        with open(os.path.join(bench, "noisy.txt"), "w") as fh:
            fh.write(str(noisy_calls))
        with open(os.path.join(d, "goals.txt"), "w") as fh:
            fh.write("fake_bench | BM_A | BM_B | <=1.3 | time | a against b\n"
                     "fake_bench | BM_C | - | <=64 | bytes_per_item | bytes of c\n")
        out = os.path.join(d, "out")
        os.makedirs(out)
        p = subprocess.run([sys.executable, SCRIPT, os.path.join(d, "goals.txt"), out, "--run", bench,
                            "--repetitions", "20", "--reruns", str(reruns)], capture_output=True, text=True)
        with open(os.path.join(bench, "calls.txt")) as fh:
            calls = fh.read().splitlines()
        return p.returncode, p.stdout.splitlines(), calls, out

    def test_an_unsure_goal_is_run_again_and_judged_on_every_process(self):
        # Round 1, six invocations: the process medians 1.0, 1.6, 1.0, 1.6, 1.0, 1.6, whose interval (their extremes,
        # at 1 - 2 / 2^6 = 96.9 %) holds the goal: unsure. Round 2 adds six of 1.0: of twelve, the 3rd and 10th are
        # 1.0 and 1.6, unsure again. Round 3 adds six more: of eighteen (fifteen of 1.0), the 5th and 14th are 1.0,
        # at 1 - 2 P(X <= 4) = 96.9 % for X ~ Bin(18, 1/2).
        status, lines, calls, out = self.run_goals(noisy_calls=6, reruns=2)
        self.assertEqual(status, 0, lines)
        self.assertEqual(lines[0], "a against b: 1 x (goal <= 1.3; median of 18 process medians (60 pairs) in 3 rounds, "
                                   "96.9% interval 1-1) met")
        self.assertIn("bytes of c: 48 bytes_per_item (goal <= 64; worst of 20", lines[1])
        # The count goal's benchmark on its own, then the pair's two sides alone, in six invocations a round.
        self.assertEqual(calls, ["^(BM_C)$"] + ["^(BM_A|BM_B)$"] * 18)
        # A round's 20 repetitions of each side, spread over the six and each marked with its own.
        pairs_dir = os.path.join(out, "pairs", "fake_bench")
        first = [f for f in os.listdir(pairs_dir) if f.endswith("-0.json")]
        with open(os.path.join(pairs_dir, first[0])) as fh:
            runs = [r for r in json.load(fh)["benchmarks"] if r["name"] == "BM_A"]
        per_process = [sum(r["process"] == k for r in runs) for k in range(6)]
        self.assertEqual(per_process, [3, 3, 3, 3, 4, 4])
        self.assertEqual(sorted(r["repetition_index"] for r in runs), list(range(20)))

    def test_a_goal_still_unsure_after_its_reruns_is_missed(self):
        status, lines, calls, _ = self.run_goals(noisy_calls=99, reruns=1)
        self.assertEqual(status, 1, lines)
        # Six process medians of 1.0 and six of 1.6: the median is 1.3, the 3rd and 10th of twelve 1.0 and 1.6.
        self.assertEqual(lines[0], "a against b: 1.3 x (goal <= 1.3; median of 12 process medians (40 pairs) in "
                                   "2 rounds, 96.1% interval 1-1.6) unsure MISSED")
        self.assertEqual(calls.count("^(BM_A|BM_B)$"), 12)
        self.assertEqual(lines[-1], "bench goals: 1 met, 1 missed, of 2")

if __name__ == "__main__":
    unittest.main()
