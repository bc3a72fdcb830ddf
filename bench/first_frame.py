#!/usr/bin/python3
"""qfshow's first painted frame as a whole process, on one build or two side by side.

The figure has two parts, each timed in its own way: from exec to main (the libraries mapped and
relocated, static initialisers run), timed as `qfshow --help`, which returns as soon as main
starts; and from main to the first painted and presented frame (units, window system, the window
read and created, shown, painted), which bench_qfshow reports of itself. With two builds the
rounds alternate between them, so that other load on the machine falls on both alike; each
figure is the median over the rounds.

Usage: bench/first_frame.py BUILD [OTHER_BUILD] [--rounds N]
SDL_VIDEODRIVER is taken from the environment (x11 under Xvfb; dummy when unset).
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

FIRST = re.compile(r"start to first painted frame: ([0-9.]+) ms")


def to_main(build):
    start = time.perf_counter()
    subprocess.run([os.path.join(build, "app", "qfshow"), "--help"], check=True,
                   stdout=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000


def main_to_frame(build):
    # Line-buffered, so that the first figure arrives while the benchmark goes on to the effects.
    bench = subprocess.Popen(["stdbuf", "-oL", os.path.join(build, "bench", "bench_qfshow")],
                             stdout=subprocess.PIPE, text=True)
    try:
        for line in bench.stdout:
            match = FIRST.search(line)
            if match:
                return float(match.group(1))
        sys.exit(f"first_frame: {build}'s bench_qfshow reported no first frame")
    finally:
        bench.kill()
        bench.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("builds", nargs="+", help="one or two build folders")
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()
    os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
    figures = {build: ([], []) for build in args.builds}
    for r in range(args.rounds):
        order = args.builds if r % 2 == 0 else list(reversed(args.builds))
        for build in order:
            figures[build][0].append(to_main(build))
            figures[build][1].append(main_to_frame(build))
    print(f"video driver {os.environ['SDL_VIDEODRIVER']}, median of {args.rounds} rounds, ms")
    print(f"{'build':<40}{'to main':>9}{'to frame':>10}{'whole':>8}")
    for build, (a, b) in figures.items():
        a, b = statistics.median(a), statistics.median(b)
        print(f"{os.path.abspath(build):<40}{a:9.1f}{b:10.1f}{a + b:8.1f}")


if __name__ == "__main__":
    main()
