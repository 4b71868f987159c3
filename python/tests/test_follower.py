"""The Python module against replay, on the same feeds, and its own API."""

import ast
import json
import math
import pathlib
import re

import pytest

import move_handler
from move_handler import Event, FollowError, Follower, Kind, SquareFix, State

from conftest import GAMES, ROOT

INITIAL = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"
E2_LIFTED = "rnbqkbnr/pppppppp/8/8/8/8/PPPP1PPP/RNBQKBNR"
E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR"
E3 = "rnbqkbnr/pppppppp/8/8/8/4P3/PPPP1PPP/RNBQKBNR"
E7_LIFTED = "rnbqkbnr/pppp1ppp/8/8/8/4P3/PPPP1PPP/RNBQKBNR"
E5 = "rnbqkbnr/pppp1ppp/8/4p3/8/4P3/PPPP1PPP/RNBQKBNR"
KNIGHT_FROM_NOWHERE = "rnbqkbnr/pppppppp/8/4N3/8/4P3/PPPP1PPP/RNBQKBNR"

# A move taken back and another made instead (a pawn's move is final at
# once: no correction), a reply taken back, a knight from nowhere that stands
# 10 observations and goes again (passed over), and the initial position set
# up again (the takeback then part of the reset: the reply is put back).
SMALL_FEED = [INITIAL, E2_LIFTED, E4, E2_LIFTED, E3, E7_LIFTED, E5, E7_LIFTED, E3] + \
    [KNIGHT_FROM_NOWHERE] * 10 + [E3, E2_LIFTED, INITIAL]


def follow(feed, **options):
    """Every event of a feed pushed line by line, and the follower."""
    follower = Follower(**options)
    events = [event for line in feed for event in follower.push(line)]
    return events + follower.finish(), follower


def replay_events(replay, path, *args):
    return [json.loads(line) for line in replay("--events", *args, path, status=None).splitlines()]


class Board:
    """What the module needs of a chess.Board (python-chess): board_fen()."""

    def __init__(self, placement):
        self.placement = placement

    def board_fen(self):
        return self.placement


def test_small_feed_events(replay, tmp_path):
    feed = tmp_path / "small.txt"
    feed.write_text("\n".join(SMALL_FEED) + "\n")
    events, follower = follow(SMALL_FEED, mode="live")

    # The same events as replay --live --events, field for field.
    assert [event.as_dict() for event in events] == replay_events(replay, feed, "--live")

    # A single step from the second rank may yet become the double step:
    # final once the other side moves.
    finals = [event.uci for event in events if event.event == "final"]
    assert "e2e3" in finals
    steps = [event for event in events if event.event not in ("state", "final")]
    assert [event.event for event in steps] == [
        "new_game", "move", "takeback", "move", "move", "takeback", "move", "game_end",
        "new_game", "summary"]
    new_game, e4, back, e3, e5, takeback, put_back, end, second, summary = steps
    assert new_game == Event(event="new_game", game=1, fen=INITIAL + " w KQkq - 0 1", line=1,
                             **{"from": "board"})
    assert (e4.san, e4.uci, e4.ply, e4.side, e4.final, e4.observation) == \
        ("e4", "e2e4", 1, "white", True, 2)
    assert (back.ply, back.fen) == (0, INITIAL + " w KQkq - 0 1")
    assert (e3.san, e3.uci, e3.ply, e3.line) == ("e3", "e2e3", 1, 5)
    assert (e5.uci, e5.ply, e5.move_number, e5.side) == ("e7e5", 2, 1, "black")
    assert (takeback.ply, takeback.fen) == (1, E3 + " b KQkq - 0 1")
    # The knight out of step while it stood, the squares to fix named.
    knight = [event for event in events if event.event == "state" and event.line == 10]
    assert knight[-1].state == "out_of_step"
    assert knight[-1].squares == [SquareFix("e5", "N", "-")]
    assert knight[-1].squares[0].square == "e5"
    assert (put_back.uci, put_back.ply, put_back.line) == ("e7e5", 2, 22)
    assert (second.game, second.get("from")) == (2, "initial")
    assert (end.game, end.uci, end.result) == (1, "e2e3 e7e5", "*")
    assert (summary.games, summary.unexplained, summary.observations) == (1, 0, 21)
    assert summary.passed_over >= 10
    # Plain strings and numbers; a field the kind lacks is an AttributeError.
    assert all(isinstance(value, (str, int, list)) for event in events
               for value in vars(event).values())
    assert re.fullmatch(r"[a-h][1-8][a-h][1-8][qrbn]?", e4.uci)
    assert e4.get("replaces") is None
    with pytest.raises(AttributeError, match="move event has no field 'replaces'"):
        e4.replaces
    assert "san='e4'" in repr(e4)

    # The games: the closed first one, the second (empty) one not kept.
    assert [(game.number, game.uci, game.san, game.result) for game in follower.games] == \
        [(1, ["e2e3", "e7e5"], ["e3", "e5"], "*")]
    assert follower.pgn() == follower.games[0].pgn
    assert follower.pgn().endswith("1. e3 e5 *\n\n")
    assert follower.state == "in_step" and follower.squares == []


