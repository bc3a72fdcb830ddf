#!/usr/bin/python3
"""Drags a track bar's thumb in steps with xdotool and reports, for each step, how long the
window took to show the thumb under the pointer (read from the screen, as a user sees it).

  thumb_follows.py WINDOW_ID X Y STEP STEPS LEFT RIGHT MARK_X MARK_Y [PAUSE]

The thumb is grabbed at (X, Y), window coordinates, and moved STEP pixels right STEPS times,
PAUSE seconds apart (default 0.15); LEFT..RIGHT is the track's extent. Prints one line per step,
"STEP_NUMBER MILLISECONDS MARK" (milliseconds -1 when the thumb never arrived within three
seconds), then releases the button. MARK is the colour at (MARK_X, MARK_Y) in the same grab that
showed the thumb arrive, as six hex digits: what else the window showed at that moment. The thumb is what stands out from the panel a few rows above the track's line, where
only the thumb reaches (light while idle, the accent colour while held).
"""
import subprocess
import sys
import time

from PIL import ImageGrab

ABOVE = 6  # rows above the track's line: the thumb is 21 high, the line 2 or 3
BRIGHT = 80  # a channel above this: the thumb, not the dark panel
TOLERANCE = 3  # pixels between the thumb's centre and the pointer


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def window_origin(wid):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(wid)], check=True,
                         capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"])


def thumb_centre(window, y, left, right):
    light = [x for x in range(left, right) if max(window.getpixel((x, y - ABOVE))) > BRIGHT]
    if not light:
        return None
    return sum(light) / len(light)


def grab(ox, oy, width, height):
    return ImageGrab.grab(bbox=(ox, oy, ox + width, oy + height)).convert("RGB")


def main():
    wid, x, y, step, steps, left, right, mark_x, mark_y = (int(a) for a in sys.argv[1:10])
    pause = float(sys.argv[10]) if len(sys.argv) > 10 else 0.15
    ox, oy = window_origin(wid)
    width, height = max(right, mark_x) + 1, max(y, mark_y) + 1
    xdotool("mousemove", "--window", wid, x, y, "mousedown", 1)
    time.sleep(0.2)
    try:
        for i in range(1, steps + 1):
            target = x + i * step
            xdotool("mousemove", "--window", wid, target, y)
            # The pointer has moved once xdotool returns: from here on the window is on the clock.
            start = time.monotonic()
            waited, mark = -1, "------"
            while time.monotonic() - start < 3.0:
                window = grab(ox, oy, width, height)
                centre = thumb_centre(window, y, left, right)
                if centre is not None and abs(centre - target) <= TOLERANCE:
                    waited = round((time.monotonic() - start) * 1000)
                    mark = "%02x%02x%02x" % window.getpixel((mark_x, mark_y))
                    break
            print(i, waited, mark, flush=True)
            time.sleep(pause)
    finally:
        xdotool("mouseup", 1)


if __name__ == "__main__":
    main()
