# Thin wrapper over CMake; every target builds what it needs first.
BUILD := build
JOBS ?= $(shell nproc)

.PHONY: all build test run database clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Works out the move of one example and shows the output file.
run: build
	$(BUILD)/move_handler examples/knight_g1f3.txt $(BUILD)/move.out
	@echo '--- $(BUILD)/move.out:'
	@cat $(BUILD)/move.out; echo

# Regenerates the move table from its generator.
database: build
	$(BUILD)/make_all_moves > Database/All_moves.in

clean:
	rm -rf $(BUILD) build-*
