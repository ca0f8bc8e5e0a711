#!/usr/bin/env bash
# Benchmark of job list generation: 2,000 small AVI files in nested folders,
# generation through the real AVI probe against the floor of listing the tree
# and reading each file's first 4 KiB, and against the probe alone (what every
# file costs whatever else a run does). Prints the time of each step of a job,
# then the figures of each run; the machine's load changes them a lot, so
# compare figures of the same run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
"$here/build.sh" win jobgen_bench >/dev/null
bench="${TARNIX_BUILD_ROOT:-$root/build}/win/tests/jobgen_bench.exe"
source "$here/display.sh"
ensure_display
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-tarnix}
work=$(mktemp -d /tmp/tarnix-bench.XXXXXX)
trap 'rm -rf "$work"; stop_display' EXIT
win="Z:${work//\//\\}"
"$here/wine-run.sh" "$bench" make "$win" "${1:-2000}"
"$here/wine-run.sh" "$bench" phases "$win"
for run in 1 2 3 4 5; do
    rm -rf "$work/out"; mkdir -p "$work/out"
    "$here/wine-run.sh" "$bench" generate "$win"
    "$here/wine-run.sh" "$bench" probe "$win"
    "$here/wine-run.sh" "$bench" floor "$win"
done
