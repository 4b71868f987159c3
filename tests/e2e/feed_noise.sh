#!/usr/bin/env bash
# Checks one kind of noise that game_positions makes, on a seeded random
# game, mostly against the same feed without that noise (each kind draws
# from a stream of its own, so the rest of the feed stays as it was):
#   untimed         a camera's frames without times are the timed frames
#                   with "@SECONDS " taken off
#   lighting        frames that differ differ on one rank or file, each
#                   square in the other colour, for at most 2 s at a time
#   occlusion       a square that differs reads as the king or queen beside
#                   it, always on the same side (the camera's)
#   piece-misread   a square that differs is annotated with the truth second,
#                   and stays misread the same way while its piece stands
#   dropouts        frames come 1/15 to 1/2 s apart, or 2 to 10 s apart (a
#                   dropout), and there is one
#   timed-hands     a hand (squares marked ?) stays 0.3 to 1.5 s
#   clean-frames    the frames no hand covers, with timed hands or begun mid-
#                   game, replay --live (every change) to the game shown
#   dead-sensor     the logged square reads the same in every line, and each
#                   line differs from the one before
#   missed          each line is the board without the noise at that time,
#                   the squares logged as not sensed then read empty
#   poll            lines come at multiples of the poll's period, each
#                   differing from the one before
#   overlap         the reply's lift comes before the set-down: such a line
#                   is the board before with the reply's square emptied
#   glitches        each glitch: the games' positions come in order, one
#                   square changing a line, and the moves file has a line a
#                   game
#   random-kinds    biased random games have promotions to every piece,
#                   castling and en passant; unbiased ones promote to queens
# Usage: feed_noise.sh GAME_POSITIONS REPLAY CASE
set -u
maker=$1
replay=$2
case_name=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The 64 squares of a placement, a8 first, "-" for an empty one; also the
# square of a name and the name of a square.
read -r -d '' SQUARES <<'AWK'
function squares(fen,    out, i, c) {
    out = ""
    for (i = 1; i <= length(fen); i++) {
        c = substr(fen, i, 1)
        if (c ~ /[1-8]/) out = out substr("--------", 1, c + 0)
        else if (c != "/") out = out c
    }
    return out
}
function index_of(name) { return (8 - substr(name, 2, 1)) * 8 + index("abcdefgh", substr(name, 1, 1)) }
function file_of(at) { return (at - 1) % 8 }
function row_of(at) { return int((at - 1) / 8) }
function ms(stamp) { return int(substr(stamp, 2) * 1000 + 0.5) }
AWK

# Two feeds of the same game, line by line: a clean one, then a noisy one.
pair() {  # CLEAN_OPTIONS -- NOISY_OPTIONS
    local clean=()
    while [ "$1" != -- ]; do clean+=("$1"); shift; done
    shift
    "$maker" --random 80 --seed 3 "${clean[@]}" > "$work/clean" || exit 1
    "$maker" --random 80 --seed 3 "$@" --noise-log "$work/log" > "$work/noisy" || exit 1
}
# A camera's noise that misreads leaves the frames as many.
same_count() {
    [ "$(wc -l < "$work/clean")" = "$(wc -l < "$work/noisy")" ] ||
        { echo "the noise changed the number of frames"; exit 1; }
}

case $case_name in
untimed)
    "$maker" --camera --misread 0.1 --annotate --random 60 --seed 2 > "$work/timed" || exit 1
    "$maker" --camera --misread 0.1 --annotate --untimed --random 60 --seed 2 > "$work/untimed" ||
        exit 1
    sed 's/^@[0-9.]* //' "$work/timed" | cmp -s - "$work/untimed" ||
        { echo "the untimed frames are not the timed ones without times"; exit 1; }
    ! grep -q '@' "$work/untimed" || { echo "an untimed frame has a time"; exit 1; }
    ;;
lighting)
    pair --camera --misread 0.1 -- --camera --misread 0.1 --lighting 0.3
    same_count
    paste -d ' ' "$work/clean" "$work/noisy" | awk "$SQUARES"'
        {
            clean = squares($2); noisy = squares($4)
            rows = ""; files = ""; changed = 0
            for (at = 1; at <= 64; at++) {
                a = substr(clean, at, 1); b = substr(noisy, at, 1)
                if (a == b) continue
                changed++
                if (toupper(a) != toupper(b) || a == b) { printf "line %d: %s read as %s\n", NR, a, b; bad = 1 }
                rows = rows " " row_of(at); files = files " " file_of(at)
            }
            if (changed == 0) { run = 0; next }
            seen++
            split(rows, r); split(files, f)
            same_row = same_file = 1
            for (i = 2; i <= changed; i++) { same_row = same_row && r[i] == r[1]; same_file = same_file && f[i] == f[1] }
            if (!same_row && !same_file) { printf "line %d: the squares read otherwise are not on one line\n", NR; bad = 1 }
            if (run == 0) first = ms($1)
            run++
            if (ms($1) - first > 2000) { printf "line %d: read otherwise for more than 2 s\n", NR; bad = 1 }
        }
        END { if (!seen) { print "no square read in the other colour"; bad = 1 } exit bad }' || exit 1
    ;;
