#!/usr/bin/env bash
# One broadcast, each board with a fault of its own, beside healthy boards:
#   1  a FIFO whose feeding process stops half way (SIGSTOP), and goes on
#      once every other board is done
#   2  a DGT board on a pseudo-terminal sending garbage and cut messages,
#      its clock's times in its game
#   3  a Chessnut board unplugged half way and plugged in again
#   4  a FIFO whose feeding process ends half way
#   5  a FIFO showing a board that fits nothing for a while, then the game
#      again: the board is passed over and the game kept whole
#   6  a FIFO whose game ends and whose start position is set up again and
#      played on: a second game on the board
#   7  a FIFO, 8 a ChessLink board, 9 a Square Off board: healthy
# While board 1 is stopped every other board's game is whole (as its own
# replay run gives it); then board 1's is too; each fault shows in its
# board's status. Then games follow their players, not their boards: two
# games broadcast half way, then again over the same folder with their
# board numbers and sources swapped, are each taken up in their own file;
# run again with the boards away, the folder keeps them as they are.
# Usage: broadcast_faults.sh REPLAY GAME_POSITIONS FAKE_BOARD GAMES_DIR
set -u
replay=$1 positions=$2 fake=$3 games=$4
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -CONT "$pid" 2> /dev/null; kill "$pid" 2> /dev/null; done
    wait 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
mkdir feeds
failed=0
fail() {
    echo "$*"
    failed=1
}

# Feeds its lines to a FIFO, one every 10 ms; "stop" after half of them
# stops the feeder itself until it is sent SIGCONT.
feed() {
    local lines=$1 fifo=$2 stop_at=${3:-0} n=0
    exec 3> "$fifo"
    while IFS= read -r line; do
        n=$((n + 1))
        [ "$n" = "$stop_at" ] && kill -STOP "$BASHPID"
        printf '%s\n' "$line" >&3
        sleep 0.01
    done < "$lines"
    exec 3>&-
}

for i in 1 4 5 6 7; do
    "$positions" --random 40 --seed "$((i + 100))" --changes --placement > "feeds/$i.txt" || exit 1
    mkfifo "feeds/$i.fifo"
done
"$positions" --changes --placement "$games/immortal.san" > feeds/2.txt || exit 1
"$positions" --placement "$games/immortal.san" > feeds/2.moves || exit 1
"$positions" --changes --placement "$games/opera.san" > feeds/3.txt || exit 1
"$positions" --changes --placement "$games/century.san" > feeds/8.txt || exit 1
"$positions" --changes --placement "$games/opera.san" > feeds/9.txt || exit 1
half() { echo $(($(wc -l < "$1") / 2)); }
head -n "$(half feeds/4.txt)" feeds/4.txt > feeds/4.half
# Board 5: the game's first half, a board that fits nothing for 3 s, the rest.
head -n "$(half feeds/5.txt)" feeds/5.txt > feeds/5.first
tail -n +"$(($(half feeds/5.txt) + 1))" feeds/5.txt > feeds/5.rest
# Board 6: its game, the start position again, the opening again.
cat feeds/6.txt > feeds/6.both
head -n 1 feeds/6.txt >> feeds/6.both
head -n 12 feeds/6.txt >> feeds/6.both
head -n 12 feeds/6.txt > feeds/6.second

board() { printf '  {"board": %d, "source": "%s", "white": "White %d", "black": "Black %d"}%s\n' \
    "$1" "$2" "$1" "$1" "$3"; }
{
    printf '{"folder": "round", "tags": {"Event": "Faults Open", "Round": "1"},\n "boards": [\n'
    board 1 lines:feeds/1.fifo ,
    board 2 dgt:dev2 ,
    board 3 chessnut:dev3 ,
    board 4 lines:feeds/4.fifo ,
    board 5 lines:feeds/5.fifo ,
    board 6 lines:feeds/6.fifo ,
    board 7 lines:feeds/7.fifo ,
    board 8 chesslink:dev8 ,
    board 9 squareoff:dev9 ''
    printf ' ]}\n'
} > round.json

