#!/usr/bin/env python3
"""Measures the real window on a virtual X display (Xvfb + Mesa llvmpipe): the time from starting
agvsim (console key already waiting) to its first finished frame, the time of one frame of a busy
scene (7 obstacles, 3 built paths, the candidates of a fourth pair shown), and the GL calls, begin/end
groups and array draws of that frame. Given several builds (--agvsim more than once), it measures them
side by side in one run: launches alternate between the builds, and the busy frames are drawn by all
of them at once, a key to each in turn, so that the machine's load falls on each alike.

A measurement, not a test: it prints the figures. Frames are timed by the frame probe, a small
library preloaded into the program that stamps each frame's glClear and its finished buffer swap
(glFinish after glutSwapBuffers) with CLOCK_MONOTONIC. GL calls are counted by the counting probe in a
separate launch, since counting costs time.

  python3 tests/e2e/measure_timing.py --agvsim old/agvsim --label old --agvsim build/release/agvsim \\
      --label new --probe build/release/tests/e2e/libagvsim_frame_probe.so \\
      --count-probe build/release/tests/e2e/libagvsim_gl_count_probe.so [--rounds 3] [--cores 2]
"""

import argparse
import os
import statistics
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
# The same scene run in mode 'A': the fourth path built and the AGV on path 1.
BUSY_RUN = BUSY_SCENE + "y5 F\ryf"

SCREEN = "1700x900x24"  # room for two windows side by side
WINDOW_STEP = 840       # x of the next build's window


def probe_events(path):
    events = []
    with open(path, "rb") as f:
        for line in f.read().decode("utf-8", "replace").splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[0] == "agvsim-probe":
                events.append((parts[1], int(parts[2])))
    return events


def frames(events, start_kind="clear", end_kind="swap"):
    """(start, end) of every frame: a clear followed by its swap."""
    out, start = [], None
    for kind, t in events:
        if kind == start_kind:
            start = t
        elif kind == end_kind and start is not None:
            out.append((start, t))
            start = None
    return out


def cpu_frames(events):
    """(start, end) of every frame on the drawing thread's CPU clock."""
    return frames(events, "clear-cpu", "swap-cpu")


def call_counts(path):
    """(calls, groups, draws) of every frame the counting probe reported."""
    out = []
    with open(path, "rb") as f:
        for line in f.read().decode("utf-8", "replace").splitlines():
            p = line.split()
            if len(p) == 7 and p[0] == "agvsim-probe" and p[1] == "calls":
                out.append((int(p[2]), int(p[4]), int(p[6])))
    return out


def wait_for(predicate, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.002)
    raise RuntimeError("timed out")


class Build:
    def __init__(self, agvsim, label, index):
        self.agvsim, self.label, self.index = agvsim, label, index


def environment(args, probe):
    env = dict(os.environ, LD_PRELOAD=os.path.abspath(probe))
    if args.cores:
        env["LP_NUM_THREADS"] = str(args.cores)
    return env


def command_prefix(args):
    return ["taskset", "-c", "0-%d" % (args.cores - 1)] if args.cores else []


def log_dir(args, build, what):
    path = os.path.join(args.out, "%d-%s" % (build.index, what))
    os.makedirs(path, exist_ok=True)
    return path


def start(args, build, what, probe):
    return xd.Program(build.agvsim, log_dir=log_dir(args, build, what), env=environment(args, probe),
                      prefix=command_prefix(args))


def stop(prog):
    prog.kill()
    prog.wait(5)


def measure_start_up(args, builds):
    """Per build: (to the first frame's start, to its end, the frame itself) in ms, for every launch."""
    figures = {b.label: [] for b in builds}
    for i in range(args.launches):
        for b in (builds if i % 2 == 0 else builds[::-1]):
            prog = start(args, b, "start-up", args.probe)
            try:
                t0 = prog.started_ns
                prog.answer_console()
                first = wait_for(lambda: frames(probe_events(prog.stderr_path)), 20)[0]
                figures[b.label].append(((first[0] - t0) / 1e6, (first[1] - t0) / 1e6,
                                         (first[1] - first[0]) / 1e6))
            finally:
                stop(prog)
    return figures


def open_busy(args, build, what, probe):
    prog = start(args, build, what, probe)
    prog.answer_console()
    prog.find_window(x=build.index * WINDOW_STEP)
    prog.keys(BUSY_SCENE, delay_ms=5)
    return prog


def measure_busy_frames(args, builds):
    """Per build: the wall and the drawing thread's CPU time in ms of every busy frame, all builds'
    windows open at once."""
    progs = []
    try:
        for b in builds:
            progs.append(open_busy(args, b, "busy", args.probe))
        for b, prog in zip(builds, progs):
            prog.settled(wait=0.5).save_png(os.path.join(args.out, "busy_scene-%d.png" % b.index))
        before = [len(frames(probe_events(p.stderr_path))) for p in progs]
        before_cpu = [len(cpu_frames(probe_events(p.stderr_path))) for p in progs]
        # One key at a time, each drawing one frame (the space bar moves the red candidate).
        for i in range(args.frames):
            for prog in (progs if i % 2 == 0 else progs[::-1]):
                prog.keys(" ")
                time.sleep(0.1)
        time.sleep(0.5)
        wall = {b.label: [(e - s) / 1e6 for s, e in frames(probe_events(p.stderr_path))[n:]]
                for b, p, n in zip(builds, progs, before)}
        cpu = {b.label: [(e - s) / 1e6 for s, e in cpu_frames(probe_events(p.stderr_path))[n:]]
               for b, p, n in zip(builds, progs, before_cpu)}
        return wall, cpu
    finally:
        for prog in progs:
            stop(prog)


