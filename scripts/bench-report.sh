#!/usr/bin/env bash
# Benchmark of reporting: crashdemo.exe faults RUNS times (default 100), each
# time in a new process, and its whole exception flow stores the report in
# its log (no dialog). Prints the median and 95th percentile from the fault
# to the report on disk, and of the fault to the hand-off; the log keeps
# growing to its bound as in real use.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
runs=${1:-100}
fault=${2:-read}
"$here/build.sh" win crashdemo >/dev/null
demo="${TARNIX_BUILD_ROOT:-$root/build}/win/bin/crashdemo.exe"
source "$here/display.sh"
ensure_display
trap stop_display EXIT
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-tarnix}
work=$(mktemp -d)
cp "$demo" "$work/"
for _ in $(seq "$runs"); do
    CRASHDEMO_TIMING=1 "$here/wine-run.sh" "$work/crashdemo.exe" "$fault" main 2>/dev/null | grep '^timing:' || true
done | python3 -c '
import sys
rows = [dict(zip(l.split()[1::2], map(float, l.split()[2::2]))) for l in sys.stdin if l.startswith("timing:")]
if not rows:
    sys.exit("no timing lines")
totals = sorted(r["total"] for r in rows)
p = lambda q: totals[min(len(totals) - 1, int(q * (len(totals) - 1) + 0.5))]
print("%d reports, fault to stored report: median %.1f ms, 95th percentile %.1f ms, max %.1f ms" % (len(rows), p(0.5), p(0.95), totals[-1]))
handoffs = sorted(r["handoff"] for r in rows)
print("  fault to hand-off: median %.1f ms" % handoffs[len(handoffs) // 2])
'
rm -rf "$work"
