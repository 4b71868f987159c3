#!/usr/bin/env bash
# Checks the random games of game_positions (--random) and what --score,
# --uci and --times write:
# - the same seed gives the same game and feed, and the same game whatever
#   feed is made of it;
# - the score read back gives the same moves and the same positions;
# - with --times, position n comes at 2n seconds, the lines (in position
#   texts, the headers) otherwise unchanged.
# Further OPTIONS (the kind of random game: --promotions, --bias) go to
# every run.
# Usage: random_game.sh GAME_POSITIONS SEED [OPTIONS]
set -u
maker=$1
seed=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
"$maker" --random 150 --seed "$seed" "$@" --fen --score "$work/score" --uci "$work/uci" \
    > "$work/fen" || exit 1
"$maker" --random 150 --seed "$seed" "$@" --fen --score "$work/score2" --uci "$work/uci2" |
    cmp -s - "$work/fen" || { echo "the same seed gave another feed"; failed=1; }
cmp -s "$work/score" "$work/score2" && cmp -s "$work/uci" "$work/uci2" ||
    { echo "the same seed gave another score"; failed=1; }
"$maker" --random 150 --seed "$seed" "$@" --changes --occupancy --times --uci "$work/uci3" > /dev/null ||
    exit 1
cmp -s "$work/uci" "$work/uci3" || { echo "the game of a feed of changes is another game"; failed=1; }

"$maker" --fen --uci "$work/uci4" "$work/score" > "$work/fen4" || { echo "score unread"; exit 1; }
cmp -s "$work/uci" "$work/uci4" || { echo "the score read back gives other moves"; failed=1; }
cmp -s "$work/fen" "$work/fen4" || { echo "the score read back gives other positions"; failed=1; }
plies=$(wc -w < "$work/uci")
[ "$((plies + 1))" = "$(wc -l < "$work/fen")" ] || { echo "$plies moves, not as many FEN"; failed=1; }
[ "$plies" -le 150 ] || { echo "$plies plies, more than asked"; failed=1; }

"$maker" --random 150 --seed "$seed" "$@" --fen --times > "$work/timed" || exit 1
awk '{ printf "@%d.000 ", 2 * (NR - 1); print }' "$work/fen" | cmp -s - "$work/timed" ||
    { echo "FEN lines not every 2 s"; failed=1; }
"$maker" --random 20 --seed "$seed" "$@" > "$work/texts" || exit 1
"$maker" --random 20 --seed "$seed" "$@" --times > "$work/timed_texts" || exit 1
awk '/>/ { printf "@%d.000 ", 2 * n++ } { print }' "$work/texts" | cmp -s - "$work/timed_texts" ||
    { echo "position texts not every 2 s, time before the header"; failed=1; }
exit $failed
