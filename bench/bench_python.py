"""The Python module's cost per call beside the filter's own: lumora.apply on pictures of
600 x 447 and 1920 x 1080, median milliseconds over the runs (qfbench gives the filter alone).

Usage: PYTHONPATH=build/release/python python3 bench/bench_python.py [RUNS]
"""
import statistics
import sys
import time

import numpy as np

import lumora

RUNS = int(sys.argv[1]) if len(sys.argv) > 1 else 20
CASES = [("Invert", {}), ("GaussianBlur", {"BlurAmount": 3}), ("FadeTransition", {"Progress": 40})]

for height, width in ((447, 600), (1080, 1920)):
    rng = np.random.default_rng(1)
    picture = rng.integers(0, 256, (height, width, 4), dtype=np.uint8)
    target = picture[::-1].copy()
    for device in lumora.devices():
        for name, params in CASES:
            extra = {"target": target} if "Transition" in name else {}
            lumora.apply(name, picture, device=device, **params, **extra)  # warm-up
            times = []
            for _ in range(RUNS):
                start = time.perf_counter()
                lumora.apply(name, picture, device=device, **params, **extra)
                times.append((time.perf_counter() - start) * 1000)
            print(f"{width}x{height}\t{device}\t{name}\tmedian {statistics.median(times):.2f} ms")
