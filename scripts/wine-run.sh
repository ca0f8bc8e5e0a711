#!/usr/bin/env bash
# Runs a Windows program under the project's Wine prefix, Russian locale.
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-tarnix}
export WINEARCH=win32
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
export WINEDEBUG=${WINEDEBUG:--all}
export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
exec wine "$@"
