"""The Python module lumora against qfapply: the catalogue, runs, errors and the README example.

Needs QFAPPLY (the tool's path) and LUMORA_README in the environment, and the module on
PYTHONPATH.
"""
import os
import re
import subprocess
import sys
import tempfile
import threading
import unittest
import warnings

import numpy as np

import lumora
from qfapply_files import qfapply, qfapply_picture, read_bmp, sample_picture, write_bmp

QFAPPLY = os.environ["QFAPPLY"]
README = os.environ["LUMORA_README"]

# A program that writes local 0 scaled by the input's red: locals and texture[0] both matter.
PROGRAM = """!!ARBfp1.0
PARAM c = program.local[0];
TEMP t;
TEX t, fragment.texcoord[0], texture[0], 2D;
MUL result.color, c, t.x;
END
"""


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.work = self._dir.name

    def tearDown(self):
        self._dir.cleanup()


class CatalogueTest(unittest.TestCase):
    def test_filters_are_qfapplys_list_in_order(self):
        listed = subprocess.run([QFAPPLY, "--list"], capture_output=True, text=True, check=True)
        expected = [tuple(line.split("\t")) for line in listed.stdout.splitlines()]
        self.assertEqual([(f["category"], f["name"]) for f in lumora.filters()], expected)

    def test_parameters_have_kinds_ranges_and_defaults(self):
        by_name = {f["name"]: f for f in lumora.filters()}
        cases = [
            # filter, parameter, kind, default, min, max
            ("GaussianBlur", "BlurAmount", "float", 1.0, 0.01, 10.0),
            ("Swirl", "Center", "point", (150.0, 150.0), (0.0, 0.0), (65535.0, 65535.0)),
            ("Fill", "Color", "color", "#FF203040", None, None),
            ("FadeTransition", "Progress", "float", 30.0, 0.0, 100.0),
            ("FadeTransition", "Target", "object", None, None, None),
        ]
        for name, param, kind, default, low, high in cases:
            with self.subTest(filter=name, parameter=param):
                rows = {p["name"]: p for p in by_name[name]["parameters"]}
                row = rows[param]
                self.assertEqual(
                    (row["kind"], row["default"], row["min"], row["max"]), (kind, default, low, high))
                self.assertIsInstance(row["description"], str)
        self.assertEqual(by_name["Invert"]["parameters"], [])
        self.assertTrue(by_name["Swirl"]["description"])

    def test_devices(self):
        self.assertIn("cpu", lumora.devices())


class MatchesQfapplyTest(TempDirTest):
    """The module's result for a picture equals qfapply's for the same picture, byte for byte."""

    def test_filters_with_parameters(self):
        picture = sample_picture()
        target = sample_picture()[::-1, ::-1].copy()
        target[..., 3] = 255
        cases = [
            # filter, module keywords, qfapply --set texts, with the target
            ("Invert", {}, [], False),
            ("GaussianBlur", {"BlurAmount": 3}, ["BlurAmount=3"], False),
            ("Swirl", {"Center": (20, 30), "Strength": -12.5},
             ["Center=20,30", "Strength=-12.5"], False),
            ("Swirl", {}, [], False),
            ("Fill", {"Color": "#80FF8000"}, ["Color=#80FF8000"], False),
            ("FillRGB", {"color": "teal"}, ["Color=teal"], False),
            ("Crop", {"LeftTop": "5,6", "RightBottom": (40, 30)},
             ["LeftTop=5,6", "RightBottom=40,30"], False),
            ("FadeTransition", {"Progress": 40}, ["Progress=40"], True),
            ("RippleTransition", {"Progress": np.float32(62.5)}, ["Progress=62.5"], True),
        ]
        devices = lumora.devices()
        for name, params, sets, with_target in cases:
            for device in devices:
                with self.subTest(filter=name, params=sets, device=device):
                    options = [f for s in sets for f in ("--set", s)] + ["--device", device]
                    expected = qfapply_picture(QFAPPLY, self.work, name, picture, *options,
                                               target=target if with_target else None)
                    got = lumora.apply(name, picture, target=target if with_target else None,
                                       device=device, **params)
                    self.assertEqual(got.dtype, np.uint8)
                    np.testing.assert_array_equal(got, expected)

    def test_swirl_on_the_demonstration_photograph(self):
        source = os.path.join(self.work, "source.bmp")
        self.assertEqual(qfapply(QFAPPLY, "--resource", "SOURCE", source)[0], 0)
        picture = read_bmp(source)
        expected = qfapply_picture(QFAPPLY, self.work, "Swirl", picture, "--set", "Strength=30")
        np.testing.assert_array_equal(lumora.apply("Swirl", picture, Strength=30.0), expected)

    def test_program_with_locals_and_target(self):
        path = os.path.join(self.work, "program.arb")
        with open(path, "w") as f:
            f.write(PROGRAM)
        picture = sample_picture()
        expected = qfapply_picture(QFAPPLY, self.work, path, picture, "--local", "0=0.5,1,0.25,1")
        got = lumora.apply_program(PROGRAM, picture, locals={0: (0.5, 1, 0.25, 1)})
        np.testing.assert_array_equal(got, expected)
        # Missing components are 0, as for --local.
        np.testing.assert_array_equal(
            lumora.apply_program(PROGRAM, picture, locals={0: [0.5, 1]}),
            lumora.apply_program(PROGRAM, picture, locals={0: (0.5, 1, 0, 0)}))


