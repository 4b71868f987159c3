"""Where the tests find the programs they compare the module with.

MH_BUILD_DIR is the build folder that holds replay and game_positions
(default build-python). The module is the one Python imports: make
python-test puts build-python/python first on PYTHONPATH; make
python-install-test runs the tests in a venv the package was installed in.
"""

import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("MH_BUILD_DIR", ROOT / "build-python"))


def pytest_report_header(config):
    import move_handler
    return f"move_handler {move_handler.__version__} from {move_handler.__file__}"

GAMES = ROOT / "tests" / "games"


def program(name: str) -> pathlib.Path:
    path = BUILD / name
    if not path.is_file():
        pytest.fail(f"{path} is missing: make python-test builds it")
    return path


@pytest.fixture(scope="session")
def replay():
    """Runs replay with the arguments; its standard output."""
    path = program("replay")

    def run(*args, status=0):
        done = subprocess.run([str(path), *map(str, args)], capture_output=True, text=True)
        if status is not None:
            assert done.returncode == status, done.stderr
        return done.stdout

    return run


@pytest.fixture(scope="session")
def game_positions():
    """The output of game_positions with the arguments."""
    path = program("game_positions")

    def run(*args):
        return subprocess.run([str(path), *map(str, args)], capture_output=True, text=True,
                              check=True).stdout

    return run
