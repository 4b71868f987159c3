#!/usr/bin/env bash
# Follows a long random game as a camera sees it with its frames' clock
# started at other times (a fraction of a frame later, an hour on, a clock
# of seconds since 1970): the same game must come back, move for move.
# Usage: camera_clock.sh GAME_POSITIONS REPLAY SEED PLIES
set -u
maker=$1
replay=$2
seed=$3
plies=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" --camera --random "$plies" --seed "$seed" --uci "$work/game.uci" > "$work/frames" ||
    { echo "game_positions failed"; exit 1; }
want=$(tr -d '\n' < "$work/game.uci")
failed=0
for offset in 0 0.2 3600.4 1767225600.2; do
    awk -v offset="$offset" '{ $1 = sprintf("@%.3f", substr($1, 2) + offset); print }' \
        "$work/frames" > "$work/shifted"
    got=$("$replay" --live --camera --uci "$work/shifted")
    if [ "$got" != "$want" ]; then
        echo "clock from $offset s: got $got"
        echo "  wanted $want"
        failed=1
    fi
done
exit $failed
