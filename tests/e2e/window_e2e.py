#!/usr/bin/env python3
"""End-to-end tests of the real agvsim window on a virtual X display (Xvfb, Mesa's llvmpipe).

scenario "run": the console key, then a whole run as key events (poses, an obstacle, a path
S -> obstacle -> F with a chosen candidate, f, s..., h, W, ESC), with screenshots checked pixel by
pixel against what the headless runner agvsim-run computes for the same keys.
scenario "close": stdin closed, a non-square reshape, and the window manager's close message.
scenario "identity": the window's canvas and the previous one draw the mode frames of the rendering
tests and the busy scene pixel-identically (e2e_canvas_identity), and the real window's screenshots of
its first frame and of the busy scene are those pictures.
scenario "held_key": 's' held for 5 s at a key repeat of 30 Hz in the busy scene's run: every key
draws a frame, the last one is finished within 100 ms of the last key, and shows where the AGV is.

Screenshots and logs are kept in --out. Exit status 0 = pass, 1 = fail, 77 = skipped (tools missing).
"""

import argparse
import json
import math
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11drive as xd  # noqa: E402
from measure_timing import BUSY_RUN, BUSY_SCENE, frames, probe_events  # noqa: E402

GUIDE_END = "\n\n任意キーで描画画面へ       "
TITLE_LINE = "\n\n移動ロボット(AGV)の経路生成と運動シミュレーション"

# The run, as checkpoints: keys sent since the previous one, then a screenshot is checked.
# In mode 'T' a key after an accepted step both starts the next step and is typed into it ("1 F").
RUN = [
    ("first_frame", ""),
    ("poses", "XXXXX\ryyyyy\r"),           # P0 5 x 0.2 m right, Pf 5 x 0.2 m down, both confirmed
    ("obstacle", "O4YYXX\rn"),             # drop the defaults; one inverted T, moved, done
    ("candidates", "TS 1\r "),             # pair S 1: candidates, the second one highlighted
    ("second_pair", "y1 F\r"),             # accept, then the pair 1 F
    ("run_start", "yfsssss"),              # accept, finish, 5 x 's'
    ("run_later", "ssssssssss"),           # 10 more 's'
    ("free_path_zoomed", "hW"),            # run path 0 (the free-space path), zoom in
]


class Failure(Exception):
    pass


class Checks:
    def __init__(self):
        self.failures = []
        self.passed = 0

    def that(self, ok, what):
        if ok:
            self.passed += 1
            print("  ok    " + what)
        else:
            self.failures.append(what)
            print("  FAIL  " + what)
        return ok


def runner_state(runner, keys, out_dir, name):
    """The headless runner's JSON after the same console key and keys."""
    escaped = "".join({"\r": "\\r", "\n": "\\n", "\x1b": "\\e", "\\": "\\\\", "\b": "\\b"}.get(c, c)
                      for c in keys)
    path = os.path.join(out_dir, name + ".json")
    cmd = [runner, "--console-key", "x", "--keys", escaped, "--json", path, "--samples", "--world"]
    r = subprocess.run(cmd, capture_output=True, timeout=60)
    if r.returncode != 0:
        raise Failure("agvsim-run failed (%d): %s" % (r.returncode, r.stderr.decode()))
    with open(path, encoding="utf-8") as f:
        return json.load(f)


class View:
    """World metres to window pixels: view = zoom * world + pan, 400 px per view unit, y down."""

    def __init__(self, state, width=800, height=800):
        self.zoom = state["view"]["zoom"]
        self.pan = state["view"]["pan"]
        self.width, self.height = width, height

    def pixel(self, x, y):
        vx = self.zoom * x + self.pan[0]
        vy = self.zoom * y + self.pan[1]
        wx = (vx + 1.0) * self.width / 2.0
        wy = (vy + 1.0) * self.height / 2.0
        return int(math.floor(wx)), self.height - 1 - int(math.floor(wy))

    def pixels_per_metre(self):
        return self.zoom * self.width / 2.0


def world_slot(state, slot):
    for w in state["world"]:
        if w["slot"] == slot:
            return w
    raise Failure("world slot %d not in the runner's JSON" % slot)