"$replay" --broadcast round.json > replay.out 2> replay.err &
replay_pid=$!
pids+=("$replay_pid")
"$fake" dgt dev2 feeds/2.txt --corrupt 5 --pause 0.03 --moves feeds/2.moves &
fakes=($!)
"$fake" chessnut dev3 feeds/3.txt --unplug 30 &
fakes+=($!)
"$fake" chesslink dev8 feeds/8.txt &
fakes+=($!)
"$fake" squareoff dev9 feeds/9.txt &
fakes+=($!)
pids+=("${fakes[@]}")
feed feeds/1.txt feeds/1.fifo "$(half feeds/1.txt)" &
stopped=$!
pids+=("$stopped")
feed feeds/4.half feeds/4.fifo &
feeders=($!)
feed feeds/5.first feeds/5.fifo &
feeders+=($!)
feed feeds/6.both feeds/6.fifo &
feeders+=($!)
feed feeds/7.txt feeds/7.fifo &
feeders+=($!)
pids+=("${feeders[@]}")
# Board 5's FIFO is opened again for the rest once its first feeder is
# gone: its junk board written in between stands 3 s.
wait "${feeders[1]}"
printf '8/8/8/3k4/8/8/8/4K2R\n' > feeds/5.fifo &
junk=$!
sleep 3
wait "$junk"
feed feeds/5.rest feeds/5.fifo &
feeders+=($!)
pids+=($!)
for pid in "${fakes[@]}" "${feeders[@]}"; do wait "$pid"; done
sleep 1

moves() { tr '\n' ' ' < "$1" | sed -E 's/^.*\]  ?//; s/ ?\{[^}]*\}//g; s/ [0-9]+\.\.\.//g; s/ +/ /g'; }
game() { echo "round/game-round-1-white-$1-black-$1${2:-}.pgn"; }
status() { echo "round/status-round-1-white-$1-black-$1.json"; }
# The board's game in the folder has the moves of its own replay run.
whole() {
    local i=$1 lines=$2 file=${3:-}
    "$replay" --live --pgn "own$i.pgn" "$lines" > /dev/null 2>&1
    [ -n "$file" ] || file=$(game "$i")
    if [ "$(moves "$file")" != "$(moves "own$i.pgn")" ]; then
        fail "board $i: $file differs from its own replay run:"
        cat "$file" "own$i.pgn"
    fi
}
# A field of the board's status, as its JSON line has it.
field() { sed -n "s/^  \"$2\": \(.*\),\?$/\1/p" "$(status "$1")" | sed 's/,$//'; }

# Board 1 is still stopped: every other board is whole meanwhile.
whole 2 feeds/2.txt
whole 3 feeds/3.txt
whole 4 feeds/4.half
whole 6 feeds/6.txt
whole 6 feeds/6.second "$(game 6 .2)"
whole 7 feeds/7.txt
whole 8 feeds/8.txt
"$replay" --live --occupancy --pgn own9.pgn feeds/9.txt > /dev/null 2>&1
[ "$(moves "$(game 9)")" = "$(moves own9.pgn)" ] || fail "board 9: its game differs from its own run"
# Each move with the time its clock showed after it (board 2's DGT clock),
# else the time it took.
plies() { moves "$1" | tr ' ' '\n' | grep -cvE '^([0-9]+\.|\*|1-0|0-1|1/2-1/2|)$'; }
[ "$(grep -o '%clk' "$(game 2)" | wc -l)" = "$(plies "$(game 2)")" ] ||
    fail "board 2: not every move has the clock's time: $(cat "$(game 2)")"
[ "$(grep -o '%emt' "$(game 7)" | wc -l)" = "$(plies "$(game 7)")" ] ||
    fail "board 7: not every move has the time it took: $(cat "$(game 7)")"
# Board 5: the board that fit nothing passed over, the game whole.
"$replay" --live --pgn own5.pgn feeds/5.txt > /dev/null 2>&1
[ "$(moves "$(game 5)")" = "$(moves own5.pgn)" ] ||
    { fail "board 5: its game is not kept whole:"; cat "$(game 5)"; }

# The status: a board whose feeder is stopped still connected; a board in
# step with its last move and when it came.
[ "$(field 1 connected)" = true ] || fail "board 1: its stopped feeder shows as not connected"
[ "$(field 7 in_step)" = true ] || fail "board 7: not in step at the end of its game"
last_san=$(moves "$(game 7)" | tr ' ' '\n' | grep -vE '^([0-9]+\.|\*|)$' | tail -n 1)
[ "$(field 7 last_move)" = "\"$last_san\"" ] ||
    fail "board 7: last move $(field 7 last_move), its game's is $last_san"
