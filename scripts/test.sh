#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the native
# unit tests under the sanitizers, then the Windows tests and the end-to-end
# tests of the real program under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
start=$(date +%s)
# TARNIX_BUILD_ROOT lets parallel work keep separate build trees.
build="${TARNIX_BUILD_ROOT:-$root/build}"

"$here/setup.sh"

"$here/build.sh" native
ctest --test-dir "$build/native" --output-on-failure

"$here/build.sh" win
source "$here/display.sh"
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-tarnix}
ensure_display
cleanup() { wineserver -k 2>/dev/null || true; stop_display; }
trap cleanup EXIT
# A persistent server makes every program start in milliseconds.
# Fails when a server already runs for the prefix: then that one serves.
LANG=ru_RU.UTF-8 wineserver -p || true
status=0
ctest --test-dir "$build/win" --output-on-failure --timeout 900 || status=$?
echo "test.sh: finished in $(( $(date +%s) - start )) s"
exit $status
