# Vorn Do: `make run` and `make test` work from a clean clone on Debian 12.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

.PHONY: all deps build sanitize-build run test test-native test-page bench fuzz install clean

all: build

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# ekbridge, the shell's code without windows and the fuzz corpora, with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build directory of their own.
sanitize-build: deps
	cmake -S . -B $(BUILD_DIR)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_SANITIZE=ON -DVORN_WITH_UI=OFF
	cmake --build $(BUILD_DIR)-asan -j $(JOBS)

# Opens the app on this desktop; with no display it runs on a virtual one (Xvfb).
run: build
	./scripts/run-app.sh $(BUILD_DIR)/shell/vorn-do

test: build sanitize-build
	./scripts/run-tests.sh $(BUILD_DIR) $(BUILD_DIR)-asan

bench: build
	./scripts/run-bench.sh $(BUILD_DIR)

# Runs every fuzz target for FUZZ_SECONDS (default 60) each.
fuzz: deps
	./scripts/run-fuzz.sh $(BUILD_DIR)-fuzz

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)
	./scripts/register-desktop.sh $(PREFIX)

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-asan $(BUILD_DIR)-fuzz
