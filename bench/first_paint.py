"""Start to the sign-in screen painted: Scrivane vs a minimal WebKitGTK window.

Both programs print CLOCK_MONOTONIC (g_get_monotonic_time) once a frame has
been painted after what they show: Scrivane its sign-in screen with the roster
read from the database, the reference an empty page. The spawn time is taken
from the same clock here. Runs alternate so that drift on the machine affects
both alike.
Usage: first_paint.py BUILD_DIR [RUNS]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def measure(command, env):
    start = time.monotonic_ns()
    out = subprocess.run(command, capture_output=True, text=True, env=env, timeout=120).stdout
    paint = next(int(line.split()[1]) for line in out.splitlines() if line.startswith("first-paint-ns"))
    return (paint - start) / 1e6


def main():
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    app = [os.path.join(build, "scrivane")]
    reference = [os.path.join(build, "bench", "bench_reference_window"), "first-paint"]
    with tempfile.TemporaryDirectory() as config:
        env = dict(os.environ, SCRIVANE_BENCH_FIRST_PAINT="1", SCRIVANE_CONFIG_DIR=config)
        measure(app, env)  # the first start creates and migrates the database; time warm starts
        reference_ms, app_ms = [], []
        for _ in range(runs):
            reference_ms.append(measure(reference, env))
            app_ms.append(measure(app, env))
    r, a = statistics.median(reference_ms), statistics.median(app_ms)
    print(f"{'window':<28}{'median ms':>10}")
    print(f"{'minimal WebKitGTK window':<28}{r:>10.1f}")
    print(f"{'Scrivane (sign-in screen)':<28}{a:>10.1f}")
    print(f"ratio Scrivane / reference: {a / r:.2f}x  ({runs} runs each)")


if __name__ == "__main__":
    main()
