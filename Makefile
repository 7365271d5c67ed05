# Thin wrapper over CMake; everything real lives in CMakeLists.txt.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

# The folders reach the commands through the environment and are quoted there, so spaces,
# '$' and other shell characters in them stay part of the path (make's own targets cannot
# hold a space, so no rule is named after a folder).
export KELVORRA_BUILD := $(value BUILD)
export KELVORRA_ASAN_BUILD := $(value ASAN_BUILD)
export KELVORRA_FUZZ_BUILD := $(value FUZZ_BUILD)

WEB_BUILD  ?= build-web
export KELVORRA_WEB_BUILD := $(value WEB_BUILD)
# Debian's emscripten finds its JavaScript modules through Debian's node folder, also
# when a newer node is first on PATH.
export NODE_PATH := /usr/share/nodejs:/usr/lib/nodejs

.PHONY: all deps configure configure-asan configure-fuzz build run test test-unit test-asan test-fuzz \
        test-slurm bench clean web test-web

all: build

deps:
	@scripts/install-deps

configure:
	@[ -f "$$KELVORRA_BUILD/build.ninja" ] || cmake -S . -B "$$KELVORRA_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)

build: configure
	cmake --build "$$KELVORRA_BUILD" -j $(JOBS)

run: deps build
	"./$$KELVORRA_BUILD/kelvorra"

# Every test: the unit and end-to-end suites, the unit suites again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the web page in headless chromium and a
# bounded fuzzing run, with the independent stages side by side (scripts/run-tests).
test: deps
	BUILD="$$KELVORRA_BUILD" ASAN_BUILD="$$KELVORRA_ASAN_BUILD" FUZZ_BUILD="$$KELVORRA_FUZZ_BUILD" WEB_BUILD="$$KELVORRA_WEB_BUILD" \
	  FUZZ_SECONDS="$(FUZZ_SECONDS)" JOBS="$(JOBS)" CMAKE_ARGS="$(CMAKE_ARGS)" scripts/run-tests

test-unit: build
	ctest --test-dir "$$KELVORRA_BUILD" --output-on-failure -j $(JOBS)

# The Slurm batch file of kelvorra-map on a one-node Slurm brought up and stopped by the
# script itself (it has install-deps add slurm-wlm and munge when missing); not part of test.
test-slurm: build
	scripts/test-slurm "$$KELVORRA_BUILD"

configure-asan:
	@[ -f "$$KELVORRA_ASAN_BUILD/build.ninja" ] || \
	  cmake -S . -B "$$KELVORRA_ASAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVORRA_SANITIZE=ON $(CMAKE_ARGS)

test-asan: configure-asan
	cmake --build "$$KELVORRA_ASAN_BUILD" -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir "$$KELVORRA_ASAN_BUILD" --output-on-failure -j $(JOBS) -LE e2e

configure-fuzz:
	@[ -f "$$KELVORRA_FUZZ_BUILD/build.ninja" ] || CC=clang CXX=clang++ \
	  cmake -S . -B "$$KELVORRA_FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORRA_FUZZ=ON $(CMAKE_ARGS)

# Each harness runs for FUZZ_SECONDS from the committed seeds; findings fail the run.
test-fuzz: configure-fuzz
	cmake --build "$$KELVORRA_FUZZ_BUILD" -j $(JOBS) --target fuzzers
	@fb="$$KELVORRA_FUZZ_BUILD"; for f in $$(ls tests/fuzz/corpus); do \
	  work=$$(mktemp -d); cp tests/fuzz/corpus/$$f/* "$$work"/; \
	  echo "fuzz_$$f: $(FUZZ_SECONDS) s"; \
	  "./$$fb/tests/fuzz/fuzz_$$f" -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix="$$fb/" "$$work" > "$$fb/fuzz_$$f.log" 2>&1 \
	    || { tail -40 "$$fb/fuzz_$$f.log"; rm -rf "$$work"; exit 1; }; \
	  grep -E '^stat::number_of_executed_units' "$$fb/fuzz_$$f.log"; rm -rf "$$work"; \
	done

# The page: the window program compiled to WebAssembly by Debian's emscripten, its
# glyphs rendered first by the desktop's font code (a native tool of the plain build).
web:
	@scripts/install-deps emscripten
	@[ -f "$$KELVORRA_BUILD/build.ninja" ] || cmake -S . -B "$$KELVORRA_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build "$$KELVORRA_BUILD" -j $(JOBS) --target kelvorra-glyphgen
	@[ -f "$$KELVORRA_WEB_BUILD/build.ninja" ] || emcmake cmake -S . -B "$$KELVORRA_WEB_BUILD" -G Ninja \
	  -DCMAKE_BUILD_TYPE=Release "-DKELVORRA_GLYPHGEN=$$PWD/$$KELVORRA_BUILD/kelvorra-glyphgen"
	cmake --build "$$KELVORRA_WEB_BUILD" -j $(JOBS) --target kelvorra-web kelvorra-web-classes

# The page in headless chromium, beside the desktop's start-up picture and its map tool.
test-web: web
	cmake --build "$$KELVORRA_BUILD" -j $(JOBS) --target kelvorra-startpicture kelvorra-map
	python3 tests/web/test_page.py "$$KELVORRA_WEB_BUILD" "$$KELVORRA_BUILD"

bench: deps build
	cmake --build "$$KELVORRA_BUILD" -j $(JOBS) --target benchmarks
	bench/run-benchmarks "$$KELVORRA_BUILD"

clean:
	rm -rf "$$KELVORRA_BUILD" "$$KELVORRA_ASAN_BUILD" "$$KELVORRA_FUZZ_BUILD" "$$KELVORRA_WEB_BUILD"

# Installs the program, its tools, the help site, the launcher entry and the icons into
# PREFIX (default /usr/local, which needs root; PREFIX=$$HOME/.local needs none).
# DESTDIR stages the install for packaging. The manifest of what was written is kept in
# $(BUILD)/install_manifest.txt; uninstall removes exactly those files (given the same
# PREFIX), and folders only when they are left empty.
PREFIX ?= /usr/local

.PHONY: install uninstall install-prefix

export KELVORRA_PREFIX := $(value PREFIX)

# An empty PREFIX would leave cmake --install with the configured default, /usr/local.
install-prefix:
	@[ -n "$$KELVORRA_PREFIX" ] || { echo "make: PREFIX is empty; give the folder to install into" \
	  "(without PREFIX it is /usr/local)" >&2; exit 2; }

install: install-prefix deps build
	cmake --install "$$KELVORRA_BUILD" --prefix "$$KELVORRA_PREFIX"

uninstall: install-prefix
	cmake -DMANIFEST="$$KELVORRA_BUILD/install_manifest.txt" -DPREFIX="$$KELVORRA_PREFIX" -P cmake/Uninstall.cmake
