#!/usr/bin/env bash
# Installs what building, running and testing Tarnix needs on a Debian machine,
# then creates the Wine prefix. Every step is skipped when already done.
set -euo pipefail

need_pkgs=(cmake ninja-build g++ mingw-w64 g++-mingw-w64-i686-posix libz-mingw-w64-dev
           googletest zlib1g-dev wine wine32:i386 xvfb x11-utils imagemagick locales
           python3 clang libclang-rt-14-dev fonts-wine fonts-liberation)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
    as_root apt-get update -q
fi

missing=()
for p in "${need_pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    as_root apt-get update -q || true
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf8$'; then
    echo "setup: generating the ru_RU.UTF-8 locale"
    as_root sed -i 's/^# *ru_RU.UTF-8 UTF-8/ru_RU.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
    as_root locale-gen
fi

here=$(cd "$(dirname "$0")" && pwd)
"$here/wine-prefix.sh"
