"""Drives the real agvsim window on an X display: start it, find its window, send keys, take
screenshots and read their pixels. Standard library only; the X tools come from Debian packages
(xdotool, x11-utils, imagemagick, and xvfb with xauth for a virtual display)."""

import os
import shutil
import struct
import subprocess
import sys
import time
import zlib

TOOLS = ("xdotool", "xprop", "import")
WINDOW_TITLE = ("P:始点終点設定, O:障害物設定，T:共通接線選択，A:AGV走行，W,w:画面拡大縮小，"
                "x,X,y,Y:画面移動，0:初期へ，s:運動継続")
SKIP = 77  # CTest's SKIP_RETURN_CODE


def missing_tools(extra=()):
    return [t for t in TOOLS + tuple(extra) if shutil.which(t) is None]


def rerun_under_xvfb(argv, screen="1024x1024x24"):
    """Re-executes this script under its own virtual X server unless it already runs in one."""
    if os.environ.get("AGVSIM_E2E_XVFB") == "1":
        return
    missing = missing_tools(("xvfb-run", "xauth"))
    if missing:
        print("skipped: missing " + ", ".join(missing) + " (bash scripts/setup.sh installs them)")
        sys.exit(SKIP)
    env = dict(os.environ, AGVSIM_E2E_XVFB="1")
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 %s -nolisten tcp" % screen, sys.executable] + argv
    sys.exit(subprocess.call(cmd, env=env))


class Image:
    """An RGB picture, (0, 0) at the top left."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    @staticmethod
    def from_ppm(raw):
        fields, pos = [], 0
        while len(fields) < 4:
            while raw[pos:pos + 1].isspace():
                pos += 1
            if raw[pos:pos + 1] == b"#":
                pos = raw.index(b"\n", pos) + 1
                continue
            end = pos
            while not raw[end:end + 1].isspace():
                end += 1
            fields.append(raw[pos:end])
            pos = end
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise ValueError("not an 8-bit binary PPM")
        w, h = int(fields[1]), int(fields[2])
        data = raw[pos + 1:pos + 1 + 3 * w * h]
        if len(data) != 3 * w * h:
            raise ValueError("short PPM")
        return Image(w, h, data)

    def px(self, x, y):
        i = 3 * (y * self.width + x)
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def inside(self, x, y):
        return 0 <= x < self.width and 0 <= y < self.height

    def find_near(self, x, y, colour_test, radius=2):
        """Whether a pixel within the square of the given radius around (x, y) passes the test."""
        for dy in range(-radius, radius + 1):
            for dx in range(-radius, radius + 1):
                if self.inside(x + dx, y + dy) and colour_test(self.px(x + dx, y + dy)):
                    return True
        return False

    def count(self, colour_test, box=None):
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if colour_test(self.px(x, y)))

    def save_png(self, path):
        rows = b"".join(b"\0" + self.data[3 * self.width * y:3 * self.width * (y + 1)]
                        for y in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(rows, 6)))
            f.write(chunk(b"IEND", b""))


# Exact colours: everything is drawn unlit in the colour table, except text (the lit ambient term).
def is_white(c):
    return c == (255, 255, 255)


def is_red(c):
    return c == (255, 0, 0)


def is_blue(c):
    return c == (0, 0, 255)


def is_green(c):
    return c == (0, 255, 0)


def is_text_grey(c):
    """The near-black of bitmap text: 0.04 grey, about (10, 10, 10); grid lines are pure black."""
    return c[0] == c[1] == c[2] and 3 <= c[0] <= 30


# xdotool key names for the characters the runs use.
KEYSYMS = {" ": "space", "\r": "Return", "\n": "Return", "\x1b": "Escape", "\b": "BackSpace",
           "\t": "Tab", "-": "minus", ".": "period", ",": "comma", "#": "numbersign"}


def keysym(ch):
    if ch.isalnum() and ch.isascii():
        return ch
    return KEYSYMS[ch]


class Program:
    """The real agvsim, started with a console key, its window found by its pid."""

    def __init__(self, agvsim, console_key=b"x", stdin_closed=False, env=None, log_dir=".", prefix=(), args=()):
        self.stdout_path = os.path.join(log_dir, "agvsim.stdout")
        self.stderr_path = os.path.join(log_dir, "agvsim.stderr")
        self._out = open(self.stdout_path, "wb")
        self._err = open(self.stderr_path, "wb")
        self.started_ns = time.monotonic_ns()
        self.proc = subprocess.Popen(
            list(prefix) + [agvsim] + list(args), stdin=subprocess.DEVNULL if stdin_closed else subprocess.PIPE,
            stdout=self._out, stderr=self._err, env=env,
            preexec_fn=(lambda: os.close(0)) if stdin_closed else None)
        self.console_key = console_key
        self.window = None

    def answer_console(self):
        if self.proc.stdin is not None:
            self.proc.stdin.write(self.console_key)
            self.proc.stdin.close()

    def has_window(self):
        r = subprocess.run(["xdotool", "search", "--pid", str(self.proc.pid)], capture_output=True)
        return r.returncode == 0 and r.stdout.strip() != b""

    def find_window(self, timeout=20, x=0):
        r = subprocess.run(["xdotool", "search", "--sync", "--pid", str(self.proc.pid)],
                           capture_output=True, timeout=timeout)
        ids = r.stdout.split()
        if r.returncode != 0 or not ids:
            raise RuntimeError("no window of pid %d: %s" % (self.proc.pid, r.stderr.decode()))
        self.window = int(ids[0])
        # With no window manager and no requested position the window sits at (-1, -1) behind its
        # border, and a screenshot would lose its top row and left column.
        subprocess.run(["xdotool", "windowmove", "--sync", str(self.window), str(x), "0"], check=True,
                       timeout=10, capture_output=True)
        # Without a window manager the focus must be set by hand, or keys go astray.
        subprocess.run(["xdotool", "windowfocus", "--sync", str(self.window)], check=True, timeout=10)
        return self.window

    def keys(self, text, delay_ms=15):
        """Sends every character of text as a key event to the window, in order."""
        names = [keysym(c) for c in text]
        for i in range(0, len(names), 40):
            subprocess.run(["xdotool", "key", "--window", str(self.window), "--delay", str(delay_ms)]
                           + names[i:i + 40], check=True, timeout=30, capture_output=True)

    def quit_key(self, name="Escape"):
        # keydown only: the process is gone before the key-up, which would hit a destroyed window.
        subprocess.run(["xdotool", "keydown", "--window", str(self.window), name],
                       timeout=10, capture_output=True)

    def grab(self):
        r = subprocess.run(["import", "-window", str(self.window), "-depth", "8", "ppm:-"],
                           capture_output=True, timeout=20, check=True)
        return Image.from_ppm(r.stdout)

    def settled(self, wait=0.3, timeout=30.0):
        """The window's picture once it has stopped changing (the program handles keys one by one).
        The timeout only guards against a window that never settles: on a loaded machine a few hundred
        queued keys can take well over 8 s to draw."""
        time.sleep(wait)
        last = self.grab()
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            time.sleep(0.1)
            now = self.grab()
            if now.data == last.data:
                return now
            last = now
        raise RuntimeError("the window kept changing")

    def xprop(self, *names):
        r = subprocess.run(["xprop", "-id", str(self.window)] + list(names), capture_output=True,
                           timeout=10, check=True)
        return r.stdout.decode("utf-8", "replace")

    def wait(self, timeout=10):
        try:
            rc = self.proc.wait(timeout=timeout)
        finally:
            self._out.close()
            self._err.close()
        return rc

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def stdout(self):
        with open(self.stdout_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")
