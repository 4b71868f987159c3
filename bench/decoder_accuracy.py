#!/usr/bin/python3
"""How many random games a follower gets back exactly from noisy feeds.

Two modes.

--table: the whole accuracy table, one row per kind of noise (ROWS below:
label, game_positions options, replay options, games, target). For each
game i of a row, game_positions plays a random game of up to P plies
(--random P --seed i) and writes the feed the row asks for, with the games
it shows (--uci, a line a game), their starts (--starts) and the noise it
made (--noise-log); replay follows the feed with --events and the row's
options. Prints a Markdown table: the row, games exact / games, the
target, the moves never played left in saved games, replay's exit statuses,
other measures the row asks for, and the commands behind the row.

  exact: the game_end events give exactly the games the feed shows (one,
  or two after a glitch that starts a new game), move for move, and
  replay exits with status 0.
  moves never played left in saved games: over the game_end events, each
  move that is not the move played at that ply of the game it should be
  (the n-th game_end against the n-th game shown); every move of a game
  beyond those shown counts.

Single row (the earlier mode): --feed "GENERATOR ARGS" --follow "REPLAY
ARGS" prints one line:

LABEL: exact E/N, wrong moves committed W, games with wrong moves G,
replay status counts {...}, frames/observations total T, wall seconds S

where a wrong move is a "move" or "correction" event whose ply and move are
not the game's move at that ply, or any such event in a game after the first.

Usage: decoder_accuracy.py --game-positions PATH --replay PATH --table
       [--rows NAME,...] [--games N] [--plies P] [--jobs J]
       decoder_accuracy.py --game-positions PATH --replay PATH [--games N]
       [--plies P] [--first-seed S] --feed "GENERATOR ARGS"
       --follow "REPLAY ARGS" [--label TEXT]
e.g.   decoder_accuracy.py --game-positions build/game_positions
       --replay build/replay --table --rows occ-bounce,cam-occlusion
"""

import argparse
import collections
import concurrent.futures
import json
import pathlib
import shlex
import subprocess
import sys
import tempfile
import time

# How each row is judged beyond exactness (see judge_* below).
PLAIN, FINAL, DEAD, PROMOTIONS = "plain", "final", "dead", "promotions"

