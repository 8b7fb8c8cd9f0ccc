#!/usr/bin/env python3
"""The real window driven by real pointer events (XTEST through xdotool) on a virtual X display.

A click moves P0 to the clicked pixel, drags turn it, a click in mode 'T' picks a candidate, the wheel
zooms about the pointer and a right drag pans, with the title still on top after the pan. Each
screenshot is checked against the headless runner given the same events in its key syntax.

Exit status 0 = pass, 1 = fail, 77 = skipped (tools missing).
"""

import argparse
import contextlib
import json
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_e2e as we  # noqa: E402
import x11drive as xd  # noqa: E402

BUTTONS = {1: "L", 2: "M", 3: "R"}
# What the pointer and the keys change; the frame count and the pointer's last pixel may differ when
# the X server reports more motion than was sent.
SCENE_FIELDS = ("mode", "pose_step", "obstacle_step", "tangent_state", "P0", "Pf", "view", "candidate_index",
                "path_number", "run_path", "run_sample", "paths", "status")
KEY_ESCAPES = {"\r": "\\r", "\n": "\\n", "\x1b": "\\e", "\\": "\\\\", "\b": "\\b"}


class Session:
    """The window and the runner's key string of everything sent to it, event by event."""

    def __init__(self, prog, runner, out, record):
        self.prog, self.runner, self.out, self.record = prog, runner, out, record
        self.script = ""
        self.x = self.y = None
        self.held = None

    def _xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], check=True, timeout=10, capture_output=True)

    def keys(self, text):
        self.prog.keys(text)
        self.script += "".join(KEY_ESCAPES.get(ch, ch) for ch in text)

    def move(self, x, y):
        self._xdotool("mousemove", "--window", self.prog.window, x, y)
        self.x, self.y = x, y
        self.script += "\\<%s %d %d>" % ("Drag" if self.held else "Move", x, y)

    def down(self, button):
        self._xdotool("mousedown", button)
        self.held = button
        self.script += "\\<Press %s %d %d>" % (BUTTONS[button], self.x, self.y)

    def up(self, button):
        self._xdotool("mouseup", button)
        self.held = None
        self.script += "\\<Release %s %d %d>" % (BUTTONS[button], self.x, self.y)

    def click(self, button):
        self._xdotool("click", button)
        if button in (4, 5):
            self.script += "\\<Wheel %+d %d %d>" % (1 if button == 4 else -1, self.x, self.y)
        else:
            self.script += "\\<Press %s %d %d>\\<Release %s %d %d>" % (
                BUTTONS[button], self.x, self.y, BUTTONS[button], self.x, self.y)

    def _runner(self, name, keys_args):
        path = os.path.join(self.out, name + ".json")
        r = subprocess.run([self.runner, "--console-key", "x"] + keys_args + ["--json", path, "--samples", "--world"],
                           capture_output=True, timeout=60)
        if r.returncode != 0:
            raise we.Failure("agvsim-run failed (%d): %s" % (r.returncode, r.stderr.decode()))
        with open(path, encoding="utf-8") as f:
            return json.load(f)

    def check(self, c, name):
        """The settled screenshot, and the runner's state after the events the window recorded, which
        must be the state after the events sent."""
        img = self.prog.settled()
        img.save_png(os.path.join(self.out, name + ".png"))
        with open(os.path.join(self.out, name + ".keys"), "w", encoding="utf-8") as f:
            f.write(self.script)
        sent = self._runner(name + ".sent", ["--keys", self.script])
        recorded = self._runner(name, ["--keys-file", self.record])
        same = all(sent[k] == recorded[k] for k in SCENE_FIELDS)
        c.that(same, "%s: the recorded events replay to the state of the events sent%s" % (
            name, "" if same else " (%s)" % [k for k in SCENE_FIELDS if sent[k] != recorded[k]]))
        return img, recorded


