#!/usr/bin/env bash
# Positions per second of the whole replay program, from a long file of real
# game positions to its listing: the games of the end-to-end tests (position
# texts and FEN lines) repeated to about a million positions. The median of
# ROUNDS runs is reported, with the fastest and slowest, against the target
# of 2 M positions a second (printed, never a failure). The same games as
# FEN lines alone.
# Then observations per second of replay --live on every-change feeds of the
# same games (game_positions, beside REPLAY, writes them), at N and 4N
# observations, with peak memory: flat in the length of the input.
# Usage: bench/replay_throughput.sh REPLAY [ROUNDS]
set -euo pipefail
replay=$1
rounds=${2:-5}
maker=$(dirname "$replay")/game_positions
target=2000000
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
    done | sort -n | awk -v mode="${mode:-listing}" -v target="$target" '
        { v[NR] = $1 }
        END { m = v[int((NR + 1) / 2)]
              printf "replay %-8s median %.2f M positions/s (%.2f .. %.2f, %d runs); target %.0f M: %s\n",
                     mode, m / 1e6, v[1] / 1e6, v[NR] / 1e6, NR, target / 1e6,
                     (m >= target ? "met" : "NOT met") }'
done
/usr/bin/time -f "replay   peak RSS %M KiB" "$replay" "$work/games.txt" > /dev/null

# Settled boards as FEN lines alone (what a program that follows a board
# writes), the same games one after another, to about 800,000 positions.
for game in opera century special immortal evergreen; do
    "$maker" --fen "$root/tests/games/$game.san"
done > "$work/fen_round.txt"
for _ in $(seq 3500); do cat "$work/fen_round.txt"; done > "$work/fen.txt"
positions=$(wc -l < "$work/fen.txt")
"$replay" "$work/fen.txt" > /dev/null  # warm-up; every step must match
for _ in $(seq "$rounds"); do
    start=$(date +%s.%N)
    "$replay" "$work/fen.txt" > /dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -v n="$positions" 'BEGIN { printf "%.0f\n", n / (e - s) }'
done | sort -n | awk -v n="$positions" -v target="$target" '
    { v[NR] = $1 }
    END { m = v[int((NR + 1) / 2)]
          printf "replay FEN lines (%d): median %.2f M positions/s (%.2f .. %.2f, %d runs); target %.0f M: %s\n",
                 n, m / 1e6, v[1] / 1e6, v[NR] / 1e6, NR, target / 1e6, (m >= target ? "met" : "NOT met") }'

# Live: every change of a board, the games one after another (each next
# game a new game on the initial position).
for game in opera century special immortal evergreen; do
    "$maker" --changes --placement "$root/tests/games/$game.san"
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

# The events against the listing on the same feed, in alternating runs:
# what the events cost is their share of the time with --events.
observations=$(wc -l < "$work/feed.txt")
for _ in $(seq "$rounds"); do
    for mode in --live "--live --events"; do
        start=$(date +%s.%N)
        # shellcheck disable=SC2086  # the mode is one or two arguments
        "$replay" $mode "$work/feed.txt" > /dev/null
        end=$(date +%s.%N)
        printf '%s ' "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')"
    done
    echo
done > "$work/rounds.txt"
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
plain=$(awk '{ print $1 }' "$work/rounds.txt" | median)
events=$(awk '{ print $2 }' "$work/rounds.txt" | median)
share=$(awk '{ print ($2 - $1) / $2 }' "$work/rounds.txt" | median)
awk -v n="$observations" -v p="$plain" -v e="$events" -v s="$share" -v r="$rounds" 'BEGIN {
    printf "replay --live --events %d observations: median %.2f M observations/s against %.2f M without; the events take %.0f%% of the time (medians of %d rounds)\n",
           n, n / e / 1e6, n / p / 1e6, 100 * s, r }'

# One long game (200,000 plies of bishops going back and forth after an
# opening), every change of the board: peak memory of --live --occupancy
# beside --live, which must stay within twice.
{
    printf '1. e4 e5 2. Nf3 Nc6 '
    awk 'BEGIN { for (i = 0; i < 50000; ++i) print "Bc4 Bc5 Bf1 Bf8" }'
} > "$work/long.san"
"$maker" --changes --placement "$work/long.san" > "$work/long_placement.txt"
"$maker" --changes --occupancy "$work/long.san" > "$work/long_occupancy.txt"
live_kib=$(/usr/bin/time -f %M "$replay" --live "$work/long_placement.txt" 2>&1 > /dev/null | tail -n 1)
occupancy_kib=$(/usr/bin/time -f %M "$replay" --live --occupancy "$work/long_occupancy.txt" 2>&1 > /dev/null |
    tail -n 1)
awk -v l="$live_kib" -v o="$occupancy_kib" 'BEGIN {
    printf "replay on a 200000-ply game: peak RSS --live %d KiB, --live --occupancy %d KiB (%.2f x)\n", l, o, o / l }'
