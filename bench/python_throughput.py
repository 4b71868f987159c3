"""Observations per second through the Python module on the every-change feeds.

The test games as a board reports them, every lift and set-down
(game_positions --changes), one game after another, repeated to about
ROUNDS_OBSERVATIONS observations; each observation pushed alone, as a board
driver does, and every event it returns made into its object. The median of
ROUNDS runs is reported, with the slowest and fastest, by the clock on the
wall and by the processor time the process used (the same on an idle
machine; on a busy one the second is the module's own).

Usage: python3 bench/python_throughput.py BUILD_DIR [ROUNDS]
(make python-bench runs it on build-python.)
"""

import pathlib
import statistics
import subprocess
import sys
import time

import move_handler

ROOT = pathlib.Path(__file__).resolve().parents[1]
OBSERVATIONS = 200_000


def feed(build, games, *args):
    lines = []
    for game in games:
        lines += subprocess.run([str(build / "game_positions"), *args, str(ROOT / "tests/games" /
                                 f"{game}.san")], capture_output=True, text=True,
                                check=True).stdout.splitlines()
    return lines * max(1, OBSERVATIONS // len(lines))


def mask(line):
    """An occupancy line (a8 first) as python-chess's mask (a1 = bit 0)."""
    cells = line.replace("/", "")
    value = 0
    for index, cell in enumerate(cells):
        if cell == "1":
            value |= 1 << ((7 - index // 8) * 8 + index % 8)
    return value


def rate(mode, observations, rounds):
    wall, cpu = [], []
    events = 0
    for _ in range(rounds):
        follower = move_handler.Follower(mode)
        push = follower.push
        events = 0
        start, start_cpu = time.perf_counter(), time.process_time()
        for observation in observations:
            events += len(push(observation))
        events += len(follower.finish())
        wall.append(len(observations) / (time.perf_counter() - start))
        cpu.append(len(observations) / (time.process_time() - start_cpu))
        assert follower.unexplained == 0
    return wall, cpu, events


def figures(runs):
    return (f"median {statistics.median(runs) / 1000:.0f} k/s "
            f"({min(runs) / 1000:.0f} .. {max(runs) / 1000:.0f})")


def main():
    build = pathlib.Path(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    every = ["opera", "century", "special", "immortal", "evergreen"]
    queens = ["opera", "century", "immortal", "evergreen"]  # promotions to a queen only
    occupancy = feed(build, queens, "--changes", "--occupancy")
    cases = [
        ("live, FEN placements", "live", feed(build, every, "--changes", "--placement")),
        ("occupancy, 64-cell lines", "occupancy", occupancy),
        ("occupancy, int masks", "occupancy", [mask(line) for line in occupancy]),
    ]
    print(f"move_handler {move_handler.__version__}, Python {sys.version.split()[0]}")
    print(f"observations per second, {rounds} runs each")
    for name, mode, observations in cases:
        wall, cpu, events = rate(mode, observations, rounds)
        print(f"{name:25} {len(observations)} observations, {events} events: "
              f"wall {figures(wall)}, processor {figures(cpu)}")


if __name__ == "__main__":
    main()
