#!/usr/bin/env bash
# Runs every fuzz target built in BUILD_DIR for a bounded time, seeded from its committed corpus.
# Fails on any crash, timeout, leak or undefined behaviour.
# Usage: fuzz/run.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1
seconds=$2
root=$(cd "$(dirname "$0")" && pwd)
for program in "$build"/fuzz_*; do
    target=${program##*/fuzz_}
    work=$(mktemp -d)
    echo "== fuzz_$target for ${seconds}s"
    # New inputs go to a scratch folder; the committed corpus only seeds.
    status=0
    ASAN_OPTIONS=detect_leaks=1 "$build/fuzz_$target" -max_total_time="$seconds" -timeout=1 \
        -rss_limit_mb=2048 -artifact_prefix="$work/" -print_final_stats=1 \
        "$work" "$root/corpus/$target" > "$work/log" 2>&1 || status=$?
    grep -E '^(stat::number_of_executed_units|stat::new_units_added|SUMMARY|==[0-9]+==ERROR)' "$work/log" || true
    if [ "$status" != 0 ]; then
        echo "fuzz_$target failed (status $status):"
        tail -n 40 "$work/log"
        ls "$work"
        exit 1
    fi
    rm -rf "$work"
done
