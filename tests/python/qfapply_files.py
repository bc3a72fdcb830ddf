"""Pictures shared with qfapply through BMP files, and qfapply runs, for the module's tests.

qfapply writes 32-bit BMP files with straight alpha, rows bottom-up and the bytes blue, green,
red, alpha: a format numpy reads and writes losslessly without any picture library.
"""
import os
import struct
import subprocess

import numpy as np

_HEADER = 14 + 108  # file header and a V4 header with bit fields


def read_bmp(path):
    """A 32-bit BMP file as an RGBA array of shape (height, width, 4)."""
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, planes, bits = struct.unpack_from("<iiHH", data, 18)
    assert data[:2] == b"BM" and bits == 32, f"{path}: not a 32-bit BMP file"
    rows = np.frombuffer(data, np.uint8, count=width * abs(height) * 4, offset=offset)
    pixels = rows.reshape(abs(height), width, 4)
    if height > 0:
        pixels = pixels[::-1]
    return np.ascontiguousarray(pixels[..., [2, 1, 0, 3]])


def write_bmp(path, rgba):
    """An RGBA array as a 32-bit BMP file with straight alpha, as qfapply writes them."""
    height, width, _ = rgba.shape
    pixels = np.ascontiguousarray(rgba[::-1][..., [2, 1, 0, 3]]).tobytes()
    header = b"BM" + struct.pack("<IHHI", _HEADER + len(pixels), 0, 0, _HEADER)
    info = struct.pack("<IiiHHIIiiII", 108, width, height, 1, 32, 3, len(pixels), 3780, 3780, 0, 0)
    masks = struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    with open(path, "wb") as f:
        f.write(header + info + masks + b"BGRs" + bytes(48) + pixels)


def sample_picture(height=48, width=64):
    """A picture whose colour and alpha both vary, so premultiplying matters everywhere."""
    y, x = np.mgrid[0:height, 0:width]
    rgba = np.empty((height, width, 4), np.uint8)
    rgba[..., 0] = (x * 255 // max(width - 1, 1))
    rgba[..., 1] = (y * 255 // max(height - 1, 1))
    rgba[..., 2] = (x * 7 + y * 13) % 256
    rgba[..., 3] = np.clip(40 + (x + y) * 4, 0, 255)
    rgba[0, 0] = (200, 100, 50, 0)  # a colour under alpha 0
    return rgba


def qfapply(qfapply_path, *args):
    """Runs qfapply; returns (exit status, standard error)."""
    done = subprocess.run([qfapply_path, *map(str, args)], capture_output=True, text=True)
    return done.returncode, done.stderr


def qfapply_picture(qfapply_path, workdir, name, rgba, *options, target=None):
    """qfapply's result for the filter (or "--program FILE") over the picture, as RGBA."""
    source = os.path.join(workdir, "in.bmp")
    output = os.path.join(workdir, "out.bmp")
    write_bmp(source, rgba)
    extra = []
    if target is not None:
        write_bmp(os.path.join(workdir, "target.bmp"), target)
        extra = ["--target", os.path.join(workdir, "target.bmp")]
    command = ["--program", name] if name.endswith(".arb") else [name]
    status, stderr = qfapply(qfapply_path, *command, source, output, *options, *extra)
    assert status == 0, f"qfapply {name} {options}: exit {status}: {stderr}"
    return read_bmp(output)
