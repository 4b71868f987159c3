#!/usr/bin/env bash
# Positions per second of the whole replay program, from a long file of real
# game positions to its listing: the games of the end-to-end tests (position
# texts and FEN lines) repeated to about a million positions. The median of
# ROUNDS runs is reported, with the fastest and slowest.
# Then observations per second of replay --live on every-change feeds of the
# same games (game_positions, beside REPLAY, writes them), at N and 4N
# observations, with peak memory: flat in the length of the input.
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

# Live: every change of a board, the games one after another (each next
# game a new game on the initial position).
for game in opera century special immortal evergreen; do
    "$(dirname "$replay")"/game_positions --changes --placement "$root/tests/games/$game.san"
done > "$work/feed_round.txt"
for repeat in 1000 4000; do
    for _ in $(seq "$repeat"); do cat "$work/feed_round.txt"; done > "$work/feed.txt"
    observations=$(wc -l < "$work/feed.txt")
    "$replay" --live "$work/feed.txt" > /dev/null  # warm-up; status 0 expected
    for _ in $(seq "$rounds"); do
        start=$(date +%s.%N)
        "$replay" --live "$work/feed.txt" > /dev/null
        end=$(date +%s.%N)
        awk -v s="$start" -v e="$end" -v n="$observations" 'BEGIN { printf "%.0f\n", n / (e - s) }'
    done | sort -n | awk -v n="$observations" '
        { v[NR] = $1 }
        END { printf "replay --live %d observations: median %.2f M observations/s (%.2f .. %.2f, %d runs)\n",
                     n, v[int((NR + 1) / 2)] / 1e6, v[1] / 1e6, v[NR] / 1e6, NR }'
    /usr/bin/time -f "replay --live $observations observations: peak RSS %M KiB" \
        "$replay" --live "$work/feed.txt" > /dev/null
done

# Occupancy: the same games written by game_positions as every change of a
# board, once as placement FEN lines for --live and once as occupancy lines
# for --live --occupancy, side by side on the same observations. The games
# whose promotions are to a queen; each next game a new game.
maker=$(dirname "$replay")/game_positions
for form in placement occupancy; do
    for game in opera century immortal evergreen; do
        "$maker" --changes --"$form" "$root/tests/games/$game.san"
    done > "$work/${form}_round.txt"
    for _ in $(seq 2000); do cat "$work/${form}_round.txt"; done > "$work/${form}.txt"
done
observations=$(wc -l < "$work/occupancy.txt")
for mode in "--live" "--live --occupancy"; do
    input=$work/placement.txt
    [ "$mode" = "--live" ] || input=$work/occupancy.txt
    # shellcheck disable=SC2086  # the mode is two arguments
    "$replay" $mode "$input" > /dev/null  # warm-up; status 0 expected
    for _ in $(seq "$rounds"); do
        start=$(date +%s.%N)
        # shellcheck disable=SC2086
        "$replay" $mode "$input" > /dev/null
        end=$(date +%s.%N)
        awk -v s="$start" -v e="$end" -v n="$observations" 'BEGIN { printf "%.0f\n", n / (e - s) }'
    done | sort -n | awk -v n="$observations" -v mode="$mode" '
        { v[NR] = $1 }
        END { printf "replay %-18s %d observations: median %.2f M observations/s (%.2f .. %.2f, %d runs)\n",
                     mode, n, v[int((NR + 1) / 2)] / 1e6, v[1] / 1e6, v[NR] / 1e6, NR }'
done
