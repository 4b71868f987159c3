#!/usr/bin/python3
"""How many random games a follower gets back exactly from a noisy feed.

For each seed S..S+N-1, game_positions plays a random game of up to P plies
(--random P --seed i), writes its moves (--score, --uci) and the feed the
GENERATOR ARGS ask for, with the same seed; replay follows the feed with
--events and the REPLAY ARGS. A game is exact when replay ends exactly one
game and its moves are the game's. A wrong move is a "move" or "correction"
event whose ply and move are not the game's move at that ply, or any such
event in a game after the first. Prints one line:

LABEL: exact E/N, wrong moves committed W, games with wrong moves G,
replay status counts {...}, frames/observations total T, wall seconds S

Usage: decoder_accuracy.py --game-positions PATH --replay PATH [--games N]
       [--plies P] [--first-seed S] --feed "GENERATOR ARGS"
       --follow "REPLAY ARGS" [--label TEXT]
e.g.   decoder_accuracy.py --game-positions build/game_positions
       --replay build/replay --feed "--changes --placement" --follow "--live"
"""

import argparse
import collections
import json
import pathlib
import shlex
import subprocess
import sys
import tempfile
import time


def observations(feed):
    """Boards in a feed: header lines of position texts, else its lines."""
    lines = [line for line in feed.splitlines() if line.strip()]
    if any(">" in line for line in lines):
        return sum(">" in line for line in lines)
    return len(lines)


def judge(events, moves):
    """Whether the events give back exactly the game, and how many wrong moves they commit."""
    ends = [event for event in events if event.get("event") == "game_end"]
    exact = len(ends) == 1 and ends[0].get("uci", "").split() == moves
    wrong = 0
    for event in events:
        if event.get("event") not in ("move", "correction"):
            continue
        ply = event.get("ply")
        if event.get("game") != 1 or not isinstance(ply, int) or not 1 <= ply <= len(moves):
            wrong += 1
        elif moves[ply - 1] != event.get("uci"):
            wrong += 1
    return exact, wrong


def read_events(text):
    events = []
    for line in text.splitlines():
        try:
            event = json.loads(line)
        except ValueError:
            continue
        if isinstance(event, dict):
            events.append(event)
    return events


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--game-positions", required=True, help="the game_positions program")
    parser.add_argument("--replay", required=True, help="the replay program")
    parser.add_argument("--games", type=int, default=100, help="games to play (default 100)")
    parser.add_argument("--plies", type=int, default=80, help="plies a game at most (default 80)")
    parser.add_argument("--first-seed", type=int, default=1, help="seed of the first game")
    parser.add_argument("--feed", required=True, help="game_positions options of the feed")
    parser.add_argument("--follow", required=True, help="replay options to follow it")
    parser.add_argument("--label", help="the report's name (default: both option sets)")
    # The option sets start with "--" themselves: each is taken whole.
    argv = []
    words = iter(sys.argv[1:])
    for word in words:
        if word in ("--feed", "--follow", "--label"):
            word += "=" + next(words, "")
        argv.append(word)
    args = parser.parse_args(argv)
    for program in (args.game_positions, args.replay):
        if not pathlib.Path(program).is_file():
            parser.error(f"{program}: no such program")
    if args.games < 1 or args.plies < 0 or args.first_seed < 0:
        parser.error("--games must be at least 1, --plies and --first-seed not negative")
    label = args.label or f"{args.feed} | {args.follow}"
    feed_args = shlex.split(args.feed)
    follow_args = shlex.split(args.follow)

    exact_games = 0
    wrong_moves = 0
    wrong_games = 0
    statuses = collections.Counter()
    seen = 0
    started = time.monotonic()
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        score, uci, feed, pgn = (work / name for name in ("game.san", "game.uci", "feed.txt",
                                                           "game.pgn"))
        for seed in range(args.first_seed, args.first_seed + args.games):
            made = subprocess.run([args.game_positions, "--random", str(args.plies), "--seed",
                                   str(seed), "--score", str(score), "--uci", str(uci),
                                   *feed_args], capture_output=True, text=True)
            if made.returncode != 0:
                sys.exit(f"decoder_accuracy: game_positions failed on seed {seed}: "
                         f"{made.stderr.strip()}")
            feed.write_text(made.stdout)
            seen += observations(made.stdout)
            moves = uci.read_text().split()
            followed = subprocess.run([args.replay, "--events", "--pgn", str(pgn), *follow_args,
                                       str(feed)], capture_output=True, text=True)
            statuses[followed.returncode] += 1
            exact, wrong = judge(read_events(followed.stdout), moves)
            exact_games += exact
            wrong_moves += wrong
            wrong_games += wrong > 0
    counts = "{" + ", ".join(f"{status}: {count}" for status, count in sorted(statuses.items()))
    counts += "}"
    print(f"{label}: exact {exact_games}/{args.games}, wrong moves committed {wrong_moves}, "
          f"games with wrong moves {wrong_games}, replay status counts {counts}, "
          f"frames/observations total {seen}, wall seconds {time.monotonic() - started:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
