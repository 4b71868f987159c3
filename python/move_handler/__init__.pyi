# Type hints of the package move_handler (the compiled part included).
import enum
from typing import Any, Dict, Iterable, List, Literal, Mapping, NamedTuple, Optional, Protocol, Tuple, Union

__version__: str

class _HasBoardFen(Protocol):
    def board_fen(self) -> str: ...

class _HasFen(Protocol):
    def fen(self) -> str: ...

_Observation = Union[str, bytes, _HasBoardFen, int]
_Mode = Literal["snapshots", "live", "occupancy", "camera"]

class _Word(str, enum.Enum): ...

class Kind(_Word):
    MOVE = "move"
    CORRECTION = "correction"
    FINAL = "final"
    TAKEBACK = "takeback"
    UNCHANGED = "unchanged"
    NEW_GAME = "new_game"
    RESUME = "resume"
    UNEXPLAINED = "unexplained"
    BIAS = "bias"
    STATE = "state"
    GAME_END = "game_end"
    SUMMARY = "summary"

class State(_Word):
    IN_STEP = "in_step"
    MOVE_UNDER_WAY = "move_under_way"
    OUT_OF_STEP = "out_of_step"

class SquareFix(NamedTuple):
    square: str
    seen: str
    expected: str

class Event:
    # Every kind
    event: Kind
    # Most kinds: the game, the input line and observation that caused it
    game: int
    line: int
    observation: int
    # move, correction, final (ply also takeback)
    ply: int
    move_number: int
    side: str
    san: str
    uci: str
    fen: str
    inferred: bool
    final: bool
    # move, correction, final: when the board was seen (seconds), where the
    # observations had times; alternatives (below): moves fitted as well
    time: float
    # correction
    replaces: str
    replaces_san: str
    # new_game
    # "from": "board" or "initial" (a keyword in Python: event.get("from"))
    # resume
    dropped: int
    # unexplained, state (alternatives also move, correction)
    diagnosis: str
    squares: List[SquareFix]
    alternatives: List[str]
    new_game: bool
    set_aside: bool
    problem: str
    stopped: bool
    state: State
    # bias: the square, what it keeps reading, what stands there
    square: str
    reads: str
    stands: str
    # game_end
    result: str
    plies: int
    # summary
    observations: int
    passed_over: int
    games: int
    unexplained: int
    # a step in a resumed game, a snapshot that named the other side
    resumed: bool
    side_named: str
    def __init__(self, **fields: Any) -> None: ...
    def __getattr__(self, name: str) -> Any: ...
    def get(self, name: str, default: Any = ...) -> Any: ...
    def as_dict(self) -> Dict[str, Any]: ...
    def __eq__(self, other: object) -> bool: ...

class FollowError(ValueError):
    line: int
    reason: str
    def __init__(self, line: int, reason: str) -> None: ...

class Game:
    @property
    def number(self) -> int: ...
    @property
    def start(self) -> str: ...
    @property
    def uci(self) -> List[str]: ...
    @property
    def san(self) -> List[str]: ...
    @property
    def plies(self) -> int: ...
    @property
    def result(self) -> str: ...
    @property
    def pgn(self) -> str: ...

class Follower:
    def __init__(
        self,
        mode: _Mode = "live",
        *,
        start: Union[None, str, _HasFen] = None,
        flip: bool = False,
        promote: Optional[Literal["q", "r", "b", "n"]] = None,
        tags: Union[None, Mapping[str, str], Iterable[Tuple[str, str]]] = None,
        strict: bool = False,
        settle_seconds: float = 2.0,
        final_seconds: float = 0.5,
        commit_seconds: Optional[float] = None,
        fps: float = 5.0,
        keep_games: bool = True,
    ) -> None: ...
    def push(self, observation: _Observation) -> List[Event]: ...
    def tick(self, seconds: float) -> List[Event]: ...
    def finish(self) -> List[Event]: ...
    def pgn(self) -> str: ...
    @property
    def state(self) -> State: ...
    @property
    def squares(self) -> List[SquareFix]: ...
    @property
    def games(self) -> List[Game]: ...
    @property
    def position(self) -> str: ...
    @property
    def mode(self) -> _Mode: ...
    @property
    def wait_limit(self) -> float: ...
    @property
    def stopped(self) -> bool: ...
    @property
    def finished(self) -> bool: ...
    @property
    def observations(self) -> int: ...
    @property
    def unexplained(self) -> int: ...
