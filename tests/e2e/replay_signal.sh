#!/usr/bin/env bash
# replay --live --pgn follows a board through a pipe that stays open; a
# signal comes after one whole game and part of a second. The PGN must hold
# both (the open one with result "*"), the listing must end with its
# summary, the status must be 128 + the signal's number, and no other file
# may be left beside the PGN.
# Usage: replay_signal.sh REPLAY GAME_POSITIONS GAMES_DIR
set -u
replay=$(realpath "$1")
maker=$(realpath "$2")
games=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for signal in TERM INT HUP; do
    mkdir "$work/$signal"
    cd "$work/$signal" || exit 1
    "$maker" --changes --placement "$games/opera.san" > feed
    "$maker" --changes --placement "$games/century.san" | head -n 20 >> feed
    mkfifo pipe
    "$replay" --live --pgn game.pgn pipe > listing 2> errors &
    pid=$!
    # Held open, the pipe does not end the input.
    exec 3> pipe
    cat feed >&3
    # Every line is read and listed before the signal comes.
    for _ in $(seq 100); do
        grep -q 'Bg7 f8g7' listing 2> /dev/null && break
        sleep 0.05
    done
    kill -"$signal" "$pid"
    wait "$pid"
    status=$?
    exec 3>&-
    want=$((128 + $(kill -l "$signal")))
    [ "$status" = "$want" ] || { echo "$signal: status $status, expected $want"; failed=1; }
    [ -s errors ] && { echo "$signal: standard error:"; cat errors; failed=1; }
    tail -n 1 listing | grep -q '^summary: observations ' ||
        { echo "$signal: the listing does not end with its summary"; tail -n 3 listing; failed=1; }
    results=$(grep '^\[Result' game.pgn | tr '\n' ' ')
    [ "$results" = '[Result "1-0"] [Result "*"] ' ] ||
        { echo "$signal: PGN results: $results"; failed=1; }
    # A live feed is timed by the clock: each move has a comment of its time.
    tr '\n' ' ' < game.pgn | sed -E 's/ \{[^}]*\}//g; s/ [0-9]+\.\.\.//g' |
        grep -q ' 1\. Nf3 Nf6 2\. c4 g6' ||
        { echo "$signal: the open game is not in the PGN"; failed=1; }
    left=$(ls | tr '\n' ' ')
    [ "$left" = 'errors feed game.pgn listing pipe ' ] || { echo "$signal: files left: $left"; failed=1; }
done
exit $failed
