#!/usr/bin/python3
"""Times every filter on two builds side by side: an A/B of the CPU device (or the GL device).

One `qfbench --serve` process per build and size answers timing requests; for every round, every
filter is timed on both builds in turn, the build that goes first alternating from round to
round, so that load from other work on the machine falls on both alike. A filter's times are the
medians over the rounds of the per-round medians; its ratio old / new (above 1: the new build is
faster) is the median of the per-round ratios, printed with their range. Last comes the geometric
mean of the ratios.

The built-in photograph is used at its own size (600 x 447) and scaled to smaller ones; a larger
size gets a generated photo-like picture of exactly that size (soft gradients over several
scales, hard-edged shapes, fine grain), made once per size and seed.

Usage: bench/compare_builds.py OLD_BUILD NEW_BUILD [--sizes 600x447,4000x3000] [--rounds N]
       [--runs N] [--device cpu|gl] [--extra 'GaussianBlur BlurAmount=10']... [FILTER...]
"""
import argparse
import math
import os
import statistics
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

BUILT_IN = (600, 447)


class Server:
    """One build's qfbench --serve process: one request, one answer line."""

    def __init__(self, build, device, picture):
        qfbench = os.path.join(build, "tools", "qfbench")
        if not os.access(qfbench, os.X_OK):
            sys.exit(f"compare_builds: no {qfbench}; build it first")
        command = [qfbench, "--serve", "--device", device]
        if picture:
            command += ["--input", picture]
        self.build = build
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)

    def time(self, size, runs, request):
        self.proc.stdin.write(f"{size[0]}x{size[1]} {runs} {request}\n")
        answer = self.proc.stdout.readline().strip()
        if not answer or answer.startswith("error"):
            sys.exit(f"compare_builds: {self.build} could not run '{request}': "
                     f"{answer or 'no answer'}")
        return float(answer.split()[0])

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def photo(size, seed, folder):
    """A photo-like picture: what blurs, warps and colour filters meet in a photograph."""
    w, h = size
    rng = np.random.default_rng(seed)
    img = np.zeros((h, w, 3), np.float32)
    # Soft structure at several scales, as light and surfaces give.
    for cells, weight in ((3, 0.45), (12, 0.25), (48, 0.15), (192, 0.08)):
        grid = (rng.random((max(2, cells * h // w), cells, 3)) * 255).astype(np.uint8)
        layer = Image.fromarray(grid, "RGB").resize((w, h), Image.BICUBIC)
        img += weight * np.asarray(layer, np.float32)
    # Hard edges of objects: discs and boxes of flat colour.
    y, x = np.ogrid[0:h, 0:w]
    for _ in range(12):
        cx, cy, r = rng.random() * w, rng.random() * h, (0.03 + rng.random() * 0.12) * w
        img[(x - cx) ** 2 + (y - cy) ** 2 < r * r] = rng.random(3) * 255
        x0, y0 = int(rng.random() * w), int(rng.random() * h)
        img[y0:y0 + int(rng.random() * h / 5), x0:x0 + int(rng.random() * w / 5)] = \
            rng.random(3) * 255
    # Light falling across the whole scene, shapes included.
    light = Image.fromarray((rng.random((3, 4)) * 255).astype(np.uint8), "L")
    img *= 0.6 + 0.8 * np.asarray(light.resize((w, h), Image.BICUBIC), np.float32)[..., None] / 255
    # Sensor grain.
    img += rng.normal(0, 4, img.shape).astype(np.float32)
    path = os.path.join(folder, f"photo-{w}x{h}-{seed}.png")
    Image.fromarray(np.clip(img, 0, 255).astype(np.uint8), "RGB").save(path, compress_level=1)
    return path


def filters(build):
    out = subprocess.run([os.path.join(build, "tools", "qfapply"), "--list"], check=True,
                         capture_output=True, text=True).stdout
    return [line.split("\t")[1] for line in out.splitlines()]


def geomean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else float("nan")


def compare(builds, device, size, picture, requests, rounds, runs):
    servers = [Server(build, device, picture) for build in builds]
    try:
        times = {request: ([], []) for request in requests}
        for request in requests:  # warm-up: programs parsed, plans made, pages touched
            for server in servers:
                server.time(size, 1, request)
        for r in range(rounds):
            for request in requests:
                order = (0, 1) if r % 2 == 0 else (1, 0)
                for i in order:
                    times[request][i].append(servers[i].time(size, runs, request))
    finally:
        for server in servers:
            server.close()
    print(f"\n{size[0]} x {size[1]} on the {device} device: median of {rounds} rounds of {runs} "
          "runs, ms")
    print(f"{'filter':<34}{'old':>10}{'new':>10}{'old/new':>9}  rounds' range")
    ratios = []
    for request, (old, new) in times.items():
        # Each round's two times were taken one after the other, under the same load: the ratio
        # is taken per round, and its spread over the rounds shows how far the figure holds.
        paired = [a / b for a, b in zip(old, new)]
        ratio = statistics.median(paired)
        ratios.append(ratio)
        print(f"{request:<34}{statistics.median(old):10.3f}{statistics.median(new):10.3f}"
              f"{ratio:9.2f}  {min(paired):.2f}-{max(paired):.2f}")
    print(f"geomean old/new over {len(ratios)} filters{'':8}{geomean(ratios):9.2f}")
    return ratios


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("old", help="the build folder to compare against")
    parser.add_argument("new", help="the build folder under test")
    parser.add_argument("--sizes", default="600x447,4000x3000")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--runs", type=int, default=5, help="timed runs per build and round")
    parser.add_argument("--device", default="cpu")
    parser.add_argument("--seed", type=int, default=1, help="of the generated pictures")
    parser.add_argument("--extra", action="append", default=[],
                        help="a further request, such as 'GaussianBlur BlurAmount=10'")
    parser.add_argument("filters", nargs="*", help="only these (default: every filter)")
    args = parser.parse_intermixed_args()
    requests = (args.filters or filters(args.new)) + args.extra
    print(f"old {os.path.abspath(args.old)}\nnew {os.path.abspath(args.new)}")
    with tempfile.TemporaryDirectory() as folder:
        for text in args.sizes.split(","):
            size = tuple(int(v) for v in text.split("x"))
            large = size[0] > BUILT_IN[0] or size[1] > BUILT_IN[1]
            picture = photo(size, args.seed, folder) if large else None
            compare((args.old, args.new), args.device, size, picture, requests, args.rounds,
                    args.runs)


if __name__ == "__main__":
    main()
