# Entry points: `make test`, `make bench`, `make run`.
BUILD ?= build
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(abspath $(CURDIR)/..)
export CCACHE_NOHASHDIR := 1

.PHONY: deps configure build test bench run clean

deps:
	@tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	@$(BUILD)/BrakelBench --benchmark_counters_tabular=true

run: build
	@if [ -x $(BUILD)/tavrin ]; then $(BUILD)/tavrin; else echo "The editor program is not built yet."; fi

clean:
	@rm -rf $(BUILD)
