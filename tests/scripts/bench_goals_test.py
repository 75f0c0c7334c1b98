#!/usr/bin/env python3
"""scripts/bench_goals.py on a small results fixture (tests/scripts/data, made by make_fixture.py)."""
import json
import os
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
        self.assertIn("fast against plain, in different time units: 1.2 x (goal <= 1.25; fastest of 5; median 1.2, "
                      "spread 5.0% / 5.0%) met", lines)
        self.assertIn("fast on its own, in its unit: 118 us (goal <= 130; fastest of 5; median 120", lines[1])
        # Counts are judged at their worst, rates at their highest.
        self.assertIn("bytes per item from a counter: 48 bytes_per_item (goal <= 64; worst of 5", lines[2])
        self.assertIn("download against the tool: 0.952 x (goal >= 0.9; highest of 5", lines[3])

    def test_a_busy_machine_does_not_decide_a_time_goal(self):
        # Three of five runs of the path and one of the baseline were slowed by other work: the medians give
        # 300 / 101 = 2.97x, the fastest runs 100 / 99 = 1.01x, which is what the path costs; spreads (320 - 100) / 300
        # and (300 - 99) / 101.
        with tempfile.TemporaryDirectory() as tmp:
            with open(os.path.join(tmp, "busy.txt"), "w") as fh:
                fh.write("demo_bench | BM_Busy | BM_BusyBase | <=1.1 | time | busy against its baseline\n")
            p = subprocess.run([sys.executable, SCRIPT, os.path.join(tmp, "busy.txt"), RESULTS],
                               capture_output=True, text=True)
        lines = p.stdout.splitlines()
        self.assertEqual(p.returncode, 0, lines)
        self.assertEqual(lines[0], "busy against its baseline: 1.01 x (goal <= 1.1; fastest of 5; median 2.97, "
                                   "spread 73.3% / 199.0%) met")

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
        # 101 / 100: the second fastest of each side.
        self.assertIn("a against b: 1.01 x (goal <= 1.5; fastest but one of 12;", lines[0])


if __name__ == "__main__":
    unittest.main()
