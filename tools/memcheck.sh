#!/usr/bin/env bash
# Runs a program under valgrind on each input file; fails unless valgrind
# reports no errors and no leaked or still-reachable blocks.
# Usage: tools/memcheck.sh PROGRAM INPUT...
set -euo pipefail
program=$1
shift
out=$(mktemp)
log=$(mktemp)
trap 'rm -f "$out" "$log"' EXIT
for input in "$@"; do
    status=0
    valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
        --errors-for-leak-kinds=all --log-file="$log" \
        "$program" "$input" "$out" > /dev/null 2>&1 || status=$?
    if [ "$status" = 99 ] || [ -s "$log" ]; then
        echo "memcheck: $input: valgrind reports problems:"
        cat "$log"
        exit 1
    fi
    echo "memcheck: $input: clean (exit status $status)"
done