def test_state_and_squares_while_following():
    follower = Follower("live")
    follower.push(INITIAL)
    # A state event names squares only out of step; follower.squares always.
    assert follower.push(E2_LIFTED) == [
        Event(event="state", state="move_under_way", squares=[], line=2)]
    assert (follower.state, follower.squares) == ("move_under_way", [SquareFix("e2", "-", "P")])
    assert follower.state is State.MOVE_UNDER_WAY
    follower.push(E4)
    follower.push(E4.replace("4P3", "4PN2"))  # a knight set down on f4 from nowhere
    assert follower.state == "out_of_step"
    assert follower.squares == [SquareFix("f4", "N", "-")]
    assert [game.uci for game in follower.games] == [["e2e4"]]  # the open game
    assert follower.position == E4 + " b KQkq e3 0 1"


def test_kinds_and_states_are_enums(replay, tmp_path):
    # Kind has every kind the docs' table of events lists, and no other.
    section = (ROOT / "docs" / "python.md").read_text().split("## Events")[1].split("\n## ")[0]
    table = section.split("| --- | --- |")[1]
    documented = {kind for row in re.findall(r"^\| (`.*?) \|", table, re.M)
                  for kind in re.findall(r"`(\w+)`", row)}
    assert {kind.value for kind in Kind} == documented

    feed = tmp_path / "small.txt"
    feed.write_text("\n".join(SMALL_FEED) + "\n")
    events, follower = follow(SMALL_FEED, mode="live")
    assert {type(event.event) for event in events} == {Kind}
    assert {type(event.state) for event in events if event.event is Kind.STATE} == {State}
    move = next(event for event in events if event.event is Kind.MOVE)
    # A member is its word: equal to it, printed as it, and plain in as_dict.
    assert (move.event == "move", str(move.event), f"{move.event}") == (True, "move", "move")
    assert type(move.as_dict()["event"]) is str
    assert [json.dumps(event.as_dict()) for event in events] == \
        [json.dumps(event) for event in replay_events(replay, feed, "--live")]
    assert follower.state is State.IN_STEP


def test_tick_settles_a_held_board_and_makes_a_move_final():
    follower = Follower("live", settle_seconds=2.0, final_seconds=0.5)
    assert math.isinf(follower.wait_limit)
    follower.push(INITIAL)
    follower.push(KNIGHT_FROM_NOWHERE.replace("4P3", "8").replace("PPPP1PPP", "PPPPPPPP"))
    assert follower.state == "out_of_step"
    # Time alone reports nothing; the end of the input does.
    assert follower.tick(1.5) == []
    assert follower.tick(0.5) == []
    settled = [event for event in follower.finish() if event.event == "unexplained"]
    assert len(settled) == 1
    assert settled[0].squares == [SquareFix("e5", "N", "-")]
    assert settled[0].set_aside
    assert follower.unexplained == 1

    # A rook that could still be carried on waits final_seconds to be final:
    # shown, not final, within them, then final.
    rooks = Follower("live", start="4k3/8/8/8/8/8/8/R3K3 w Q - 0 1")
    rooks.push("4k3/8/8/8/8/8/8/R3K3")
    rooks.push("4k3/8/8/8/8/8/8/4K3")

    def moves(events):
        return [(event.event, event.uci, event.get("final")) for event in events
                if event.event in ("move", "final")]

    shown = moves(rooks.push("4k3/8/8/8/8/8/8/1R2K3"))
    assert 0 < rooks.wait_limit <= 0.5
    shown += moves(rooks.tick(0.4))
    assert all(event != "final" for event, _, _ in shown)
    shown += moves(rooks.tick(0.1))
    assert shown == [("move", "a1b1", False), ("final", "a1b1", None)]


