#!/usr/bin/env python3
"""Runs one filter over a folder of pictures on a Dask cluster of worker processes.

Each task reads one picture, filters it and writes the result, all in a worker: only names and
sizes travel between the client and the workers, never pixels. The results are those of
`qfapply NAME --set PARAM=VALUE... INPUT... -o OUTPUT_DIR`, written as PNG files under the
inputs' names (compare the pixels: the encoders compress differently).

    python3 dask_filter_folder.py photos blurred GaussianBlur BlurAmount=3
    python3 dask_filter_folder.py photos blurred Swirl Strength=30 --workers 4
    python3 dask_filter_folder.py photos blurred Invert --scheduler tcp://head:8786

Without --scheduler it starts a LocalCluster of --workers processes with one thread each on
this machine; with it, the same tasks run on the cluster whose scheduler is at that address
(every worker must see the folders under the same names and have lumora and Pillow).

Each picture is filtered whole in one worker: pictures too large for one worker's memory are
out of scope (qfapply computes and writes those a band at a time).
"""
import argparse
import os
import sys


def filter_picture(source, destination, name, settings, threads):
    """In a worker: one picture read, filtered and written; returns its size."""
    import numpy as np
    from PIL import Image

    import lumora

    lumora.set_threads(threads)
    with Image.open(source) as picture:
        rgba = np.asarray(picture.convert("RGBA"))
    result = lumora.apply(name, rgba, **settings)
    # Written beside the result first and renamed once complete, as qfapply does, so that a
    # stopped run never leaves a partial picture under the result's name.
    partial = os.path.join(os.path.dirname(destination), "." + os.path.basename(destination))
    Image.fromarray(result, "RGBA").save(partial, format="PNG")
    os.replace(partial, destination)
    return result.shape[1], result.shape[0]


def pictures_in(folder):
    """The picture files of a folder, in name order."""
    suffixes = (".png", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff", ".gif")
    return sorted(f for f in os.listdir(folder) if f.lower().endswith(suffixes))


def run(input_dir, output_dir, name, settings, client, threads=1):
    """Filters every picture of input_dir into output_dir on the client's cluster, each task
    on `threads` threads of its worker's CPU device; returns {file name: (width, height)}."""
    os.makedirs(output_dir, exist_ok=True)
    names = pictures_in(input_dir)
    futures = [
        client.submit(filter_picture, os.path.join(input_dir, f),
                      os.path.join(output_dir, os.path.splitext(f)[0] + ".png"), name, settings,
                      threads, pure=False)
        for f in names
    ]
    return dict(zip(names, client.gather(futures)))


def parse_setting(text):
    param, sep, value = text.partition("=")
    if not sep:
        raise argparse.ArgumentTypeError(f"a setting is PARAM=VALUE, not {text}")
    return param, value  # a text as qfapply's --set takes it


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("input_dir")
    parser.add_argument("output_dir")
    parser.add_argument("name", help="the filter, as qfapply --list names it")
    parser.add_argument("settings", nargs="*", type=parse_setting, help="PARAM=VALUE")
    parser.add_argument("--workers", type=int, default=os.cpu_count(),
                        help="worker processes of the local cluster (default: one per core)")
    parser.add_argument("--scheduler", help="the address of a running cluster's scheduler")
    parser.add_argument("--threads", type=int, default=1,
                        help="CPU device threads per task (default 1: the workers fill the cores)")
    args = parser.parse_args(argv)

    from dask.distributed import Client, LocalCluster

    if args.scheduler:
        client = Client(args.scheduler)
        cluster = None
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        sizes = run(args.input_dir, args.output_dir, args.name, dict(args.settings), client,
                    args.threads)
    finally:
        client.close()
        if cluster:
            cluster.close()
    for f, (width, height) in sizes.items():
        print(f"{f}\t{width} x {height}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
