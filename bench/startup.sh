#!/usr/bin/env bash
# Whole-process cost of one run of a program on an example, against a
# do-nothing statically linked C program as the floor, and its peak memory.
# The two are measured in alternating rounds, so that a machine whose speed
# drifts affects both alike; the median of the rounds' ratios is reported.
# The output file goes below TMPDIR (default /tmp).
# Usage: bench/startup.sh PROGRAM EXAMPLE [ROUNDS]
set -euo pipefail
program=$1
example=$2
rounds=${3:-7}
if ! command -v hyperfine > /dev/null; then
    echo "startup: hyperfine is not installed (Debian package hyperfine); skipped"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'int main(void) { return 0; }\n' > "$work/floor.c"
cc -O2 -static "$work/floor.c" -o "$work/floor"

for round in $(seq "$rounds"); do
    hyperfine -N --warmup 50 --runs 300 --style none --export-csv "$work/round$round.csv" \
        "$work/floor" "$program $example $work/move.out" > /dev/null 2>&1
done
# Columns: command,mean,stddev,median,user,system,min,max (seconds).
for csv in "$work"/round*.csv; do
    awk -F, 'NR == 2 { floor = $4 } NR == 3 { printf "%.6f %.6f %.4f\n", floor, $4, $4 / floor }' "$csv"
done | sort -n -k3 | awk -v rounds="$rounds" '
    { floor[NR] = $1; prog[NR] = $2; ratio[NR] = $3 }
    END {
        m = int((NR + 1) / 2)
        printf "floor (static C, does nothing)   median %.3f ms\n", floor[m] * 1000
        printf "move_handler                     median %.3f ms  (%.2f x floor; rounds %.2f .. %.2f, %d rounds)\n",
               prog[m] * 1000, ratio[m], ratio[1], ratio[NR], rounds
    }'
/usr/bin/time -v "$program" "$example" "$work/move.out" 2>&1 > /dev/null |
    awk -F': ' '/Maximum resident set size/ { printf "move_handler                     peak RSS %s KiB\n", $2 }'
