#!/usr/bin/env bash
# Checks a game written as a camera sees it (game_positions --camera):
# - every frame is "@SECONDS PLACEMENT" and annotations "SQ=ALTS": frame n at
#   n / FPS seconds, eight ranks of eight squares, each square annotated at
#   most once, "?" or classes with probabilities from the most likely down
#   that sum to 1, the most likely the class the placement shows;
# - the same seed gives the same frames, noise and all;
# - without noise, the frames that no hand covers (no "?") show the game's
#   positions in order, each standing MIN to MAX frames, and between two of
#   them only boards on the way: each square as before, as after, or empty
#   (a piece in the air or taken off), for 1 to 3 frames each.
# Usage: camera_frames.sh GAME_POSITIONS SCORE SEED
set -u
maker=$1
score=$2
seed=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

check_frames() {  # FPS FILE
    awk -v fps="$1" '
        function fail(why) { printf "frame %d: %s\n", NR, why; bad = 1 }
        # The 64 squares of a placement, a8 first ("" when malformed).
        function squares(fen,    out, ranks, rank, i, c, row) {
            if (split(fen, ranks, "/") != 8) return ""
            out = ""
            for (rank = 1; rank <= 8; rank++) {
                row = ""
                for (i = 1; i <= length(ranks[rank]); i++) {
                    c = substr(ranks[rank], i, 1)
                    if (c ~ /[1-8]/) row = row substr("--------", 1, c + 0)
                    else if (c ~ /[PNBRQKpnbrqk]/) row = row c
                    else return ""
                }
                if (length(row) != 8) return ""
                out = out row
            }
            return out
        }
        {
            if ($1 !~ /^@[0-9]+\.[0-9][0-9][0-9]$/) { fail("no @SECONDS"); next }
            if (int(substr($1, 2) * 1000 + 0.5) != int((NR - 1) * 1000 / fps + 0.5))
                fail("at " $1 ", not at frame " NR - 1 " of " fps " a second")
            board = squares($2)
            if (board == "") { fail("not a placement: " $2); next }
            delete annotated
            for (f = 3; f <= NF; f++) {
                if ($f !~ /^[a-h][1-8]=/) { fail("not SQ=ALTS: " $f); continue }
                square = substr($f, 1, 2)
                if (square in annotated) fail(square " annotated twice")
                annotated[square] = 1
                alts = substr($f, 4)
                if (alts == "?") continue
                count = split(alts, alt, ",")
                sum = 0
                last = 101
                delete classes
                for (a = 1; a <= count; a++) {
                    if (alt[a] !~ /^[PNBRQKpnbrqk-](\.[0-9][0-9]|1\.00)$/) { fail("not a class: " alt[a]); break }
                    class = substr(alt[a], 1, 1)
                    p = int(substr(alt[a], 2) * 100 + 0.5)
                    if (class in classes) fail(square ": " class " twice")
                    if (p > last) fail(square ": not the most likely first: " alts)
                    classes[class] = 1
                    sum += p
                    last = p
                }
                if (sum < 99 || sum > 101) fail(square ": probabilities sum to " sum / 100)
                at = (8 - substr(square, 2, 1)) * 8 + index("abcdefgh", substr(square, 1, 1))
                if (substr(alt[1], 1, 1) != substr(board, at, 1))
                    fail(square ": " alt[1] " on top, the placement shows " substr(board, at, 1))
            }
        }
        END { exit bad }
    ' "$2"
}

noise=(--misread 0.3 --square-error 0.03 --persistent 0.5 --annotate)
"$maker" --camera --fps 4 "${noise[@]}" --hand-misread --seed "$seed" "$score" > "$work/noisy" ||
    exit 1
"$maker" --camera --fps 4 "${noise[@]}" --hand-misread --seed "$seed" "$score" |
    cmp -s - "$work/noisy" || { echo "the same seed gave other frames"; failed=1; }
check_frames 4 "$work/noisy" || failed=1
"$maker" --camera --fps 30 "${noise[@]}" --seed "$seed" "$score" > "$work/unseen" || exit 1
check_frames 30 "$work/unseen" || failed=1
grep -q '=?' "$work/unseen" || { echo "no square under a hand marked ?"; failed=1; }

"$maker" --placement "$score" > "$work/settled" || exit 1
"$maker" --camera --annotate --still 3,6 --seed "$seed" "$score" > "$work/frames" || exit 1
check_frames 5 "$work/frames" || failed=1
awk -v least=3 -v most=6 '
    function squares(fen,    out, i, c) {
        out = ""
        for (i = 1; i <= length(fen); i++) {
            c = substr(fen, i, 1)
            if (c ~ /[1-8]/) out = out substr("--------", 1, c + 0)
            else if (c != "/") out = out c
        }
        return out
    }
    # The run of equal boards that ends: a position standing, or one on the way.
    function close_run() {
        if (standing && (run < least || run > most))
            printf "frame %d: a position stood %d frames\n", FNR - 1, run
        if (!standing && run > 3) printf "frame %d: a board on the way for %d frames\n", FNR - 1, run
        if ((standing && (run < least || run > most)) || (!standing && run > 3)) bad = 1
    }
    NR == FNR { settled[++count] = squares($1); next }
    /=\?/ { next }
    {
        board = squares($2)
        if (board == last) { run++; next }
        if (last != "") close_run()
        last = board
        run = 1
        if (shown < count && board == settled[shown + 1]) {
            shown++
            standing = 1
            next
        }
        standing = 0
        for (i = 1; i <= 64 && shown > 0 && shown < count; i++) {
            c = substr(board, i, 1)
            if (c != "-" && c != substr(settled[shown], i, 1) && c != substr(settled[shown + 1], i, 1))
                break
        }
        if (shown == 0 || shown == count || i <= 64) {
            printf "frame %d: %s is not on the way from position %d\n", FNR, $2, shown
            bad = 1
        }
    }
    END {
        close_run()
        if (shown != count) { printf "%d of %d positions shown in order\n", shown, count; bad = 1 }
        exit bad
    }
' "$work/settled" "$work/frames" || failed=1
exit $failed
