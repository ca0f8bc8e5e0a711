#!/usr/bin/env bash
# Installs what is missing, builds tarnix.exe (and nothing else) and starts it
# under Wine, in a folder of its own (<build>/run) where it keeps its settings
# and templates.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
"$here/setup.sh"
# TARNIX_BUILD_ROOT lets parallel work keep separate build trees.
build="${TARNIX_BUILD_ROOT:-$root/build}"
"$here/build.sh" win tarnix
mkdir -p "$build/run"
cp "$build/win/bin/tarnix.exe" "$build/run/"
source "$here/display.sh"
ensure_display
trap stop_display EXIT
cd "$build/run"
echo "run.sh: starting Tarnix on display $DISPLAY"
"$here/wine-run.sh" tarnix.exe
