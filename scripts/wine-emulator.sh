#!/usr/bin/env bash
# Runs a Windows test program under Wine for CTest. Wine's helper processes
# (services, the desktop) outlive the program and keep the file descriptors
# they inherited: the output goes through a file so that CTest's pipe closes
# when the program ends.
out=$(mktemp)
# A GoogleTest program creates this file when it starts and removes it when it
# ends normally: a program that stops early with exit code 0 still fails.
premature=$(mktemp -u /tmp/tarnix-premature.XXXXXX)
trap 'rm -f "$out" "$premature"' EXIT
TEST_PREMATURE_EXIT_FILE="Z:${premature//\//\\}" "$(dirname "$0")/wine-run.sh" "$@" >"$out" 2>&1 </dev/null
status=$?
cat "$out"
if [ "$status" = 0 ] && [ -e "$premature" ]; then
    echo "wine-emulator: $1 ended before its tests did"
    exit 1
fi
exit $status