# name, label, game_positions options, replay options, games, target, judge.
# The target is the least number of exact games (of the row's games) the
# follower must give back; None: no target set.
ROWS = [
    ("cam-misread-untimed",
     "camera, placements, one piece misread in 10% of frames, hands at every move, no times",
     "--camera --misread 0.1 --untimed", "--live --camera", 100, 99, PLAIN),
    ("cam-misread-timed",
     "camera, placements, one piece misread in 10% of frames, hands at every move, timed",
     "--camera --misread 0.1", "--live --camera", 100, 99, PLAIN),
    ("cam-flicker3-persistent2",
     "camera, annotated, every square misread in 3% of frames, 2% of pieces misread while "
     "they stand, hands marked",
     "--camera --annotate --square-error 0.03 --error-squares all --piece-misread 0.02",
     "--live --camera", 100, 97, PLAIN),
    ("cam-flicker10",
     "camera, annotated, every square misread in 10% of frames",
     "--camera --annotate --square-error 0.1 --error-squares all", "--live --camera", 100, 99,
     PLAIN),
    ("cam-hands-unmarked",
     "camera, annotated, hands of 0.2 to 1 s not marked",
     "--camera --annotate --hand-misread --hand-seconds 0.2,1", "--live --camera", 100, 90,
     PLAIN),
    ("cam-persistent10",
     "camera, placements, in 10% of positions one square misread for as long as it stands",
     "--camera --persistent 0.1", "--live --camera", 100, 95, PLAIN),
    ("cam-pieces-misread10",
     "camera, placements, 10% of pieces misread while they stand (a third of them as empty: "
     "beyond the targets)",
     "--camera --piece-misread 0.1", "--live --camera", 100, None, PLAIN),
    ("cam-30fps-hands",
     "camera, 30 frames a second, hands of 0.3 to 1.5 s",
     "--camera --fps 30 --still 30,150 --hand-seconds 0.3,1.5", "--live --camera", 100, 95,
     PLAIN),
    ("cam-occlusion",
     "camera, kings and queens far from it hide the square behind",
     "--camera --occlusion KQ", "--live --camera", 100, 90, PLAIN),
    ("cam-resting-hand",
     "camera, a hand resting 5 to 20 s over 2 to 6 squares before 10% of moves, not marked",
     "--camera --resting-hand 0.1", "--live --camera", 100, 90, PLAIN),
    ("cam-dropouts",
     "camera, 2 to 15 frames a second, no frame for 2 to 10 s from 5% of moves",
     "--camera --wander 2,15 --dropouts 0.05", "--live --camera", 100, 90, PLAIN),
    ("cam-jadoube",
     "camera, a piece nudged aside for 1 to 3 s before 5% of moves",
     "--camera --jadoube 0.05", "--live --camera", 100, 95, PLAIN),
    ("cam-lighting",
     "camera, a rank or file read in the other colour for 1 to 2 s at 5% of positions",
     "--camera --lighting 0.05", "--live --camera", 100, 97, PLAIN),
    ("cam-mid-game",
     "camera, the feed beginning after 20 moves (replay --start)",
     "--camera --misread 0.1 --begin-at 20", "--live --camera --start {start}", 100, None,
     PLAIN),
    ("eb-blitz",
     "e-board, blitz pace, the reply's lift before the set-down at 30% of moves, polled at "
     "20 Hz",
     "--changes --placement --times --blitz 0.3 --poll 20", "--live", 100, 95, PLAIN),
    ("eb-missed-set-downs",
     "e-board, 3% of set-downs not sensed for 0.3 to 6 s",
     "--changes --placement --times --missed-set-downs 0.03", "--live", 100, 100, PLAIN),
    ("eb-castling-slides",
     "e-board, castling rook first (king held 0.3 to 3 s), every piece slid, castling "
     "weighted 40",
     "--changes --placement --times --castling rook-first --slide 1 --holds 0.3,3 "
     "--bias castling=40", "--live --final", 100, 100, FINAL),
    ("occ-bounce",
     "occupancy, the victim lifted first, 20% of changes bouncing",
     "--changes --occupancy --captures victim-first --bounce 0.2 --times",
     "--live --occupancy", 100, 98, PLAIN),
    ("occ-captures-any",
     "occupancy, captures in every order, 5% bouncing, 5% brushing",
     "--changes --occupancy --captures any --bounce 0.05 --brush 0.05 --times",
     "--live --occupancy", 100, 95, PLAIN),
    ("occ-never-empty",
     "occupancy, every capture's victim never seen empty",
     "--changes --occupancy --captures never-empty --times", "--live --occupancy", 100, 80,
     PLAIN),
    ("occ-dead-sensor",
     "occupancy, one sensor reading 0 or 1 all game",
     "--changes --occupancy --dead-sensor --times", "--live --occupancy", 100, 85, DEAD),
    ("occ-underpromotion",
     "occupancy, promotions to any piece, pawn moves weighted 3, promotions 30",
     "--changes --occupancy --times --promotions any --bias pawn=3,promotion=30",
     "--live --occupancy", 100, 95, PROMOTIONS),
    ("glitch-knocked",
     "glitch: a piece knocked over and put back 1 to 5 s later (camera)",
     "--camera --glitch knocked", "--live --camera", 40, 40, PLAIN),
    ("glitch-set-up",
     "glitch: a position set up and left standing, a second game from it (e-board)",
     "--changes --placement --times --glitch set-up", "--live", 40, 40, PLAIN),
    ("glitch-undo",
     "glitch: a move made and taken back before another is played (occupancy)",
     "--changes --occupancy --times --glitch undo", "--live --occupancy", 40, 40, PLAIN),
    ("glitch-reset",
     "glitch: after the game the pieces put back in any order, then a new game (e-board)",
     "--changes --placement --times --glitch reset", "--live", 40, 40, PLAIN),
]


def observations(feed):
    """Boards in a feed: header lines of position texts, else its lines."""
    lines = [line for line in feed.splitlines() if line.strip()]
    if any(">" in line for line in lines):
        return sum(">" in line for line in lines)
    return len(lines)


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


def game_ends(events):
    """The moves of each game_end event, in order."""
    return [event.get("uci", "").split() for event in events if event.get("event") == "game_end"]


def never_played(ends, games):
    """Moves left in saved games that are not the move played at their ply."""
    count = 0
    for index, moves in enumerate(ends):
        played = games[index] if index < len(games) else []
        count += sum(1 for ply, move in enumerate(moves)
                     if ply >= len(played) or played[ply] != move)
    return count


def judge(events, moves):
    """Single mode: whether the events give back exactly the game, and how many wrong moves they
    commit."""
    ends = game_ends(events)
    exact = len(ends) == 1 and ends[0] == moves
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


def final_replaced(events):
    """Moves shown "final":true that a later correction replaces."""
    shown = {}
    count = 0
    for event in events:
        kind = event.get("event")
        key = (event.get("game"), event.get("ply"))
        if kind == "correction" and shown.get(key) == event.get("replaces"):
            count += 1
        if kind in ("move", "correction") and event.get("final") is True:
            shown[key] = event.get("uci")
        if kind == "final":
            shown[key] = event.get("uci")
    return count