class ApplyTest(unittest.TestCase):
    def test_channels_are_rgba(self):
        picture = np.zeros((2, 3, 4), np.uint8)
        picture[...] = (255, 0, 0, 255)  # opaque red
        picture[1, 2] = (0, 0, 255, 255)  # opaque blue
        result = lumora.apply("Invert", picture)
        self.assertEqual(result.shape, (2, 3, 4))
        self.assertEqual(result[0, 0].tolist(), [0, 255, 255, 255])
        self.assertEqual(result[1, 2].tolist(), [255, 255, 0, 255])

    def test_any_memory_layout_gives_the_same_result_and_the_input_stays(self):
        picture = sample_picture()
        before = picture.copy()
        expected = lumora.apply("Swirl", picture[:, ::-1].copy())
        for layout in (picture[:, ::-1], np.asfortranarray(picture[:, ::-1])):
            np.testing.assert_array_equal(lumora.apply("Swirl", layout), expected)
        np.testing.assert_array_equal(picture, before)

    def test_parameters_change_the_result_and_ignore_case(self):
        picture = sample_picture()
        blurred = lumora.apply("GaussianBlur", picture, BlurAmount=4)
        self.assertFalse(np.array_equal(blurred, lumora.apply("GaussianBlur", picture)))
        np.testing.assert_array_equal(lumora.apply("gaussianblur", picture, bluramount="4"), blurred)

    def test_each_call_starts_from_the_defaults_whatever_came_before(self):
        picture = sample_picture()
        small = sample_picture(20, 30)
        target = np.full_like(picture, 255)
        first = lumora.apply("FadeTransition", picture)
        small_first = lumora.apply("FadeTransition", small)
        lumora.apply("FadeTransition", picture, target=target, Progress=90)
        np.testing.assert_array_equal(lumora.apply("FadeTransition", small), small_first)
        np.testing.assert_array_equal(lumora.apply("FadeTransition", picture), first)

    def test_out_of_range_is_clamped_with_the_tools_note(self):
        picture = sample_picture()
        with self.assertWarns(lumora.LumoraWarning) as caught:
            clamped = lumora.apply("GaussianBlur", picture, BlurAmount=50)
        self.assertEqual(str(caught.warning),
                         "BlurAmount=50 is out of range [0.01, 10]; clamped to 10")
        np.testing.assert_array_equal(clamped, lumora.apply("GaussianBlur", picture, BlurAmount=10))
        with tempfile.TemporaryDirectory() as work:
            source = os.path.join(work, "in.bmp")
            write_bmp(source, picture)
            status, stderr = qfapply(QFAPPLY, "GaussianBlur", source, os.path.join(work, "o.bmp"),
                                     "--set", "BlurAmount=50")
        self.assertEqual((status, stderr.splitlines()[0]), (0, "qfapply: " + str(caught.warning)))

    def test_a_target_the_filter_does_not_take_is_ignored_with_a_note(self):
        picture = sample_picture()
        with self.assertWarns(lumora.LumoraWarning) as caught:
            result = lumora.apply("Invert", picture, target=picture)
        self.assertIn("Invert takes no target", str(caught.warning))
        np.testing.assert_array_equal(result, lumora.apply("Invert", picture))

    def test_threads_share_the_module(self):
        picture = sample_picture()
        names = ["Invert", "Swirl", "GaussianBlur", "Pixellate"]
        expected = {name: lumora.apply(name, picture) for name in names}
        results = {}

        def run(index):
            name = names[index % len(names)]
            results[index] = (name, lumora.apply(name, picture))

        threads = [threading.Thread(target=run, args=(i,)) for i in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(len(results), 8)
        for name, result in results.values():
            np.testing.assert_array_equal(result, expected[name])


    def test_other_threads_run_while_a_filter_runs(self):
        # With a switch interval this long a thread keeps the interpreter lock until it lets go
        # of it itself: the main thread can look at `finished` before the run ends only if the
        # module released the lock for the run.
        picture = np.zeros((1024, 1024, 4), np.uint8)
        started = threading.Event()
        finished = []

        def run():
            started.set()
            lumora.apply("GaussianBlur", picture, BlurAmount=10)
            finished.append(True)

        interval = sys.getswitchinterval()
        sys.setswitchinterval(100)
        try:
            thread = threading.Thread(target=run)
            thread.start()
            started.wait()
            finished_when_looked = bool(finished)
            thread.join()
        finally:
            sys.setswitchinterval(interval)
        self.assertFalse(finished_when_looked)
        self.assertTrue(finished)

    def test_a_forked_child_runs_filters_and_the_parent_goes_on(self):
        script = """
import os, sys
import numpy as np
import lumora
picture = np.full((2, 2, 4), 255, np.uint8)
lumora.apply("Invert", picture)
pid = os.fork()
if pid == 0:
    print(lumora.apply("Invert", picture)[0, 0].tolist())
    sys.exit(0)
os.waitpid(pid, 0)
print(lumora.apply("Invert", picture)[0, 0].tolist())
"""
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                              timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines(), ["[0, 0, 0, 255]"] * 2, done.stdout)


