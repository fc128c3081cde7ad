# Entry points. `make run` and `make test` do all set-up on a fresh Debian 12 machine.
SHELL := /bin/bash
BUILD := build
CMAKE_TYPE ?= RelWithDebInfo

.PHONY: all setup build page host host-asan host-fuzz run test lint bench fuzz clean

all: build

setup:
	bash scripts/setup.sh

build: setup
	@$(MAKE) --no-print-directory page host

# The single page; the host embeds it, so it is built first.
page:
	node tools/build-html/build.mjs --out $(BUILD)/index.html

host:
	cmake -S host -B $(BUILD)/host -G Ninja -DCMAKE_BUILD_TYPE=$(CMAKE_TYPE) \
	  -DTOVA_PAGE_HTML=$(CURDIR)/$(BUILD)/index.html -DTOVA_OUTPUT_DIR=$(CURDIR)/$(BUILD) >/dev/null
	cmake --build $(BUILD)/host

# The core alone, under AddressSanitizer and UndefinedBehaviorSanitizer.
host-asan:
	cmake -S host -B $(BUILD)/host-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DTOVA_CORE_ONLY=ON -DTOVA_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)/host-asan

# The core's libFuzzer targets, built with clang (each also has a short CTest run, label "fuzz").
host-fuzz:
	CC=clang CXX=clang++ cmake -S host -B $(BUILD)/host-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTOVA_CORE_ONLY=ON >/dev/null
	cmake --build $(BUILD)/host-fuzz --target fuzzers

run: build
	bash scripts/run.sh

test: build
	@$(MAKE) --no-print-directory host-asan host-fuzz
	bash scripts/test.sh

# Style checks alone: clang-format over the C++ sources, ESLint over the JavaScript.
lint: setup
	bash scripts/lint.sh

# Longer fuzz runs: FUZZ_SECONDS per target (default 120).
FUZZ_SECONDS ?= 120
fuzz: setup host-fuzz
	cmake -S host -B $(BUILD)/host-fuzz -DTOVA_FUZZ_SECONDS=$(FUZZ_SECONDS) >/dev/null
	cmake --build $(BUILD)/host-fuzz --target fuzz-run

bench: build
	bash scripts/bench.sh

clean:
	rm -rf $(BUILD)
