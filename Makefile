# Vorn Do: `make run` and `make test` work from a clean clone on Debian 12.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

.PHONY: all deps build run test test-native test-page bench install clean

all: build

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Opens the app on this desktop; with no display it runs on a virtual one (Xvfb).
run: build
	./scripts/run-app.sh $(BUILD_DIR)/shell/vorn-do

test: build
	./scripts/run-tests.sh $(BUILD_DIR)

bench: build
	./scripts/run-bench.sh $(BUILD_DIR)

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)
	./scripts/register-desktop.sh $(PREFIX)

clean:
	rm -rf $(BUILD_DIR)
