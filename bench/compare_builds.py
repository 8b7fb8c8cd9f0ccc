#!/usr/bin/env python3
"""Two builds' benchmarks side by side in one run: rounds alternate between the builds so that both see
the same machine load, and each benchmark's median real time per build and the ratio are printed.

    bench/compare_builds.py --base ../base/build/release --new build/release \\
        --bench bench_route:'BM_RouteSevenObstacles' --bench bench_forward_path --rounds 5

With --cpu the CPU time is compared instead of the real time (on a loaded machine the real time of a
single-threaded benchmark mostly measures the waits). A benchmark found in one build only is printed alone (OMPL's Dubins lives in bench_forward_path). With
--runner-keys N, the headless runner is timed on N mixed keys the same way (bench/runner_throughput.py's
key file, passed as --keys-file).
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from runner_throughput import key_file  # noqa: E402


def run_bench(build, name, flt, reps, cpu):
    exe = os.path.join(build, "bench", name)
    if not os.path.exists(exe):
        return {}
    # The JSON goes to a file: a program with a reporter of its own keeps that on stdout.
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        cmd = [exe, f"--benchmark_out={out.name}", "--benchmark_out_format=json", f"--benchmark_repetitions={reps}"]
        if flt:
            cmd.append(f"--benchmark_filter={flt}")
        subprocess.run(cmd, check=True, capture_output=True, text=True)
        report = json.load(open(out.name))
    times = {}
    for b in report["benchmarks"]:
        if b.get("run_type") == "aggregate" or "error_occurred" in b:
            continue
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        times.setdefault(f"{name}/{b['run_name']}", []).append(b["cpu_time" if cpu else "real_time"] * scale)
    return times


def run_runner(build, keys_path, tmp, cpu):
    cmd = [os.path.join(build, "agvsim-run"), "--keys-file", keys_path, "--json", os.path.join(tmp, "s.json")]
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.devnull, os.O_WRONLY)
        os.dup2(fd, 1)
        os.dup2(fd, 2)
        os.execv(cmd[0], cmd)
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        raise SystemExit(f"{cmd[0]} failed with status {status}")
    return usage.ru_utime + usage.ru_stime if cpu else time.monotonic() - start


def fmt(t):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if t >= scale:
            return f"{t / scale:8.3f} {unit}"
    return f"{t / 1e-9:8.1f} ns"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--base", required=True, help="build folder of the older build")
    ap.add_argument("--new", required=True, help="build folder of this build")
    ap.add_argument("--bench", action="append", default=[], help="program[:filter], repeatable")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--repetitions", type=int, default=1, help="benchmark repetitions per round")
    ap.add_argument("--runner-keys", type=int, default=0)
    ap.add_argument("--cpu", action="store_true", help="compare CPU time rather than real time")
    a = ap.parse_args()
    results = {"base": {}, "new": {}}
    with tempfile.TemporaryDirectory() as tmp:
        keys_path = os.path.join(tmp, "keys.txt")
        if a.runner_keys:
            with open(keys_path, "w") as f:
                f.write(key_file(a.runner_keys, 1))
        for r in range(a.rounds):
            order = ["base", "new"] if r % 2 == 0 else ["new", "base"]
            for which in order:
                build = a.base if which == "base" else a.new
                for spec in a.bench:
                    name, _, flt = spec.partition(":")
                    for k, v in run_bench(build, name, flt, a.repetitions, a.cpu).items():
                        results[which].setdefault(k, []).extend(v)
                if a.runner_keys:
                    key = f"agvsim-run/{a.runner_keys} mixed keys"
                    results[which].setdefault(key, []).append(run_runner(build, keys_path, tmp, a.cpu))
    names = list(dict.fromkeys(list(results["base"]) + list(results["new"])))
    what = "CPU" if a.cpu else "real"
    print(f"{'benchmark':60} {'base':>11} {'new':>11} {'base/new':>9}   ({what} time, medians of {a.rounds} rounds)")
    for n in names:
        b = results["base"].get(n)
        w = results["new"].get(n)
        mb = statistics.median(b) if b else None
        mw = statistics.median(w) if w else None
        ratio = f"{mb / mw:8.2f}x" if mb and mw else ""
        print(f"{n:60} {fmt(mb) if mb else '-':>11} {fmt(mw) if mw else '-':>11} {ratio:>9}")


if __name__ == "__main__":
    main()