def contour_points(state, slot):
    w = world_slot(state, slot)
    return [tuple(p) for p in w["points"][:w["count"]]]


def point_in_polygon(x, y, poly):
    inside = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def fraction_near(img, pixels, test, radius=2):
    if not pixels:
        return 0.0
    return sum(1 for p in pixels if img.find_near(p[0], p[1], test, radius)) / len(pixels)


def agv_marker_at(img, px, py):
    """The AGV's reference point: a small white disk inside the red body."""
    white = img.find_near(px, py, xd.is_white, 1)
    ring = [(int(round(px + 5 * math.cos(a * math.pi / 12))), int(round(py + 5 * math.sin(a * math.pi / 12))))
            for a in range(24)]
    red = sum(1 for x, y in ring if img.inside(x, y) and xd.is_red(img.px(x, y))) / len(ring)
    return white and red >= 0.9


def segment_pixels(view, a, b, step_px=3.0, trim=0.1):
    (ax, ay), (bx, by) = view.pixel(*a), view.pixel(*b)
    length = math.hypot(bx - ax, by - ay)
    n = max(2, int(length / step_px))
    return [(int(round(ax + (bx - ax) * t)), int(round(ay + (by - ay) * t)))
            for t in (trim + (1 - 2 * trim) * i / n for i in range(n + 1))]


# ---------------------------------------------------------------------------------------------
# Checks of single pictures


def check_background_and_title(c, img):
    c.that((img.width, img.height) == (800, 800), "the window is 800 x 800 (%d x %d)" % (img.width, img.height))
    # The margin left of the wall frame holds nothing but the white background and black grid lines.
    strip = (2, 120, 50, 680)
    total = (strip[2] - strip[0]) * (strip[3] - strip[1])
    white = img.count(xd.is_white, strip)
    black = img.count(lambda p: p == (0, 0, 0), strip)
    c.that(white + black == total and white > 0.85 * total,
           "white background: margin %d white, %d grid black of %d" % (white, black, total))
    # Title line at (-0.99, 0.95): baseline 20 px from the top.
    band = (0, 2, 620, 26)
    glyphs = img.count(xd.is_text_grey, band)
    shades = {img.px(x, y) for y in range(band[1], band[3]) for x in range(band[0], band[2])
              if xd.is_text_grey(img.px(x, y))}
    c.that(glyphs >= 300 and len(shades) == 1,
           "near-black title text visible: %d pixels of %s" % (glyphs, sorted(shades)))


def check_obstacles(c, img, state):
    view = View(state)
    count = state["obstacle_count"]
    c.that(count >= 1, "obstacles placed: %d" % count)
    for k in range(1, count + 1):
        contour = contour_points(state, k)
        pix = [view.pixel(x, y) for x, y in contour[::4]]
        blue = fraction_near(img, pix, xd.is_blue)
        poly = [view.pixel(x, y) for x, y in contour]
        xs, ys = [p[0] for p in poly], [p[1] for p in poly]
        red = sum(1 for y in range(min(ys), max(ys) + 1) for x in range(min(xs), max(xs) + 1)
                  if point_in_polygon(x + 0.5, y + 0.5, poly) and xd.is_red(img.px(x, y)))
        c.that(blue >= 0.9 and red >= 200,
               "obstacle %d: blue contour at %.0f%% of its points, %d red pixels inside" % (k, 100 * blue, red))


def check_candidates(c, img, state, pair_slots, highlighted):
    """Every candidate of the pair in blue, the highlighted one in red on top."""
    view = View(state)
    name = "%d %d" % pair_slots
    pair = next((t for t in state["tangents"] if (t["first"], t["second"]) == pair_slots), None)
    if not c.that(pair is not None and len(pair["candidates"]) >= 2, "the runner has candidates for " + name):
        return
    c.that(state["candidate_index"] == highlighted, "candidate %d highlighted" % highlighted)
    for j, (ia, ib) in enumerate(pair["candidates"]):
        a = contour_point(state, pair_slots[0], ia)
        b = contour_point(state, pair_slots[1], ib)
        pix = segment_pixels(view, a, b)
        if j == highlighted:
            red = fraction_near(img, pix, xd.is_red, 1)
            c.that(red >= 0.95, "pair %s candidate %d (highlighted): red along %.0f%%" % (name, j, 100 * red))
        else:
            blue = fraction_near(img, pix, xd.is_blue, 1)
            c.that(blue >= 0.6, "pair %s candidate %d: blue along %.0f%%" % (name, j, 100 * blue))


