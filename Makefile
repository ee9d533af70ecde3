# Thin wrapper over CMake. `make run` starts the star catalogue editor in
# build/demo/, `make test` runs the whole suite.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ARGS ?=

.PHONY: all build run run-colorset test deps clean

all: build

deps:
	@bash tools/deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/demo/STARS.SXT: | build
	mkdir -p $(BUILD)/demo
	cp $(BUILD)/data/STARS.SXT $(BUILD)/demo/STARS.SXT

run: build $(BUILD)/demo/STARS.SXT
	cd $(BUILD)/demo && ../bin/staredit

run-colorset: build $(BUILD)/demo/STARS.SXT
	cd $(BUILD)/demo && ../bin/colorset $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
