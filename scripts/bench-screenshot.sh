#!/usr/bin/env bash
# Benchmark of the screenshot's encoding: a 1280 x 1024 screen with windows
# of many colours and plain controls is captured once (under Wine, on a
# desktop of that size in an Xvfb of its own), then encoded RUNS times
# (default 11) by screenshot_bench.exe and, in turn, by ImageMagick
# (convert -colors 256 PNG8:). Prints the median whole-process seconds of
# each, their ratio, the encoding's own time inside the process, and both
# file sizes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
runs=${1:-11}
"$here/build.sh" win screenshot_bench >/dev/null
bench="${TARNIX_BUILD_ROOT:-$root/build}/win/tests/screenshot_bench.exe"
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-tarnix}
work=$(mktemp -d)
n=150
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
win() { echo "Z:${1//\//\\}"; }
DISPLAY=":$n" "$here/wine-run.sh" explorer /desktop=tarnix-shot-bench,1280x1024 "$bench" --capture "$(win "$work/screen.bmp")" \
    >/dev/null 2>&1 || true
[ -s "$work/screen.bmp" ] || { echo "bench-screenshot: no capture" >&2; exit 1; }
# A server that outlives each run a little, so that Wine's start-up is not
# counted anew every time.
wineserver -p30 2>/dev/null || true
BENCH="$bench" WORK="$work" RUNS="$runs" WINE_RUN="$here/wine-run.sh" python3 - <<'PY'
import os, statistics, subprocess, time
work, runs = os.environ["WORK"], int(os.environ["RUNS"])
bmp = os.path.join(work, "screen.bmp")
ours = [os.environ["WINE_RUN"], os.environ["BENCH"], "--encode", "Z:" + bmp.replace("/", "\\"),
        "Z:" + os.path.join(work, "ours.png").replace("/", "\\")]
theirs = ["convert", bmp, "-colors", "256", "PNG8:" + os.path.join(work, "im.png")]
def timed(cmd):
    t = time.perf_counter()
    out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout.decode()
    return time.perf_counter() - t, out
a, b, inner = [], [], []
timed(ours), timed(theirs)  # warm-up
for _ in range(runs):
    t, out = timed(ours)
    a.append(t)
    inner.append(float(out.split()[1]))
    b.append(timed(theirs)[0])
ratios = [x / y for x, y in zip(a, b)]
size_a = os.path.getsize(os.path.join(work, "ours.png"))
size_b = os.path.getsize(os.path.join(work, "im.png"))
colours = subprocess.run(["identify", "-format", "%k", bmp], stdout=subprocess.PIPE).stdout.decode()
print("picture: 1280x1024, %s colours" % colours)
print("ours (whole process under Wine): median %.3f s (min %.3f, max %.3f); encoding inside it %.1f ms"
      % (statistics.median(a), min(a), max(a), statistics.median(inner)))
print("ImageMagick convert -colors 256 PNG8: median %.3f s (min %.3f, max %.3f)"
      % (statistics.median(b), min(b), max(b)))
print("time ratio ours / ImageMagick: median %.2f (min %.2f, max %.2f)"
      % (statistics.median(ratios), min(ratios), max(ratios)))
print("file size: ours %d bytes, ImageMagick %d bytes, ratio %.2f" % (size_a, size_b, size_a / size_b))
PY
