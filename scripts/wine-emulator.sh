#!/usr/bin/env bash
# Runs a Windows test program under Wine for CTest. Wine's helper processes
# (services, the desktop) outlive the program and keep the file descriptors
# they inherited: the output goes through a file so that CTest's pipe closes
# when the program ends.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$(dirname "$0")/wine-run.sh" "$@" >"$out" 2>&1 </dev/null
status=$?
cat "$out"
exit $status
