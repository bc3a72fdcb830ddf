"""The module in worker processes: forked after the import (the default start method on
Linux), spawned, or started by a fork server, with the same bytes as a serial loop."""
import concurrent.futures
import multiprocessing
import os
import re
import shutil
import signal
import subprocess
import tempfile
import sys
import threading
import unittest

import numpy as np

import lumora
from process_jobs import one_device_thread, run_job, sample_picture, serial


class StartMethodTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The parent uses the module first: its worker and the device's threads exist when it
        # forks.
        cls.expected = serial()

    def test_pools_of_every_start_method_give_the_serial_bytes(self):
        jobs = range(len(self.expected))
        for method in ("fork", "spawn", "forkserver"):
            with self.subTest(method=method):
                with multiprocessing.get_context(method).Pool(2) as pool:
                    self.assertEqual(pool.map(run_job, jobs), self.expected)
        with self.subTest(runner="ProcessPoolExecutor"):
            with concurrent.futures.ProcessPoolExecutor(2) as pool:
                self.assertEqual(list(pool.map(run_job, jobs)), self.expected)
        with self.subTest(runner="workers of one device thread each"):
            with multiprocessing.get_context("spawn").Pool(
                    2, initializer=one_device_thread) as pool:
                self.assertEqual(pool.map(run_job, jobs), self.expected)

    def test_a_fork_while_another_thread_runs_filters(self):
        # The fork lands between two of the other thread's runs, never inside one: each child
        # computes the same bytes, and the parent goes on. A child that hangs ends by alarm.
        stop = threading.Event()
        big = sample_picture(1200, 800)

        def busy():
            while not stop.is_set():
                lumora.apply("GaussianBlur", big, BlurAmount=4)

        thread = threading.Thread(target=busy)
        thread.start()
        try:
            for _ in range(6):
                pid = os.fork()
                if pid == 0:
                    signal.alarm(60)
                    os._exit(0 if serial() == self.expected else 1)
                _, status = os.waitpid(pid, 0)
                self.assertTrue(os.WIFEXITED(status), f"the child ended with {status:#x}")
                self.assertEqual(os.WEXITSTATUS(status), 0)
        finally:
            stop.set()
            thread.join()
        self.assertEqual(serial(), self.expected)

    def test_the_gl_device_is_refused_in_a_forked_child(self):
        read, write = os.pipe()
        pid = os.fork()
        if pid == 0:
            signal.alarm(60)
            try:
                lumora.apply("Invert", sample_picture(), device="gl")
                message = "ran"
            except RuntimeError as e:
                message = str(e)
            message += "\n" + ",".join(lumora.devices())
            os.write(write, message.encode())
            os._exit(0)
        os.close(write)
        with os.fdopen(read) as pipe:
            message, devices = pipe.read().rsplit("\n", 1)
        os.waitpid(pid, 0)
        self.assertIn("cannot cross a fork", message)
        self.assertIn("'spawn'", message)
        self.assertEqual(devices, "cpu")


class ReadmeTest(unittest.TestCase):
    def test_the_worker_process_example_gives_the_serial_pixels(self):
        with open(os.environ["LUMORA_README"], encoding="utf-8") as f:
            text = f.read()
        section = text[text.index("## Many pictures, many machines"):]
        example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
        from PIL import Image

        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        os.makedirs(os.path.join(work, "photos"))
        pictures = {f"p{i}": sample_picture(90 + 10 * i, 60) for i in range(3)}
        for name, picture in pictures.items():
            Image.fromarray(picture).save(os.path.join(work, "photos", name + ".png"))
        done = subprocess.run([sys.executable, "-c", example], cwd=work, capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        for name, picture in pictures.items():
            with Image.open(os.path.join(work, "blurred", name + ".png")) as written:
                np.testing.assert_array_equal(
                    np.asarray(written), lumora.apply("GaussianBlur", picture, BlurAmount=3))


if __name__ == "__main__":
    unittest.main()
