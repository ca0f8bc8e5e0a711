#!/usr/bin/env bash
# Configures and builds one target: "win" (tarnix.exe and the Windows tests)
# or "native" (the platform-free code and its tests, with sanitizers).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-win}
case "$target" in
    win) extra=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake") ;;
    native) extra=() ;;
    *) echo "usage: build.sh win|native" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/build/$target" -G Ninja "${extra[@]}" >/dev/null
cmake --build "$root/build/$target" -j "$(nproc)"
