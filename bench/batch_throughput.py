#!/usr/bin/env python3
"""Variants per second of agvsim-batch on one core and on every core, against the loop a user writes
without it (one agvsim-run process per variant: its scene file, F2, its JSON parsed), in one run.

    bench/batch_throughput.py --batch build/release/agvsim-batch --runner build/release/agvsim-run \
        --scene examples/scenes/seven-obstacles.agvsim.json --variants 1000 [--loop-variants 1000]

The loop runs on the scenes the batch writes (their stored route dropped, so each process searches
for it as the batch did) and its lengths are checked against the batch's rows."""
import argparse
import csv
import json
import os
import subprocess
import tempfile
import time


def timed(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--batch", required=True)
    ap.add_argument("--runner", required=True)
    ap.add_argument("--scene", required=True)
    ap.add_argument("--variants", type=int, default=1000)
    ap.add_argument("--loop-variants", type=int, default=None, help="variants the runner loop runs (default all)")
    ap.add_argument("--jitter", default="0.2,5")
    args = ap.parse_args()
    cores = os.cpu_count()
    with tempfile.TemporaryDirectory() as tmp:
        base = [args.batch, args.scene, "--variants", str(args.variants), "--seed", "1",
                "--jitter-obstacles", args.jitter]
        results = {}
        for jobs in (1, cores):
            out = os.path.join(tmp, "rows-%d.csv" % jobs)
            results[jobs] = timed(base + ["--jobs", str(jobs), "--csv", out])
        assert open(os.path.join(tmp, "rows-1.csv")).read() == open(os.path.join(tmp, "rows-%d.csv" % cores)).read()
        scenes = os.path.join(tmp, "scenes")
        os.mkdir(scenes)
        subprocess.run(base + ["--csv", os.path.join(tmp, "rows.csv"), "--write-scenes", scenes], check=True)
        rows = list(csv.DictReader(open(os.path.join(tmp, "rows.csv"))))
        loop_n = min(args.loop_variants or args.variants, args.variants)
        files = []
        for v in range(1, loop_n + 1):
            path = os.path.join(scenes, "variant-%06d.agvsim.json" % v)
            doc = json.load(open(path))
            doc["paths"] = []
            with open(path, "w") as f:
                json.dump(doc, f)
            files.append(path)
        start = time.perf_counter()
        mismatches = 0
        for v, path in enumerate(files, 1):
            out = subprocess.run([args.runner, "--scene", path, "--keys", "\\<F2>", "--json", "-"], check=True,
                                 capture_output=True, text=True).stdout
            route = json.loads(out)["route"]
            row = rows[v - 1]
            if route["found"] != (row["status"] == "ok") or (route["found"] and repr(route["length"]) != repr(float(row["length"]))):
                mismatches += 1
        loop = time.perf_counter() - start
    one = args.variants / results[1]
    every = args.variants / results[cores]
    looped = loop_n / loop
    print("%d variants of %s" % (args.variants, os.path.basename(args.scene)))
    print("  agvsim-batch --jobs 1:  %7.2f s  %8.1f variants/s" % (results[1], one))
    print("  agvsim-batch --jobs %d: %7.2f s  %8.1f variants/s  (parallel efficiency %.2f of %d cores)"
          % (cores, results[cores], every, every / one / cores, cores))
    print("  runner loop (%d processes): %7.2f s  %8.1f variants/s; %d lengths differ from the batch's"
          % (loop_n, loop, looped, mismatches))
    print("  batch / loop: %.1fx on one core, %.1fx on every core" % (one / looped, every / looped))


if __name__ == "__main__":
    main()