occlusion)
    pair --camera --still 10,20 -- --camera --still 10,20 --occlusion KQ
    same_count
    paste -d ' ' "$work/clean" "$work/noisy" | awk "$SQUARES"'
        {
            clean = squares($2); noisy = squares($4)
            for (at = 1; at <= 64; at++) {
                b = substr(noisy, at, 1)
                if (substr(clean, at, 1) == b) continue
                seen++
                found = 0
                # The hiding piece stands one square nearer the camera.
                split("-8 8 -1 1", steps, " ")
                for (s = 1; s <= 4; s++) {
                    near = at + steps[s]
                    if ((steps[s] == 1 || steps[s] == -1) && row_of(near) != row_of(at)) continue
                    if (near < 1 || near > 64 || substr(clean, near, 1) != b) continue
                    if (side == "" ) side = steps[s]
                    if (side == steps[s]) found = 1
                }
                if (b !~ /[KQkq]/ || !found) { printf "line %d: square %d reads %s, no %s beside it on the camera side\n", NR, at, b, b; bad = 1 }
            }
        }
        END { if (!seen) { print "nothing hidden"; bad = 1 } exit bad }' || exit 1
    ;;
piece-misread)
    pair --camera --annotate -- --camera --annotate --piece-misread 0.2
    same_count
    paste -d ' ' "$work/clean" "$work/noisy" | awk "$SQUARES"'
        {
            split($0, half, " @")
            n = split(half[1], c, " "); clean = squares(c[2])
            delete hidden
            for (i = 3; i <= n; i++) if (c[i] ~ /=\?$/) hidden[index_of(c[i])] = 1
            m = split("@" half[2], d, " "); noisy = squares(d[2])
            delete note
            for (i = 3; i <= m; i++) note[index_of(d[i])] = substr(d[i], 4)
            for (at = 1; at <= 64; at++) {
                a = substr(clean, at, 1); b = substr(noisy, at, 1)
                standing = (a == last[at] && !(at in hidden) && !was_hidden[at])
                if (a != b) {
                    seen++
                    if (a == "-") { printf "line %d: an empty square misread\n", NR; bad = 1 }
                    if (!(at in note) || substr(note[at], 1, 1) != b || note[at] !~ ("^.[.0-9]+," a)) {
                        printf "line %d: square %d read %s for %s, annotated %s\n", NR, at, b, a, note[at]; bad = 1
                    }
                    if (standing && misread[at] != "" && misread[at] != b) { printf "line %d: square %d misread otherwise\n", NR, at; bad = 1 }
                } else if (standing && misread[at] != "") {
                    printf "line %d: square %d read right, its piece still standing\n", NR, at; bad = 1
                }
                misread[at] = (a != b) ? b : ""
                if (at in hidden) misread[at] = ""
                last[at] = a
                was_hidden[at] = (at in hidden)
            }
        }
        END { if (!seen) { print "no piece misread"; bad = 1 } exit bad }' || exit 1
    ;;
dropouts)
    "$maker" --camera --wander 2,15 --dropouts 0.1 --random 80 --seed 3 > "$work/frames" || exit 1
    awk "$SQUARES"'
        NR > 1 {
            gap = ms($1) - last
            if (gap >= 2000 && gap <= 10500) gaps++
            else if (gap < 66 || gap > 501) { printf "line %d: %d ms after the frame before\n", NR, gap; bad = 1 }
        }
        { last = ms($1) }
        END { if (!gaps) { print "no dropout"; bad = 1 } exit bad }' "$work/frames" || exit 1
    ;;
timed-hands)
    "$maker" --camera --annotate --fps 30 --still 30,60 --hand-seconds 0.3,1.5 --random 60 \
        --seed 3 > "$work/frames" || exit 1
    awk '
        function close_run() {
            if (run > 0 && (run < 9 || run > 45)) { printf "line %d: a hand over %d frames\n", NR - 1, run; bad = 1 }
            if (run > 0) hands++
            run = 0
        }
        /=\?/ { run++; next }
        { close_run() }
        END { close_run(); if (!hands) { print "no hand"; bad = 1 } exit bad }' "$work/frames" || exit 1
    ;;