def contour_point(state, slot, index):
    """Point index of a world slot; touching indices may lie in the doubled range count..2 count."""
    w = world_slot(state, slot)
    points = w["points"]
    return tuple(points[index] if index < len(points) else points[index % w["count"]])


def run_position(state):
    path = state["paths"][state["run_path"]]
    s = path["samples"][state["run_sample"]]
    return s[0], s[1]


def check_path(c, img, state, slot, label, agv_at=None, beside_poses=False):
    """The path slot's samples are drawn in red, apart from where the AGV covers them, or the
    turning circles of the pose overlay (drawn after the free-space path) when it is that path."""
    view = View(state)
    samples = state["paths"][slot]["samples"]
    if beside_poses:
        poses = (state["P0"], state["Pf"])
        samples = [s for s in samples if min(math.hypot(s[0] - p[0], s[1] - p[1]) for p in poses) > 2.2]
    pix = [view.pixel(s[0], s[1]) for s in samples[::5]]
    if agv_at is not None:
        clear = 1.7 * view.pixels_per_metre()  # the AGV reaches ~1.3 m from its reference point
        pix = [p for p in pix if math.hypot(p[0] - agv_at[0], p[1] - agv_at[1]) > clear]
    found = fraction_near(img, pix, xd.is_red, 1)
    # The same path mirrored top to bottom must not match: the check can tell a wrong y direction.
    mirrored = [(p[0], img.height - 1 - p[1]) for p in pix]
    wrong = fraction_near(img, mirrored, xd.is_red, 1)
    c.that(len(pix) >= 20 and found >= 0.97 and wrong < 0.5,
           "%s: path %d red at %.1f%% of %d samples (mirrored: %.0f%%)"
           % (label, slot, 100 * found, len(pix), 100 * wrong))


def check_run(c, img, state, label):
    """The AGV's reference point and the run path where the runner's state puts them."""
    view = View(state)
    x, y = run_position(state)
    px, py = view.pixel(x, y)
    c.that(agv_marker_at(img, px, py), "%s: AGV reference point at pixel (%d, %d), world (%.3f, %.3f)"
           % (label, px, py, x, y))
    check_path(c, img, state, state["run_path"], label, agv_at=(px, py))
    return px, py


# ---------------------------------------------------------------------------------------------


