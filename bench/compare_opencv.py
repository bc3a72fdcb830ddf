#!/usr/bin/python3
"""Times the CPU device against OpenCV on the same operations, side by side in one process pair.

Our side is one `qfbench --serve` process on the CPU device; OpenCV runs in this process with
two threads on 8-bit BGRA pictures of the same content and size. For every round, every
operation is timed on both sides in turn (interleaved), so that load from other work on the
machine falls on both alike; the figure of an operation is the median over the rounds of the
per-round medians. Prints, per size, each operation's times and the ratio OpenCV time / ours
(above 1: we are faster), and the geometric means of the ratios.

OpenCV comes from the Debian package python3-opencv (`scripts/install-deps.sh --bench`), hence
the system interpreter above.
"""
import argparse
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

import cv2
import numpy as np

# ---- the OpenCV side of each operation: make(img, out_w, out_h) returns a call to time ----


def gaussian(img, w, h):
    return lambda: cv2.GaussianBlur(img, (19, 19), 9)


def box(img, w, h):
    # Running sums over the box; ours samples a plus shape of 21 taps, 11 wide each way.
    return lambda: cv2.blur(img, (11, 11))


def directional(img, w, h):
    kernel = np.full((1, 16), 1 / 16, np.float32)  # sixteen taps along the row
    return lambda: cv2.filter2D(img, -1, kernel)


def invert(img, w, h):
    return lambda: cv2.bitwise_not(img)


def colour_matrix(rows):
    m = np.array(rows, np.float32)
    return lambda img, w, h: (lambda: cv2.transform(img, m))


# BGRA in, BGRA out; the luma weights and the sepia tint of our programs.
monochrome = colour_matrix([[0.0722, 0.7152, 0.2126, 0]] * 3 + [[0, 0, 0, 1]])
sepia = colour_matrix([[0.5 + 0.0333, 0.0333, 0.0333, 0], [0.0667, 0.5 + 0.0667, 0.0667, 0],
                       [0.1333, 0.1333, 0.5 + 0.1333, 0], [0, 0, 0, 1]])


def contrast(img, w, h):
    return lambda: cv2.convertScaleAbs(img, alpha=1.5, beta=-64)


def fill(img, w, h):
    out = np.empty((h, w, 4), np.uint8)
    words = out.view(np.uint32)
    return lambda: words.fill(0xFF203040)


def crop(img, w, h):
    # A copy, as ours makes a picture; a view would cost nothing at all.
    return lambda: img[0:h, 0:w].copy()


def affine(img, w, h):
    ih, iw = img.shape[:2]
    m = cv2.getRotationMatrix2D((iw / 2, ih / 2), 30, 0.8)
    m[0, 2] += (w - iw) / 2
    m[1, 2] += (h - ih) / 2
    return lambda: cv2.warpAffine(img, m, (w, h), flags=cv2.INTER_LINEAR,
                                  borderMode=cv2.BORDER_CONSTANT, borderValue=(0, 0, 0, 0))


def perspective(img, w, h):
    ih, iw = img.shape[:2]
    src = np.float32([[0, 0], [iw, 0], [iw, ih], [0, ih]])
    dst = np.float32([[0, 0], [300, 0], [350, 300], [0, 300]])
    m = cv2.getPerspectiveTransform(src, dst)
    return lambda: cv2.warpPerspective(img, m, (w, h), flags=cv2.INTER_LINEAR,
                                       borderMode=cv2.BORDER_CONSTANT, borderValue=(0, 0, 0, 0))


def filter3(kernel, delta=0):
    k = np.array(kernel, np.float32)
    return lambda img, w, h: (lambda: cv2.filter2D(img, -1, k, delta=delta))


sharpen = filter3([[1, 0, 0], [0, 1, 0], [0, 0, -1]])
emboss = filter3([[-0.5, 0, 0], [0, 0, 0], [0, 0, 0.5]], delta=128)


def pixellate(img, w, h):
    def run():
        small = cv2.resize(img, (25, 25), interpolation=cv2.INTER_NEAREST)
        return cv2.resize(small, (w, h), interpolation=cv2.INTER_NEAREST)
    return run


