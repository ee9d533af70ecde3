# Thin wrapper over CMake. `make run` starts the star catalogue editor in
# build/demo/, `make test` runs the whole suite.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ARGS ?=
PREFIX ?= /usr/local

.PHONY: all build run run-colorset test bench install package deps clean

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
	@$(MAKE) --no-print-directory test-sanitize test-fuzz-smoke

# ---------------------------------------------------------------------------
# Robustness (docs/robustness.md). The sanitizer build: every unit, scripted,
# corpus-replay and fault test once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (not the tmux tests). Without optimisation: it
# builds in half the time, and the sanitizers see as much.
SANITIZE_BUILD ?= $(BUILD)/asan
FUZZ_BUILD ?= $(BUILD)/fuzz
FUZZ_TIME ?= 60
FUZZ_TARGETS = $(patsubst tests/fuzz/%_fuzz.cpp,%,$(wildcard tests/fuzz/*_fuzz.cpp))
# clang++ when it can link libFuzzer, else empty.
LIBFUZZER_CXX = $(shell printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' | \
	clang++ -fsanitize=fuzzer -x c++ - -o /dev/null 2>/dev/null && command -v clang++)

.PHONY: test-sanitize test-fuzz-smoke fuzz fuzz-build

test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DSXT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS) -E '^e2e\.'

fuzz-build: deps
	@[ -n "$(LIBFUZZER_CXX)" ] || { echo "The fuzz targets need clang++ with libFuzzer (apt-get install clang libclang-rt-14-dev)." >&2; exit 1; }
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=$(LIBFUZZER_CXX) -DSXT_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

# Each fuzz target a few seconds from its corpus, when clang is there (the
# plain and sanitizer builds have already replayed every corpus).
test-fuzz-smoke:
	@if [ -n "$(LIBFUZZER_CXX)" ]; then \
	  $(MAKE) --no-print-directory fuzz-build && cd $(FUZZ_BUILD) && ctest --output-on-failure -j $(JOBS) -L fuzz; \
	elif [ "$${CI:-}" = true ]; then \
	  echo "FAIL (CI): no clang++ with libFuzzer: the fuzz targets were not run" >&2; exit 1; \
	else echo "SKIP: no clang++ with libFuzzer: the fuzz targets only replayed their corpora"; fi

# Every fuzz target for FUZZ_TIME seconds (60 by default), JOBS at a time;
# new inputs and any crash under $(FUZZ_BUILD)/fuzz-work/TARGET/.
fuzz: fuzz-build
	@printf '%s\n' $(FUZZ_TARGETS) | xargs -P $(JOBS) -I{} bash tests/fuzz/run.sh \
	  $(FUZZ_BUILD)/tests/{}_fuzz $(FUZZ_TIME) $(FUZZ_BUILD)/fuzz-work/{} tests/fuzz/corpus/{}
# ---------------------------------------------------------------------------

# The benchmark (bench/run.sh): figures in $(BUILD)/bench/report.md. Not a test.
bench: deps
	@bash tools/deps.sh bench
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	bash bench/run.sh $(BUILD)

# The programs into PREFIX/bin, their manual pages into PREFIX/share/man
# (English) and PREFIX/share/man/fr (French); DESTDIR, when set, is put in
# front of every path, as for a package.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the same files under /usr, in $(BUILD)/package/
# (install it with apt-get install ./build/package/sxt_*.deb).
package: build
	cd $(BUILD) && cpack -G DEB -B package

clean:
	rm -rf $(BUILD)

# The C++ sources in the one style of .clang-format: `make format` rewrites
# them, `make format-check` lists those that differ and fails (CI runs it).
FORMAT_SOURCES = $(shell git ls-files '*.cpp' '*.h')
.PHONY: format format-check
format:
	clang-format -i $(FORMAT_SOURCES)

format-check:
	@files=$$(clang-format --dry-run $(FORMAT_SOURCES) 2>&1 | \
	  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u); \
	[ -z "$$files" ] || { printf '%s: differs from .clang-format (make format)\n' $$files >&2; exit 1; }