clean-frames)
    # Each row: the camera options, then whether replay is given the start.
    while IFS='|' read -r options start; do
        # shellcheck disable=SC2086  # the options are split on purpose
        "$maker" --camera --annotate $options --random 60 --seed 4 --uci "$work/uci" \
            --starts "$work/starts" > "$work/frames" || exit 1
        grep -v '=?' "$work/frames" | sed 's/^@[0-9.]* //; s/ .*//' > "$work/clean"
        start_args=()
        [ "$start" = yes ] && start_args=(--start "$(cat "$work/starts")")
        "$replay" --live --uci "${start_args[@]}" "$work/clean" > "$work/replayed" 2> "$work/errors"
        status=$?
        if [ "$status" != 0 ] || ! cmp -s "$work/uci" "$work/replayed"; then
            echo "$options: status $status, the clean frames replay to another game:"
            diff "$work/uci" "$work/replayed" | head -n 4
            head -n 3 "$work/errors"
            exit 1
        fi
    done <<'EOF'
--fps 30 --still 30,60 --hand-seconds 0.3,1.5|no
--hand-seconds 0.2,1 --wander 4,12|no
--begin-at 20 --still 3,6|yes
EOF
    ;;
dead-sensor)
    for seed in 1 2 3 4; do
        "$maker" --changes --occupancy --dead-sensor --times --random 80 --seed $seed \
            --noise-log "$work/log" > "$work/feed" || exit 1
        square=$(sed -n 's/.*"dead_sensor","square":"\(..\)".*/\1/p' "$work/log")
        reads=$(sed -n 's/.*"reads":"\(.\)".*/\1/p' "$work/log")
        [ -n "$square" ] || { echo "seed $seed: no dead sensor logged"; exit 1; }
        awk -v square="$square" -v reads="$reads" "$SQUARES"'
            {
                cells = $2; gsub("/", "", cells)
                cell = substr(cells, index_of(square), 1)
                if (cell != (reads == "x" ? "1" : "0")) { printf "line %d: %s reads %s\n", NR, square, cell; bad = 1 }
                if (cells == last) { printf "line %d: the same as the line before\n", NR; bad = 1 }
                last = cells
            }
            END { exit bad }' "$work/feed" || { echo "seed $seed"; exit 1; }
    done
    ;;
missed)
    pair --changes --placement --times -- --changes --placement --times --missed-set-downs 0.2
    grep '"missed_set_down"' "$work/log" | sed 's/.*"square":"\(..\)","from":\([0-9]*\),"until":\([0-9]*\).*/\1 \2 \3/' \
        > "$work/blind"
    [ -s "$work/blind" ] || { echo "no set-down missed"; exit 1; }
    awk "$SQUARES"'
        FILENAME == ARGV[1] { sq[++blind] = index_of($1); from[blind] = $2; until[blind] = $3; next }
        FILENAME == ARGV[2] { time[++count] = ms($1); board[count] = squares($2); next }
        {
            t = ms($1)
            while (at < count && time[at + 1] <= t) at++
            want = board[at]
            for (b = 1; b <= blind; b++)
                if (from[b] <= t && t < until[b]) want = substr(want, 1, sq[b] - 1) "-" substr(want, sq[b] + 1)
            if (squares($2) != want) { printf "line %d: not the board at %s with the unsensed squares empty\n", FNR, $1; bad = 1 }
            if ($2 == last) { printf "line %d: the same as the line before\n", FNR; bad = 1 }
            last = $2
        }
        END { exit bad }' "$work/blind" "$work/clean" "$work/noisy" || exit 1
    ;;
poll)
    "$maker" --changes --placement --times --blitz 0.5 --poll 20 --random 80 --seed 3 \
        > "$work/feed" || exit 1
    awk "$SQUARES"'
        {
            t = ms($1)
            if (t % 50 != 0) { printf "line %d: %s is not a poll of 20 a second\n", NR, $1; bad = 1 }
            if (NR > 1 && (t <= last || $2 == board)) { printf "line %d: not a new board at a later poll\n", NR; bad = 1 }
            last = t; board = $2
        }
        END { exit bad }' "$work/feed" || exit 1
    ;;
