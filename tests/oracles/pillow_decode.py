# SPDX-License-Identifier: MIT
"""Decodes files with Pillow and records the pixels it reports.

usage: pillow_decode.py DIR NAME...

For every NAME in DIR that Pillow reads it writes NAME.raw, the pixels top row first as
red-green-blue, or red-green-blue-alpha where Pillow's mode has alpha. manifest.txt lists
"NAME COMPONENTS" per line, COMPONENTS 0 for a file Pillow refuses.
"""
import os
import sys

from PIL import Image


def main(directory, names):
    lines = []
    for name in names:
        try:
            image = Image.open(os.path.join(directory, name))
            image.load()
        except Exception:  # Pillow's refusals take many types; any of them is a refusal here
            lines.append(f"{name} 0\n")
            continue
        mode = "RGBA" if image.mode in ("RGBA", "LA", "PA") else "RGB"
        with open(os.path.join(directory, name + ".raw"), "wb") as raw:
            raw.write(image.convert(mode).tobytes())
        lines.append(f"{name} {len(mode)}\n")
    with open(os.path.join(directory, "manifest.txt"), "w") as manifest:
        manifest.writelines(lines)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