def tiler(img, w, h):
    def run():  # three tiles across, four down
        small = cv2.resize(img, (w // 3, h // 4), interpolation=cv2.INTER_LINEAR)
        return cv2.repeat(small, 4, 3)
    return run


def hue(img, w, h):
    def run():
        hsv = cv2.cvtColor(cv2.cvtColor(img, cv2.COLOR_BGRA2BGR), cv2.COLOR_BGR2HSV_FULL)
        hsv[:, :, 0] += 40
        return cv2.cvtColor(cv2.cvtColor(hsv, cv2.COLOR_HSV2BGR_FULL), cv2.COLOR_BGR2BGRA)
    return run


def colour_key(img, w, h):
    lo, hi = np.array([0, 0, 0, 0], np.uint8), np.array([76, 76, 76, 255], np.uint8)
    return lambda: cv2.bitwise_and(img, img, mask=cv2.bitwise_not(cv2.inRange(img, lo, hi)))


def remap(displace):
    """A distortion as OpenCV users write one: the map computed once (not timed), in the fixed-point
    form that remaps fastest, then one bilinear remap per run."""
    def make(img, w, h):
        ih, iw = img.shape[:2]
        y, x = np.mgrid[0:h, 0:w].astype(np.float32)
        dx, dy = x - w * 0.5, y - h * 0.5
        r = np.sqrt(dx * dx + dy * dy) / max(w, h)
        mx, my = displace(x, y, dx, dy, r, w, h)
        m1, m2 = cv2.convertMaps(mx.astype(np.float32), my.astype(np.float32), cv2.CV_16SC2)
        return lambda: cv2.remap(img, m1, m2, cv2.INTER_LINEAR, borderMode=cv2.BORDER_WRAP)
    return make


def rotate(x, y, dx, dy, angle, w, h):
    c, s = np.cos(angle), np.sin(angle)
    return w * 0.5 + c * dx - s * dy, h * 0.5 + s * dx + c * dy


def radial(x, y, dx, dy, scale, w, h):
    return w * 0.5 + dx * scale, h * 0.5 + dy * scale


DISTORTIONS = {
    "Swirl": lambda x, y, dx, dy, r, w, h: rotate(x, y, dx, dy, 10 * r * r, w, h),
    "BandedSwirl": lambda x, y, dx, dy, r, w, h: rotate(x, y, dx, dy, np.sin(40 * r), w, h),
    "Ripple": lambda x, y, dx, dy, r, w, h: radial(x, y, dx, dy, 1 + 0.02 * np.sin(70 * r), w, h),
    "Pinch": lambda x, y, dx, dy, r, w, h: radial(x, y, dx, dy, np.minimum(1, 4 * r) ** 0.5, w, h),
    "Magnify": lambda x, y, dx, dy, r, w, h: radial(x, y, dx, dy, np.where(r < 0.25, 0.5, 1), w, h),
    "SmoothMagnify": lambda x, y, dx, dy, r, w, h: radial(
        x, y, dx, dy, 0.5 + 0.5 * np.clip(4 * r, 0, 1), w, h),
    "Wave": lambda x, y, dx, dy, r, w, h: (x + 8 * np.sin(y / 64), y),
    "Bands": lambda x, y, dx, dy, r, w, h: (x, y + 4 * np.floor(np.sin(y / 10) * 2)),
    "Wrap": lambda x, y, dx, dy, r, w, h: (x, y + 0.1 * h * np.sin(x / w * 6.2831855)),
}

# name, group, our filter with its settings ({cx}/{cy}: the picture's centre), OpenCV's side.
# The geometric mean the speed goal is about is over the operations of group "core".
OPERATIONS = [
    ("GaussianBlur", "core", "GaussianBlur", gaussian),
    ("BoxBlur", "core", "BoxBlur", box),
    ("DirectionalBlur", "core", "DirectionalBlur", directional),
    ("Invert", "core", "Invert", invert),
    ("Monochrome", "core", "Monochrome", monochrome),
    ("Sepia", "core", "Sepia", sepia),
    ("Contrast", "core", "Contrast", contrast),
    ("Fill", "core", "Fill", fill),
    ("Crop", "core", "Crop", crop),
    ("AffineTransform", "core", "AffineTransform Rotation=30 Scale=0.8 Center={cx},{cy}", affine),
    ("PerspectiveTransform", "core", "PerspectiveTransform", perspective),
    ("Sharpen", "core", "Sharpen", sharpen),
    ("Emboss", "core", "Emboss", emboss),
    ("Pixellate", "core", "Pixellate", pixellate),
    ("Tiler", "core", "Tiler", tiler),
    ("HueAdjust", "colour", "HueAdjust Hue=0.3", hue),
    ("ColorKeyAlpha", "colour", "ColorKeyAlpha", colour_key),
] + [(name, "distortion", name + " Center={cx},{cy}" if name not in ("Wave", "Bands", "Wrap")
      else name, remap(f)) for name, f in DISTORTIONS.items()]


class Ours:
    """The qfbench --serve process: one request, one answer line."""

    def __init__(self, qfbench):
        self.proc = subprocess.Popen([qfbench, "--serve", "--device", "cpu"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, bufsize=1)

    def time(self, size, runs, request):
        self.proc.stdin.write(f"{size[0]}x{size[1]} {runs} {request}\n")
        answer = self.proc.stdout.readline().strip()
        if not answer or answer.startswith("error"):
            sys.exit(f"compare_opencv: qfbench could not run '{request}': {answer or 'no answer'}")
        ms, out = answer.split()
        w, h = out.split("x")
        return float(ms), (int(w), int(h))

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def time_opencv(call, runs):
    for _ in range(3):  # warm-up, as qfbench does
        call()
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        call()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def source_picture(build, size):
    """The picture qfbench scales for its runs, read from the program's own resource."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "source.png")
        subprocess.run([os.path.join(build, "tools", "qfapply"), "--resource", "SOURCE", path],
                       check=True)
        img = cv2.imread(path, cv2.IMREAD_UNCHANGED)
    if img.ndim == 2:
        img = cv2.cvtColor(img, cv2.COLOR_GRAY2BGRA)
    elif img.shape[2] == 3:
        img = cv2.cvtColor(img, cv2.COLOR_BGR2BGRA)
    return np.ascontiguousarray(cv2.resize(img, size, interpolation=cv2.INTER_AREA))


def geomean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else float("nan")


def compare(ours, build, size, rounds, runs, only):
    img = source_picture(build, size)
    rows = []
    for name, group, request, make in OPERATIONS:
        if only and name not in only:
            continue
        request = request.format(cx=size[0] // 2, cy=size[1] // 2)
        _, out = ours.time(size, 1, request)  # the output size OpenCV is asked for
        rows.append([name, group, request, make(img, *out), [], []])
    for _ in range(rounds):
        for row in rows:
            row[4].append(ours.time(size, runs, row[2])[0])
            row[5].append(time_opencv(row[3], runs))
    print(f"\n{size[0]} x {size[1]}: median of {rounds} rounds of {runs} runs, ms")
    print(f"{'operation':<22}{'group':<12}{'ours':>9}{'OpenCV':>9}{'OpenCV/ours':>13}")
    ratios = {}
    for name, group, _, _, ours_ms, cv_ms in rows:
        a, b = statistics.median(ours_ms), statistics.median(cv_ms)
        ratio = b / a
        ratios.setdefault(group, []).append(ratio)
        mark = "  slower" if ratio < 1 else ""
        print(f"{name:<22}{group:<12}{a:9.3f}{b:9.3f}{ratio:13.2f}{mark}")
    for group, values in ratios.items():
        print(f"geomean {group:<14}{'':18}{geomean(values):13.2f}  ({len(values)} operations)")
    print(f"geomean all{'':29}{geomean(sum(ratios.values(), [])):13.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build/release", help="the build folder")
    parser.add_argument("--sizes", default="600x447,1920x1080")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--runs", type=int, default=20, help="timed runs per side and round")
    parser.add_argument("operations", nargs="*", help="only these (default: all)")
    args = parser.parse_args()
    cv2.setNumThreads(2)
    qfbench = os.path.join(args.build, "tools", "qfbench")
    if not os.access(qfbench, os.X_OK):
        sys.exit(f"compare_opencv: no {qfbench}; build the project first")
    print(f"OpenCV {cv2.__version__} with {cv2.getNumThreads()} threads against the CPU device; "
          "8-bit BGRA")
    ours = Ours(qfbench)
    try:
        for size in args.sizes.split(","):
            w, h = (int(v) for v in size.split("x"))
            compare(ours, args.build, (w, h), args.rounds, args.runs, set(args.operations))
    finally:
        ours.close()


if __name__ == "__main__":
    main()