def count_busy_calls(args, build):
    """(calls, groups, draws) of the busy frame: the counts of a few frames, which are all alike."""
    prog = open_busy(args, build, "calls", args.count_probe)
    try:
        prog.settled(wait=0.3)
        before = len(call_counts(prog.stderr_path))
        for _ in range(3):
            prog.keys(" ")
            time.sleep(0.2)
        time.sleep(0.3)
        counts = call_counts(prog.stderr_path)[before:]
        return counts[-1] if counts else None
    finally:
        stop(prog)


def summary(values):
    return "median %.1f ms, min %.1f, max %.1f (n=%d)" % (statistics.median(values), min(values),
                                                          max(values), len(values))


def load():
    return "load average %.1f %.1f %.1f on %d cores" % (os.getloadavg() + (os.cpu_count(),))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--agvsim", action="append", required=True, help="a build's agvsim; repeat to compare")
    ap.add_argument("--label", action="append", default=[], help="a name for each --agvsim, in order")
    ap.add_argument("--probe", required=True, help="libagvsim_frame_probe.so")
    ap.add_argument("--count-probe", default=None, help="libagvsim_gl_count_probe.so: count GL calls too")
    ap.add_argument("--launches", type=int, default=10)
    ap.add_argument("--frames", type=int, default=30)
    ap.add_argument("--rounds", type=int, default=1, help="repeat the whole measurement; medians of all")
    ap.add_argument("--cores", type=int, default=0, help="limit to the first N cores (taskset, llvmpipe threads)")
    ap.add_argument("--out", default="build/timing")
    args = ap.parse_args()
    if len(args.label) > len(args.agvsim):
        ap.error("more labels than builds")
    xd.rerun_under_xvfb(sys.argv, screen=SCREEN)
    os.makedirs(args.out, exist_ok=True)
    labels = args.label + [args.agvsim[i] for i in range(len(args.label), len(args.agvsim))]
    builds = [Build(a, l, i) for i, (a, l) in enumerate(zip(args.agvsim, labels))]

    print("before: " + load())
    start_up = {b.label: [] for b in builds}
    busy = {b.label: [] for b in builds}
    busy_cpu = {b.label: [] for b in builds}
    round_medians = {b.label: [] for b in builds}
    for r in range(args.rounds):
        s = measure_start_up(args, builds)
        f, f_cpu = measure_busy_frames(args, builds)
        print("round %d (%s):" % (r + 1, load()))
        for b in builds:
            start_up[b.label] += s[b.label]
            busy[b.label] += f[b.label]
            busy_cpu[b.label] += f_cpu[b.label]
            round_medians[b.label].append(statistics.median(f[b.label]))
            print("  %-12s first frame finished %s; busy frame %s"
                  % (b.label, summary([x[1] for x in s[b.label]]), summary(f[b.label])))
    counts = {b.label: count_busy_calls(args, b) for b in builds} if args.count_probe else {}

    cores = ", %d cores" % args.cores if args.cores else ""
    for b in builds:
        print("%s (%s):" % (b.label, b.agvsim))
        print("  start-up, process start to first frame (%d launches%s):" % (len(start_up[b.label]), cores))
        print("    to the first frame's start:    " + summary([x[0] for x in start_up[b.label]]))
        print("    to the first frame finished:   " + summary([x[1] for x in start_up[b.label]]))
        print("    first frame itself:            " + summary([x[2] for x in start_up[b.label]]))
        print("  busy frame (7 obstacles, 3 paths, candidates; clear to finished swap):")
        print("    " + summary(busy[b.label]))
        if args.rounds > 1:
            print("    medians of the rounds: " + ", ".join("%.1f" % m for m in round_medians[b.label]))
        if busy_cpu[b.label]:
            print("    CPU of the drawing thread: " + summary(busy_cpu[b.label]))
        if counts.get(b.label):
            print("  busy frame: %d GL calls, %d begin/end groups, %d array draws" % counts[b.label])
        print("  picture: " + os.path.join(args.out, "busy_scene-%d.png" % b.index))
    if len(builds) > 1:
        first = statistics.median(busy[builds[0].label])
        for b in builds[1:]:
            print("busy frame, %s / %s: %.1f x" % (builds[0].label, b.label, first / statistics.median(busy[b.label])))
            if busy_cpu[builds[0].label] and busy_cpu[b.label]:
                print("  CPU of the drawing thread: %.1f x" % (statistics.median(busy_cpu[builds[0].label])
                                                           / statistics.median(busy_cpu[b.label])))
    print("after: " + load())
    return 0


if __name__ == "__main__":
    sys.exit(main())
