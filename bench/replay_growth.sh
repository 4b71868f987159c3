#!/usr/bin/env bash
# Time per position and peak memory of replay on the inputs an unlucky feed
# produces, each at N and 4N positions side by side: both must stay flat in
# the length of the input.
#   long game     one game of N positions (bishops going back and forth
#                 after an opening)
#   takebacks     half of it, then its last two positions over and over:
#                 a takeback and the move again, after N/2 plies
#   glitches      the long game with every other board missing a pawn: each
#                 starts a segment, and the next board resumes the game
#   always w      the takebacks with every FEN naming White to move
#   segments      every board missing a pawn, by turns a black and a white
#                 one: each position starts a new segment
#   pgn           the long game, with --pgn
# game_positions, beside REPLAY, writes the game.
# Usage: bench/replay_growth.sh REPLAY [N]
set -euo pipefail
replay=$1
n=${2:-250000}
game_positions=$(dirname "$replay")/game_positions
[ -x "$game_positions" ] || { echo "no game_positions beside $replay"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The longest game needed: 4N positions.
{
    printf '1. e4 e5 2. Nf3 Nc6 '
    awk -v times=$((n + 1)) 'BEGIN { for (i = 0; i < times; ++i) print "Bc4 Bc5 Bf1 Bf8" }' 
} | "$game_positions" --fen - > "$work/game.txt"

# make_shape SHAPE COUNT: the input of a shape, COUNT positions, to standard output.
make_shape() {
    local shape=$1 count=$2
    case $shape in
        long | pgn) head -n "$count" "$work/game.txt" ;;
        takebacks)
            local half=$((count / 2))
            head -n "$half" "$work/game.txt" | tee "$work/half.txt"
            tail -n 2 "$work/half.txt" |
                awk -v times=$((half / 2)) '{ pair[NR] = $0 }
                    END { for (i = 0; i < times; ++i) print pair[1] "\n" pair[2] }'
            ;;
        always_w) make_shape takebacks "$count" | awk '{ $2 = "w"; $4 = "-"; print }' ;;
        glitches)
            head -n "$count" "$work/game.txt" |
                awk 'NR % 2 == 0 { sub(/pppp1ppp/, "ppp2ppp") } { print }'
            ;;
        segments)
            head -n "$count" "$work/game.txt" | awk '
                NR == 1 { print; next }
                NR % 2 == 0 { sub(/pppp1ppp/, "ppp2ppp"); print; next }
                { sub(/PPPP1PPP/, "1PPP1PPP"); print }'
            ;;
    esac
}

printf '%-10s %12s %12s %12s %12s\n' shape "ns/pos N" "ns/pos 4N" "KiB N" "KiB 4N"
for shape in long takebacks glitches always_w segments pgn; do
    row=()
    for count in "$n" $((4 * n)); do
        make_shape "$shape" "$count" > "$work/in.txt"
        positions=$(wc -l < "$work/in.txt")
        args=("$work/in.txt")
        [ "$shape" = pgn ] && args+=(--pgn "$work/out.pgn")
        # Status 1 is expected where boards match nothing; stderr is not kept.
        /usr/bin/time -f "%e %M" -o "$work/time.txt" "$replay" "${args[@]}" \
            > /dev/null 2>&1 || true
        read -r seconds kib < <(tail -n 1 "$work/time.txt")
        row+=("$(awk -v s="$seconds" -v p="$positions" 'BEGIN { printf "%.0f", s * 1e9 / p }')")
        row+=("$kib")
    done
    printf '%-10s %12s %12s %12s %12s\n' "$shape" "${row[0]}" "${row[2]}" "${row[1]}" "${row[3]}"
done
