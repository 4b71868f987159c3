#!/usr/bin/env bash
# Checks a game written as a board reports it (game_positions --changes):
# each board differs from the one before on exactly one square (one piece
# lifted or set down), the settled positions of the game come in order among
# them, and the same seed gives the same boards. Further OPTIONS (noise such
# as --bounce, --brush, --captures) go to every --changes run.
# Usage: board_changes.sh GAME_POSITIONS SCORE SEED [OPTIONS]
set -u
maker=$1
score=$2
seed=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" --placement "$score" > "$work/settled" || exit 1
"$maker" --placement --changes --seed "$seed" "$@" "$score" > "$work/changes" || exit 1
"$maker" --placement --changes --seed "$seed" "$@" "$score" | cmp -s - "$work/changes" ||
    { echo "the same seed gave other boards"; exit 1; }
awk '
    # The 64 squares of a placement, one character each.
    function squares(fen,    out, i, c) {
        out = ""
        for (i = 1; i <= length(fen); i++) {
            c = substr(fen, i, 1)
            if (c ~ /[1-8]/) out = out substr("--------", 1, c + 0)
            else if (c != "/") out = out c
        }
        return out
    }
    NR == FNR { settled[++count] = $1; next }
    {
        now = squares($1)
        if (FNR > 1) {
            changed = 0
            for (i = 1; i <= 64; i++) changed += substr(now, i, 1) != substr(before, i, 1)
            if (changed != 1) { printf "line %d: %d squares changed, not 1\n", FNR, changed; bad = 1 }
        }
        before = now
        if (next_settled <= count && $1 == settled[next_settled + 1]) next_settled++
    }
    END {
        if (next_settled != count) { printf "only %d of %d positions of the game seen in order\n", next_settled, count; bad = 1 }
        exit bad
    }
' "$work/settled" "$work/changes"