def occupancy_line(placement):
    """A FEN placement as a board that sees only occupancy reports it."""
    return "/".join("".join("0" * int(c) if c.isdigit() else "1" for c in rank)
                    for rank in placement.split("/"))


def square_contents(placement):
    """Each square's letter ("-" for empty) by name, from a FEN placement."""
    contents = {}
    for row, rank in enumerate(placement.split(" ")[0].split("/")):
        cells = "".join("-" * int(c) if c.isdigit() else c for c in rank)
        for file, cell in enumerate(cells):
            contents["abcdefgh"[file] + str(8 - row)] = cell
    return contents


@pytest.mark.parametrize("mode", ["live", "occupancy", "camera"])
def test_after_finish_the_squares_set_the_closed_game_against_the_last_board(mode):
    # The input ends with the e-pawn in the air.
    boards = [INITIAL] * 5 + [E2_LIFTED] * 3
    follower = Follower(mode)
    for i, board in enumerate(boards):
        follower.push(f"@{i * 0.2:.1f} {occupancy_line(board) if mode == 'occupancy' else board}")
    follower.finish()
    game, seen = square_contents(follower.position), square_contents(E2_LIFTED)
    if mode == "occupancy":
        seen = {square: "-" if cell == "-" else "x" for square, cell in seen.items()}
        differ = [square for square in game if (game[square] == "-") != (seen[square] == "-")]
    else:
        differ = [square for square in game if game[square] != seen[square]]
    assert differ
    assert sorted(follower.squares) == sorted(SquareFix(square, seen[square], game[square])
                                              for square in differ)


def test_board_fen_objects_and_int_masks():
    # An object with board_fen(), as a chess.Board, is its placement.
    events, _ = follow([Board(line) for line in SMALL_FEED[:5]], mode="live")
    assert [event.uci for event in events if event.event in ("move", "correction")] == \
        ["e2e4", "e2e3"]
    # From Black's side, text turns round; objects name squares as they are.
    flipped = Follower("live", flip=True)
    flipped.push(INITIAL[::-1])
    assert [event.uci for event in flipped.push(Board(E4)) if event.event == "move"] == ["e2e4"]

    # python-chess's square order: a1 = bit 0, b1 = bit 1, ..., h8 = bit 63.
    def square(name):
        return (int(name[1]) - 1) * 8 + "abcdefgh".index(name[0])

    initial = 0xFFFF00000000FFFF
    lifted = initial & ~(1 << square("e2"))
    masks = [initial, lifted, lifted | 1 << square("e4")]
    events, follower = follow(masks, mode="occupancy")
    assert [(event.event, event.uci) for event in events if event.event == "move"] == \
        [("move", "e2e4")]
    # The same boards as occupancy lines give the same events.
    lines = ["".join("1" if mask >> (rank * 8 + file) & 1 else "0" for file in range(8))
             for mask in masks for rank in [7, 6, 5, 4, 3, 2, 1, 0]]
    text = ["/".join(lines[i:i + 8]) for i in range(0, len(lines), 8)]
    from_text, _ = follow(text, mode="occupancy")
    strip = [{k: v for k, v in event.as_dict().items() if k != "line"} for event in from_text]
    assert [{k: v for k, v in event.as_dict().items() if k != "line"} for event in events] == strip
    assert follower.games[0].san == ["e4"]


