#!/usr/bin/env bash
# Feeds replay through a pipe one position at a time, as a board driver
# does, and checks that each move's line comes out within 0.1 s of the
# position that decides it, and that a board that fits nothing is not
# reported for standing alone, but at once when the input ends.
# Usage: replay_latency.sh REPLAY
set -u
replay=$1
work=$(mktemp -d)
trap 'exec 3>&- 4<&-; kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
failed=0

# start ARGS...: replay reads the pipe `in` and writes the pipe `out`.
start() {
    rm -f "$work/in" "$work/out"
    mkfifo "$work/in" "$work/out"
    "$replay" "$@" - < "$work/in" > "$work/out" 2> /dev/null &
    pid=$!
    exec 3> "$work/in" 4< "$work/out"
}
# The first position, then a pause: the program's start is not timed.
first() {
    send "$1"
    sleep 0.5
}
send() { printf '%s\n' "$1" >&3; }
# expect LINE SECONDS: LINE must come within SECONDS.
expect() {
    local line
    if ! IFS= read -r -t "$2" line <&4; then
        echo "no line within $2 s; expected: $1"
        failed=1
    elif [ "$line" != "$1" ]; then
        echo "got: $line"
        echo "expected: $1"
        failed=1
    fi
}
# quiet SECONDS: no line may come within SECONDS.
quiet() {
    local line
    if IFS= read -r -t "$1" line <&4; then
        echo "got within $1 s: $line"
        failed=1
    fi
}
stop() {
    exec 3>&- 4<&-
    wait "$pid" 2>/dev/null
}

initial=rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR

# Whole positions, one after another.
start
first "$initial w KQkq - 0 1"
send "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"
expect "1 1. e4 e2e4" 0.1
send "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBN1 b Qkq - 0 1"
expect "2 1... - - no legal move leads here; closest is the board unchanged (h1: expected R, found -); new segment 2" 0.1
stop

# Every change of a live board: a pawn move, a capture and a knight move
# come out at once.
start --live --settle 0.3
first "$initial"
send "rnbqkbnr/pppppppp/8/8/8/8/PPPP1PPP/RNBQKBNR"
send "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR"
expect "2 1. e4 e2e4" 0.1
send "rnbqkbnr/ppp1pppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR"
send "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR"
expect "4 1... d5 d7d5" 0.1
send "rnbqkbnr/ppp1pppp/8/3p4/8/8/PPPP1PPP/RNBQKBNR"
send "rnbqkbnr/ppp1pppp/8/8/8/8/PPPP1PPP/RNBQKBNR"
send "rnbqkbnr/ppp1pppp/8/3P4/8/8/PPPP1PPP/RNBQKBNR"
expect "7 2. exd5 e4d5" 0.1
send "rnbqkb1r/ppp1pppp/8/3P4/8/8/PPPP1PPP/RNBQKBNR"
send "rnbqkb1r/ppp1pppp/5n2/3P4/8/8/PPPP1PPP/RNBQKBNR"
expect "9 2... Nf6 g8f6" 0.1
# A pawn of Black's missed by the board while White is to move: standing
# past the settle time reports nothing (the pawn may come back); the end of
# the input reports it at once.
send "rnbqkb1r/1pp1pppp/5n2/3P4/8/8/PPPP1PPP/RNBQKBNR"
quiet 0.45
exec 3>&-
expect "10 3. - - no legal move leads here; closest is the board unchanged (a7: expected p, found -); new segment 2" 0.1
stop
exit $failed