def pixel_world(px, py, zoom=0.1, pan=(0.0, 0.0)):
    """World metres at the centre of a window pixel, as the program maps it."""
    vx = (2 * px + 1) / 800.0 - 1.0
    vy = 1.0 - (2 * py + 1) / 800.0
    return (vx - pan[0]) / zoom, (vy - pan[1]) / zoom


def marker_centre(img, px, py, radius=8):
    """Centre of the AGV's white reference disk near a pixel: the white pixels enclosed by red."""
    pts = []
    for y in range(py - radius, py + radius + 1):
        for x in range(px - radius, px + radius + 1):
            if not (img.inside(x, y) and xd.is_white(img.px(x, y))):
                continue
            left = any(xd.is_red(img.px(x - d, y)) for d in range(1, 6) if img.inside(x - d, y))
            right = any(xd.is_red(img.px(x + d, y)) for d in range(1, 6) if img.inside(x + d, y))
            if left and right:
                pts.append((x + 0.5, y + 0.5))
    if not pts:
        return None
    return sum(p[0] for p in pts) / len(pts), sum(p[1] for p in pts) / len(pts)


def body_direction(img, cx, cy, radius=56):
    """Screen heading (radians, counter-clockwise, y up) from the reference point to the centroid of the
    red pixels around it: the body reaches 1.2 m ahead of the reference point and 0.2 m behind it."""
    sx = sy = n = 0
    for y in range(int(cy) - radius, int(cy) + radius + 1):
        for x in range(int(cx) - radius, int(cx) + radius + 1):
            if img.inside(x, y) and math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= radius and xd.is_red(img.px(x, y)):
                sx += x + 0.5 - cx
                sy += y + 0.5 - cy
                n += 1
    return math.atan2(-sy, sx), n


def angle_gap(a, b):
    return abs((a - b + math.pi) % (2 * math.pi) - math.pi)


def check_pose(c, img, state, label, pixel, heading):
    """P0 where the click put it (within a pixel's width), drawn there, turned as the runner says."""
    p0 = state["P0"]
    want = pixel_world(*pixel)
    c.that(math.hypot(p0[0] - want[0], p0[1] - want[1]) <= 0.025,
           "%s: P0 (%.4f, %.4f) m is the clicked pixel's centre (%.4f, %.4f) m" % (label, p0[0], p0[1], *want))
    c.that(angle_gap(p0[2], heading) < 1e-9, "%s: P0 heading %.4f rad (expected %.4f)" % (label, p0[2], heading))
    centre = marker_centre(img, *pixel)
    c.that(centre is not None and math.hypot(centre[0] - (pixel[0] + 0.5), centre[1] - (pixel[1] + 0.5)) <= 1.0,
           "%s: the AGV's reference point is drawn at the clicked pixel (found %s)" % (label, centre))
    if centre is not None:
        seen, n = body_direction(img, *centre)
        c.that(n > 300 and angle_gap(seen, p0[2]) < math.radians(12),
               "%s: the AGV's body points at %.0f deg on the screen, the runner's heading %.0f deg (%d red px)"
               % (label, math.degrees(seen), math.degrees(p0[2]), n))


def candidate_midpoint(state, k):
    pair = next(t for t in state["tangents"] if (t["first"], t["second"]) == (14, 1))
    ia, ib = pair["candidates"][k]
    a = we.contour_point(state, 14, ia)
    b = we.contour_point(state, 1, ib)
    view = we.View(state)
    return view.pixel((a[0] + b[0]) / 2, (a[1] + b[1]) / 2), len(pair["candidates"])


def title_pixels(img):
    band = (0, 2, 620, 26)
    return img.count(xd.is_text_grey, band)


@contextlib.contextmanager
def recorded_window(args, session_class):
    """The real window started with --record (the record file new), its console answered, and a session of
    session_class over it; the window is killed when the block ends."""
    record = os.path.join(args.out, "session.keys")
    if os.path.exists(record):
        os.remove(record)
    prog = xd.Program(args.agvsim, log_dir=args.out, args=("--record", record))
    try:
        prog.answer_console()
        prog.find_window()
        yield session_class(prog, args.runner, args.out, record)
    finally:
        prog.kill()


