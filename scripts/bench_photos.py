#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the batch benchmark's photographs as TGA files it reads with our readers.

    scripts/bench_photos.py SKIMAGE_DATA_DIR OUT_DIR

From Debian python3-skimage's data folder: astronaut, chelsea, coffee, motorcycle_left, rocket
and hubble_deep_field, each as OUT_DIR/NAME.rgb.tga and, with the camera picture scaled to its
size as alpha, OUT_DIR/NAME.rgba.tga. Done once, outside the benchmark's timing; needs Pillow.
"""

import os
import sys

from PIL import Image

PHOTOS = ["astronaut.png", "chelsea.png", "coffee.png", "motorcycle_left.png", "rocket.jpg",
          "hubble_deep_field.jpg"]
ALPHA = "camera.png"


def main():
    data, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with Image.open(os.path.join(data, ALPHA)) as camera:
        camera = camera.convert("L")
        for name in PHOTOS:
            stem = os.path.splitext(name)[0]
            with Image.open(os.path.join(data, name)) as photo:
                rgb = photo.convert("RGB")
            rgb.save(os.path.join(out, stem + ".rgb.tga"))
            rgba = rgb.copy()
            rgba.putalpha(camera.resize(rgb.size, Image.BILINEAR))
            rgba.save(os.path.join(out, stem + ".rgba.tga"))


if __name__ == "__main__":
    main()
