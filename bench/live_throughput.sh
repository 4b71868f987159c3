#!/usr/bin/env bash
# Observations per second of the whole replay program for each live source,
# with peak memory:
#   --live               an electronic board's every change (FEN placements)
#   --live --occupancy   the same board seeing only occupancy (64-cell lines)
#   --live --camera      a camera's frames, clean and with --misread 0.1
# Each feed is random games (game_positions --random PLIES, seeds 1, 2, ...)
# one after another until it has at least OBSERVATIONS lines; each next game
# starts on the initial position, and the camera's frames go on in time from
# the game before. Each game should come back whole: the games replay ends,
# and those with exactly the moves played, are counted beside the figures.
# The median of ROUNDS runs is reported, against a target (printed, never a
# failure). Then the camera's peak memory on N and 4N frames: flat in the
# length of the input.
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
# prints its wall seconds, the processor seconds it used (user and system:
# its own share of a busy machine) and its peak resident memory in KiB.
# Status 1 (boards that fit nothing) is allowed.
measure() {
    local feed=$1 start end status=0
    shift
    start=$(date +%s.%N)
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f "%U %S %M" -o "$work/usage" "$replay" "$@" "$feed" > /dev/null 2>&1 ||
            status=$?
    else
        # No time program: the child's usage, from getrusage.
        python3 -c 'import resource, subprocess, sys
status = subprocess.run(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
used = resource.getrusage(resource.RUSAGE_CHILDREN)
open(sys.argv[1], "w").write(f"{used.ru_utime} {used.ru_stime} {used.ru_maxrss}\n")
sys.exit(status)' "$work/usage" "$replay" "$@" "$feed" || status=$?
    fi
    end=$(date +%s.%N)
    [ "$status" -le 1 ] || { echo "replay $* failed with status $status" >&2; exit 1; }
    tail -n 1 "$work/usage" | awk -v s="$start" -v e="$end" '{ printf "%.4f %.2f %d\n", e - s, $1 + $2, $3 }'
}

# report NAME TARGET FEED ARGS...: the games found, then the median of the
# runs in the form SOURCE: N observations, T s, R observations/s, peak memory
# M MiB, whether the target rate is met, and the rate by processor time.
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
        { wall[NR] = $1; cpu[NR] = $2; if ($3 > peak) peak = $3 }
        END {
            for (i = 2; i <= NR; ++i)  # the processor times in order
                for (j = i; j > 1 && cpu[j - 1] > cpu[j]; --j) { c = cpu[j]; cpu[j] = cpu[j - 1]; cpu[j - 1] = c }
            middle = int((NR + 1) / 2)
            t = wall[middle]
            rate = n / t
            printf "%s: %d observations, %.3f s, %.0f observations/s, peak memory %.1f MiB\n",
                   name, n, t, rate, peak / 1024
            printf "    target %d observations/s: %s (median of %d runs, %.0f .. %.0f/s; by processor time %.0f/s)\n",
                   target, (rate >= target ? "met" : "NOT met"), NR, n / wall[NR], n / wall[1],
                   (cpu[middle] > 0 ? n / cpu[middle] : 0)
            printf "    %d games, %d found, %d with every move right\n", games, found, same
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
report "replay --live --camera" 200000 "$work/camera.txt" --live --camera
report "replay --live --camera, --misread 0.1" 100000 "$work/misread.txt" --live --camera

# Peak memory of the camera on N frames and on 4N: the games above and four
# times as many (each closed game is kept), and one long game of about N
# frames and one of four times its plies.
flat() {  # NAME SMALL LARGE: the peak memory of replay --live --camera on each
    local small_kib large_kib
    read -r _ _ small_kib < <(measure "$2" --live --camera)
    read -r _ _ large_kib < <(measure "$3" --live --camera)
    awk -v name="$1" -v n="$(wc -l < "$2")" -v m="$(wc -l < "$3")" \
        -v a="$small_kib" -v b="$large_kib" 'BEGIN {
        printf "replay --live --camera peak memory, %s: %d frames %.1f MiB, %d frames %.1f MiB (%.2f x)\n",
               name, n, a / 1024, m, b / 1024, b / a }'
}
make_feed "$work/camera4_raw.txt" $((4 * $(wc -l < "$work/camera.txt"))) --camera
join_times < "$work/camera4_raw.txt" > "$work/camera4.txt"
flat "games one after another" "$work/camera.txt" "$work/camera4.txt"
long_plies=$((want / 20))  # a camera shows a ply in about 20 frames
"$game_positions" --camera --random "$long_plies" --seed 1 > "$work/long.txt"
"$game_positions" --camera --random $((4 * long_plies)) --seed 1 > "$work/long4.txt"
flat "one long game" "$work/long.txt" "$work/long4.txt"