def scenario(args, c):
    with recorded_window(args, Session) as s:
        img, state = s.check(c, "start")
        title_at_start = title_pixels(img)
        start_heading = state["P0"][2]

        # Mode P: a click moves P0, a drag turns it; the keys then go on from there.
        s.move(480, 600)
        s.click(1)
        img, state = s.check(c, "p0_clicked")
        check_pose(c, img, state, "click, the heading kept", (480, 600), start_heading)
        s.down(1)
        s.move(560, 600)
        s.up(1)
        img, state = s.check(c, "p0_turned_right")
        check_pose(c, img, state, "drag to the right", (480, 600), 0.0)
        s.move(480, 600)
        s.down(1)
        s.move(480, 520)
        s.move(440, 520)
        s.up(1)
        img, state = s.check(c, "p0_turned_up_left")
        check_pose(c, img, state, "drag up and left", (480, 600), math.atan2(80, -40))

        # Mode 'T': a click on a candidate's line highlights it.
        s.keys("\r\rTS 1\r")
        img, state = s.check(c, "candidates")
        (px, py), count = candidate_midpoint(state, 1)
        c.that(count >= 2 and state["candidate_index"] == 0, "pair S 1: %d candidates, the first highlighted" % count)
        s.move(px, py)
        s.click(1)
        img, state = s.check(c, "candidate_clicked")
        c.that(state["candidate_index"] == 1, "the click at (%d, %d) picked candidate %d" % (px, py, state["candidate_index"]))
        we.check_candidates(c, img, state, (14, 1), state["candidate_index"])

        # Mode 'A': the wheel zooms about the pointer, a right drag pans the wall over the title.
        s.keys("y1 F\ryf")
        s.move(600, 200)
        s.click(4)
        img, state = s.check(c, "wheel_in")
        zoom = state["view"]["zoom"]
        here = pixel_world(600, 200, zoom, state["view"]["pan"])
        c.that(abs(zoom - 0.1 / 0.9) < 1e-15 and math.hypot(here[0] - pixel_world(600, 200)[0],
                                                             here[1] - pixel_world(600, 200)[1]) < 1e-9,
               "wheel up: zoom %.6f, the world point under the pointer stays there" % zoom)
        we.check_obstacles(c, img, state)
        s.click(5)
        img, state = s.check(c, "wheel_out")
        c.that(abs(state["view"]["zoom"] - 0.1) < 1e-15, "wheel down: zoom back to %.6f" % state["view"]["zoom"])
        s.move(400, 450)
        s.down(3)
        s.move(400, 420)
        s.move(400, 388)
        s.up(3)
        img, state = s.check(c, "panned")
        c.that(abs(state["view"]["pan"][1] - 0.155) < 1e-12, "right drag: pan %s" % state["view"]["pan"])
        we.check_obstacles(c, img, state)
        # The wall now lies under the title; the title is still drawn in full over it.
        wall = img.count(xd.is_red, (0, 2, 620, 26))
        shown = title_pixels(img)
        c.that(wall > 2000 and shown >= 0.97 * title_at_start,
               "after the pan the title is on top: %d of %d title pixels over %d red wall pixels"
               % (shown, title_at_start, wall))
        we.check_run(c, img, state, "panned")

        s.prog.quit_key("Escape")
        rc = s.prog.wait(10)
        c.that(rc == 0, "ESC in mode A ends the program with status 0 (got %s)" % rc)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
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
        scenario(args, c)
    except (we.Failure, RuntimeError, subprocess.SubprocessError, OSError, KeyError, IndexError,
            StopIteration) as e:
        c.that(False, "%s: %s" % (type(e).__name__, e))
    print("%d checks passed, %d failed; pictures and logs in %s" % (c.passed, len(c.failures), args.out))
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
