#!/usr/bin/env python3
"""Draws the crash dialogs' bitmaps as 24-bit BMP files.

Every picture's top-left pixel has the colour the dialogs draw as
transparent (magenta), so each one keeps a one-pixel margin of it.
Run: python3 tools/bitmaps/draw_bitmaps.py crash/dialogs/resources
"""
import math
import os
import struct
import sys

CLEAR = (255, 0, 255)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


def new(w, h):
    return [[CLEAR] * w for _ in range(h)]


def rect(img, x0, y0, x1, y1, colour):
    """Fills x0..x1, y0..y1 inclusive."""
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img[y][x] = colour


def frame(img, x0, y0, x1, y1, colour):
    rect(img, x0, y0, x1, y0, colour)
    rect(img, x0, y1, x1, y1, colour)
    rect(img, x0, y0, x0, y1, colour)
    rect(img, x1, y0, x1, y1, colour)


def write_bmp(path, img):
    h, w = len(img), len(img[0])
    stride = (w * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(img):  # bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        pixels += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def error_sign():
    """A red round sign with a white cross, 32 x 32."""
    img = new(32, 32)
    c = 15.5
    for y in range(32):
        for x in range(32):
            d = math.hypot(x - c, y - c)
            if d <= 14.5:
                img[y][x] = (128, 0, 0) if d > 13.2 else (220, 30, 30)
    for i in range(-6, 7):
        for t in (-1, 0, 1):
            for sx, sy in ((i, i + t), (i, -i + t)):
                x, y = int(c + 0.5 + sx), int(c + 0.5 + sy)
                img[y][x] = WHITE
    return img


def page(lines_colour, band=None):
    """A folded sheet of 12 x 14 with text lines, used by the module icons."""
    img = new(16, 16)
    rect(img, 2, 1, 13, 14, WHITE)
    frame(img, 2, 1, 13, 14, (64, 64, 64))
    if band:
        rect(img, 3, 2, 12, 4, band)
    for y in (6, 8, 10, 12):
        rect(img, 4, y, 11, y, lines_colour)
    return img


def package():
    """A brown box: a library package."""
    img = new(16, 16)
    rect(img, 1, 4, 14, 14, (196, 140, 64))
    frame(img, 1, 4, 14, 14, (96, 56, 16))
    rect(img, 2, 1, 13, 4, (224, 176, 96))
    frame(img, 2, 1, 13, 4, (96, 56, 16))
    rect(img, 7, 1, 8, 14, (96, 56, 16))
    return img


def program_window():
    """A window with a blue title bar: the program itself."""
    img = new(16, 16)
    rect(img, 1, 2, 14, 13, (236, 233, 216))
    frame(img, 1, 2, 14, 13, (0, 0, 128))
    rect(img, 1, 2, 14, 4, (0, 64, 200))
    rect(img, 12, 3, 13, 3, WHITE)
    return img


def sign(plus):
    """A boxed + or - of 11 x 11 inside a one-pixel clear margin, 13 x 13."""
    img = new(13, 13)
    rect(img, 1, 1, 11, 11, WHITE)
    frame(img, 1, 1, 11, 11, (128, 128, 128))
    rect(img, 3, 6, 9, 6, BLACK)
    if plus:
        rect(img, 6, 3, 6, 9, BLACK)
    return img


BITMAPS = {
    "error.bmp": error_sign,
    "dll.bmp": lambda: page((128, 128, 128), band=(0, 128, 128)),
    "bpl.bmp": package,
    "vcl.bmp": program_window,
    "pas.bmp": lambda: page((0, 0, 160)),
    "plus.bmp": lambda: sign(True),
    "minus.bmp": lambda: sign(False),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, draw in BITMAPS.items():
        img = draw()
        assert img[0][0] == CLEAR, name
        write_bmp(os.path.join(out, name), img)


if __name__ == "__main__":
    main()