class ErrorTest(TempDirTest):
    def test_bad_names_and_values_say_what_qfapply_says(self):
        source = os.path.join(self.work, "in.bmp")
        write_bmp(source, sample_picture(8, 8))
        out = os.path.join(self.work, "out.bmp")
        cases = [
            # filter, module keywords, qfapply options
            ("GausianBlur", {}, []),
            ("GaussianBlur", {"Radius": 2}, ["--set", "Radius=2"]),
            ("GaussianBlur", {"BlurAmount": "abc"}, ["--set", "BlurAmount=abc"]),
            ("GaussianBlur", {"BlurAmount": float("nan")}, ["--set", "BlurAmount=nan"]),
            ("GaussianBlur", {"BlurAmount": float("inf")}, ["--set", "BlurAmount=inf"]),
            ("Swirl", {"Center": (1, 2, 3)}, ["--set", "Center=1,2,3"]),
            ("Fill", {"Color": "#12"}, ["--set", "Color=#12"]),
            ("Fill", {"Color": "not-a-colour"}, ["--set", "Color=not-a-colour"]),
        ]
        for name, params, options in cases:
            with self.subTest(filter=name, options=options):
                status, stderr = qfapply(QFAPPLY, name, source, out, *options)
                self.assertEqual(status, 2)
                tool_message = stderr.splitlines()[0].removeprefix("qfapply: ")
                tool_message = tool_message.removesuffix(" (qfapply --list shows them all)")
                with self.assertRaises(ValueError) as caught:
                    lumora.apply(name, sample_picture(8, 8), **params)
                self.assertTrue(str(caught.exception).startswith(tool_message),
                                f"{caught.exception!r} does not start with {tool_message!r}")

    def test_bad_arrays_devices_and_types(self):
        good = sample_picture(4, 4)
        cases = [
            # arguments, keywords, exception, message fragment
            ((np.zeros((4, 4, 3), np.uint8),), {}, ValueError, "not shape (4, 4, 3)"),
            ((np.zeros((4, 16), np.uint8),), {}, ValueError, "not shape (4, 16)"),
            ((np.zeros((0, 5, 4), np.uint8),), {}, ValueError, "empty (5 x 0 pixels)"),
            ((np.zeros((1, 20000, 4), np.uint8),), {}, ValueError,
             "picture of 20000 x 1 pixels exceeds the limit of 16384 x 16384"),
            ((good.astype(np.float32),), {}, TypeError, "not dtype float32"),
            ((good.tolist(),), {}, TypeError, "must be a numpy array"),
            ((good,), {"target": np.zeros((4, 4), np.uint8)}, ValueError, "target must be"),
            ((good,), {"device": "vulkan"}, ValueError, "device takes 'cpu' or 'gl', not 'vulkan'"),
            ((good,), {"BlurAmount": None}, TypeError, "BlurAmount takes a number"),
            ((good,), {"BlurAmount": b"1"}, TypeError, "BlurAmount takes a number"),
        ]
        for args, kwargs, error, fragment in cases:
            with self.subTest(kwargs=list(kwargs), error=error.__name__, fragment=fragment):
                with self.assertRaises(error) as caught:
                    lumora.apply("GaussianBlur", *args, **kwargs)
                self.assertIn(fragment, str(caught.exception))

    def test_mistaken_values_raise_what_the_readme_promises(self):
        picture = sample_picture(8, 8)
        cases = [
            # filter, keywords, exception, message fragment
            ("GaussianBlur", {"BlurAmount": True}, TypeError, "BlurAmount takes a number"),
            ("GaussianBlur", {"BlurAmount": np.bool_(False)}, TypeError, "BlurAmount takes a number"),
            ("GaussianBlur", {"BlurAmount": [1]}, TypeError, "not a sequence of one item"),
            ("GaussianBlur", {"BlurAmount": np.array([2.0])}, TypeError, "not a sequence of one"),
            ("Swirl", {"Center": np.array([[5, 5]])}, TypeError, "not a numpy array of shape (1, 2)"),
            ("Swirl", {"Center": (5, True)}, TypeError, "takes numbers in its sequence"),
            ("FadeTransition", {"Target": picture}, ValueError, "pass it as target="),
            ("Invert", {"Input": picture}, ValueError, "pass it as the array argument"),
            ("Invert", {"output": picture}, ValueError, "is the result the call returns"),
            ("Crop", {"LeftTop": (4, 4), "RightBottom": (4, 8)}, ValueError, "no picture"),
        ]
        for name, params, error, fragment in cases:
            with self.subTest(filter=name, params=list(params)):
                with self.assertRaises(error) as caught:
                    lumora.apply(name, picture, **params)
                self.assertIn(fragment, str(caught.exception))
                self.assertNotIn("--", str(caught.exception), "a command-line word in Python")

    def test_numpy_arrays_are_points_and_numbers(self):
        picture = sample_picture(8, 8)
        np.testing.assert_array_equal(
            lumora.apply("Swirl", picture, Center=np.array([5, 5]), Strength=np.array(20.0)),
            lumora.apply("Swirl", picture, Center=(5, 5), Strength=20))

    def test_output_beyond_the_limit_is_refused(self):
        with self.assertRaises(ValueError) as caught:
            lumora.apply("Crop", sample_picture(4, 4), RightBottom=(40000, 2))
        self.assertIn("exceeds the limit of 16384 x 16384", str(caught.exception))

    def test_bad_programs_and_locals(self):
        path = os.path.join(self.work, "bad.arb")
        bad = "!!ARBfp1.0\nBOGUS result.color, 1;\nEND\n"
        with open(path, "w") as f:
            f.write(bad)
        source = os.path.join(self.work, "in.bmp")
        write_bmp(source, sample_picture(4, 4))
        status, stderr = qfapply(QFAPPLY, "--program", path, source,
                                 os.path.join(self.work, "out.bmp"))
        self.assertEqual(status, 2)
        diagnostic = stderr.splitlines()[0].removeprefix(f"qfapply: {path}:")
        with self.assertRaises(ValueError) as caught:
            lumora.apply_program(bad, sample_picture(4, 4))
        self.assertEqual(str(caught.exception), "<program>:" + diagnostic)
        picture = sample_picture(4, 4)
        cases = [
            ({256: 1}, ValueError, "from 0 to 255, not 256"),
            ({-1: 1}, ValueError, "from 0 to 255, not -1"),
            ({10**6: 1}, ValueError, "from 0 to 255, not 1000000"),
            ({2**70: 1}, ValueError, "from 0 to 255, not 1180591620717411303424"),
            ({True: 1}, TypeError, "as keys"),
            ({0: True}, TypeError, "local 0 takes up to four numbers"),
            ({0: (1, 2, 3, 4, 5)}, ValueError, "not 0: (1,2,3,4,5)"),
            ({"0": 1}, TypeError, "as keys"),
            ([1, 2], TypeError, "locals must be a dict"),
        ]
        for locals_, error, fragment in cases:
            with self.subTest(locals=locals_):
                with self.assertRaises(error) as caught:
                    lumora.apply_program(PROGRAM, picture, locals=locals_)
                self.assertIn(fragment, str(caught.exception))


