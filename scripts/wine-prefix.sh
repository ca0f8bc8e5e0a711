#!/usr/bin/env bash
# Creates the 32-bit Wine prefix used to run and test Tarnix, once.
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-tarnix}
export WINEARCH=win32
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
# Bump when the prefix's settings below change.
marker="$WINEPREFIX/.tarnix-prefix-2"
if [ ! -f "$marker" ]; then
    echo "setup: preparing the Wine prefix $WINEPREFIX"
    wine wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    # An uncaught crash must not open winedbg's dialog: it would hang a test run.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    # Every program runs in one virtual desktop: windows get title bars and
    # focus behaves the same with or without a window manager.
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
    wineserver -w
    touch "$marker"
fi
