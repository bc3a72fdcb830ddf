"""The module as users get it: installed into a fresh prefix, imported from there alone, it
applies Swirl to a picture exactly as qfapply does.

Usage: from_prefix.py CMAKE BUILD_DIR QFAPPLY MODULE_DIR (MODULE_DIR relative to the prefix)
"""
import os
import subprocess
import sys
import tempfile

cmake, build, qfapply_path, module_dir = sys.argv[1:5]
here = os.path.dirname(os.path.abspath(__file__))

# What runs from the prefix: nothing of the build tree is on its path, only the prefix and the
# helpers that read and write pictures for qfapply.
CHECK = """
import os, sys
import numpy as np
import lumora
from qfapply_files import qfapply_picture, sample_picture
prefix, qfapply_path, work = sys.argv[1:4]
assert os.path.realpath(lumora.__file__).startswith(os.path.realpath(prefix)), lumora.__file__
picture = sample_picture(90, 120)
expected = qfapply_picture(qfapply_path, work, "Swirl", picture, "--set", "Strength=25")
got = lumora.apply("Swirl", picture, Strength=25)
assert got.shape == expected.shape, (got.shape, expected.shape)
differ = int(np.count_nonzero(np.any(got != expected, axis=2)))
assert differ == 0, f"{differ} pixels differ from qfapply's"
print("from the prefix:", lumora.__file__)
"""

with tempfile.TemporaryDirectory() as work:
    prefix = os.path.join(work, "prefix")
    subprocess.run([cmake, "--install", build, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL)
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = os.pathsep.join([os.path.join(prefix, module_dir), here])
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    done = subprocess.run([sys.executable, "-c", CHECK, prefix, qfapply_path, work], cwd=work,
                          env=env)
    sys.exit(done.returncode)