class RoundTripTest(unittest.TestCase):
    def test_passes_of_identity_filters_change_nothing_after_the_first(self):
        # Every straight (value, alpha) pair: row = alpha, column = value.
        alpha, value = np.mgrid[0:256, 0:256]
        picture = np.dstack([value, 255 - value, value // 2, alpha]).astype(np.uint8)
        whole = {"LeftTop": (0, 0), "RightBottom": (256, 256)}
        once = lumora.apply("Crop", picture, **whole)
        again = once
        for _ in range(9):
            again = lumora.apply("Crop", again, **whole)
        np.testing.assert_array_equal(again, once)
        np.testing.assert_array_equal(
            lumora.apply("FadeTransition", once, target=once, Progress=0), once)
        # A straight value that survives premultiplication survives the pass: alpha 254 used to
        # lose a level of each channel.
        pixel = np.array([[[200, 100, 17, 254]]], np.uint8)
        np.testing.assert_array_equal(lumora.apply("Crop", pixel, RightBottom=(1, 1)), pixel)


class ReadmeTest(TempDirTest):
    def test_the_python_example_runs(self):
        with open(README, encoding="utf-8") as f:
            text = f.read()
        section = text[text.index("### Python"):]
        example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
        done = subprocess.run([sys.executable, "-c", example], cwd=self.work, capture_output=True,
                              text=True, env=dict(os.environ))
        self.assertEqual(done.returncode, 0, done.stderr)


if __name__ == "__main__":
    unittest.main()
