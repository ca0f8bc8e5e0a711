#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (a native clang build with
# -DTARNIX_FUZZ=ON) and runs each for the given seconds (default 60). The
# corpus grows in <build>/fuzz/corpus/<name>; tests/fuzz/seeds/<name>, when
# present, starts it. Fails when any target finds a crash, leak or timeout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
dir="${TARNIX_BUILD_ROOT:-$root/build}/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DTARNIX_FUZZ=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target fuzz_targets

status=0
for exe in "$dir"/tests/fuzz/*_fuzz; do
    [ -x "$exe" ] || continue
    target=$(basename "$exe")
    name=${target%_fuzz}
    corpus="$dir/corpus/$name"
    findings="$dir/findings/$name"
    log="$dir/logs/$name.log"
    mkdir -p "$corpus" "$findings" "$(dirname "$log")"
    seeds=()
    [ -d "$root/tests/fuzz/seeds/$name" ] && seeds=("$root/tests/fuzz/seeds/$name")
    if "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        echo "fuzz: $name: ${runs:-?} executions in ${seconds} s, no findings"
    else
        echo "fuzz: $name: FINDING, see $log and $findings"
        grep -m 5 -E 'ERROR|SUMMARY|runtime error' "$log" || tail -20 "$log"
        status=1
    fi
done
exit $status