def scenario_run(args, c):
    prog = xd.Program(args.agvsim, log_dir=args.out)
    try:
        # The console phase: the guide is on stdout, flushed, and no window exists before the key.
        end = time.monotonic() + 20
        while not prog.stdout().endswith(GUIDE_END) and time.monotonic() < end and prog.proc.poll() is None:
            time.sleep(0.05)
        time.sleep(0.3)  # a window that showed up early would be there by now
        out = prog.stdout()
        c.that(TITLE_LINE in out and out.endswith(GUIDE_END),
               "the console shows the title and the guide before the key")
        c.that(not prog.has_window() and prog.proc.poll() is None, "no window before the console key")
        prog.answer_console()
        window = prog.find_window()
        c.that(prog.stdout().endswith(GUIDE_END + " x"), "the console key is echoed after a blank")
        props = prog.xprop("_NET_WM_NAME", "WM_NAME")
        c.that('_NET_WM_NAME(UTF8_STRING) = "%s"' % xd.WINDOW_TITLE in props, "_NET_WM_NAME is the Japanese title")
        c.that('WM_NAME(UTF8_STRING) = "%s"' % xd.WINDOW_TITLE in props, "WM_NAME is typed UTF8_STRING")
        print("  window 0x%x" % window)

        keys = ""
        previous = None
        for name, more in RUN:
            keys += more
            print("[%s] keys %r" % (name, more))
            if more:
                prog.keys(more)
            img = prog.settled()
            img.save_png(os.path.join(args.out, name + ".png"))
            state = runner_state(args.runner, keys, args.out, name)
            ui_mode = state["mode"]
            if name == "first_frame":
                check_background_and_title(c, img)
                c.that(ui_mode == "P" and state["pose_step"] == 0, "first frame: mode P, start pose")
                check_obstacles(c, img, state)
            elif name == "poses":
                c.that(ui_mode == "P" and state["pose_step"] == 2, "both poses confirmed")
                check_path(c, img, state, 0, "free-space path of the new poses", beside_poses=True)
            elif name == "obstacle":
                check_obstacles(c, img, state)
            elif name == "candidates":
                c.that(ui_mode == "T" and state["tangent_state"] == 1, "mode T, choosing a candidate")
                check_candidates(c, img, state, (14, 1), 1)
            elif name == "second_pair":
                c.that(ui_mode == "T" and state["tangent_state"] == 1, "second step, choosing a candidate")
                check_candidates(c, img, state, (1, 15), 0)
            elif name in ("run_start", "run_later", "free_path_zoomed"):
                c.that(ui_mode == "A", "mode A")
                here = check_run(c, img, state, name)
                if name == "run_later" and previous is not None:
                    moved = math.hypot(here[0] - previous[0], here[1] - previous[1])
                    c.that(moved >= 12 and not agv_marker_at(img, *previous),
                           "the AGV moved %.0f px between the two screenshots" % moved)
                if name == "free_path_zoomed":
                    c.that(state["run_path"] == 0 and abs(state["view"]["zoom"] - 0.1 / 0.9) < 1e-12,
                           "h chose the free-space path, W zoomed in")
                previous = here
        prog.quit_key("Escape")
        rc = prog.wait(10)
        c.that(rc == 0, "ESC in mode A ends the program with status 0 (got %s)" % rc)
    finally:
        prog.kill()


def scenario_close(args, c):
    prog = xd.Program(args.agvsim, stdin_closed=True, log_dir=args.out)
    try:
        prog.find_window()  # a closed stdin continues at once: no console key needed
        c.that(GUIDE_END in prog.stdout(),
               "with stdin closed the guide is printed and the window opens")
        state = runner_state(args.runner, "", args.out, "close_start")
        subprocess.run(["xdotool", "windowsize", str(prog.window), "800", "400"], check=True, timeout=10)
        img = prog.settled()
        img.save_png(os.path.join(args.out, "reshaped.png"))
        c.that((img.width, img.height) == (800, 400), "window reshaped to 800 x 400")
        # No aspect correction: the wall frame is squeezed to half its height. Along its left and right
        # sides, away from the middle, the stretched picture differs from a letterboxed one (a centred
        # square) and from a cropped one (the scale kept, top and bottom cut).
        contour = contour_points(state, 8)
        xmax = max(abs(p[0]) for p in contour)
        ymax = max(abs(p[1]) for p in contour)
        sides = [p for p in contour if abs(p[0]) > 0.95 * xmax and abs(p[1]) > 0.4 * ymax]
        stretched = [View(state, 800, 400).pixel(x, y) for x, y in sides]
        letterbox = [(px + 200, py) for px, py in (View(state, 400, 400).pixel(x, y) for x, y in sides)]
        cropped = [(px, py - 200) for px, py in (View(state, 800, 800).pixel(x, y) for x, y in sides)]
        found = [fraction_near(img, pix, xd.is_blue) for pix in (stretched, letterbox, cropped)]
        c.that(len(sides) >= 20 and found[0] >= 0.9 and max(found[1:]) < 0.3,
               "the picture is stretched to the window: frame sides found at %.0f%% "
               "(letterboxed %.0f%%, cropped %.0f%%)" % tuple(100 * f for f in found))
        r = subprocess.run([args.wm_close, str(prog.window)], capture_output=True, timeout=10)
        c.that(r.returncode == 0, "close request sent")
        rc = prog.wait(10)
        c.that(rc == 0, "closing the window ends the program with status 0 (got %s)" % rc)
    finally:
        prog.kill()


def differing_pixels(a, b):
    if (a.width, a.height) != (b.width, b.height):
        return a.width * a.height
    return sum(1 for i in range(0, len(a.data), 3) if a.data[i:i + 3] != b.data[i:i + 3])


