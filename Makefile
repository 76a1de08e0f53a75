# The README's commands. `make run` builds and starts Scrivane; `make test`
# builds and runs every test layer; `make bench` runs the benchmarks; `make
# fuzz` fuzzes the IPC dispatcher; `make install-user` installs the release
# build for the current user, as a copy that updates itself; `make package`
# makes the Debian package of the same release build.
SHELL := /bin/bash
JOBS ?= 2
RELEASE_DIR := build/release
TEST_DIR := build/test
# node, npm and npx in every recipe (and in the npm build CMake runs) are the
# pinned ones install-deps puts in build/tools: see scripts/node-env.
export PATH := $(shell bash -c 'source scripts/node-env && printf %s "$$PATH"')
export npm_config_nodedir := $(shell bash -c 'source scripts/node-env && printf %s "$$npm_config_nodedir"')

.PHONY: run test bench fuzz deps build-release build-test install-user package format clean

deps:
	@scripts/install-deps

build-release: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DSCRIVANE_BUILD_TESTS=OFF >/dev/null
	cmake --build $(RELEASE_DIR) -j$(JOBS)

build-test: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DSCRIVANE_SANITIZE=ON -DSCRIVANE_TEST_COMMANDS=ON >/dev/null
	cmake --build $(TEST_DIR) -j$(JOBS)

run: build-release
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found: starting Scrivane under Xvfb (a virtual display; nothing appears on screen)."; \
	  scripts/run-under-xvfb $(RELEASE_DIR)/scrivane; \
	else \
	  $(RELEASE_DIR)/scrivane; \
	fi

# Into ~/.local (PREFIX=/some/where for elsewhere): see scripts/install-user.
install-user: build-release
	scripts/install-user $(PREFIX)

# build/release/scrivane_<version>-1_<arch>.deb, holding the same executable
# `make install-user` installs (see CMakeLists.txt, CPack).
# An older version's package is removed first, so the one left is this build's.
package: build-release
	rm -f $(RELEASE_DIR)/scrivane_*.deb
	cd $(RELEASE_DIR) && cpack -G DEB

# Every layer runs even when an earlier one fails; the last line sums them up.
test: deps
	@scripts/run-tests

# The dispatcher's fuzz target for longer than `make test` gives it:
# FUZZ_SECONDS=3600 make fuzz. New inputs and findings stay in build/fuzz.
FUZZ_SECONDS ?= 600
fuzz: deps
	@scripts/run-fuzz $(FUZZ_SECONDS)

bench: deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DSCRIVANE_BUILD_BENCH=ON -DSCRIVANE_BUILD_TESTS=OFF >/dev/null
	cmake --build build/bench -j$(JOBS)
	@scripts/run-benches build/bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build app/dist
