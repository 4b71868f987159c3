#!/usr/bin/env bash
# Replays a file of positions and checks that the movetext of the PGN it
# writes is the game's score, move for move (line breaks aside).
# Usage: replay_score.sh REPLAY POSITIONS SCORE
set -u
replay=$1
positions=$2
score=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Status 1 (a snapshot matched nothing) is allowed: the game may still be whole.
"$replay" --pgn "$work/game.pgn" "$positions" > /dev/null 2>&1
status=$?
[ "$status" -le 1 ] || { echo "replay failed with status $status"; exit 1; }
# The movetext follows the tag pairs and an empty line.
sed '1,/^$/d' "$work/game.pgn" | tr -s ' \n' '\n\n' | sed '/^$/d' > "$work/replayed"
tr -s ' \n' '\n\n' < "$score" | sed '/^$/d' > "$work/score"
if ! cmp -s "$work/score" "$work/replayed"; then
    echo "the PGN differs from the score (score, then PGN):"
    diff "$work/score" "$work/replayed" | head -n 20
    exit 1
fi
