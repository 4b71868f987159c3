#!/usr/bin/env bash
# Perft speed on the two deep standard positions, in nodes per second. With a
# second program (same arguments, printing "nodes N ms T ..."), both run in
# turn, three rounds, and the ratio of each round is shown: this machine's
# speed drifts too much to compare figures taken minutes apart.
# Usage: bench/perft_speed.sh PERFT [PEER_PERFT]
set -euo pipefail
ours=$1
peer=${2:-}
mnps() {  # prints the Mnps of one run: program fen depth
    local out
    out=$("$@" 2>&1 | tr '\n' ' ')
    awk '{ for (i = 1; i < NF; ++i) if ($i == "mnps") print $(i + 1) }' <<< "$out"
}
for case_ in "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1|6" \
            "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1|5"; do
    fen=${case_%|*}
    depth=${case_#*|}
    echo "perft depth $depth: $fen"
    for round in 1 2 3; do
        a=$(mnps "$ours" "$fen" "$depth" --time)
        if [ -n "$peer" ]; then
            b=$(mnps "$peer" "$fen" "$depth")
            echo "  round $round: ours $a Mnps, peer $b Mnps, ratio $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
        else
            echo "  round $round: $a Mnps"
        fi
    done
done
