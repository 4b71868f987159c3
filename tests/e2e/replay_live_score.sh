#!/usr/bin/env bash
# Writes a game's positions as a live board reports them (every lift and
# set-down, captures and castling in either order, sliders dragged, pieces
# touched and put back), follows them with replay --live through a pipe,
# and checks: status 0, nothing on standard error, the PGN's movetext is the
# game's score.
# Usage: replay_live_score.sh GAME_POSITIONS LIVE_FEED REPLAY SCORE
set -u
game_positions=$1
live_feed=$2
replay=$3
score=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$game_positions" --fen "$score" > "$work/positions" || { echo "game_positions failed"; exit 1; }
"$live_feed" "$work/positions" > "$work/feed" || { echo "live_feed failed"; exit 1; }
"$replay" --live --pgn "$work/game.pgn" - < "$work/feed" > /dev/null 2> "$work/stderr"
status=$?
failed=0
[ "$status" = 0 ] || { echo "replay --live: status $status"; failed=1; }
[ -s "$work/stderr" ] && { echo "replay --live wrote to standard error:"; head -n 5 "$work/stderr"; failed=1; }
sed '1,/^$/d' "$work/game.pgn" | tr -s ' \n' '\n\n' | sed '/^$/d' > "$work/replayed"
tr -s ' \n' '\n\n' < "$score" | sed '/^$/d' > "$work/score"
if ! cmp -s "$work/score" "$work/replayed"; then
    echo "the PGN differs from the score (score, then PGN):"
    diff "$work/score" "$work/replayed" | head -n 20
    failed=1
fi
exit $failed
