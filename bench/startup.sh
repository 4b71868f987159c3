#!/usr/bin/env bash
# Whole-process cost of move_handler on an example and of replay on the games
# of the end-to-end tests (a few hundred positions, start-up included), each
# against a do-nothing statically linked C program as the floor, with peak
# memory. The three are timed in alternating rounds, so that a machine whose
# speed drifts affects all alike; the median round is reported. With valgrind
# installed, their instruction counts too: the same on every run.
# The output files go below TMPDIR (default /tmp).
# Usage: bench/startup.sh MOVE_HANDLER EXAMPLE REPLAY [ROUNDS]
set -euo pipefail
program=$1
example=$2
replay=$3
rounds=${4:-7}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'int main(void) { return 0; }\n' > "$work/floor.c"
cc -O2 -static "$work/floor.c" -o "$work/floor"
for game in opera_game century_game special_game immortal_fen evergreen_mixed; do
    cat "$root/tests/e2e/replay_cases/$game/in.txt"
done > "$work/games.txt"
# Headers of position texts hold a ">", FEN lines seven "/".
positions=$(grep -c -E '>|/.*/.*/.*/.*/.*/.*/' "$work/games.txt")
"$replay" "$work/games.txt" > /dev/null  # every step must match

if command -v hyperfine > /dev/null; then
    for round in $(seq "$rounds"); do
        hyperfine -N --warmup 50 --runs 300 --style none --export-csv "$work/round$round.csv" \
            "$work/floor" "$program $example $work/move.out" "$replay $work/games.txt" \
            > /dev/null 2>&1
    done
    # Columns: command,mean,stddev,median,user,system,min,max (seconds). A
    # round is ranked by move_handler's ratio to the floor.
    for csv in "$work"/round*.csv; do
        awk -F, 'NR == 2 { f = $4 } NR == 3 { m = $4 } NR == 4 { r = $4 }
                 END { printf "%.6f %.6f %.6f %.4f\n", f, m, r, m / f }' "$csv"
    done | sort -n -k4 | awk -v rounds="$rounds" -v n="$positions" '
        { f[NR] = $1; m[NR] = $2; r[NR] = $3; ratio[NR] = $4 }
        END {
            k = int((NR + 1) / 2)
            printf "floor (static C, does nothing)   median %.3f ms\n", f[k] * 1000
            printf "move_handler                     median %.3f ms  (%.2f x floor; rounds %.2f .. %.2f, %d rounds)\n",
                   m[k] * 1000, ratio[k], ratio[1], ratio[NR], rounds
            printf "replay, %d positions            median %.3f ms  (%.2f x floor; %.2f us a position beyond it)\n",
                   n, r[k] * 1000, r[k] / f[k], (r[k] - f[k]) * 1e6 / n
        }'
else
    echo "startup: hyperfine is not installed (Debian package hyperfine); times skipped"
fi
/usr/bin/time -v "$program" "$example" "$work/move.out" 2>&1 > /dev/null |
    awk -F': ' '/Maximum resident set size/ { printf "move_handler                     peak RSS %s KiB\n", $2 }'

command -v valgrind > /dev/null || exit 0
count() {  # instructions of one whole run
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 > /dev/null |
        awk '/Collected/ { print $NF }'
}
floor=$(count "$work/floor")
handler=$(count "$program" "$example" "$work/move.out")
whole=$(count "$replay" "$work/games.txt")
awk -v f="$floor" -v m="$handler" -v r="$whole" -v n="$positions" 'BEGIN {
    printf "instructions: floor %d; move_handler %d (%.2f x floor); replay %d, %d a position (%d beyond the floor)\n",
           f, m, m / f, r, r / n, (r - f) / n }'
