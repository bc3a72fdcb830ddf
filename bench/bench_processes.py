"""Throughput of three ways to spread a folder of pictures over one machine's cores: one process
whose CPU device has a thread per core, and pools of 1 and of N worker processes whose devices
have one thread each. Each picture is read (Pillow), filtered and written as PNG; the figure is
pictures per second over all of them, best of the rounds, with the CPU time a picture took (of
every process) and the load average before the round.

Usage: PYTHONPATH=build/release/python python3 bench/bench_processes.py FOLDER OUT [ROUNDS]
       [FILTER PARAM=VALUE...]   (default: GaussianBlur BlurAmount=3)
"""
import multiprocessing
import os
import resource
import sys
import time

import numpy as np
from PIL import Image

import lumora

FOLDER, OUT = sys.argv[1], sys.argv[2]
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 3
FILTER = sys.argv[4] if len(sys.argv) > 4 else "GaussianBlur"
SETTINGS = dict(a.split("=", 1) for a in sys.argv[5:]) or {"BlurAmount": "3"}


def one_device_thread():
    lumora.set_threads(1)


def one(name):
    with Image.open(os.path.join(FOLDER, name)) as picture:
        rgba = np.asarray(picture.convert("RGBA"))
    result = lumora.apply(FILTER, rgba, **SETTINGS)
    Image.fromarray(result, "RGBA").save(os.path.join(OUT, os.path.splitext(name)[0] + ".png"),
                                         compress_level=1)


def cpu_seconds():
    """User and system time of this process and of its ended children."""
    return sum(u.ru_utime + u.ru_stime for u in (resource.getrusage(resource.RUSAGE_SELF),
                                                 resource.getrusage(resource.RUSAGE_CHILDREN)))


def best_rate(run, names):
    rates = []
    for _ in range(ROUNDS):
        load = os.getloadavg()[0]
        start, cpu = time.perf_counter(), cpu_seconds()
        run(names)
        seconds = time.perf_counter() - start
        rates.append((len(names) / seconds, seconds, (cpu_seconds() - cpu) / len(names), load))
    return max(rates)


def serial(names):
    for name in names:
        one(name)


def pool_of(workers):
    def run(names):
        with multiprocessing.get_context("spawn").Pool(
                workers, initializer=one_device_thread) as pool:
            pool.map(one, names, chunksize=1)
    return run


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    names = sorted(os.listdir(FOLDER))
    cores = os.cpu_count()
    cases = [(f"1 process, {cores} device threads", serial),
             ("1 worker process, 1 device thread", pool_of(1)),
             (f"{cores} worker processes, 1 device thread each", pool_of(cores))]
    for label, run in cases:
        rate, seconds, cpu, load = best_rate(run, names)
        print(f"{label}\t{rate:.2f} pictures/s\t{seconds:.1f} s for {len(names)}\t"
              f"{cpu:.2f} s CPU a picture\tload {load:.1f}", flush=True)
