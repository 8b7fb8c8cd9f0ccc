#!/usr/bin/env python3
"""Obstacles of a typed size in the real window, keys sent with xdotool on a virtual X display: in mode
'O', 7 asks for a rectangle's length and width on the prompt line, a size out of bounds is said on the
status line and the line stays for a correction (Backspace), Return places it; 8 does the same for a
circle's radius. After each step the window's recorded keys replay in the runner to the state of the keys
sent (the world's contours included), and the screenshot shows each obstacle red over exactly the area its
size gives, with its blue limit contour around it.

Exit status 0 = pass, 1 = fail, 77 = skipped (tools missing).
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import obstacle_e2e as oe  # noqa: E402
import pointer_e2e as pe  # noqa: E402
import window_e2e as we  # noqa: E402
import x11drive as xd  # noqa: E402

FIELDS = pe.SCENE_FIELDS + ("status", "obstacles", "obstacle_count", "world")


class Session(oe.Session):
    FIELDS = FIELDS


def red_area(img, view, inside, box):
    """The red pixels among those whose centres `inside` (world x, y) accepts, and the count of those pixels,
    over the pixel box (x0, y0, x1, y1)."""
    x0, y0, x1, y1 = box
    red, total = [], 0
    for py in range(y0, y1 + 1):
        for px in range(x0, x1 + 1):
            # Pixel centre back to world metres.
            vx = (px + 0.5) * 2.0 / view.width - 1.0
            vy = (view.height - 1 - py + 0.5) * 2.0 / view.height - 1.0
            wx = (vx - view.pan[0]) / view.zoom
            wy = (vy - view.pan[1]) / view.zoom
            if not inside(wx, wy) or not img.inside(px, py):
                continue
            total += 1
            if xd.is_red(img.px(px, py)):
                red.append((px, py))
    return red, total


def check_sized(c, img, state, k, label, half_x, half_y, is_circle):
    """Obstacle k (heading 0) covers exactly the rectangle of half sides half_x, half_y or the circle of
    radius half_x: red inside, 2 px in from its edge, and no red in a 3 px band outside it (the scenario
    keeps the obstacles off the free-space path's red line)."""
    view = we.View(state)
    o = state["obstacles"][k - 1]
    cx, cy = o["pose"][0], o["pose"][1]
    ppm = view.pixels_per_metre()
    inset, band = 2.0 / ppm, 3.0 / ppm
    label_r = 14.0 / ppm  # the number's disk

    def dist(x, y):
        """How far inside (positive) or outside (negative) the shape a world point lies, in metres."""
        if is_circle:
            return half_x - math.hypot(x - cx, y - cy)
        return min(half_x - abs(x - cx), half_y - abs(y - cy))

    reach = half_x + 0.5 if is_circle else max(half_x, half_y) + 0.5
    a = view.pixel(cx - reach, cy + reach)
    b = view.pixel(cx + reach, cy - reach)
    box = (a[0], a[1], b[0], b[1])
    red, total = red_area(img, view, lambda x, y: dist(x, y) > inset and math.hypot(x - cx, y - cy) > label_r, box)
    fraction = len(red) / max(total, 1)
    c.that(total > 200 and fraction > 0.98, "%s: obstacle %d red over %.1f%% of the %d pixels inside its size"
           % (label, k, 100 * fraction, total))
    outside, ring = red_area(img, view, lambda x, y: -band < dist(x, y) < -inset, box)
    c.that(ring > 50 and not outside, "%s: obstacle %d: no red just outside its size (%d of %d pixels%s)"
           % (label, k, len(outside), ring, ": %s" % outside[:8] if outside else ""))


def scenario(args, c):
    with pe.recorded_window(args, Session) as s:
        s.keys("\r\rO7")
        s.keys("99 1.1\r")
        img, state = s.check(c, "too_long")
        c.that(state["status"] == "Rectangle length: outside 0.05 to 60 m",
               "a length out of bounds is said: %r" % state["status"])
        c.that(state["obstacle_count"] == 0, "nothing placed yet: %d" % state["obstacle_count"])

        # The line stays: Backspace back to the length, then the size meant.
        s.keys("\b" * len("99 1.1") + "2.7 1.1\r")
        s.keys("X" * 10 + "y" * 15 + "\r")
        img, state = s.check(c, "rectangle")
        o = state["obstacles"][0] if state["obstacles"] else None
        c.that(o is not None and o["kind"] == "rectangle" and abs(o["pose"][0] - 2.0) < 1e-9
               and abs(o["pose"][1] + 3.0) < 1e-9,
               "the rectangle placed and moved to (2, -3): %s" % o)
        we.check_obstacles(c, img, state)
        check_sized(c, img, state, 1, "rectangle", 1.35, 0.55, False)

        s.keys("c8")
        s.keys("0.6\r")
        s.keys("x" * 15 + "Y" * 10 + "\rn")
        img, state = s.check(c, "circle")
        o = state["obstacles"][1] if len(state["obstacles"]) > 1 else None
        c.that(o is not None and o["kind"] == "circle" and abs(o["pose"][0] + 3.0) < 1e-9
               and abs(o["pose"][1] - 2.0) < 1e-9, "the circle placed and moved to (-3, 2): %s" % o)
        we.check_obstacles(c, img, state)
        check_sized(c, img, state, 1, "both placed", 1.35, 0.55, False)
        check_sized(c, img, state, 2, "both placed", 0.6, 0.6, True)


if __name__ == "__main__":
    sys.exit(oe.run(scenario, __doc__))
