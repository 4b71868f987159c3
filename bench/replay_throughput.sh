#!/usr/bin/env bash
# Positions per second of the whole replay program, from a long file of real
# game positions to its listing: the games of the end-to-end tests (position
# texts and FEN lines) repeated to about a million positions. The median of
# ROUNDS runs is reported, with the fastest and slowest.
# Usage: bench/replay_throughput.sh REPLAY [ROUNDS]
set -euo pipefail
replay=$1
rounds=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for game in opera_game century_game special_game immortal_fen evergreen_mixed; do
    cat "$root/tests/e2e/replay_cases/$game/in.txt"
done > "$work/round.txt"
for _ in $(seq 3500); do cat "$work/round.txt"; done > "$work/games.txt"
# Headers of position texts hold a ">", FEN lines seven "/".
positions=$(grep -c -E '>|/.*/.*/.*/.*/.*/.*/' "$work/games.txt")
"$replay" "$work/games.txt" > /dev/null  # warm-up; every step must match
echo "replay: $positions positions, $(du -m "$work/games.txt" | cut -f1) MB"
for mode in "" "--uci"; do
    for _ in $(seq "$rounds"); do
        start=$(date +%s.%N)
        # shellcheck disable=SC2086  # an empty mode is no argument
        "$replay" $mode "$work/games.txt" > /dev/null
        end=$(date +%s.%N)
        awk -v s="$start" -v e="$end" -v n="$positions" 'BEGIN { printf "%.0f\n", n / (e - s) }'
    done | sort -n | awk -v mode="${mode:-listing}" '
        { v[NR] = $1 }
        END { printf "replay %-8s median %.2f M positions/s (%.2f .. %.2f, %d runs)\n",
                     mode, v[int((NR + 1) / 2)] / 1e6, v[1] / 1e6, v[NR] / 1e6, NR }'
done
/usr/bin/time -f "replay   peak RSS %M KiB" "$replay" "$work/games.txt" > /dev/null