def scenario_identity(args, c):
    # Both canvases in their own windows; the previous canvas's pictures are kept for the screenshots.
    first, busy = "start: pose P0", "busy"
    cmd = [args.identity, args.out, "--scene", busy, BUSY_SCENE, "--scene", "busy, run", BUSY_RUN,
           "--save", first, "--save", busy]
    r = subprocess.run(cmd, capture_output=True, timeout=120)
    out = r.stdout.decode("utf-8", "replace")
    print(out + r.stderr.decode("utf-8", "replace"), end="")
    scenes = [line for line in out.splitlines() if line.startswith(("ok", "FAIL"))]
    c.that(r.returncode == 0 and len(scenes) >= 25 and all(line.startswith("ok") for line in scenes),
           "%d scenes drawn pixel-identically by both canvases (exit status %d)" % (len(scenes), r.returncode))

    def file_stem(name):  # as e2e_canvas_identity names its pictures
        return "".join(ch if ch.isascii() and ch.isalnum() else "_" for ch in name)

    def picture(name):
        with open(os.path.join(args.out, file_stem(name) + ".previous.ppm"), "rb") as f:
            return xd.Image.from_ppm(f.read())

    prog = xd.Program(args.agvsim, log_dir=args.out)
    try:
        prog.answer_console()
        prog.find_window()
        for name, keys in ((first, ""), (busy, BUSY_SCENE)):
            if keys:
                prog.keys(keys, delay_ms=5)
            img = prog.settled()
            img.save_png(os.path.join(args.out, "window_" + file_stem(name) + ".png"))
            diff = differing_pixels(img, picture(name))
            c.that(diff == 0, "the window's %r is the previous canvas's picture: %d pixels differ" % (name, diff))
    finally:
        prog.kill()


HOLD_SECONDS = 5.0
REPEAT_HZ = 30


