#!/usr/bin/env python3
"""Runs screenshot_tests.exe under Wine twice: on the prefix's own desktop,
and on a desktop of 1920 x 1200 in an Xvfb of that size started here. Then
reads every NAME.png it left with ImageMagick and Python's zlib and every
NAME.bmp (the same captured pixels, read by GDI in 24 bits) with Python
alone, and checks that the PNG shows each pixel in its own colour when the
palette holds that colour, and otherwise in a palette colour nearest to it."""
import argparse
import glob
import os
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import png_check  # noqa: E402

BIG = (1920, 1200)
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def winpath(path):
    return "Z:" + path.replace("/", "\\")


def read_bmp(path):
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    w, h, planes, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits == 24 and planes == 1, (bits, planes)
    row = (w * 3 + 3) & ~3
    pixels = []
    for y in range(abs(h)):
        src = y if h < 0 else abs(h) - 1 - y
        base = offset + src * row
        line = data[base:base + w * 3]
        pixels.extend((line[i + 2], line[i + 1], line[i]) for i in range(0, w * 3, 3))
    return w, abs(h), pixels


def read_png_rgb(path, w, h):
    rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, stdout=subprocess.PIPE).stdout
    if len(rgb) != w * h * 3:
        raise ValueError("ImageMagick gave %d bytes for %dx%d" % (len(rgb), w, h))
    return [tuple(rgb[i:i + 3]) for i in range(0, len(rgb), 3)]


