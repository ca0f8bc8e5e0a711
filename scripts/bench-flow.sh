#!/usr/bin/env bash
# Benchmarks of the exception flow: the eight-thread storm's reports per
# second (flow_bench.exe, PER_THREAD reports each, default 25), then the
# fault to the report on disk through the whole flow (bench-report.sh, RUNS
# runs, default 100).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
per_thread=${1:-25}
runs=${2:-100}
"$here/build.sh" win flow_bench >/dev/null
bench=$(find "${TARNIX_BUILD_ROOT:-$root/build}/win" -name flow_bench.exe -not -path "*_debug*" | head -1)
source "$here/display.sh"
ensure_display
trap stop_display EXIT
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-tarnix}
work=$(mktemp -d)
cp "$bench" "$work/"
"$here/wine-run.sh" "$work/flow_bench.exe" "$per_thread" 2>/dev/null
rm -rf "$work"
"$here/bench-report.sh" "$runs"
