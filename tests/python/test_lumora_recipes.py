"""Recipes through qfapply and the Python module: the same pictures both ways and as single runs,
steps built in Python and saved, the batch form, and the same messages for every mistake.

Needs QFAPPLY (the tool's path) in the environment, and the module on PYTHONPATH.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

import numpy as np

import lumora
from qfapply_files import qfapply, read_bmp, sample_picture, write_bmp

QFAPPLY = os.environ["QFAPPLY"]
README = os.environ["LUMORA_README"]

RECIPE = {"lumora_recipe": 1,
          "steps": [{"filter": "GaussianBlur", "set": {"BlurAmount": 2}},
                    {"filter": "Swirl", "set": {"Strength": 30, "Center": [150, 150]}},
                    {"filter": "FillRGB", "set": {"Color": "#80FF8000"}}]}


class RecipeTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.work = self._dir.name
        self.recipe = self.path("recipe.json")
        with open(self.recipe, "w") as f:
            json.dump(RECIPE, f)

    def tearDown(self):
        self._dir.cleanup()

    def path(self, name):
        return os.path.join(self.work, name)

    def run_qfapply(self, *args):
        status, stderr = qfapply(QFAPPLY, *args)
        self.assertEqual(status, 0, stderr)

    def photograph(self, name="source.bmp"):
        self.run_qfapply("--resource", "SOURCE", self.path(name))
        return read_bmp(self.path(name))


class SamePicturesTest(RecipeTest):
    def test_qfapply_the_module_and_single_runs_agree(self):
        # The demonstration photograph made opaque: a PNG file between steps then keeps every
        # level, and only the chain's own rounding can differ from the single runs.
        photo = self.photograph()
        photo[..., 3] = 255
        write_bmp(self.path("source.bmp"), photo)
        self.run_qfapply("--recipe", self.recipe, self.path("source.bmp"), self.path("r.bmp"))
        by_tool = read_bmp(self.path("r.bmp"))
        # The module, from the file, its text and its structure: the same bytes.
        for recipe in (self.recipe, json.dumps(RECIPE), RECIPE, lumora.Recipe(RECIPE)):
            with self.subTest(recipe=type(recipe).__name__):
                np.testing.assert_array_equal(lumora.apply_recipe(recipe, photo), by_tool)

        # The three filters one after another, through PNG files.
        steps = [("GaussianBlur", "BlurAmount=2"), ("Swirl", "Strength=30", "Center=150,150"),
                 ("FillRGB", "Color=#80FF8000")]
        source = self.path("source.bmp")
        for i, (name, *sets) in enumerate(steps):
            output = self.path(f"step{i}.png" if i < len(steps) - 1 else "last.bmp")
            self.run_qfapply(name, source, output, *[a for s in sets for a in ("--set", s)])
            source = output
        single = read_bmp(source).astype(int)
        self.assertLessEqual(np.abs(single - by_tool.astype(int)).max(), 1)

    def test_steps_built_in_python_are_saved_and_run_by_qfapply(self):
        photo = self.photograph()
        write_bmp(self.path("target.bmp"), sample_picture(photo.shape[0], photo.shape[1]))
        recipe = (lumora.Recipe()
                  .add("Swirl", Strength=np.float32(20), Center=(100, 80))
                  .add("FadeTransition", target=self.path("target.bmp"), Progress=40))
        self.assertEqual(len(recipe), 2)
        self.assertEqual(recipe.steps[0], {"filter": "Swirl",
                                           "set": {"Strength": 20, "Center": [100, 80]}})
        os.mkdir(self.path("kept"))
        saved = self.path(os.path.join("kept", "r.json"))
        recipe.save(saved)
        with open(saved) as f:
            self.assertEqual(json.load(f)["steps"][1]["target"], "../target.bmp")
        # Run from another folder: the target is found beside the recipe, not the caller.
        done = subprocess.run([QFAPPLY, "--recipe", saved, self.path("source.bmp"),
                               self.path("r.bmp")], capture_output=True, text=True, cwd="/")
        self.assertEqual(done.returncode, 0, done.stderr)
        np.testing.assert_array_equal(lumora.apply_recipe(recipe, photo),
                                      read_bmp(self.path("r.bmp")))
        np.testing.assert_array_equal(lumora.apply_recipe(saved, photo),
                                      read_bmp(self.path("r.bmp")))


class BatchTest(RecipeTest):
    def test_many_pictures_with_progress_lines_and_failures(self):
        inputs = []
        for i in range(3):
            inputs.append(self.path(f"p{i}.bmp"))
            write_bmp(inputs[-1], sample_picture(40 + i, 50))
        missing = self.path("missing.bmp")
        done = subprocess.run([QFAPPLY, "--recipe", self.recipe, *inputs, missing, "-o",
                               self.path("out"), "--json", "--jobs", "2"],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 1, done.stderr)
        lines = {os.path.basename(r["name"]): r for r in map(json.loads, done.stdout.splitlines())}
        self.assertEqual(len(lines), 4)
        self.assertIsNotNone(lines["missing.bmp"]["error"])
        for i, name in enumerate(inputs):
            with self.subTest(name=name):
                line = lines[os.path.basename(name)]
                self.assertIsNone(line["error"])
                self.assertEqual((line["width"], line["height"]), (50, 40 + i))
                np.testing.assert_array_equal(read_bmp(line["output"]),
                                              lumora.apply_recipe(RECIPE, read_bmp(name)))


class DescribeTest(RecipeTest):
    def test_steps_with_defaults_and_help(self):
        done = subprocess.run([QFAPPLY, "--describe-recipe", self.recipe], capture_output=True,
                              text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("steps[1]: Swirl\n  Center=150,150\n  Strength=30\n"
                      "  AspectRatio=1.5  (default)\n", done.stdout)
        done = subprocess.run([QFAPPLY, "--describe-recipe", self.recipe, "--json"],
                              capture_output=True, text=True)
        filled = json.loads(done.stdout)
        self.assertEqual(filled["steps"][1]["set"]["AspectRatio"], 1.5)
        help_text = subprocess.run([QFAPPLY, "--help"], capture_output=True, text=True).stdout
        for form in ("--recipe FILE INPUT OUTPUT", "--recipe FILE INPUT... -o DIR",
                     "--describe-recipe FILE"):
            self.assertIn(form, help_text)


class MistakeTest(RecipeTest):
    def test_qfapply_and_the_module_name_each_mistake_alike(self):
        def step(filter_name, **fields):
            return {"lumora_recipe": 1, "steps": [{"filter": filter_name, **fields}]}
        cases = [
            ("unknown filter", step("Swrl"), "steps[0].filter: unknown filter 'Swrl'; did you mean Swirl?"),
            ("unknown parameter", step("Swirl", set={"Strenght": 3}),
             "steps[0].set.Strenght: no such parameter; did you mean Strength?"),
            ("unknown key", step("Swirl", sett={}), "steps[0].sett: unknown key; did you mean set?"),
            ("bad value", step("Swirl", set={"Center": "middle"}),
             "steps[0].set.Center: 'middle' is not a point; write x,y in input pixels"),
            ("version", {"lumora_recipe": 3, "steps": []},
             "lumora_recipe: version 3 is newer than this program reads (up to 1); "
             "a newer Lumora reads it"),
            ("missing target file", step("FadeTransition", target="gone.png"),
             "steps[0].target: no such picture file: gone.png"),
        ]
        photo = sample_picture()
        write_bmp(self.path("in.bmp"), photo)
        for what, recipe, message in cases:
            with self.subTest(what):
                # Beside the recipe, so that the target is named as the module names it.
                path = self.path("bad.json")
                with open(path, "w") as f:
                    json.dump(recipe, f)
                done = subprocess.run([QFAPPLY, "--recipe", "bad.json", "in.bmp", "out.bmp"],
                                      capture_output=True, text=True, cwd=self.work)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr.splitlines()[0], f"qfapply: bad.json: {message}")
                self.assertFalse(os.path.exists(self.path("out.bmp")))
                cwd = os.getcwd()
                os.chdir(self.work)
                try:
                    with self.assertRaises(ValueError) as caught:
                        lumora.apply_recipe(recipe, photo)
                finally:
                    os.chdir(cwd)
                self.assertEqual(str(caught.exception), message)

    def test_a_step_that_gives_no_picture_is_named_and_nothing_is_written(self):
        write_bmp(self.path("in.bmp"), sample_picture())
        cases = [
            ([10, 10], 3, "qfapply: steps[1] (Crop): the output picture would be 0 x 0 pixels: "
                          "RightBottom (10, 10) must lie right of and below LeftTop (50, 50)"),
            ([90000, 60], 2, "qfapply: steps[1] (Crop): the output picture of 89950 x 10 pixels "
                             "exceeds the limit of 16384 x 16384"),
        ]
        for corner, status, message in cases:
            with self.subTest(corner=corner):
                recipe = {"lumora_recipe": 1, "steps": [
                    {"filter": "Invert"},
                    {"filter": "Crop", "set": {"LeftTop": [50, 50], "RightBottom": corner}}]}
                with open(self.path("crop.json"), "w") as f:
                    json.dump(recipe, f)
                done = subprocess.run([QFAPPLY, "--recipe", self.path("crop.json"),
                                       self.path("in.bmp"), self.path("out.png")],
                                      capture_output=True, text=True)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertTrue(done.stderr.startswith(message), done.stderr)
                self.assertFalse(os.path.exists(self.path("out.png")))
                with self.assertRaisesRegex(ValueError, r"^steps\[1\] \(Crop\): "):
                    lumora.apply_recipe(recipe, sample_picture())

    def test_arguments_of_no_recipe_form(self):
        with self.assertRaises(TypeError):
            lumora.apply_recipe(42, sample_picture())
        with self.assertRaises(TypeError):
            lumora.apply_recipe({"lumora_recipe": 1, "steps": [object()]}, sample_picture())
        with self.assertRaises(ValueError):
            lumora.Recipe().add("Swirl", Strenght=3)
        with self.assertRaises(FileNotFoundError):
            lumora.apply_recipe(self.path("gone.json"), sample_picture())


class ReadmeTest(RecipeTest):
    def test_the_recipe_example_runs_and_its_file_is_the_readmes(self):
        with open(README, encoding="utf-8") as f:
            section = f.read().split("## Recipes", 1)[1].split("\n## ", 1)[0]
        example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
        done = subprocess.run([sys.executable, "-c", example], cwd=self.work, capture_output=True,
                              text=True, env=dict(os.environ))
        self.assertEqual(done.returncode, 0, done.stderr)
        shown = json.loads(re.search(r"```json\n(.*?)```", section, re.S).group(1))
        with open(self.path("look.json")) as f:
            self.assertEqual(json.load(f), shown)


if __name__ == "__main__":
    unittest.main()