def check_pair(png, bmp, txt):
    name = os.path.basename(png)
    want_w, want_h = map(int, open(txt).read().split())
    facts = png_check.read(png)
    kinds = [c["type"] for c in facts["chunks"]]
    if kinds[:2] != ["IHDR", "PLTE"] or kinds[-1] != "IEND" or set(kinds[2:-1]) != {"IDAT"}:
        fail("%s: chunks %s" % (name, kinds))
    if not all(c["crc_ok"] for c in facts["chunks"]) or not facts["stream_complete"]:
        fail("%s: a CRC or the zlib stream is wrong" % name)
    ihdr = facts["ihdr"]
    if (ihdr["width"], ihdr["height"], ihdr["depth"], ihdr["colour_type"]) != (want_w, want_h, 8, 3):
        fail("%s: header %s, want %dx%d" % (name, ihdr, want_w, want_h))
    plte = bytes.fromhex(facts["plte"])
    palette = [tuple(plte[i:i + 3]) for i in range(0, 768, 3)]
    in_palette = set(palette)

    bw, bh, truth = read_bmp(bmp)
    if (bw, bh) != (want_w, want_h):
        fail("%s: BMP is %dx%d" % (name, bw, bh))
        return
    shown = read_png_rgb(png, want_w, want_h)
    nearest = {}

    def best(c):
        d = nearest.get(c)
        if d is None:
            d = min((c[0] - p[0]) ** 2 + (c[1] - p[1]) ** 2 + (c[2] - p[2]) ** 2 for p in palette)
            nearest[c] = d
        return d

    exact = mapped = wrong = 0
    for i, (c, s) in enumerate(zip(truth, shown)):
        if c in in_palette:
            if s != c:
                wrong += 1
                if wrong < 5:
                    fail("%s: pixel %d,%d is %s in the palette but shown %s" % (name, i % bw, i // bw, c, s))
            exact += 1
        else:
            if s not in in_palette or (c[0] - s[0]) ** 2 + (c[1] - s[1]) ** 2 + (c[2] - s[2]) ** 2 != best(c):
                wrong += 1
                if wrong < 5:
                    fail("%s: pixel %d,%d is %s, shown %s, not a nearest palette colour" % (name, i % bw, i // bw, c, s))
            mapped += 1
    distinct = len(set(truth))
    print("%s: %dx%d, %d colours in the capture, %d pixels exact, %d mapped, %d wrong"
          % (name, bw, bh, distinct, exact, mapped, wrong))
    return distinct


def free_display():
    n = 140
    while os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n):
        n += 1
    return n


def run_big(exe, wine_run, out):
    n = free_display()
    xvfb = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "%dx%dx24" % BIG, "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        env = dict(os.environ, DISPLAY=":%d" % n, SCREENSHOT_OUT=winpath(out), SCREENSHOT_TAG="big")
        for _ in range(100):
            if subprocess.run(["xdpyinfo"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                break
            time.sleep(0.1)
        report = os.path.join(out, "big.xml")
        # A desktop of its own, the size of this screen.
        command = [wine_run, "explorer", "/desktop=tarnix-shot-big,%dx%d" % BIG, exe,
                   "--gtest_filter=ScreenCapture.WholeScreen*", "--gtest_output=xml:" + winpath(report)]
        subprocess.run(command, env=env, timeout=300, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not os.path.exists(report):
            fail("the run on the big desktop left no report")
        else:
            text = open(report).read()
            print(text)
            if 'failures="0"' not in text or 'errors="0"' not in text or 'tests="1"' not in text:
                fail("the run on the big desktop failed")
    finally:
        xvfb.terminate()
        xvfb.wait()


def check_demo(demo, emulator, out):
    """crashdemo.exe --screenshot: its own window alone, as a PNG."""
    png = os.path.join(out, "demo.png")
    run = subprocess.run([emulator, demo, "--screenshot", winpath(png)], timeout=120,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    text = run.stdout.decode("cp1251", "replace")
    print(text.strip())
    lines = [l for l in text.splitlines() if l.startswith("screenshot: ")]
    if run.returncode != 0 or len(lines) != 1 or not os.path.exists(png):
        fail("crashdemo --screenshot: exit %d, output %r" % (run.returncode, text))
        return
    size = lines[0].rsplit(" ", 1)[1]
    w, h = map(int, size.split("x"))
    facts = png_check.read(png)
    if (facts["ihdr"]["width"], facts["ihdr"]["height"]) != (w, h):
        fail("crashdemo's PNG is %s, it said %s" % (facts["ihdr"], size))
    shown = subprocess.run(["identify", "-format", "%wx%h", png], stdout=subprocess.PIPE).stdout.decode()
    if shown != size:
        fail("ImageMagick reads crashdemo's PNG as %r, it said %s" % (shown, size))
    # The demo's window, not the screen: smaller than the desktop.
    if w >= 1024 or h >= 768 or w < 100 or h < 50:
        fail("crashdemo's picture is %s, not its window" % size)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--demo", required=True)
    args = parser.parse_args()
    out = tempfile.mkdtemp(prefix="tarnix-shot-")
    env = dict(os.environ, SCREENSHOT_OUT=winpath(out), SCREENSHOT_TAG="std")
    std = subprocess.run([args.emulator, args.exe], env=env, timeout=300)
    if std.returncode != 0:
        fail("screenshot_tests.exe failed on the usual desktop")
    run_big(args.exe, args.wine_run, out)
    check_demo(args.demo, args.emulator, out)

    pngs = sorted(glob.glob(os.path.join(out, "*.png")))
    pairs = [p for p in pngs if os.path.exists(p[:-4] + ".bmp")]
    names = [os.path.basename(p)[:-4] for p in pairs]
    print("pairs: " + " ".join(names))
    for want in ["std-screen", "std-window", "std-narrow", "std-cursor", "big-screen"]:
        if want not in names:
            fail("no picture " + want)
    colours = {}
    for p in pairs:
        colours[os.path.basename(p)[:-4]] = check_pair(p, p[:-4] + ".bmp", p[:-4] + ".txt")
    if os.path.exists(os.path.join(out, "big-screen.txt")):
        if open(os.path.join(out, "big-screen.txt")).read().split() != [str(BIG[0]), str(BIG[1])]:
            fail("the big screen was not captured whole")
    for name in ["std-screen", "big-screen", "std-window"]:
        if name in colours and (colours[name] or 0) <= 256:
            fail("%s has only %s colours: nothing to reduce" % (name, colours[name]))
    if failures:
        print("%d failures; pictures kept in %s" % (len(failures), out))
        return 1
    subprocess.run(["rm", "-rf", out])
    return 0


if __name__ == "__main__":
    sys.exit(main())
