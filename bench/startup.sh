#!/usr/bin/env bash
# Whole-process cost of one run of a program on an example, against a
# do-nothing statically linked C program as the floor, and its peak memory.
# The output file goes below TMPDIR (default /tmp).
# Usage: bench/startup.sh PROGRAM EXAMPLE
set -euo pipefail
program=$1
example=$2
if ! command -v hyperfine > /dev/null; then
    echo "startup: hyperfine is not installed (Debian package hyperfine); skipped"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'int main(void) { return 0; }\n' > "$work/floor.c"
cc -O2 -static "$work/floor.c" -o "$work/floor"

hyperfine -N --warmup 100 --runs 1000 --style none --export-csv "$work/times.csv" \
    "$work/floor" "$program $example $work/move.out" > /dev/null
# Columns: command,mean,stddev,median,user,system,min,max (seconds).
awk -F, 'NR == 2 { floor = $4 }
         NR > 1  { name = (NR == 2) ? "floor (static C, does nothing)" : "move_handler";
                   printf "%-32s median %.3f ms  (%.2f x floor)\n", name, $4 * 1000, $4 / floor }' \
    "$work/times.csv"
/usr/bin/time -v "$program" "$example" "$work/move.out" 2>&1 > /dev/null |
    awk -F': ' '/Maximum resident set size/ { printf "%-32s peak RSS %s KiB\n", "move_handler", $2 }'
