#!/usr/bin/env bash
# The library as another project uses it: installs a build into a temporary
# prefix, builds examples/embed against the installed package, and feeds it
# the test games as a board reports them (settled boards, every change,
# occupancy alone); its UCI lines must be those of replay --uci on the same
# feed, one line a game. Then builds the same example with this project as a
# subdirectory of a project that has targets of its own named like ours.
# Usage: embed_check.sh BUILD   (a configured and built tree, e.g. build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: embed_check.sh BUILD}" && pwd)
maker=$build/game_positions
replay=$build/replay
games=(opera century special immortal evergreen)
# The games whose promotions are to a queen, as a board seeing occupancy
# alone can follow them.
occupancy_games=(opera century immortal evergreen)
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
jobs=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "embed-check: installing $build into a temporary prefix"
cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"
echo "embed-check: building examples/embed against it"
cmake -S "$root/examples/embed" -B "$work/embed" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_PREFIX_PATH="$work/prefix" > "$work/configure.log" ||
    { cat "$work/configure.log"; exit 1; }
cmake --build "$work/embed" -j "$jobs" > "$work/build.log" || { cat "$work/build.log"; exit 1; }
embed=$work/embed/embed

failed=0
checks=0
# Only include/ is on a consumer's include path: the headers are found as
# <move_handler/NAME.h>, never by their names alone.
checks=$((checks + 1))
if grep -q 'include/move_handler' "$work/prefix/lib/cmake/move_handler/move_handlerTargets.cmake" ||
    [ -n "$(find "$work/prefix/include" -maxdepth 1 -name '*.h')" ]; then
    echo "FAIL the installed package puts include/move_handler on the include path"
    failed=$((failed + 1))
fi
# check NAME GAMES FEED [EMBED OPTIONS] -- [REPLAY OPTIONS]: embed's lines
# are replay's, one for each of GAMES, and neither complains.
check() {
    local name=$1 count=$2 feed=$3
    shift 3
    local embed_args=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        embed_args+=("$1")
        shift
    done
    shift
    checks=$((checks + 1))
    local status=0
    "$embed" "${embed_args[@]}" < "$feed" > "$work/embed.out" 2> "$work/embed.err" || status=$?
    local replay_status=0
    "$replay" --uci "$@" "$feed" > "$work/replay.out" 2> "$work/replay.err" || replay_status=$?
    local lines problem=
    lines=$(grep -c . "$work/embed.out" || true)
    if [ "$status" != 0 ] || [ -s "$work/embed.err" ]; then
        problem="embed exited with status $status: $(head -n 3 "$work/embed.err")"
    elif [ "$replay_status" != 0 ]; then
        problem="replay exited with status $replay_status: $(head -n 3 "$work/replay.err")"
    elif ! cmp -s "$work/embed.out" "$work/replay.out"; then
        problem="embed and replay --uci differ (replay <, embed >):
$(diff "$work/replay.out" "$work/embed.out" | head -n 6 | cut -c 1-100 || true)"
    elif [ "$lines" != "$count" ]; then
        problem="$lines UCI lines, not $count"
    fi
    if [ -n "$problem" ]; then
        echo "FAIL $name: $problem"
        failed=$((failed + 1))
    fi
}

all_snapshots=$work/all_snapshots
all_changes=$work/all_changes
: > "$all_snapshots"
: > "$all_changes"
for game in "${games[@]}"; do
    score=$root/tests/games/$game.san
    "$maker" --fen "$score" > "$work/fen"
    "$maker" --placement "$score" > "$work/placement"
    cat "$work/fen" >> "$all_snapshots"
    check "$game as FEN" 1 "$work/fen" --
    check "$game as placements" 1 "$work/placement" --
    for seed in 1 2 3; do
        "$maker" --changes --placement --seed "$seed" "$score" > "$work/changes"
        check "$game live, seed $seed" 1 "$work/changes" --live -- --live
    done
    cat "$work/changes" >> "$all_changes"
    "$maker" --changes --fen --seed 4 "$score" > "$work/changes_fen"
    check "$game live as FEN" 1 "$work/changes_fen" --live -- --live
done
for game in "${occupancy_games[@]}"; do
    for seed in 1 2 3; do
        "$maker" --changes --occupancy --seed "$seed" "$root/tests/games/$game.san" > "$work/occupancy"
        check "$game occupancy, seed $seed" 1 "$work/occupancy" --occupancy -- --live --occupancy
    done
done
# Every game in one feed, each starting from the initial position: one line
# a game.
check "all games as FEN" "${#games[@]}" "$all_snapshots" --
check "all games live" "${#games[@]}" "$all_changes" --live -- --live

# A line that is no board: status 2 and the line on standard error.
checks=$((checks + 1))
status=0
printf '%s\n' 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR' '' 'no board' |
    "$embed" > /dev/null 2> "$work/embed.err" || status=$?
if [ "$status" != 2 ] || ! grep -q '^embed: line 3: ' "$work/embed.err"; then
    echo "FAIL a line that is no board: status $status, standard error: $(cat "$work/embed.err")"
    failed=$((failed + 1))
fi

# The same example in a project that builds this one as a subdirectory and
# has targets called base and game of its own: no clash, no tests built.
echo "embed-check: building examples/embed with move_handler as a subdirectory"
mkdir -p "$work/outer"
cat > "$work/outer/CMakeLists.txt" << EOF
cmake_minimum_required(VERSION 3.25)
project(outer LANGUAGES CXX)
add_library(base INTERFACE)
add_library(game INTERFACE)
add_subdirectory("$root" move_handler EXCLUDE_FROM_ALL)
if(TARGET unit_tests)
  message(FATAL_ERROR "the tests of a subproject were configured")
endif()
add_executable(embed "$root/examples/embed/main.cpp")
target_link_libraries(embed PRIVATE move_handler::game base game)
EOF
cmake -S "$work/outer" -B "$work/outer/build" -DCMAKE_CXX_COMPILER="$compiler" \
    > "$work/outer.log" 2>&1 || { cat "$work/outer.log"; exit 1; }
cmake --build "$work/outer/build" -j "$jobs" --target embed > "$work/outer.log" 2>&1 ||
    { cat "$work/outer.log"; exit 1; }
embed=$work/outer/build/embed
"$maker" --fen "$root/tests/games/opera.san" > "$work/fen"
check "opera as FEN, built as a subdirectory" 1 "$work/fen" --

if [ "$failed" -gt 0 ]; then
    echo "embed-check: $failed of $checks checks failed"
    exit 1
fi
echo "embed-check: $checks checks passed"
