# Thin wrapper over CMake. `make` builds the release executable,
# `make run` runs the demo project, `make test` runs every test.
CMAKE ?= cmake
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test
FUZZ_DIR := build/fuzz

.PHONY: all release run test bench fuzz deps clean

all: release

deps:
	@tools/install-deps

release:
	$(CMAKE) -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_CXX_FLAGS_RELEASE="-O2" -DOXBOW_TESTS=OFF -DOXBOW_BENCH=ON
	$(CMAKE) --build $(RELEASE_DIR) -j $(JOBS)

run: deps release
	@tools/run-demo $(RELEASE_DIR)/bin/oxbow examples/hello

test: deps
	$(CMAKE) -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DOXBOW_SANITIZE=ON
	$(CMAKE) --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

bench: deps release
	bench/run $(RELEASE_DIR)

fuzz: deps
	CXX=clang++ $(CMAKE) -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DOXBOW_FUZZ=ON
	$(CMAKE) --build $(FUZZ_DIR) -j $(JOBS)

clean:
	rm -rf build