def test_errors():
    follower = Follower("live")
    follower.push(INITIAL)
    with pytest.raises(FollowError) as error:
        follower.push("not a board")
    assert isinstance(error.value, ValueError)
    assert (error.value.line, error.value.reason) == (
        2, 'not a FEN, a position header (a line with ">") or a comment')
    assert str(error.value) == 'line 2: not a FEN, a position header (a line with ">") or a comment'
    with pytest.raises(ValueError, match=r"line 3: malformed FEN"):
        follower.push("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX")
    # Following goes on after a line that could not be read.
    assert [event.uci for event in follower.push(E4) if event.event == "move"] == ["e2e4"]
    with pytest.raises(FollowError, match="needs mode='occupancy'"):
        follower.push(0xFFFF00000000FFFF)
    with pytest.raises(TypeError, match="an observation is a str"):
        follower.push(3.5)
    follower.finish()
    with pytest.raises(RuntimeError, match="following has finished"):
        follower.push(E4)

    with pytest.raises(FollowError, match="first board is not the occupancy of the initial"):
        Follower("occupancy").push(0)
    with pytest.raises(ValueError, match="an occupancy mask is an int from 0 to 2\\*\\*64 - 1"):
        Follower("occupancy").push(1 << 64)
    with pytest.raises(ValueError, match="mode must be one of"):
        Follower("video")
    with pytest.raises(ValueError, match="^start: "):
        Follower("live", start="8/8/8/8 w - - 0 1")
    with pytest.raises(ValueError, match="^tags: \"Result=1-0\": the Result tag comes from"):
        Follower("live", tags={"Result": "1-0"})
    # A name holding "=" is refused as replay's --tag would refuse it.
    with pytest.raises(ValueError, match="^tags: \"Event=x=y\": the name is not letters"):
        Follower("live", tags=[("Event=x", "y")])
    with pytest.raises(ValueError, match="promote must be"):
        Follower("occupancy", promote="k")
    with pytest.raises(ValueError, match="settle_seconds must be"):
        Follower("live", settle_seconds=-1)
    with pytest.raises(ValueError, match="commit_seconds must be"):
        Follower("camera", commit_seconds=-0.5)
    with pytest.raises(ValueError, match="goes with mode 'camera' or 'occupancy'"):
        Follower("live", commit_seconds=1)
    for fps in (0, -5, float("nan"), 1e6):
        with pytest.raises(ValueError, match="fps must be"):
            Follower("live", fps=fps)
    with pytest.raises(ValueError, match="tick needs"):
        Follower("live").tick(float("nan"))


# Each test game as a board reports it, every lift and set-down (or each
# position, for snapshots), pushed line by line: the same games, PGN and
# events as replay gives on the same feed.
MODES = {
    "snapshots": (["--fen"], []),
    "live": (["--changes", "--placement", "--seed", "2"], ["--live"]),
    "occupancy": (["--changes", "--occupancy", "--seed", "3"], ["--live", "--occupancy"]),
}


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("game", sorted(path.stem for path in GAMES.glob("*.san")))
def test_every_game_as_replay_follows_it(game, mode, replay, game_positions, tmp_path):
    maker_args, replay_args = MODES[mode]
    # special.san promotes to a knight.
    promote = ["--promote", "n"] if mode == "occupancy" and game == "special" else []
    tags = {"Event": "Test", "White": "A. Player"}
    feed_text = game_positions(*maker_args, GAMES / f"{game}.san")
    feed = tmp_path / "feed.txt"
    feed.write_text(feed_text)
    pgn = tmp_path / "game.pgn"
    uci = replay(*replay_args, *promote, "--uci", "--pgn", pgn, "--tag", "Event=Test",
                 "--tag", "White=A. Player", feed)

    follower = Follower(mode, promote=promote[1] if promote else None, tags=tags)
    events = []
    for line in feed_text.splitlines():
        events += follower.push(line)
    events += follower.finish()

    assert [" ".join(played.uci) for played in follower.games] == uci.splitlines()
    assert [event.uci for event in events if event.event == "game_end"] == uci.splitlines()
    assert follower.pgn() == pgn.read_text()
    score = [word for word in (GAMES / f"{game}.san").read_text().split()
             if not re.fullmatch(r"\d+\.|1-0|0-1|1/2-1/2|\*", word)]
    assert [played.san for played in follower.games] == [score]
    assert [event.as_dict() for event in events] == \
        replay_events(replay, feed, *replay_args, *promote)


# A camera's frames of a random game (game_positions --camera, seeded), clean
# and noisy: the game, events and PGN that replay --live --camera gives, and
# the game played.
CAMERA_FEEDS = {
    "clean": ["--seed", "1"],
    "misread": ["--misread", "0.1", "--seed", "2"],
    "annotated": ["--annotate", "--square-error", "0.05", "--misread", "0.05", "--seed", "3"],
}


@pytest.mark.parametrize("feed_name", CAMERA_FEEDS)
def test_camera_frames_as_replay_follows_them(feed_name, replay, game_positions, tmp_path):
    played = tmp_path / "played.uci"
    feed_text = game_positions("--camera", "--random", 40, "--uci", played,
                               *CAMERA_FEEDS[feed_name])
    feed = tmp_path / "frames.txt"
    feed.write_text(feed_text)
    pgn = tmp_path / "game.pgn"
    uci = replay("--live", "--camera", "--uci", "--pgn", pgn, feed)

    events, follower = follow(feed_text.splitlines(), mode="camera")
    assert follower.mode == "camera"
    assert [" ".join(game.uci) for game in follower.games] == uci.splitlines()
    assert uci.split() == played.read_text().split()
    assert follower.pgn() == pgn.read_text()
    assert "[%emt " in follower.pgn()
    assert [event.as_dict() for event in events] == replay_events(replay, feed, "--live",
                                                                   "--camera")
    # Each move carries, as a float, the time of a frame at or before its line.
    frame_times = [float(line.split()[0][1:]) for line in feed_text.splitlines()]
    moves = [event for event in events if event.event == "move"]
    assert len(moves) == 40
    for move in moves:
        assert isinstance(move.time, float)
        assert move.time in frame_times[:move.line]
    assert [move.time for move in moves] == sorted(move.time for move in moves)


