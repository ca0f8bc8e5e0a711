#!/usr/bin/env bash
# Configures and builds one target: "win" (tarnix.exe and the Windows tests)
# or "native" (the platform-free code and its tests, with sanitizers).
# Further arguments name the targets to build (default: all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-win}
shift || true
case "$target" in
    win) extra=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake") ;;
    native) extra=() ;;
    *) echo "usage: build.sh win|native" >&2; exit 2 ;;
esac
# TARNIX_BUILD_ROOT lets parallel work keep separate build trees.
dir="${TARNIX_BUILD_ROOT:-$root/build}/$target"
cmake -S "$root" -B "$dir" -G Ninja "${extra[@]}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
