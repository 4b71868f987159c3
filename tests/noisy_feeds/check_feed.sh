#!/usr/bin/env bash
# One noisy feed made by another program than ours: NAME.feed (the
# observations), NAME.args (the replay options) and NAME.expected (the moves
# played, UCI, one line). replay must give that one game, with status 0.
# Usage: check_feed.sh REPLAY DIR NAME
set -u
replay=$1 dir=$2 name=$3
# The options as a shell would split them (a FEN in quotes is one).
eval "args=($(cat "$dir/$name.args"))"
got=$("$replay" "${args[@]}" --uci "$dir/$name.feed" 2> /dev/null)
status=$?
expected=$(cat "$dir/$name.expected")
if [ "$status" != 0 ] || [ "$got" != "$expected" ]; then
    echo "$name: status $status"
    echo "  got:      $got"
    echo "  expected: $expected"
    exit 1
fi