def test_commit_options_hold_a_camera_move_longer():
    # e4 seen from 1.0 s on, a frame every 0.2 s: the push that returns the
    # move, and the time it carries (when its board was first seen).
    frames = [f"@{i * 0.2:.1f} {INITIAL}" for i in range(5)]
    frames += [f"@{1 + i * 0.2:.1f} {E4}" for i in range(100)]

    def first_move(**options):
        follower = Follower("camera", **options)
        for index, frame in enumerate(frames):
            moves = [event for event in follower.push(frame) if event.event == "move"]
            if moves:
                assert (moves[0].uci, moves[0].time) == ("e2e4", 1.0)
                return index
        return None

    # By default, as soon as the move leads clearly; given, once it has led
    # that long too.
    default = first_move()
    assert first_move(commit_seconds=None) == first_move(commit_seconds=0) == default
    held = first_move(commit_seconds=2.5)
    assert frames[held].startswith("@3.6 ")  # led 2.5 s
    assert default < held < first_move(commit_seconds=10)


def test_moves_an_occupancy_board_never_told_apart(replay, tmp_path):
    # A knight takes on c6 or g6, and the board never shows which pawn went:
    # the move names the other as its alternative, and the PGN says so.
    start = "4k3/8/2p3p1/4N3/8/8/8/4K3 w - - 0 1"
    lines = ["00001000/00000000/00100010/00001000/00000000/00000000/00000000/00001000",
             "00001000/00000000/00100010/00000000/00000000/00000000/00000000/00001000"]
    feed = tmp_path / "occupancy.txt"
    feed.write_text("\n".join(lines) + "\n")
    events, follower = follow(lines, mode="occupancy", start=start)
    moves = [event for event in events if event.event == "move"]
    assert len(moves) == 1
    assert sorted([moves[0].uci] + moves[0].alternatives) == ["e5c6", "e5g6"]
    assert "{also fits: Nx" in follower.pgn()
    assert [event.as_dict() for event in events] == \
        replay_events(replay, feed, "--live", "--occupancy", "--start", start)


def test_the_docs_show_the_follower_as_the_module_makes_it():
    # The signature docs/python.md shows, read as a def: every argument, in
    # order, with its default.
    section = (ROOT / "docs" / "python.md").read_text().split("\n## Follower\n")[1]
    shown = section.split("```python\n")[1].split("```")[0]
    arguments = ast.parse(f"def {shown.strip()}: pass").body[0].args
    defaults = [None] * (len(arguments.args) - len(arguments.defaults)) + arguments.defaults
    documented = [(arg.arg, ast.literal_eval(default))
                  for arg, default in zip(arguments.args + arguments.kwonlyargs,
                                          defaults + arguments.kw_defaults)]
    # The module's, as pybind11 writes it on the docstring's first line.
    signature = Follower.__init__.__doc__.split("\n")[0]
    made = [(name, ast.literal_eval(default))
            for name, default in re.findall(r"(\w+): [\w.\[\]]+ = ([^,)]+)", signature)]
    assert documented == made
    assert [arg.arg for arg in arguments.kwonlyargs] == [name for name, _ in made[1:]]


def test_the_stub_names_what_the_module_has():
    stub = ast.parse((pathlib.Path(move_handler.__file__).parent / "__init__.pyi").read_text())
    classes = {node.name: {item.name for item in node.body if isinstance(item, ast.FunctionDef)}
               for node in stub.body if isinstance(node, ast.ClassDef)}
    for name in ("Follower", "Game"):
        public = {attr for attr in dir(getattr(move_handler, name)) if not attr.startswith("_")}
        assert classes[name] - {"__init__"} == public, name
    assert set(move_handler.__all__) <= {node.name for node in stub.body
                                         if isinstance(node, ast.ClassDef)} | {"__version__"}
    assert move_handler.Follower.push.__doc__ and move_handler.Event.__doc__
