#!/usr/bin/env bash
# Follows one seeded random game as game_positions makes its feed, noise and
# all: replay must give back the game played, move for move, with status 0.
# Usage: random_feed.sh GAME_POSITIONS REPLAY SEED PLIES [MAKER OPTIONS] -- [REPLAY OPTIONS]
set -u
maker=$1
replay=$2
seed=$3
plies=$4
shift 4
maker_args=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    maker_args+=("$1")
    shift
done
[ $# -gt 0 ] && shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" --random "$plies" --seed "$seed" --uci "$work/game.uci" "${maker_args[@]}" \
    > "$work/feed" || { echo "game_positions failed"; exit 1; }
"$replay" "$@" --uci "$work/feed" > "$work/got" 2> "$work/errors"
status=$?
if [ "$status" != 0 ] || ! cmp -s "$work/got" "$work/game.uci"; then
    echo "replay exited with status $status; the game played, then the one it gave:"
    cat "$work/game.uci" "$work/got"
    head -n 5 "$work/errors"
    exit 1
fi
