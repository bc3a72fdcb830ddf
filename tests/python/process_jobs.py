"""Work for the process tests: importable by name, so that spawned workers find it too."""
import numpy as np

import lumora

# Filters with settings, over a picture big enough that the CPU device spreads its rows over
# its threads.
JOBS = [
    ("GaussianBlur", {"BlurAmount": 3}),
    ("Swirl", {"Center": (90, 60), "Strength": 20}),
    ("Invert", {}),
    ("Bloom", {"BloomIntensity": 0.7}),
    ("Pixellate", {"BlockCount": 17}),
]


def sample_picture(width=240, height=160):
    y, x = np.mgrid[0:height, 0:width]
    return np.dstack([x % 256, y % 256, (x * y) % 256, 128 + (x + y) % 128]).astype(np.uint8)


def one_device_thread():
    lumora.set_threads(1)


def run_job(index):
    name, settings = JOBS[index % len(JOBS)]
    return lumora.apply(name, sample_picture(), **settings).tobytes()


def serial():
    return [run_job(i) for i in range(len(JOBS) * 2)]
