"""The Dask example on a local cluster of two worker processes: the same pixels as qfapply's
batch over the same folder."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.environ["LUMORA_EXAMPLES"])
import dask_filter_folder  # noqa: E402  (the example, from its folder)

from PIL import Image  # noqa: E402
from dask.distributed import Client, LocalCluster  # noqa: E402
from process_jobs import sample_picture  # noqa: E402


class DaskExampleTest(unittest.TestCase):
    def test_a_local_cluster_gives_qfapplys_pixels(self):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        photos = os.path.join(work, "photos")
        os.makedirs(photos)
        # Opaque and translucent pictures of a few sizes, and an RGB one.
        for i, (w, h) in enumerate([(320, 200), (97, 61), (200, 320), (64, 64), (150, 90)]):
            picture = sample_picture(w, h)
            if i % 2:
                picture[..., 3] = 255
            Image.fromarray(picture, "RGBA").save(os.path.join(photos, f"p{i}.png"))
        Image.fromarray(sample_picture(120, 80)[..., :3], "RGB").save(
            os.path.join(photos, "rgb.png"))

        settings = {"BlurAmount": "2.5"}
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            sizes = dask_filter_folder.run(photos, os.path.join(work, "dask"), "GaussianBlur",
                                           settings, client)
            pids = set(client.run(os.getpid).values())
        self.assertEqual(len(pids), 2)
        self.assertNotIn(os.getpid(), pids)

        names = sorted(os.listdir(photos))
        subprocess.run([os.environ["QFAPPLY"], "GaussianBlur", "--set", "BlurAmount=2.5",
                        *[os.path.join(photos, f) for f in names],
                        "-o", os.path.join(work, "qfapply")], check=True)
        self.assertEqual(sorted(sizes), names)
        for f in names:
            with self.subTest(picture=f):
                with Image.open(os.path.join(work, "dask", f)) as ours, \
                        Image.open(os.path.join(work, "qfapply", f)) as theirs:
                    self.assertEqual(sizes[f], theirs.size)
                    np.testing.assert_array_equal(np.asarray(ours.convert("RGBA")),
                                                  np.asarray(theirs.convert("RGBA")))


if __name__ == "__main__":
    unittest.main()