def square_delta(move):
    files = ord(move[2]) - ord(move[0])
    ranks = int(move[3]) - int(move[1])
    return abs(files), abs(ranks)


def promotion_told(moves, index):
    """Whether the moves after the promotion at index tell its piece: follow the promoted piece's
    square (it moves when a move starts there, it is gone when a move ends there); a knight's jump
    tells N; an orthogonal move and a diagonal move both seen tell Q. A rook or bishop is never
    told (a queen moves alike)."""
    square = moves[index][2:4]
    orthogonal = diagonal = False
    for move in moves[index + 1:]:
        if move[2:4] == square and move[0:2] != square:
            return False  # taken
        if move[0:2] != square:
            continue
        files, ranks = square_delta(move)
        if {files, ranks} == {1, 2}:
            return True
        orthogonal |= files == 0 or ranks == 0
        diagonal |= files == ranks
        if orthogonal and diagonal:
            return True
        square = move[2:4]
    return False


def promotion_marked(events, game, ply, move):
    """Whether the follower's move event at that ply names the other promotions as
    alternatives."""
    others = {move[:4] + piece for piece in "qrbn"} - {move}
    marked = False
    for event in events:
        if (event.get("event") in ("move", "correction") and event.get("game") == game
                and event.get("ply") == ply and event.get("uci", "")[:4] == move[:4]):
            marked = others <= set(event.get("alternatives", [])) | {event.get("uci")}
    return marked


def exact_but_named(events, ends, expected):
    """Whether the games differ from those played only at moves whose events named the move
    played as an alternative (what the board showed fitted both)."""
    if len(ends) != len(expected):
        return False
    named = collections.defaultdict(set)
    for event in events:
        if event.get("event") in ("move", "correction", "final"):
            named[(event.get("game"), event.get("ply"))] |= set(event.get("alternatives", []))
    numbers = [event.get("game") for event in events if event.get("event") == "game_end"]
    for game, got, played in zip(numbers, ends, expected):
        if len(got) != len(played):
            return False
        for ply, (move, truth) in enumerate(zip(got, played), 1):
            if move != truth and truth not in named[(game, ply)]:
                return False
    return True


def run_game(row, seed, args, work):
    """Plays one game of a row; what judging it needs."""
    name, _, feed_opts, follow_opts, _, _, kind = row
    work = pathlib.Path(work)
    uci, starts, log, feed = (work / f"{name}.{seed}.{suffix}"
                              for suffix in ("uci", "starts", "log", "feed"))
    made = subprocess.run([args.game_positions, "--random", str(args.plies), "--seed", str(seed),
                           "--uci", str(uci), "--starts", str(starts), "--noise-log", str(log),
                           *shlex.split(feed_opts)], capture_output=True, text=True)
    if made.returncode != 0:
        raise RuntimeError(f"game_positions failed on row {name}, seed {seed}: "
                           f"{made.stderr.strip()}")
    feed.write_text(made.stdout)
    start = starts.read_text().splitlines()[0]
    follow = [word.replace("{start}", start) for word in shlex.split(follow_opts)]
    followed = subprocess.run([args.replay, "--events", *follow, str(feed)],
                              capture_output=True, text=True)
    games = [line.split() for line in uci.read_text().splitlines()]
    noise = [json.loads(line) for line in log.read_text().splitlines() if line.strip()]
    for path in (uci, starts, log, feed):
        path.unlink()
    return {"status": followed.returncode, "events": read_events(followed.stdout),
            "games": games, "noise": noise, "kind": kind}


