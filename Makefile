# Drives both CMake configurations. Every target first makes sure the packages are there.
BUILD ?= build
JOBS ?= $(shell nproc)
NATIVE := $(BUILD)/cmake/native
WINDOWS := $(BUILD)/cmake/windows
# The ThreadSanitizer tree: only the shared state's test is built and run there.
TSAN := $(BUILD)/cmake/tsan
TSAN_TEST := test_plugin_state
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)

.PHONY: help deps configure build test demo dist bench format clean

help:
	@echo "make build   both configurations: native tools and tests (build/bin), Windows DLL, tools and simulated game (build/win)"
	@echo "make test    every suite, built with warnings as errors: native unit tests with sanitizers (the shared state's also under ThreadSanitizer), the fuzzers, the Wine end-to-end tests, the C++ and Python style, clang-tidy"
	@echo "make demo    builds, then plays the typical event in the simulated game and explains it"
	@echo "make dist    builds, then writes dist/Brevanth-VERSION.zip (the mod), dist/Brevanth-check-VERSION.zip (brevanth-check) and dist/Brevanth-versionlib-VERSION.zip (versionlib); VERSION is project()'s in CMakeLists.txt"
	@echo "make bench   builds, then runs the benchmarks and writes docs/benchmarks.md"
	@echo "make format  formats the C++ (clang-format) and the Python (black) that make test checks"
	@echo "make deps    installs the Debian packages the build needs (scripts/deps.sh)"
	@echo "make clean   removes $(BUILD) and dist"
	@echo "Variables: BUILD=$(BUILD) (build folder), JOBS=$(JOBS), CTEST_FLAGS='$(CTEST_FLAGS)'"

deps:
	@scripts/deps.sh

# $(call configure_tree,TREE,PRESET): configures TREE when it is new or keeps its artefacts
# elsewhere than in $(BUILD) (bin/, win/).
OUT := $(abspath $(BUILD))
configure_tree = grep -qxF 'BREVANTH_OUT:PATH=$(OUT)' $(1)/CMakeCache.txt 2>/dev/null && [ -f $(1)/build.ninja ] \
	|| cmake --preset $(2) -B $(1) -DBREVANTH_OUT=$(OUT) >/dev/null

configure: deps
	@$(call configure_tree,$(NATIVE),native)
	@$(call configure_tree,$(WINDOWS),windows)

build: configure
	cmake --build $(NATIVE) -j $(JOBS)
	cmake --build $(WINDOWS) -j $(JOBS)

test: build
	ctest --test-dir $(NATIVE) $(CTEST_FLAGS)
	@grep -qxF 'BREVANTH_OUT:PATH=$(abspath $(TSAN))' $(TSAN)/CMakeCache.txt 2>/dev/null && [ -f $(TSAN)/build.ninja ] \
		|| cmake --preset native -B $(TSAN) -DBREVANTH_OUT=$(abspath $(TSAN)) -DBREVANTH_SANITIZE=thread >/dev/null
	cmake --build $(TSAN) -j $(JOBS) --target $(TSAN_TEST)
	ctest --test-dir $(TSAN) $(CTEST_FLAGS) -R '^State[./]'
	ctest --test-dir $(WINDOWS) $(CTEST_FLAGS)

demo: build
	scripts/demo $(BUILD)

dist: build
	scripts/dist $(BUILD)

bench: build
	scripts/bench $(BUILD)

format: deps
	scripts/lint-cpp --fix
	scripts/lint-python --fix

clean:
	rm -rf $(BUILD) dist
