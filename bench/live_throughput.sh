#!/usr/bin/env bash
# Observations per second of the whole replay program for each live source,
# with peak memory:
#   --live               an electronic board's every change (FEN placements)
#   --live --occupancy   the same board seeing only occupancy (64-cell lines)
#   --live --camera      a camera's frames, clean and with --misread 0.1
# Each feed is random games (game_positions --random PLIES, seeds 1, 2, ...)
# one after another until it has at least OBSERVATIONS lines; each next game
# starts on the initial position, and the camera's frames go on in time from
# the game before. replay must find every game: the games it ends and those
# with exactly the moves played are counted. The median of ROUNDS runs is
# reported, against a target (printed, never a failure). Then the camera's
# peak memory on N and 4N frames: flat in the length of the input.
# game_positions, beside REPLAY, writes the feeds.
# Usage: bench/live_throughput.sh REPLAY [ROUNDS] [OBSERVATIONS]
set -euo pipefail
replay=$1
rounds=${2:-3}
want=${3:-200000}
plies=300
game_positions=$(dirname "$replay")/game_positions
[ -x "$game_positions" ] || { echo "no game_positions beside $replay"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make_feed FEED COUNT GENERATOR-OPTIONS...: games from seed 1 on into FEED
# until it has COUNT lines; their moves in UCI, a game a line, into FEED.uci.
make_feed() {
    local feed=$1 count=$2 seed=0 lines=0
    shift 2
    : > "$feed"
    : > "$feed.uci"
    while [ "$lines" -lt "$count" ]; do
        seed=$((seed + 1))
        "$game_positions" "$@" --random "$plies" --seed "$seed" --uci "$work/game.uci" \
            > "$work/game.txt"
        cat "$work/game.txt" >> "$feed"
        { tr -d '\n' < "$work/game.uci"; echo; } >> "$feed.uci"
        lines=$((lines + $(wc -l < "$work/game.txt")))
    done
}

# Camera frames of games one after another: each game's times (from @0.000)
# go on two seconds after the last frame of the game before.
join_times() {
    awk '{
        t = substr($1, 2) + 0
        if (t < last) base += last + 2
        last = t
        $1 = sprintf("@%.3f", base + t)
        print
    }'
}

# measure FEED ARGS...: one run of replay ARGS FEED, its listing thrown away;
# prints its wall seconds and peak resident memory in KiB. Status 1 (boards
# that fit nothing) is allowed.
measure() {
    local feed=$1 start end status=0
    shift
    start=$(date +%s.%N)
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f %M -o "$work/peak" "$replay" "$@" "$feed" > /dev/null 2>&1 || status=$?
    else
        # No time program: the largest child's peak, from getrusage.
        python3 -c 'import resource, subprocess, sys
status = subprocess.run(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
open(sys.argv[1], "w").write(f"{resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss}\n")
sys.exit(status)' "$work/peak" "$replay" "$@" "$feed" || status=$?
    fi
    end=$(date +%s.%N)
    [ "$status" -le 1 ] || { echo "replay $* failed with status $status" >&2; exit 1; }
    echo "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }') $(tail -n 1 "$work/peak")"
}

# report NAME TARGET FEED ARGS...: the games found, then the median of the
# runs in the form SOURCE: N observations, T s, R observations/s, peak memory
# M MiB, and whether the target rate is met.
report() {
    local name=$1 target=$2 feed=$3 observations games found same
    shift 3
    observations=$(wc -l < "$feed")
    games=$(wc -l < "$feed.uci")
    "$replay" --uci "$@" "$feed" > "$work/found.uci" 2> /dev/null || true
    found=$(wc -l < "$work/found.uci")
    same=$(grep -c -x -F -f "$feed.uci" "$work/found.uci" || true)
    for _ in $(seq "$rounds"); do measure "$feed" "$@"; done | sort -n | awk \
        -v name="$name" -v n="$observations" -v target="$target" -v games="$games" \
        -v found="$found" -v same="$same" '
        { seconds[NR] = $1; if ($2 > peak) peak = $2 }
        END {
            t = seconds[int((NR + 1) / 2)]
            rate = n / t
            printf "%s: %d observations, %.3f s, %.0f observations/s, peak memory %.1f MiB\n",
                   name, n, t, rate, peak / 1024
            printf "    target %d observations/s: %s; %d games, %d found, %d with every move right (median of %d runs, %.0f .. %.0f/s)\n",
                   target, rate >= target ? "met" : "NOT met", games, found, same, NR,
                   n / seconds[NR], n / seconds[1]
        }'
}

make_feed "$work/live.txt" "$want" --changes --placement
make_feed "$work/occupancy.txt" "$want" --changes --occupancy
make_feed "$work/camera_raw.txt" "$want" --camera
join_times < "$work/camera_raw.txt" > "$work/camera.txt"
mv "$work/camera_raw.txt.uci" "$work/camera.txt.uci"
make_feed "$work/misread_raw.txt" "$want" --camera --misread 0.1
join_times < "$work/misread_raw.txt" > "$work/misread.txt"
mv "$work/misread_raw.txt.uci" "$work/misread.txt.uci"

echo "replay, live sources: random games of up to $plies plies one after another"
report "replay --live" 1000000 "$work/live.txt" --live
report "replay --live --occupancy" 1000000 "$work/occupancy.txt" --live --occupancy
report "replay --live --camera" 100000 "$work/camera.txt" --live --camera
report "replay --live --camera, --misread 0.1" 100000 "$work/misread.txt" --live --camera

# Peak memory of the camera on N frames (the feed above) and on 4N.
make_feed "$work/camera4_raw.txt" $((4 * $(wc -l < "$work/camera.txt"))) --camera
join_times < "$work/camera4_raw.txt" > "$work/camera4.txt"
read -r _ small < <(measure "$work/camera.txt" --live --camera)
read -r _ large < <(measure "$work/camera4.txt" --live --camera)
awk -v n="$(wc -l < "$work/camera.txt")" -v m="$(wc -l < "$work/camera4.txt")" \
    -v a="$small" -v b="$large" 'BEGIN {
    printf "replay --live --camera peak memory: %d frames %.1f MiB, %d frames %.1f MiB (%.2f x)\n",
           n, a / 1024, m, b / 1024, b / a }'
