# SPDX-License-Identifier: MIT
"""Writes TGA files with Pillow and records the pixels Pillow itself decodes from them.

usage: pillow_tga.py OUT_DIR

For every variant NAME it writes NAME.tga and, for files Pillow can read back, NAME.raw: the
decoded pixels, top row first, as red-green-blue(-alpha) or one grey byte. manifest.txt lists
"NAME WIDTH HEIGHT COMPONENTS" per line.
"""
import os
import sys

from PIL import Image

WIDTH, HEIGHT = 37, 23


def picture(mode):
    """An asymmetric picture with flat stretches (for runs) and gradients (for literals)."""
    image = Image.new("RGBA", (WIDTH, HEIGHT))
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if y < 5 and x < 30:
                pixel = (250, 200, 10, 255)
            elif (x // 6 + y // 4) % 3 == 0:
                pixel = (20, 90, 200, 128)
            else:
                pixel = ((x * 7) % 256, (y * 11) % 256, (x * y) % 256, (x + y * 5) % 256)
            image.putpixel((x, y), pixel)
    if mode == "P":
        return image.convert("RGB").quantize(colors=60)
    return image.convert(mode)


VARIANTS = [
    # name, mode, save options, mode the reader delivers
    ("rgb", "RGB", {}, "RGB"),
    ("rgb_top", "RGB", {"orientation": 1}, "RGB"),
    ("rgb_rle", "RGB", {"compression": "tga_rle"}, "RGB"),
    ("rgb_rle_top", "RGB", {"compression": "tga_rle", "orientation": 1}, "RGB"),
    ("rgba", "RGBA", {}, "RGBA"),
    ("rgba_rle", "RGBA", {"compression": "tga_rle"}, "RGBA"),
    ("rgba_rle_top", "RGBA", {"compression": "tga_rle", "orientation": 1}, "RGBA"),
    ("palette", "P", {}, "RGB"),
    ("palette_rle", "P", {"compression": "tga_rle"}, "RGB"),
    ("palette_top", "P", {"orientation": 1}, "RGB"),
    ("grey", "L", {}, "L"),
]


def main(out_dir):
    lines = []
    for name, mode, options, delivered in VARIANTS:
        path = os.path.join(out_dir, name + ".tga")
        picture(mode).save(path, **options)
        decoded = Image.open(path).convert(delivered)
        with open(os.path.join(out_dir, name + ".raw"), "wb") as raw:
            raw.write(decoded.tobytes())
        lines.append(f"{name} {WIDTH} {HEIGHT} {len(delivered)}\n")
    with open(os.path.join(out_dir, "manifest.txt"), "w") as manifest:
        manifest.writelines(lines)


if __name__ == "__main__":
    main(sys.argv[1])
