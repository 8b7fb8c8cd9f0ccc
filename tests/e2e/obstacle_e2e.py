#!/usr/bin/env python3
"""Selecting a placed obstacle that is not the last in the real window, with real pointer events (XTEST
through xdotool) on a virtual X display: F7 (mode 'O', the obstacles kept), a press inside obstacle 2
selects it, a drag carries it, Enter fixes it, Ctrl+Z and Ctrl+Y undo and redo the move. After each step
the window's recorded events replay in the runner to the state of the events sent, and the screenshot
shows every obstacle where the runner puts it and nothing red left where obstacle 2 stood before.

Exit status 0 = pass, 1 = fail, 77 = skipped (tools missing).
"""

import argparse
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pointer_e2e as pe  # noqa: E402
import window_e2e as we  # noqa: E402
import x11drive as xd  # noqa: E402

FIELDS = pe.SCENE_FIELDS + ("obstacles", "edited_obstacle", "obstacle_count")


class Session(pe.Session):
    FIELDS = FIELDS  # compared between the keys sent and the keys the window recorded

    def named(self, name, script):
        """A key xdotool names (F7, ctrl+z) and its text in the runner's key syntax."""
        self._xdotool("key", "--window", self.prog.window, name)
        self.script += script

    def check(self, c, name):
        """The settled screenshot, and the runner's state after the events the window recorded, which
        must be the state after the events sent, obstacles included."""
        img = self.prog.settled()
        img.save_png(os.path.join(self.out, name + ".png"))
        with open(os.path.join(self.out, name + ".keys"), "w", encoding="utf-8") as f:
            f.write(self.script)
        sent = self._runner(name + ".sent", ["--keys", self.script])
        recorded = self._runner(name, ["--keys-file", self.record])
        differ = [k for k in self.FIELDS if sent.get(k) != recorded.get(k)]
        c.that(not differ, "%s: the recorded events replay to the state of the events sent%s" % (
            name, " (%s)" % differ if differ else ""))
        return img, recorded


# Shape 4, the inverted T, in its own coordinates (vertices counter-clockwise).
INVERTED_T = [(-1.5, -1.0), (1.5, -1.0), (1.5, 0.0), (0.25, 0.0), (0.25, 1.0), (-0.25, 1.0), (-0.25, 0.0),
              (-1.5, 0.0)]


INSET = ((0, 0), (-2, 0), (2, 0), (0, -2), (0, 2))  # pixels 2 px inside every edge


def outline_red(img, state, pose):
    """The fraction of the inverted T's outline at pose (heading 0) that is drawn red, sampled every
    other pixel, but for its number's disk at the pose."""
    view = we.View(state)
    poly = [view.pixel(pose[0] + u, pose[1] + w) for u, w in INVERTED_T]
    label = view.pixel(pose[0], pose[1])
    xs, ys = [p[0] for p in poly], [p[1] for p in poly]
    inside = [(x, y) for y in range(min(ys) + 2, max(ys) - 1, 2) for x in range(min(xs) + 2, max(xs) - 1, 2)
              if all(we.point_in_polygon(x + 0.5 + dx, y + 0.5 + dy, poly) for dx, dy in INSET)
              and math.hypot(x - label[0], y - label[1]) > 14]
    red = sum(1 for x, y in inside if img.inside(x, y) and xd.is_red(img.px(x, y)))
    return red / max(len(inside), 1), len(inside)


def check_moved(c, img, state, label, at, away):
    """Obstacle 2 stands at `at` (x, y) in the runner's state and is drawn there; its other place `away`
    holds no red beyond what other obstacles put there."""
    o = state["obstacles"][1]
    ok = o is not None and abs(o["pose"][0] - at[0]) < 1e-9 and abs(o["pose"][1] - at[1]) < 1e-9
    c.that(ok, "%s: obstacle 2 at (%.3f, %.3f) in the runner (%s)" % (label, at[0], at[1], o))
    we.check_obstacles(c, img, state)
    fraction, n = outline_red(img, state, at)
    c.that(n > 100 and fraction > 0.98, "%s: obstacle 2's outline filled red at %.0f%% of %d pixels"
           % (label, 100 * fraction, n))
    view = we.View(state)
    px, py = view.pixel(*away)
    left = sum(1 for y in range(py - 6, py + 7) for x in range(px - 6, px + 7) if xd.is_red(img.px(x, y)))
    c.that(left == 0, "%s: no red left at obstacle 2's other place (%d, %d): %d pixels" % (label, px, py, left))


def scenario(args, c):
    with pe.recorded_window(args, Session) as s:
        img, state = s.check(c, "start")
        before = tuple(state["obstacles"][1]["pose"][:2])
        # The T's base, 0.5 m below its origin: the point grabbed.
        grab = we.View(state).pixel(before[0], before[1] - 0.5)
        base_centre = (before[0], before[1] - 0.5)

        s.named("F7", "\\<F7>")
        s.move(*grab)
        s.down(1)
        img, state = s.check(c, "selected")
        c.that(state["mode"] == "O" and state["obstacle_step"] == 1 and state["edited_obstacle"] == 2,
               "a press inside obstacle 2 selects it: mode %s, step %d, editing %d" % (
                   state["mode"], state["obstacle_step"], state["edited_obstacle"]))
        c.that(state["status"].startswith("Obstacle 2 selected"), "the status line: %r" % state["status"])

        # 80 and 40 pixels are 2 m right and 1 m down at the start view's 40 pixels per metre.
        s.move(grab[0] + 40, grab[1] + 20)
        s.move(grab[0] + 80, grab[1] + 40)
        s.up(1)
        img, state = s.check(c, "dragged")
        moved = (before[0] + 2.0, before[1] - 1.0)
        check_moved(c, img, state, "dragged", moved, base_centre)
        c.that(state["obstacles"][0]["pose"] == [-4.0, -2.2, 0.0] and state["obstacles"][2]["pose"] == [0.0, -1.0, 0.0],
               "obstacles 1 and 3 stay: %s" % state["obstacles"])

        s.keys("\r")
        img, state = s.check(c, "fixed")
        c.that(state["obstacle_step"] == 2, "Enter fixes it: step %d" % state["obstacle_step"])
        check_moved(c, img, state, "fixed", moved, base_centre)

        s.named("ctrl+z", "\\x1a")
        img, state = s.check(c, "undone")
        c.that(state["status"] == "Undone", "Ctrl+Z: %r" % state["status"])
        check_moved(c, img, state, "undone", before, (moved[0], moved[1] - 0.5))

        s.named("ctrl+y", "\\x19")
        img, state = s.check(c, "redone")
        c.that(state["status"] == "Redone", "Ctrl+Y: %r" % state["status"])
        check_moved(c, img, state, "redone", moved, base_centre)


def run(scenario_of, doc):
    """The command line of a window scenario: under Xvfb, skipped without the X tools, 1 on any failed check."""
    ap = argparse.ArgumentParser(description=doc.splitlines()[0])
    ap.add_argument("--agvsim", required=True)
    ap.add_argument("--runner", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    xd.rerun_under_xvfb(sys.argv)
    missing = xd.missing_tools()
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return xd.SKIP
    os.makedirs(args.out, exist_ok=True)
    c = we.Checks()
    try:
        scenario_of(args, c)
    except (we.Failure, RuntimeError, subprocess.SubprocessError, OSError, KeyError, IndexError, TypeError,
            StopIteration) as e:
        c.that(False, "%s: %s" % (type(e).__name__, e))
    print("%d checks passed, %d failed; pictures and logs in %s" % (c.passed, len(c.failures), args.out))
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(run(scenario, __doc__))
