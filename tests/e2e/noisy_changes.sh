#!/usr/bin/env bash
# Checks the noise game_positions adds to a game written as a board reports
# it (--changes), in placements and in occupancy:
# - with --bounce 1 every change reads new, old, new: the boards of the feed
#   without bounces, each change three times;
# - with --captures never-empty a capture's square never reads empty;
# - with --times the first board is at 0 and each line 0.2 to 1.2 s after
#   the one before, a bounce 0.02 to 0.08 s after the change it repeats.
# Usage: noisy_changes.sh GAME_POSITIONS SCORE SEED
set -u
maker=$1
score=$2
seed=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for form in --placement --occupancy; do
    "$maker" "$form" --changes --seed "$seed" "$score" > "$work/plain" || exit 1
    "$maker" "$form" --changes --bounce 1 --seed "$seed" "$score" > "$work/bounced" || exit 1
    awk 'NR == 1 { print; before = $0; next } { print; print before; print; before = $0 }' \
        "$work/plain" > "$work/tripled"
    if ! cmp -s "$work/tripled" "$work/bounced"; then
        echo "$form --bounce 1: not each change as new, old, new (expected, then written):"
        diff "$work/tripled" "$work/bounced" | head -n 6
        failed=1
    fi

    "$maker" "$form" "$score" > "$work/settled" || exit 1
    "$maker" "$form" --changes --captures never-empty --brush 0.5 --seed "$seed" \
        --uci "$work/moves" "$score" > "$work/changes" || exit 1
    awk -v form="$form" '
        # The 64 squares of a line, a8 first: "-" or "0" for an empty one.
        function squares(line,    out, i, c) {
            out = ""
            for (i = 1; i <= length(line); i++) {
                c = substr(line, i, 1)
                if (c ~ /[1-8]/ && form == "--placement") out = out substr("--------", 1, c + 0)
                else if (c != "/") out = out c
            }
            return out
        }
        function index_of(name) { return (8 - substr(name, 2, 1)) * 8 + index("abcdefgh", substr(name, 1, 1)) }
        function empty(board, at) { return substr(board, at, 1) ~ /[-0]/ }
        FILENAME == ARGV[1] { moves = split($0, move, " "); next }
        FILENAME == ARGV[2] { settled[++count] = squares($1); next }
        {
            board = squares($1)
            if (FNR == 1) { ply = 0; next }
            # A capture: its square taken before the move, never empty on the way.
            target = index_of(substr(move[ply + 1], 3, 2))
            if (!empty(settled[ply + 1], target) && empty(board, target)) {
                printf "%s line %d: the square of capture %s empty\n", form, FNR, move[ply + 1]
                bad = 1
            }
            if (ply + 1 < count && board == settled[ply + 2]) ply++
        }
        END {
            if (ply + 1 != count) { printf "%s: only %d of %d moves seen\n", form, ply, moves; bad = 1 }
            exit bad
        }
    ' "$work/moves" "$work/settled" "$work/changes" || failed=1

    "$maker" "$form" --changes --times --bounce 0.3 --brush 0.5 --captures any --seed "$seed" \
        "$score" > "$work/timed" || exit 1
    awk -v form="$form" '
        {
            if ($1 !~ /^@[0-9]+\.[0-9][0-9][0-9]$/ || NF != 2) {
                printf "%s line %d: not @SECONDS BOARD\n", form, NR
                bad = 1
                exit
            }
            ms = int(substr($1, 2) * 1000 + 0.5)
            gap = ms - last
            if (NR == 1 && ms != 0) { printf "%s: the first board at %s\n", form, $1; bad = 1 }
            if (NR > 1 && (gap < 20 || gap > 1200)) {
                printf "%s line %d: %d ms after the line before\n", form, NR, gap
                bad = 1
            }
            # New, old, new: a bounce back or again reads as the line two before.
            if (NR > 2 && gap <= 80 && $2 != board[NR - 2]) {
                printf "%s line %d: %d ms after the line before, not a bounce\n", form, NR, gap
                bad = 1
            }
            board[NR] = $2
            last = ms
        }
        END { exit bad }
    ' "$work/timed" || failed=1
done
exit $failed
