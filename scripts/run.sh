#!/usr/bin/env bash
# Installs what is missing, builds tarnix.exe and starts it under Wine, in a
# folder of its own (build/run) where it keeps its settings and templates.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
"$here/setup.sh"
"$here/build.sh" win
mkdir -p "$root/build/run"
cp "$root/build/win/bin/tarnix.exe" "$root/build/run/"
source "$here/display.sh"
ensure_display
trap stop_display EXIT
cd "$root/build/run"
echo "run.sh: starting Tarnix on display $DISPLAY"
"$here/wine-run.sh" tarnix.exe
