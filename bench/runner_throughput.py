#!/usr/bin/env python3
"""Keys per second and peak resident size of agvsim-run on long key files.

    bench/runner_throughput.py --runner build/release/agvsim-run --keys 100000 1000000 [-- --draw-all]

Each key file is made from a fixed seed (the same file every time): mostly the keys that build paths
and run the AGV, pairs typed in mode 'T', pose and view keys, rare mode keys and F2/F3, never ESC (it
would end the replay). The runner writes the JSON and the last frame as PNG; arguments after -- are
passed to it as well.
"""
import argparse
import os
import random
import resource
import subprocess
import tempfile
import time

CODES = "SF12345678890"


def key_file(count, seed):
    rng = random.Random(seed)
    out = []
    n = 0
    while n < count:
        roll = rng.randrange(1000)
        if roll < 8:
            out.append(rng.choice("POTA"))
        elif roll < 10:
            out.append(rng.choice([r"\<F2>", r"\<F3>"]))
        elif roll < 200:
            out.append(rng.choice(CODES) + " " + rng.choice(CODES) + r"\n")
            n += 3
        elif roll < 500:
            out.append(rng.choice(list("yyyy    iicfsssssh0") + [r"\n", r"\b"]))
        elif roll < 800:
            out.append(rng.choice(list("XxYyRrWw123456c") + [r"\n"]))
        else:
            out.append(chr(rng.choice([rng.randrange(ord("a"), ord("z") + 1), rng.randrange(ord("A"), ord("Z") + 1)])))
        n += 1
    return "".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner", required=True)
    ap.add_argument("--keys", type=int, nargs="+", default=[100000])
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("extra", nargs="*", help="more runner arguments, after --")
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        for count in a.keys:
            path = os.path.join(tmp, f"keys-{count}.txt")
            with open(path, "w") as f:
                f.write(key_file(count, a.seed))
            cmd = [a.runner, "--keys-file", path, "--json", os.path.join(tmp, "state.json"),
                   "--png", os.path.join(tmp, "last.png")] + a.extra
            start = time.monotonic()
            # Each run in its own child so that the peak resident size is this run's alone.
            pid = os.fork()
            if pid == 0:
                os.execv("/usr/bin/env", ["env"] + cmd)
            _, status, usage = os.wait4(pid, 0)
            wall = time.monotonic() - start
            if status != 0:
                raise SystemExit(f"runner failed with status {status}")
            print(f"{count} keys: {wall:.2f} s, {count / wall:,.0f} keys/s, peak RSS {usage.ru_maxrss / 1024:.1f} MB"
                  + (f" ({' '.join(a.extra)})" if a.extra else ""))


if __name__ == "__main__":
    main()
