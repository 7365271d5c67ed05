# Thin wrapper over CMake; everything real lives in CMakeLists.txt.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build run test test-unit test-asan test-fuzz test-slurm bench clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: deps build
	./$(BUILD)/kelvorra

# Every test: the unit and end-to-end suites, the unit suites again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded fuzzing run, with the
# independent stages side by side (scripts/run-tests).
test: deps
	BUILD="$(BUILD)" ASAN_BUILD="$(ASAN_BUILD)" FUZZ_BUILD="$(FUZZ_BUILD)" FUZZ_SECONDS="$(FUZZ_SECONDS)" \
	  JOBS="$(JOBS)" CMAKE_ARGS="$(CMAKE_ARGS)" scripts/run-tests

test-unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The Slurm batch file of kelvorra-map on a one-node Slurm brought up and stopped by the
# script itself (it has install-deps add slurm-wlm and munge when missing); not part of test.
test-slurm: build
	scripts/test-slurm $(BUILD)

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVORRA_SANITIZE=ON $(CMAKE_ARGS)

test-asan: $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE e2e

$(FUZZ_BUILD)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORRA_FUZZ=ON $(CMAKE_ARGS)

# Each harness runs for FUZZ_SECONDS from the committed seeds; findings fail the run.
test-fuzz: $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@for f in $$(ls tests/fuzz/corpus); do \
	  work=$$(mktemp -d); cp tests/fuzz/corpus/$$f/* $$work/; \
	  echo "fuzz_$$f: $(FUZZ_SECONDS) s"; \
	  ./$(FUZZ_BUILD)/tests/fuzz/fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/ $$work > $(FUZZ_BUILD)/fuzz_$$f.log 2>&1 \
	    || { tail -40 $(FUZZ_BUILD)/fuzz_$$f.log; rm -rf $$work; exit 1; }; \
	  grep -E '^stat::number_of_executed_units' $(FUZZ_BUILD)/fuzz_$$f.log; rm -rf $$work; \
	done

bench: deps build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	bench/run-benchmarks $(BUILD)

clean:
	rm -rf "$(BUILD)" "$(ASAN_BUILD)" "$(FUZZ_BUILD)"

# Installs the program, its tools, the help site, the launcher entry and the icons into
# PREFIX (default /usr/local, which needs root; PREFIX=$$HOME/.local needs none).
# DESTDIR stages the install for packaging. The manifest of what was written is kept in
# $(BUILD)/install_manifest.txt; uninstall removes exactly those files (given the same
# PREFIX), and folders only when they are left empty.
PREFIX ?= /usr/local

.PHONY: install uninstall

# The paths reach the commands through the environment and are quoted there, so spaces,
# '$' and other shell characters in them stay part of the path.
install uninstall: export KELVORRA_PREFIX := $(value PREFIX)
install uninstall: export KELVORRA_BUILD := $(value BUILD)

install: deps build
	cmake --install "$$KELVORRA_BUILD" --prefix "$$KELVORRA_PREFIX"

uninstall:
	cmake -DMANIFEST="$$KELVORRA_BUILD/install_manifest.txt" -DPREFIX="$$KELVORRA_PREFIX" -P cmake/Uninstall.cmake
