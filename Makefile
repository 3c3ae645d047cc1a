# Thin wrapper over CMake.
#   make        release executable at build/release/bin/oxbow (-O2, assertions on)
#               and the pack tool oxbow-mkpack beside it
#   make run    installs what is missing, builds, and runs the demo project
#   make test   installs what is missing, builds with the sanitizers in
#               build/test and runs every test there
#   make bench  release build with the benchmarks; prints every ratio
#   make fuzz   the libFuzzer targets, built by clang in build/fuzz
CMAKE ?= cmake
JOBS ?= $(shell nproc)
FUZZ_CXX ?= clang++-14
RELEASE_DIR := build/release
TEST_DIR := build/test
FUZZ_DIR := build/fuzz

# No -DNDEBUG in the release flags, so assertions stay on.
RELEASE_CONFIGURE := $(CMAKE) -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	-DCMAKE_CXX_FLAGS_RELEASE="-O2" -DOXBOW_TESTS=OFF

.PHONY: all release run test bench fuzz deps clean

all: release

deps:
	@tools/install-deps

release:
	$(RELEASE_CONFIGURE)
	$(CMAKE) --build $(RELEASE_DIR) -j $(JOBS) --target oxbow oxbow-mkpack

run: deps release
	@tools/run-demo $(RELEASE_DIR)/bin/oxbow examples/hello

test: deps
	$(CMAKE) -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DOXBOW_SANITIZE=ON
	$(CMAKE) --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure --timeout 600 -j $(JOBS)

bench: deps
	$(RELEASE_CONFIGURE) -DOXBOW_BENCH=ON
	$(CMAKE) --build $(RELEASE_DIR) -j $(JOBS)
	bench/run $(RELEASE_DIR)

fuzz: deps
	$(CMAKE) -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
		-DOXBOW_FUZZ=ON -DOXBOW_TESTS=OFF
	$(CMAKE) --build $(FUZZ_DIR) -j $(JOBS)

clean:
	rm -rf build
