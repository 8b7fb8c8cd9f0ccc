#!/usr/bin/env python3
"""Measures the real window on a virtual X display (Xvfb + Mesa llvmpipe): the time from starting
agvsim (console key already waiting) to its first finished frame, and the time of one frame of a
busy scene (7 obstacles, 3 built paths, the candidates of a fourth pair shown).

A measurement, not a test: it prints the figures. Frames are timed by the frame probe, a small
library preloaded into the program that stamps each frame's glClear and its finished buffer swap
(glFinish after glutSwapBuffers) with CLOCK_MONOTONIC.

  python3 tests/e2e/measure_timing.py --agvsim build/release/agvsim \\
      --probe build/release/tests/e2e/libagvsim_frame_probe.so [--launches 10] [--cores 2]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11drive as xd  # noqa: E402

# Seven obstacles, each chosen, moved in 0.2 m steps from the origin and confirmed.
OBSTACLES = [("1", "x" * 20 + "Y" * 10), ("2", "X" * 20 + "y" * 15), ("3", "Y" * 22),
             ("4", "x" * 15 + "y" * 15), ("5", "X" * 15 + "Y" * 10), ("6", "y" * 25),
             ("1", "x" * 25 + "Y" * 25)]
BUSY_SCENE = ("O" + "c".join(d + m + "\r" for d, m in OBSTACLES) + "n"
              + "T" + "S 4\ry4 F\ryc" + "S 1\ry1 F\ryc" + "S 6\ry6 2\ry2 F\ryc" + "S 5\r")


def probe_events(path):
    events = []
    with open(path, "rb") as f:
        for line in f.read().decode("utf-8", "replace").splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[0] == "agvsim-probe":
                events.append((parts[1], int(parts[2])))
    return events


def frames(events):
    """(start, end) of every frame: a clear followed by its swap."""
    out, start = [], None
    for kind, t in events:
        if kind == "clear":
            start = t
        elif kind == "swap" and start is not None:
            out.append((start, t))
            start = None
    return out


def wait_for(predicate, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.002)
    raise RuntimeError("timed out")


def environment(args):
    env = dict(os.environ, LD_PRELOAD=os.path.abspath(args.probe))
    if args.cores:
        env["LP_NUM_THREADS"] = str(args.cores)
    return env


def command_prefix(args):
    return ["taskset", "-c", "0-%d" % (args.cores - 1)] if args.cores else []


def measure_start_up(args, out_dir):
    figures = []
    for i in range(args.launches):
        prog = None
        try:
            # The console key is written at once, so the wait for it costs nothing.
            prog = xd.Program(args.agvsim, log_dir=out_dir, env=environment(args),
                              prefix=command_prefix(args))
            t0 = prog.started_ns
            prog.answer_console()
            first = wait_for(lambda: frames(probe_events(prog.stderr_path)), 20)[0]
            figures.append(((first[0] - t0) / 1e6, (first[1] - t0) / 1e6, (first[1] - first[0]) / 1e6))
        finally:
            if prog is not None:
                prog.kill()
                prog.wait(5)
    return figures


def measure_busy_frame(args, out_dir):
    prog = xd.Program(args.agvsim, log_dir=out_dir, env=environment(args), prefix=command_prefix(args))
    try:
        prog.answer_console()
        prog.find_window()
        prog.keys(BUSY_SCENE, delay_ms=5)
        prog.settled(wait=0.5).save_png(os.path.join(out_dir, "busy_scene.png"))
        before = len(frames(probe_events(prog.stderr_path)))
        # One key at a time, each drawing one frame (the space bar moves the red candidate).
        for _ in range(args.frames):
            prog.keys(" ")
            time.sleep(0.15)
        time.sleep(0.5)
        all_frames = frames(probe_events(prog.stderr_path))
        return [(e - s) / 1e6 for s, e in all_frames[before:]]
    finally:
        prog.kill()
        prog.wait(5)


def summary(values):
    return "median %.1f ms, min %.1f, max %.1f (n=%d)" % (statistics.median(values), min(values),
                                                          max(values), len(values))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--agvsim", required=True)
    ap.add_argument("--probe", required=True, help="libagvsim_frame_probe.so")
    ap.add_argument("--launches", type=int, default=10)
    ap.add_argument("--frames", type=int, default=30)
    ap.add_argument("--cores", type=int, default=0, help="limit to the first N cores (taskset, llvmpipe threads)")
    ap.add_argument("--out", default="build/timing")
    args = ap.parse_args()
    xd.rerun_under_xvfb(sys.argv)
    os.makedirs(args.out, exist_ok=True)

    start_up = measure_start_up(args, args.out)
    print("start-up, process start to first frame (%d launches%s):"
          % (len(start_up), ", %d cores" % args.cores if args.cores else ""))
    print("  to the first frame's start:    " + summary([f[0] for f in start_up]))
    print("  to the first frame finished:   " + summary([f[1] for f in start_up]))
    print("  first frame itself:            " + summary([f[2] for f in start_up]))
    busy = measure_busy_frame(args, args.out)
    print("busy frame (7 obstacles, 3 paths, candidates; clear to finished swap):")
    print("  " + summary(busy))
    print("  picture: " + os.path.join(args.out, "busy_scene.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
