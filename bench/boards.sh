#!/usr/bin/env bash
# The board readers' latency through a pseudo-terminal, and a round of 500
# boards at 2 observations a second each in one broadcast (docs/broadcast.md).
# Usage: bench/boards.sh BENCH_BOARDS GAME_POSITIONS [BOARDS] [SECONDS]
set -euo pipefail
bench=$1 positions=$2 boards=${3:-500} seconds=${4:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$positions" --changes --placement "$root/tests/games/opera.san" > "$work/opera.txt"
echo "== latency from a set-down's last byte to its move event, through a pseudo-terminal"
"$bench" latency "$work/opera.txt"
for i in $(seq "$boards"); do
    "$positions" --random 80 --seed "$i" --changes --placement > "$work/$i.txt"
done
echo "== a round of $boards boards, 2 observations a second each, one broadcast"
"$bench" round "$work" "$boards" "$seconds"