[[ $(field 7 last_move_at) =~ ^\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\"$ ]] ||
    fail "board 7: no time of its last move: $(field 7 last_move_at)"

kill -CONT "$stopped"
wait "$stopped"
sleep 1
whole 1 feeds/1.txt
kill -TERM "$replay_pid"
wait "$replay_pid"
status=$?
pids=()
[ "$status" = 143 ] || fail "replay --broadcast ended with $status"

# Each fault in its board's status.
[ "$(field 2 skipped)" -gt 0 ] || fail "board 2: no skipped messages in its status"
[ "$(field 3 losses)" -ge 1 ] || fail "board 3: no loss in its status"
[ "$(field 4 note)" = '"feed lost (its writer went); the game is kept, retrying"' ] ||
    fail "board 4: its status does not say its feed was lost: $(field 4 note)"
[ "$(field 6 games)" = 2 ] && [ "$(field 6 game)" = "\"$(basename "$(game 6 .2)")\"" ] ||
    fail "board 6: its status does not name its second game"
[ "$(grep -c '^\[Event ' round/round-1.pgn)" -ge 10 ] ||
    fail "the round's PGN does not hold every game"
if [ "$failed" != 0 ]; then cat replay.err; fi

# Games follow their players: a broadcast stopped half way and run again
# over its folder with the two pairings on each other's board, from other
# sources, takes each game up in its own file, and it ends whole.
for i in 1 7; do
    head -n "$(half "feeds/$i.txt")" "feeds/$i.txt" > "feeds/$i.before"
    tail -n +"$(($(half "feeds/$i.txt") + 1))" "feeds/$i.txt" > "feeds/$i.after"
done
pairing() { printf '  {"board": %d, "source": "lines:%s", "white": "%s", "black": "%s"}%s\n' "$@"; }
run_moved() {
    "$replay" --broadcast "$1" > /dev/null 2> moved.err &
    local pid=$!
    for _ in $(seq 100); do
        [ "$(grep -c 'file read to its end' moved.err)" = 2 ] && break
        sleep 0.05
    done
    sleep 0.3
    kill -TERM "$pid"
    wait "$pid"
}
{
    printf '{"folder": "moved", "tags": {"Round": "2"}, "boards": [\n'
    pairing 1 feeds/7.before "Ames, Al" "Byrd, Bo" ,
    pairing 2 feeds/1.before "Cole, Cy" "Dunn, Di" ''
    printf ']}\n'
} > first.json
{
    printf '{"folder": "moved", "tags": {"Round": "2"}, "boards": [\n'
    pairing 1 feeds/1.after "Cole, Cy" "Dunn, Di" ,
    pairing 2 feeds/7.after "Ames, Al" "Byrd, Bo" ''
    printf ']}\n'
} > second.json
run_moved first.json
run_moved second.json
[ "$(ls moved/game-*.pgn | wc -l)" = 2 ] || {
    fail "moved boards: other game files than the two:"
    ls moved
}
whole 7 feeds/7.txt moved/game-round-2-ames-al-byrd-bo.pgn
whole 1 feeds/1.txt moved/game-round-2-cole-cy-dunn-di.pgn
grep -q '^\[Board "2"\]' moved/game-round-2-ames-al-byrd-bo.pgn ||
    fail "moved boards: the game does not carry its new board number"
[ "$(sed -n 's/^\[White "\(.*\)"\]$/\1/p' moved/round-2.pgn | head -n 1)" = "Cole, Cy" ] ||
    fail "moved boards: the round's PGN is not in the new board order"
# Run again while its boards are still away: the round's PGN holds both
# games as their files do, and the files stay as they were.
mkfifo feeds/away1 feeds/away2
{
    printf '{"folder": "moved", "tags": {"Round": "2"}, "boards": [\n'
    pairing 1 feeds/away1 "Cole, Cy" "Dunn, Di" ,
    pairing 2 feeds/away2 "Ames, Al" "Byrd, Bo" ''
    printf ']}\n'
} > away.json
cp -r moved moved.before
"$replay" --broadcast away.json > /dev/null 2> away.err &
away_pid=$!
sleep 1
kill -TERM "$away_pid"
wait "$away_pid"
for name in game-round-2-ames-al-byrd-bo.pgn game-round-2-cole-cy-dunn-di.pgn; do
    cmp -s "moved/$name" "moved.before/$name" || fail "boards away: $name was changed"
done
[ "$(cat moved/game-round-2-cole-cy-dunn-di.pgn moved/game-round-2-ames-al-byrd-bo.pgn)" = \
    "$(cat moved/round-2.pgn)" ] || fail "boards away: the round's PGN does not hold both games"
exit $failed
