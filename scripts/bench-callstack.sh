#!/usr/bin/env bash
# Benchmark of the call-stack scan: the time and the VirtualQuery calls of one
# full scan of a 100 KiB stack, and the cost of naming one address from the
# debug data and from an export table. Prints the figures of each run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
"$here/build.sh" win callstack_bench >/dev/null
bench="${TARNIX_BUILD_ROOT:-$root/build}/win/tests/callstack_bench.exe"
source "$here/display.sh"
ensure_display
trap stop_display EXIT
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-tarnix}
for run in 1 2 3; do
    echo "run $run:"
    "$here/wine-run.sh" "$bench"
done
