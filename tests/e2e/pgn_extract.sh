#!/usr/bin/env bash
# Writes the PGN of each given input with replay (with tags of every kind)
# and has pgn-extract read them all: it must take every game and have nothing
# to say. Exits 77 (skipped) when pgn-extract is not installed.
# Usage: pgn_extract.sh REPLAY INPUT...
set -u
replay=$1
shift
extract=$(command -v pgn-extract || ls /usr/games/pgn-extract 2> /dev/null)
if [ -z "$extract" ]; then
    echo "skipped: pgn-extract is not installed (Debian package pgn-extract)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
games=0
for input in "$@"; do
    args=(--tag 'Event=Test "games" \ all' --tag "Site=$(basename "$(dirname "$input")")"
          --tag Date=2024.01.31 --tag Annotator=replay)
    case $input in *flip*) args+=(--flip) ;; esac
    "$replay" "${args[@]}" --pgn "$work/one.pgn" "$input" > /dev/null 2>&1
    [ "$?" -le 1 ] || { echo "replay failed on $input"; exit 1; }
    games=$((games + $(grep -c '^\[Event ' "$work/one.pgn")))
    cat "$work/one.pgn" >> "$work/all.pgn"
done
"$extract" -s -l "$work/log" -o "$work/out.pgn" "$work/all.pgn" > /dev/null 2>&1
read_back=$(grep -c '^\[Event ' "$work/out.pgn")
failed=0
if [ -s "$work/log" ]; then
    echo "pgn-extract says:"
    head -n 20 "$work/log"
    failed=1
fi
if [ "$read_back" != "$games" ]; then
    echo "pgn-extract took $read_back of $games games"
    failed=1
fi
exit $failed