def scenario_held_key(args, c):
    """Xvfb's key repeat keeps its own rate (660 ms, then 25 Hz) whatever XKB is told, so the held key
    is played as a keyboard repeats it: 's' every 33 ms for 5 s, each through XTEST to the focused
    window. Every key draws one frame, so the n-th frame is the n-th key's, and its lag is measured
    from the moment before that key was sent."""
    env = dict(os.environ, LD_PRELOAD=os.path.abspath(args.probe))
    prog = xd.Program(args.agvsim, log_dir=args.out, env=env)
    try:
        prog.answer_console()
        prog.find_window()
        prog.keys(BUSY_RUN, delay_ms=5)
        prog.settled()
        before = len(frames(probe_events(prog.stderr_path)))
        presses = int(HOLD_SECONDS * REPEAT_HZ)
        sent = []
        start = time.monotonic()
        for i in range(presses):
            wait = start + i / REPEAT_HZ - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            sent.append(time.monotonic_ns())
            subprocess.run(["xdotool", "key", "s"], check=True, timeout=10)
        took = time.monotonic() - start
        time.sleep(1.0)
        held = frames(probe_events(prog.stderr_path))[before:]
        if not c.that(len(held) == presses, "%d frames for %d presses of 's' in %.2f s (%.1f a second)"
                      % (len(held), presses, took, presses / took)):
            return
        lags = [(f[1] - t) / 1e6 for f, t in zip(held, sent)]
        durations = sorted((e - s) / 1e6 for s, e in held)
        c.that(lags[-1] <= 100.0,
               "the last key's frame finished %.1f ms after the key (every key: median %.1f ms, max %.1f; "
               "frames: median %.1f ms, max %.1f)" % (lags[-1], sorted(lags)[len(lags) // 2], max(lags),
                                                     durations[len(durations) // 2], durations[-1]))
        img = prog.settled()
        img.save_png(os.path.join(args.out, "held_s.png"))
        state = runner_state(args.runner, BUSY_RUN + "s" * len(held), args.out, "held_s")
        c.that(state["run_sample"] == 3 * len(held), "the runner moved the AGV by 3 samples a key")
        check_run(c, img, state, "after %d x 's'" % len(held))
    finally:
        prog.kill()


# The scene scenario: a scene made by the runner, then changed in the window. Ctrl+S saves it, Ctrl+Z
# undoes the last step and Ctrl+Y redoes it before the second save.
SCENE_START_KEYS = "\\r\\rTS 1\\r y1 F\\ry"
SCENE_WINDOW_KEYS = [("keys", "cS 2\r y2 F\r  y"), ("key", "ctrl+s"), ("key", "ctrl+z"),
                     ("key", "ctrl+y"), ("keys", "cS F\r"), ("key", "ctrl+s"), ("keys", "f")]
SCENE_RUNNER_KEYS = "cS 2\\r y2 F\\r  y\\x13\\x1a\\x19cS F\\r\\x13f"


def run_json(runner, out_dir, name, *args):
    path = os.path.join(out_dir, name + ".json")
    r = subprocess.run([runner, "--console-key", "x", *args, "--json", path, "--samples"], capture_output=True,
                       timeout=60)
    if r.returncode != 0:
        raise Failure("agvsim-run %s failed (%d): %s" % (" ".join(args), r.returncode, r.stderr.decode()))
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def scene_part(state):
    return {k: state[k] for k in ("P0", "Pf", "view", "obstacle_count", "path_number", "paths", "free_space_path")}


def scenario_scene(args, c):
    scene = os.path.join(args.out, "scene.agvsim.json")
    start = os.path.join(args.out, "start.agvsim.json")
    record = os.path.join(args.out, "session.keys")
    for f in (scene, record):
        if os.path.exists(f):
            os.remove(f)
    r = subprocess.run([args.runner, "--keys", SCENE_START_KEYS, "--save-scene", start],
                       capture_output=True, timeout=60)
    if r.returncode != 0:
        raise Failure("agvsim-run --save-scene failed: %s" % r.stderr.decode())
    with open(start, "rb") as f, open(scene, "wb") as g:
        g.write(f.read())

    # A scene that cannot be loaded ends the program before any window, with status 2.
    bad = os.path.join(args.out, "bad.agvsim.json")
    with open(bad, "w") as f:
        f.write('{"format": "agvsim-scene", "version": 7}')
    refused = subprocess.run([args.agvsim, bad], input=b"x", capture_output=True, timeout=60)
    c.that(refused.returncode == 2 and b"/version" in refused.stderr,
           "a refused scene: status 2 and the member on stderr (got %d: %r)" % (refused.returncode,
                                                                               refused.stderr[-200:]))

    prog = xd.Program(args.agvsim, log_dir=args.out, args=("--record", record, scene))
    try:
        prog.answer_console()
        prog.find_window()
        first = prog.settled()
        first.save_png(os.path.join(args.out, "scene_loaded.png"))
        # The status line says what was loaded, at the bottom left.
        c.that(first.count(xd.is_text_grey, box=(0, 770, 400, 800)) > 50, "the status line shows the load")
        for kind, what in SCENE_WINDOW_KEYS:
            if kind == "keys":
                prog.keys(what)
            else:
                subprocess.run(["xdotool", "key", "--window", str(prog.window), what], check=True, timeout=30,
                               capture_output=True)
            prog.settled(wait=0.2)
        prog.settled().save_png(os.path.join(args.out, "scene_changed.png"))
        prog.quit_key("Escape")
        rc = prog.wait(10)
        c.that(rc == 0, "ESC in mode A ends the program (got %s)" % rc)
    finally:
        prog.kill()

    by_keys = run_json(args.runner, args.out, "scene_by_keys", "--scene", start, "--keys", SCENE_RUNNER_KEYS + "\\e")
    saved = run_json(args.runner, args.out, "scene_saved", "--scene", scene)
    c.that(by_keys["path_number"] == 3, "the keys built two more paths (%s)" % by_keys["path_number"])
    c.that(scene_part(saved) == scene_part(by_keys),
           "the scene saved by Ctrl+S loads to what the runner reaches with the same keys")
    with open(record, encoding="utf-8") as f:
        recorded = f.read()
    print("  recorded: %r" % recorded[:300])
    replayed = run_json(args.runner, args.out, "scene_replayed", "--scene", start, "--keys-file", record)
    c.that(replayed == by_keys, "the --record file replays to the same JSON")


# Keys and events the window acts on without a character: F1 opens the help and the next key of any
# kind, a lone modifier or Home included, only closes it; a reshape moves where the wheel zooms.
RECORD_STEPS = [("key", "F1"), ("key", "Shift_L"), ("keys", "\r\r"), ("key", "F1"), ("key", "Control_L"),
                ("keys", "TS 1\r"), ("key", "F1"), ("key", "Home"), ("keys", " "), ("key", "Prior"),
                ("keys", "y"), ("size", (500, 700)), ("wheel", (100, 120)), ("key", "shift+Y"),
                ("key", "ctrl+s")]


def scenario_record(args, c):
    scene = os.path.join(args.out, "record.agvsim.json")
    record = os.path.join(args.out, "record.keys")
    for f in (scene, record):
        if os.path.exists(f):
            os.remove(f)
    prog = xd.Program(args.agvsim, log_dir=args.out, args=("--record", record, scene))
    try:
        prog.answer_console()
        prog.find_window()
        prog.settled()
        for kind, what in RECORD_STEPS:
            w = str(prog.window)
            if kind == "keys":
                prog.keys(what)
            elif kind == "key":
                subprocess.run(["xdotool", "key", "--window", w, what], check=True, timeout=30, capture_output=True)
            elif kind == "size":
                subprocess.run(["xdotool", "windowsize", w, *map(str, what)], check=True, timeout=10)
            else:
                subprocess.run(["xdotool", "mousemove", "--window", w, *map(str, what), "click", "4"], check=True,
                               timeout=10)
            prog.settled(wait=0.2)
    finally:
        prog.kill()
    with open(record, encoding="utf-8") as f:
        recorded = f.read()
    print("  recorded: %r" % recorded[:400])
    for name in ("\\<ShiftL>", "\\<CtrlL>", "\\<Home>", "\\<PageUp>", "\\<F1>", "\\<Reshape 500 700>"):
        c.that(name in recorded, "the record holds %s" % name)
    c.that(os.path.exists(scene), "Ctrl+S saved the window's scene")
    replay = os.path.join(args.out, "record_replayed.agvsim.json")
    r = subprocess.run([args.runner, "--console-key", "x", "--keys-file", record, "--save-scene", replay],
                       capture_output=True, timeout=60)
    c.that(r.returncode == 0, "the record replays (%s)" % r.stderr.decode()[-300:])
    with open(scene, encoding="utf-8") as f, open(replay, encoding="utf-8") as g:
        window_scene, replayed_scene = json.load(f), json.load(g)
    c.that(window_scene["paths"] and window_scene["paths"][0]["steps"], "the window built a path")
    c.that(replayed_scene == window_scene,
           "the replay reaches the window's scene (view %s, replayed %s)" % (window_scene["view"],
                                                                           replayed_scene["view"]))


SCENARIOS = {"scene": scenario_scene, "record": scenario_record, "run": scenario_run, "close": scenario_close, "identity": scenario_identity,
             "held_key": scenario_held_key}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--agvsim", required=True)
    ap.add_argument("--runner", required=True)
    ap.add_argument("--wm-close", default=None)
    ap.add_argument("--identity", default=None, help="e2e_canvas_identity")
    ap.add_argument("--probe", default=None, help="libagvsim_frame_probe.so")
    ap.add_argument("--out", required=True)
    ap.add_argument("--scenario", choices=tuple(SCENARIOS), default="run")
    args = ap.parse_args()
    # The identity program opens two windows side by side.
    xd.rerun_under_xvfb(sys.argv, screen="1700x900x24" if args.scenario == "identity" else "1024x1024x24")
    missing = xd.missing_tools()
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return xd.SKIP
    os.makedirs(args.out, exist_ok=True)
    c = Checks()
    try:
        SCENARIOS[args.scenario](args, c)
    except (Failure, RuntimeError, subprocess.SubprocessError, OSError, KeyError, IndexError) as e:
        c.that(False, "%s: %s" % (type(e).__name__, e))
    print("%d checks passed, %d failed; pictures and logs in %s" % (c.passed, len(c.failures), args.out))
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
