#!/usr/bin/env bash
# Makes the positions of a game with game_positions, replays them, and checks
# that replay is content (status 0, nothing on standard error) and that the
# movetext of its PGN is the game's score, move for move. --pad TEXT among
# the maker's options writes TEXT after every line (FEN fields as a board
# driver pads a placement with them).
# Usage: replay_feed.sh GAME_POSITIONS REPLAY SCORE [MAKER OPTIONS] -- [REPLAY OPTIONS]
set -u
maker=$1
replay=$2
score=$3
shift 3
maker_args=()
pad=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    if [ "$1" = --pad ]; then
        pad=" $2"
        shift 2
        continue
    fi
    maker_args+=("$1")
    shift
done
[ $# -gt 0 ] && shift
replay_args=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "${maker_args[@]}" "$score" > "$work/plain" || { echo "game_positions failed"; exit 1; }
sed "s|\$|$pad|" "$work/plain" > "$work/feed"
"$replay" "${replay_args[@]}" --pgn "$work/game.pgn" "$work/feed" > "$work/listing" 2> "$work/errors"
status=$?
failed=0
if [ "$status" != 0 ]; then
    echo "replay exited with status $status"
    failed=1
fi
if [ -s "$work/errors" ]; then
    echo "replay wrote to standard error:"
    head -n 5 "$work/errors"
    failed=1
fi
[ -f "$work/game.pgn" ] || { echo "no PGN written"; exit 1; }
# Comments (a timed feed's move times) and the move numbers after them aside.
sed '1,/^$/d' "$work/game.pgn" | tr '\n' ' ' | sed -E 's/ *\{[^}]*\}//g; s/ [0-9]+\.\.\.//g' |
    tr -s ' \n' '\n\n' | sed '/^$/d' > "$work/replayed"
tr -s ' \n' '\n\n' < "$score" | sed '/^$/d' > "$work/score"
if ! cmp -s "$work/score" "$work/replayed"; then
    echo "the PGN differs from the score (score, then PGN):"
    diff "$work/score" "$work/replayed" | head -n 20
    failed=1
fi
exit $failed
