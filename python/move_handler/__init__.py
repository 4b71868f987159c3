"""Follow a chess game from what an electronic board or a camera reports.

A board driver makes a Follower, pushes each board it reads, and acts on the
events that come back::

    import move_handler

    follower = move_handler.Follower("live")
    for line in board:                      # one FEN placement per change
        for event in follower.push(line):
            if event.event is move_handler.Kind.MOVE:
                print(event.san, event.uci)
    for event in follower.finish():
        ...
    print(follower.pgn())

The events carry the fields of ``replay --events`` under the same names; see
docs/python.md.
"""

import enum
from typing import Any, Dict, NamedTuple

from ._move_handler import Follower, Game, __version__, _register

__all__ = ["Event", "Follower", "FollowError", "Game", "Kind", "SquareFix", "State",
           "__version__"]


class _Word(str, enum.Enum):
    """An enum whose members are also their names as replay --events writes
    them: equal to that string, and printed as it."""

    def __str__(self) -> str:
        return self.value


class Kind(_Word):
    """The kind of an event (``Event.event``)."""

    MOVE = "move"                # a move committed
    CORRECTION = "correction"    # the last move replaced by another
    FINAL = "final"              # a move that could still be carried on no longer can
    TAKEBACK = "takeback"        # the game taken back to an earlier ply
    UNCHANGED = "unchanged"      # a settled snapshot repeated the game's position
    NEW_GAME = "new_game"        # a game starts
    RESUME = "resume"            # a game goes on after a board that fit nothing
    UNEXPLAINED = "unexplained"  # a board fit nothing and stood
    BIAS = "bias"                # a square keeps reading other than what stands there
    STATE = "state"              # the board's state changed
    GAME_END = "game_end"        # a game closed
    SUMMARY = "summary"          # the input ended


class State(_Word):
    """How the board stands against the game (``Follower.state``, and a
    state event's ``state``)."""

    IN_STEP = "in_step"                # the board is the game's position
    MOVE_UNDER_WAY = "move_under_way"  # a move (or a correction) half made
    OUT_OF_STEP = "out_of_step"        # neither: the squares to fix say what


class SquareFix(NamedTuple):
    """A square where the board differs from the game.

    square: its name ("e2"); seen: what the board holds there; expected: what
    the game has there. Each a piece letter ("PNBRQK" white, "pnbrqk" black),
    "-" for empty, or "x" for occupied on a board that sees only occupancy.
    """

    square: str
    seen: str
    expected: str


class Event:
    """What one observation (or tick, or finish) caused.

    ``event`` is the kind, a Kind (equal to its name: ``Kind.MOVE ==
    "move"``); a state event's ``state`` is a State. The other fields are
    those ``replay --events`` writes for that kind, under the same names:
    strings, numbers, flags, lists of strings, ``time`` (seconds, a float:
    when a move's board was seen, where the observations had times), and
    ``squares``, a list of SquareFix. A field a kind does not have raises
    AttributeError; ``get`` gives a default instead.
    """

    def __init__(self, **fields: Any) -> None:
        self.__dict__.update(fields)

    def __getattr__(self, name: str) -> Any:
        if name.startswith("__"):
            raise AttributeError(name)
        kind = self.__dict__.get("event", "?")
        raise AttributeError(f"a {kind} event has no field {name!r}")

    def get(self, name: str, default: Any = None) -> Any:
        """The field, or default when this kind of event has none."""
        return self.__dict__.get(name, default)

    def as_dict(self) -> Dict[str, Any]:
        """The fields as replay --events writes them in JSON (squares as dicts,
        the kind and the state as plain strings)."""
        fields = {name: value.value if isinstance(value, _Word) else value
                  for name, value in self.__dict__.items()}
        if "squares" in fields:
            fields["squares"] = [square._asdict() for square in fields["squares"]]
        return fields

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Event):
            return NotImplemented
        return self.__dict__ == other.__dict__

    __hash__ = None  # type: ignore[assignment]

    def __repr__(self) -> str:
        fields = ", ".join(f"{name}={value!r}" for name, value in self.__dict__.items())
        return f"Event({fields})"


class FollowError(ValueError):
    """A board or a line the follower cannot take: ``line`` (0 when not a
    line of text) and ``reason``; str() is "line N: reason", as replay says it.
    """

    def __init__(self, line: int, reason: str) -> None:
        super().__init__(line, reason)
        self.line = line
        self.reason = reason

    def __str__(self) -> str:
        return f"line {self.line}: {self.reason}" if self.line > 0 else self.reason


_register(Event, SquareFix, FollowError, Kind, State)
Follower.__module__ = Game.__module__ = __name__
