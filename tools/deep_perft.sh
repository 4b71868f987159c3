#!/usr/bin/env bash
# Checks the deep perft counts that are too slow for the unit tests.
# Usage: tools/deep_perft.sh PERFT_PROGRAM
set -euo pipefail
perft=$1
failed=0
check() {
    local fen=$1 depth=$2 want=$3 got
    got=$("$perft" "$fen" "$depth" --time)
    if [ "$(head -n 1 <<< "$got")" = "nodes $want" ]; then
        echo "ok   depth $depth $fen: $want ($(tail -n 1 <<< "$got"))"
    else
        echo "FAIL depth $depth $fen: expected nodes $want, got: $got"
        failed=1
    fi
}
check "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" 6 119060324
check "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" 5 193690690
exit $failed
