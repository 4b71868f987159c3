#!/usr/bin/env bash
# Runs a command under valgrind on each input file; fails unless valgrind
# reports no errors and no leaked or still-reachable blocks. In the command,
# {in} stands for the input file and {out} for a scratch output file.
# Usage: tools/memcheck.sh 'PROGRAM ARGS...' INPUT...
#   e.g. tools/memcheck.sh 'build/move_handler {in} {out}' examples/*.txt
set -euo pipefail
suppressions=$(cd "$(dirname "$0")" && pwd)/valgrind.supp
read -ra template <<< "$1"
shift
out=$(mktemp)
log=$(mktemp)
trap 'rm -f "$out" "$log"' EXIT
for input in "$@"; do
    command=()
    for word in "${template[@]}"; do
        word=${word//\{in\}/$input}
        command+=("${word//\{out\}/$out}")
    done
    status=0
    valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=all --num-callers=40 \
        --errors-for-leak-kinds=all --suppressions="$suppressions" --log-file="$log" \
        "${command[@]}" > /dev/null 2>&1 || status=$?
    if [ "$status" = 99 ] || [ -s "$log" ]; then
        echo "memcheck: ${command[*]}: valgrind reports problems:"
        cat "$log"
        exit 1
    fi
    echo "memcheck: ${command[*]}: clean (exit status $status)"
done
