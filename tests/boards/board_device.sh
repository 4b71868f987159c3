#!/usr/bin/env bash
# A fake board on a pseudo-terminal plays a test game's every change, and
# replay --board follows it live, recording its bytes: the PGN it writes has
# the same moves as the game read as lines (replay --live), and replaying
# the recording gives the same output and PGN byte for byte.
# What replay says of the board follows the fake's options: turned round,
# lost and back (unplugged, or in standby past the 3 s a board may be
# silent), messages skipped.
# Usage: board_device.sh REPLAY FAKE_BOARD GAME_POSITIONS SCORE KIND [FAKE OPTIONS...]
#   KIND: dgt, chesslink, certabo, sentio (a Certabo that sees occupancy),
#   chessnut or squareoff. With --expect-pgn FILE among the options, the
#   PGN must also be FILE exactly (clocks and all).
set -u
replay=$1 fake=$2 positions=$3 score=$4 kind=$5
shift 5
expect=""
options=()
notes=("board connected")
standby_for=4
while [ $# -gt 0 ]; do
    case $1 in
        --expect-pgn) expect=$2; shift 2; continue ;;
        --turned) notes+=("board turned round: its squares are read from Black's side") ;;
        --unplug) notes+=("board lost (connection closed); the game is kept, retrying" "board back") ;;
        --standby) standby=1 ;;
        --standby-for) standby_for=$2 ;;
        --corrupt) notes+=("messages skipped (a bad check, cut short or of an unknown kind)") ;;
    esac
    options+=("$1")
    shift
done
if [ -n "${standby:-}" ] && [ "${standby_for%.*}" -ge 3 ]; then
    notes+=("board lost (no answer for 3 s); the game is kept, retrying" "board back")
fi
work=$(mktemp -d)
fake_pid="" replay_pid=""
cleanup() {
    [ -n "$fake_pid" ] && kill "$fake_pid" 2> /dev/null
    [ -n "$replay_pid" ] && kill "$replay_pid" 2> /dev/null
    wait 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
board=$kind follow=(--live)
case $kind in
    sentio) board=certabo follow=(--live --occupancy) ;;
    squareoff) follow=(--live --occupancy) ;;
esac
# A board of RFID tags learns them from the start position: it stands a while.
case $kind in certabo | sentio) options+=(--wait 1) ;; esac
"$positions" --changes --placement "$score" > feed.txt || exit 1
"$positions" --placement "$score" > moves.txt || exit 1

"$fake" "$kind" dev feed.txt --moves moves.txt "${options[@]}" &
fake_pid=$!
for _ in $(seq 50); do [ -e dev ] && break; sleep 0.05; done
# A loaded machine may stall a while: no board is judged for standing still.
"$replay" --board "$board:dev" --settle 30 --record rec.txt --pgn device.pgn > device.out \
    2> device.err &
replay_pid=$!
wait "$fake_pid"
fake_status=$?
fake_pid=""
sleep 0.2
kill -TERM "$replay_pid"
wait "$replay_pid"
status=$?
replay_pid=""
failed=0
if [ "$fake_status" != 0 ] || [ "$status" != 143 ]; then
    echo "fake board status $fake_status, replay status $status (expected 143: ended by SIGTERM)"
    cat device.err
    failed=1
fi

# The moves alone: comments and the move numbers after them dropped.
moves() { tr '\n' ' ' < "$1" | sed -E 's/ ?\{[^}]*\}//g; s/ [0-9]+\.\.\.//g; s/ +/ /g'; }
"$replay" "${follow[@]}" --pgn lines.pgn feed.txt > /dev/null 2>&1
if [ "$(moves device.pgn)" != "$(moves lines.pgn)" ]; then
    echo "the board's PGN differs from the lines' (board, then lines):"
    cat device.pgn lines.pgn
    cat device.err
    failed=1
fi
if [ -n "$expect" ] && ! cmp -s device.pgn "$expect"; then
    echo "the board's PGN differs from $expect:"
    diff device.pgn "$expect"
    failed=1
fi
# The notes, in this order (others may come between).
at=0
while IFS= read -r line; do
    [ "$at" -lt "${#notes[@]}" ] && [[ $line == *"${notes[$at]}"* ]] && at=$((at + 1))
done < device.err
if [ "$at" -lt "${#notes[@]}" ]; then
    echo "replay did not say \"${notes[$at]}\" (in its turn):"
    cat device.err
    failed=1
fi
"$replay" --board "$board:rec.txt" --settle 30 --pgn recorded.pgn > recorded.out 2> recorded.err
if ! cmp -s recorded.out device.out || ! cmp -s recorded.pgn device.pgn ||
    ! cmp -s <(sed 's/rec\.txt/dev/' recorded.err) device.err; then
    echo "the recording replays otherwise than the live run went:"
    diff device.out recorded.out | head -20
    diff device.pgn recorded.pgn | head -20
    diff device.err recorded.err | head -20
    failed=1
fi
exit $failed