overlap)
    # The blitz pace in both; only the noisy one has replies that overlap.
    "$maker" --changes --placement --times --blitz 0 --random 80 --seed 3 > "$work/clean" || exit 1
    "$maker" --changes --placement --times --blitz 1 --random 80 --seed 3 > "$work/noisy" || exit 1
    awk "$SQUARES"'
        FILENAME == ARGV[1] { clean[++count] = squares($2); next }
        {
            noisy = squares($2)
            if (noisy == clean[FNR]) next
            overlaps++
            # Line FNR - 1 before, FNR + 1 after the set-down: the reply lifts a
            # square that the line after empties, the set-down not made yet.
            want = clean[FNR - 1]
            for (at = 1; at <= 64; at++)
                if (substr(clean[FNR + 1], at, 1) == "-" && substr(clean[FNR], at, 1) != "-")
                    want = substr(want, 1, at - 1) "-" substr(want, at + 1)
            if (noisy != want) { printf "line %d: not the board before with the reply lifted\n", FNR; bad = 1 }
        }
        END { if (!overlaps) { print "no reply overlapped"; bad = 1 } exit bad }' \
        "$work/clean" "$work/noisy" || exit 1
    ;;
glitches)
    for glitch in knocked set-up undo reset; do
        "$maker" --changes --placement --times --glitch "$glitch" --random 60 --seed 2 \
            --score "$work/score" --uci "$work/uci" --starts "$work/starts" \
            --noise-log "$work/log" > "$work/feed" || exit 1
        games=$(wc -l < "$work/uci")
        want=1
        case $glitch in set-up|reset) want=2 ;; esac
        [ "$games" = "$want" ] || { echo "$glitch: $games games in the moves file"; exit 1; }
        grep -q "\"glitch\":\"$glitch\"" "$work/log" || { echo "$glitch: not in the log"; exit 1; }
        # The settled positions of each game, from its score and start.
        : > "$work/settled"
        for game in $(seq 1 "$games"); do
            awk -v game="$game" 'BEGIN { RS = "" } NR == game' "$work/score" > "$work/game.san"
            "$maker" --placement --start "$(sed -n "${game}p" "$work/starts")" "$work/game.san" \
                >> "$work/settled" || exit 1
        done
        awk "$SQUARES"'
            NR == FNR { settled[++count] = $1; next }
            {
                now = squares($2)
                if (FNR > 1) {
                    changed = 0
                    for (i = 1; i <= 64; i++) changed += substr(now, i, 1) != substr(before, i, 1)
                    if (changed != 1) { printf "line %d: %d squares changed, not 1\n", FNR, changed; bad = 1 }
                }
                before = now
                if (shown < count && $2 == settled[shown + 1]) shown++
            }
            END { if (shown != count) { printf "%d of %d positions shown in order\n", shown, count; bad = 1 } exit bad }' \
            "$work/settled" "$work/feed" || { echo "$glitch"; exit 1; }
    done
    ;;
random-kinds)
    for seed in 1 2 3 4 5 6 7 8 9 10; do
        "$maker" --random 80 --seed $seed --fen --uci "$work/uci.$seed" --promotions any \
            --bias pawn=3,castling=40,en-passant=60,promotion=30 > "$work/fen.$seed" || exit 1
        "$maker" --random 80 --seed $seed --fen --uci "$work/queens.$seed" \
            --bias pawn=3,promotion=30 > /dev/null || exit 1
    done
    cat "$work"/queens.* | tr ' ' '\n' | grep -q '[rbn]$' &&
        { echo "a promotion to another piece than a queen without --promotions any"; exit 1; }
    for seed in 1 2 3 4 5 6 7 8 9 10; do paste -d ' ' <(head -n -1 "$work/fen.$seed") \
        <(tr ' ' '\n' < "$work/uci.$seed"); done | awk "$SQUARES"'
        {
            board = squares($1); move = $7
            piece = toupper(substr(board, index_of(substr(move, 1, 2)), 1))
            target = substr(board, index_of(substr(move, 3, 2)), 1)
            if (length(move) == 5) kinds[substr(move, 5, 1)] = 1
            if (piece == "K" && (move ~ /^e1[gc]1/ || move ~ /^e8[gc]8/)) kinds["castling"] = 1
            if (piece == "P" && substr(move, 1, 1) != substr(move, 3, 1) && target == "-") kinds["en passant"] = 1
        }
        END {
            split("q r b n castling", want, " "); want[6] = "en passant"
            for (i = 1; i <= 6; i++) if (!(want[i] in kinds)) { printf "no %s in the biased games\n", want[i]; bad = 1 }
            exit bad
        }' || exit 1
    ;;
*)
    echo "no case $case_name"
    exit 2
    ;;
esac
exit 0
