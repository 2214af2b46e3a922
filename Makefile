# Drives both CMake configurations. Every target first makes sure the packages are there.
BUILD ?= build
JOBS ?= $(shell nproc)
NATIVE := $(BUILD)/cmake/native
WINDOWS := $(BUILD)/cmake/windows
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)

.PHONY: deps configure build test demo dist bench clean

deps:
	@scripts/deps.sh

configure: deps
	@[ -f $(NATIVE)/build.ninja ] || cmake --preset native -B $(NATIVE) >/dev/null
	@[ -f $(WINDOWS)/build.ninja ] || cmake --preset windows -B $(WINDOWS) >/dev/null

build: configure
	cmake --build $(NATIVE) -j $(JOBS)
	cmake --build $(WINDOWS) -j $(JOBS)

test: build
	ctest --test-dir $(NATIVE) $(CTEST_FLAGS)
	ctest --test-dir $(WINDOWS) $(CTEST_FLAGS)

demo: build
	scripts/demo $(BUILD)

dist: build
	scripts/dist $(BUILD)

bench: build
	scripts/bench $(BUILD)

clean:
	rm -rf $(BUILD) dist
