#!/usr/bin/env bash
# A round of BOARDS boards followed by one replay --broadcast: a fake board
# of each family on a pseudo-terminal, the others FIFOs of a random game's
# every change, fed all at once; the round's PGN read every 10 ms from the
# folder and over HTTP parses each time; one FIFO's feeder dies half way.
# Every board's game in the folder has the moves of its own replay run (the
# one cut short, of its first half), and its status says so.
# Usage: broadcast_round.sh REPLAY GAME_POSITIONS FAKE_BOARD FEED_ROUND GAMES_DIR BOARDS
set -u
replay=$1 positions=$2 fake=$3 feed_round=$4 games=$5 boards=$6
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
    wait 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
mkdir feeds
cut=7
kinds=(dgt chesslink certabo sentio chessnut squareoff)
fifos=$((boards - ${#kinds[@]}))
{
    printf '{"folder": "round", "tags": {"Event": "Test Open", "Site": "Here", "Round": "1"},\n'
    printf ' "boards": [\n'
    for i in $(seq "$fifos"); do
        "$positions" --random 40 --seed "$i" --changes --placement > "feeds/$i.txt" || exit 1
        mkfifo "feeds/$i.fifo"
        printf '  {"board": %d, "source": "lines:feeds/%d.fifo", "white": "White %d", "black": "Black %d"},\n' \
            "$i" "$i" "$i" "$i"
    done
    n=$fifos
    for kind in "${kinds[@]}"; do
        n=$((n + 1))
        board=$kind
        [ "$kind" = sentio ] && board=certabo
        "$positions" --changes --placement "$games/immortal.san" > "feeds/$n.txt" || exit 1
        separator=,
        [ "$n" = "$boards" ] && separator=
        printf '  {"board": %d, "source": "%s:dev%d", "white": "White %d", "black": "Black %d"}%s\n' \
            "$n" "$board" "$n" "$n" "$n" "$separator"
    done
    printf ' ]}\n'
} > round.json

"$replay" --broadcast round.json --serve 127.0.0.1:0 > replay.out 2> replay.err &
replay_pid=$!
pids+=("$replay_pid")
for _ in $(seq 100); do grep -q serving replay.out && break; sleep 0.05; done
port=$(sed -n 's/.*127\.0\.0\.1:\([0-9]*\).*/\1/p' replay.out)
[ -n "$port" ] || { echo "no port served"; cat replay.err; exit 1; }
n=$fifos
for kind in "${kinds[@]}"; do
    n=$((n + 1))
    wait_option=()
    case $kind in certabo | sentio) wait_option=(--wait 2.5) ;; esac
    "$fake" "$kind" "dev$n" "feeds/$n.txt" --pause 0.01 "${wait_option[@]}" &
    pids+=($!)
done
feeds=()
for i in $(seq "$fifos"); do feeds+=("feeds/$i.fifo:feeds/$i.txt"); done
"$feed_round" round "$port" "$cut" "${feeds[@]}" || exit 1
for pid in "${pids[@]:1}"; do wait "$pid"; done
sleep 0.5
kill -TERM "$replay_pid"
wait "$replay_pid"
status=$?
pids=()
[ "$status" = 143 ] || { echo "replay --broadcast ended with $status"; cat replay.err; exit 1; }

moves() { tr '\n' ' ' < "$1" | sed -E 's/^.*\]  ?//; s/ ?\{[^}]*\}//g; s/ [0-9]+\.\.\.//g; s/ +/ /g'; }
failed=0
for i in $(seq "$boards"); do
    feed=feeds/$i.txt
    follow=(--live)
    if [ "$i" = "$cut" ]; then
        head -n $(($(wc -l < "$feed") / 2)) "$feed" > cut.txt
        feed=cut.txt
    fi
    [ "$i" = $((fifos + 4)) ] || [ "$i" = $((fifos + 6)) ] && follow=(--live --occupancy)
    "$replay" "${follow[@]}" --pgn own.pgn "$feed" > /dev/null 2>&1
    game=round/game-round-1-white-$i-black-$i.pgn
    if [ "$(moves "$game")" != "$(moves own.pgn)" ]; then
        echo "board $i: the broadcast's game differs from its own replay run:"
        cat "$game" own.pgn
        failed=1
    fi
    grep -q '"board": '"$i"',' "round/status-round-1-white-$i-black-$i.json" || {
        echo "board $i: no status"
        failed=1
    }
done
grep -q '"note": "feed lost' "round/status-round-1-white-$cut-black-$cut.json" || {
    echo "board $cut: its status does not say its feed was lost:"
    cat "round/status-round-1-white-$cut-black-$cut.json"
    failed=1
}
[ "$(grep -c '^\[Event ' round/round-1.pgn)" = "$boards" ] || {
    echo "the round's PGN does not hold $boards games"
    failed=1
}
exit $failed
