# Thin wrapper over CMake; every target builds what it needs first.
BUILD := build
JOBS ?= $(shell nproc)
# Extra configure options, e.g. CMAKE_ARGS=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
CMAKE_ARGS ?=

.PHONY: all build test embed-check debug-test run perft database sanitize fuzz memcheck bench \
        web web-test web-bench format format-check clean python python-test python-install-test python-bench

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

# Needs GoogleTest; without it the one test that runs says so and fails.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The library as another project uses it: installs the build into a
# temporary prefix, builds examples/embed against the installed package and
# checks its games against replay's (tests/embed_check.sh).
embed-check: build
	tests/embed_check.sh $(BUILD)

# The whole test suite in a Debug build, where the assertions on square
# ranges and on the position after every move are checked, and the standard
# library's own. Linked dynamically, so that memcheck runs the same build.
DEBUG_CONFIGURE = cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug -DMH_STATIC=OFF $(CMAKE_ARGS)
debug-test:
	$(DEBUG_CONFIGURE)
	cmake --build build-debug -j $(JOBS)
	ctest --test-dir build-debug --output-on-failure -j $(JOBS) -LE load

# Works out the move of one example and shows the output file; builds only
# move_handler.
run:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target move_handler
	$(BUILD)/move_handler examples/knight_g1f3.txt $(BUILD)/move.out
	@echo '--- $(BUILD)/move.out:'
	@cat $(BUILD)/move.out; echo

# The deep perft counts: the initial position to depth 6, the second
# standard position to depth 5.
perft: build
	tools/deep_perft.sh $(BUILD)/perft

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMH_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build build-sanitize -j $(JOBS)
	ctest --test-dir build-sanitize --output-on-failure -j $(JOBS) -LE load

# Builds the fuzz targets with clang and runs each for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DMH_FUZZ=ON -DMH_TESTS=OFF $(CMAKE_ARGS)
	cmake --build build-fuzz -j $(JOBS)
	fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# Runs the programs under valgrind on every example: the Debug build of
# debug-test, linked dynamically.
memcheck:
	$(DEBUG_CONFIGURE)
	cmake --build build-debug -j $(JOBS) --target move_handler replay perft
	tools/memcheck.sh 'build-debug/move_handler {in} {out}' examples/*.txt
	tools/memcheck.sh 'build-debug/replay --pgn {out} {in}' examples/replay/*.txt
	tools/memcheck.sh 'build-debug/perft {in} 3' 'r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1'

# Per-operation figures (Release build with benchmarks), perft speed, the
# cost of a whole run, and observations per second of replay on each live
# source (a board's every change, occupancy, a camera's frames) against its
# target. PEER_PERFT=program adds another perft, timed in turn.
PEER_PERFT ?=
bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMH_TESTS=OFF -DMH_BENCH=ON $(CMAKE_ARGS)
	cmake --build build-bench -j $(JOBS) --target bench_main bench_boards move_handler perft replay game_positions
	build-bench/bench_main --benchmark_min_warmup_time=1 --benchmark_repetitions=5 --benchmark_display_aggregates_only=true
	bench/perft_speed.sh build-bench/perft $(PEER_PERFT)
	bench/startup.sh build-bench/move_handler examples/knight_g1f3.txt build-bench/replay
	bench/replay_throughput.sh build-bench/replay
	bench/replay_growth.sh build-bench/replay
	bench/live_throughput.sh build-bench/replay
	bench/boards.sh build-bench/bench_boards build-bench/game_positions

# The web page (see docs/web.md): the follower compiled with emscripten into
# one $(WEB_BUILD)/index.html that opens from disk. Debian's emscripten ships
# its system libraries built, and finds its JavaScript helpers (acorn) in
# /usr/share/nodejs, which a node from elsewhere does not search by itself.
WEB_BUILD := build-web
# Extra configure options of the page, e.g. WEB_ARGS=-DMH_WASM_EXCEPTIONS=OFF
WEB_ARGS ?=
web: export NODE_PATH := /usr/share/nodejs
web:
	emcmake cmake -S web -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release $(WEB_ARGS)
	cmake --build $(WEB_BUILD) -j $(JOBS)

# The WebAssembly follower against replay on the same feeds (under node), and
# the page in Chromium (playwright-core from web/package-lock.json).
web-test: web
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target replay game_positions
	cd web && npm ci --no-audit --no-fund --loglevel=error
	MH_BUILD=$(abspath $(BUILD)) MH_WEB_BUILD=$(abspath $(WEB_BUILD)) node --test web/test/

# The page's follower under node on an occupancy feed and on FEN lines, and
# the page's size (bench/page_throughput.mjs).
web-bench: web
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target game_positions
	node bench/page_throughput.mjs $(WEB_BUILD) $(BUILD)

# The Python module (docs/python.md), for Debian's python3 even when another
# comes first on the PATH: build-python/python/move_handler, imported with
# PYTHONPATH=build-python/python. Its tests compare it with replay on the
# feeds game_positions writes, both from $(BUILD).
PYTHON ?= /usr/bin/python3
PYTHON_BUILD := build-python
python:
	cmake -S . -B $(PYTHON_BUILD) -DCMAKE_BUILD_TYPE=Release -DMH_PYTHON=ON -DMH_TESTS=OFF \
	      -DPython_EXECUTABLE=$(PYTHON) $(CMAKE_ARGS)
	cmake --build $(PYTHON_BUILD) -j $(JOBS) --target _move_handler

python-test: python
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target replay game_positions
	MH_BUILD_DIR=$(CURDIR)/$(BUILD) PYTHONPATH=$(CURDIR)/$(PYTHON_BUILD)/python \
	    $(PYTHON) -m pytest -q python/tests

# pip install . from this checkout, with no network, into a new venv, and
# the tests run against what it installed. The module is the one make python
# built (MH_CMAKE_BUILD), not built a second time.
python-install-test: python-test
	rm -rf build-pip
	$(PYTHON) -m venv --system-site-packages build-pip/venv
	MH_CMAKE_BUILD=$(CURDIR)/$(PYTHON_BUILD) \
	    build-pip/venv/bin/pip install --no-build-isolation --no-index --no-cache-dir .
	cd build-pip && MH_BUILD_DIR=$(CURDIR)/$(BUILD) \
	    venv/bin/python -m pytest -q -p no:cacheprovider $(CURDIR)/python/tests

# Observations per second through the module on the every-change feeds.
python-bench: python
	cmake --build $(PYTHON_BUILD) -j $(JOBS) --target game_positions
	PYTHONPATH=$(CURDIR)/$(PYTHON_BUILD)/python $(PYTHON) bench/python_throughput.py $(PYTHON_BUILD)

# Regenerates the move table from its generator.
database: build
	$(BUILD)/make_all_moves > Database/All_moves.in

# Lays out every C++ source as .clang-format says; format-check only reports.
SOURCES = $(shell git ls-files '*.cpp' '*.h')
format:
	clang-format -i $(SOURCES)
format-check:
	clang-format --dry-run --Werror $(SOURCES)

clean:
	rm -rf $(BUILD) build-*