def measure_row(row, args, pool, work):
    name, label, feed_opts, follow_opts, games, target, kind = row
    games = args.games or games
    results = list(pool.map(lambda seed: run_game(row, seed, args, work), range(1, games + 1)))
    exact = 0
    left = 0
    statuses = collections.Counter()
    other = []
    replaced = named = dead_wrong = 0
    letters_aside = told_games = told_exact = untold = marked = 0
    but_named = 0
    for result in results:
        events, expected, status = result["events"], result["games"], result["status"]
        ends = game_ends(events)
        statuses[status] += 1
        is_exact = status == 0 and ends == expected
        exact += is_exact
        but_named += status == 0 and exact_but_named(events, ends, expected)
        left += never_played(ends, expected)
        if kind == FINAL:
            replaced += final_replaced(events)
        if kind == DEAD:
            sensor = next(n for n in result["noise"] if n.get("noise") == "dead_sensor")
            if sensor["wrong"] > 0:
                dead_wrong += 1
                named += any(e.get("event") == "bias" and e.get("square") == sensor["square"]
                             for e in events)
        if kind == PROMOTIONS:
            played = expected[0]
            bare = [[move[:4] for move in moves] for moves in ends]
            letters_aside += status == 0 and bare == [[move[:4] for move in played]]
            promotions = [i for i, move in enumerate(played) if len(move) == 5]
            told = [promotion_told(played, i) for i in promotions]
            if all(told):
                told_games += 1
                told_exact += is_exact
            game = next((e.get("game") for e in events if e.get("event") == "game_end"), 1)
            for index, is_told in zip(promotions, told):
                if not is_told:
                    untold += 1
                    marked += promotion_marked(events, game, index + 1, played[index])
    if but_named > exact:
        other.append(f"exact but for moves named with the one played as fitting as well "
                     f"{but_named}/{games}")
    if kind == FINAL:
        other.append(f"moves shown final, then replaced: {replaced} (target 0)")
    if kind == DEAD:
        other.append(f"sensor named in {named} of the {dead_wrong} games where it read wrong")
    if kind == PROMOTIONS:
        other.append(f"exact with promotion letters set aside {letters_aside}/{games}; exact "
                     f"where later moves tell every promoted piece {told_exact}/{told_games} "
                     f"(target all); promotions not told marked {marked}/{untold} (target all)")
    shown_target = "—" if target is None else f">= {round(target * games / row[4])}"
    if kind == PROMOTIONS:
        shown_target += " with promotion letters set aside"
    status_text = ", ".join(f"{code}: {count}" for code, count in sorted(statuses.items()))
    follow_shown = follow_opts.replace("{start}", '"$(head -n 1 G.fen)"')
    commands = (f"`build/game_positions --random {args.plies} --seed S --uci G.uci --starts G.fen "
                f"--noise-log G.log {feed_opts} > G.feed` for S = 1..{games}, then "
                f"`build/replay --events {follow_shown} G.feed`")
    return (f"| {label} | {exact}/{games} | {shown_target} | {left} | {status_text} | "
            f"{'; '.join(other)} | {commands} |")


def table(args):
    rows = ROWS
    if args.rows:
        wanted = args.rows.split(",")
        unknown = [name for name in wanted if name not in {row[0] for row in ROWS}]
        if unknown:
            sys.exit(f"decoder_accuracy: no such row: {', '.join(unknown)} (rows: "
                     f"{', '.join(row[0] for row in ROWS)})")
        rows = [row for row in ROWS if row[0] in wanted]
    print("| row | games exact | target | moves never played left in saved games | "
          "replay status counts | other measures | commands |")
    print("| --- | --- | --- | --- | --- | --- | --- |")
    started = time.monotonic()
    with tempfile.TemporaryDirectory() as work, \
            concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for row in rows:
            row_started = time.monotonic()
            try:
                line = measure_row(row, args, pool, work)
            except RuntimeError as error:
                sys.exit(f"decoder_accuracy: {error}")
            print(line, flush=True)
            print(f"{row[0]}: {time.monotonic() - row_started:.1f} s", file=sys.stderr,
                  flush=True)
    print(f"\n{len(rows)} rows, {args.plies} plies a game at most, wall seconds "
          f"{time.monotonic() - started:.0f}")
    return 0


def single(args):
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--game-positions", required=True, help="the game_positions program")
    parser.add_argument("--replay", required=True, help="the replay program")
    parser.add_argument("--table", action="store_true", help="write the whole accuracy table")
    parser.add_argument("--rows", help="with --table: only these rows (names, comma-separated)")
    parser.add_argument("--jobs", type=int, default=2, help="with --table: games at once (2)")
    parser.add_argument("--games", type=int,
                        help="games to play (default 100; with --table, each row's own)")
    parser.add_argument("--plies", type=int, default=80, help="plies a game at most (default 80)")
    parser.add_argument("--first-seed", type=int, default=1, help="seed of the first game")
    parser.add_argument("--feed", help="game_positions options of the feed")
    parser.add_argument("--follow", help="replay options to follow it")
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
    if (args.games is not None and args.games < 1) or args.plies < 0 or args.first_seed < 0:
        parser.error("--games must be at least 1, --plies and --first-seed not negative")
    if args.table:
        if args.feed is not None or args.follow is not None:
            parser.error("--table takes the rows' options, not --feed or --follow")
        if args.jobs < 1:
            parser.error("--jobs must be at least 1")
        return table(args)
    if args.feed is None or args.follow is None:
        parser.error("--feed and --follow are needed without --table")
    if args.games is None:
        args.games = 100
    return single(args)


if __name__ == "__main__":
    sys.exit(main())
