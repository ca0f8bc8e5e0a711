#!/usr/bin/env bash
# Benchmark of interception: a handled C++ throw and catch with the reporter
# active and inactive against nothing hooked, and a program's start with the
# reporter against without, as ratios of the same run. Prints each run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
"$here/build.sh" win intercept_bench >/dev/null
dir="${TARNIX_BUILD_ROOT:-$root/build}/win/tests"
source "$here/display.sh"
ensure_display
trap stop_display EXIT
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-tarnix}
for run in 1 2 3; do
    echo "run $run:"
    "$here/wine-run.sh" "$dir/intercept_bench.exe" "$(winepath -w "$dir/startup_probe_with.exe")" \
        "$(winepath -w "$dir/startup_probe_without.exe")"
done
