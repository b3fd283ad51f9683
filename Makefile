# Entry points: `make test`, `make bench`, `make run`.
BUILD ?= build
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(abspath $(CURDIR)/..)
export CCACHE_NOHASHDIR := 1

.PHONY: deps configure build test bench run clean fuzz asan tsan

deps:
	@tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The core's, the UI library's, each feature library's and the program's benchmarks, in that order.
BENCHES = BrakelBench LumfaBench DorvikBench MalvoBench QuirenBench VarnelBench BremmicBench YandelBench \
	KettrinBench SorvaneBench PellithBench TavrinBench
bench: build
	@for b in $(BENCHES); do \
		if [ -x $(BUILD)/$$b ]; then QT_QPA_PLATFORM=offscreen $(BUILD)/$$b --benchmark_counters_tabular=true || exit 1; fi; \
	done

run: build
	@if [ -x $(BUILD)/tavrin ]; then $(BUILD)/tavrin; else echo "The editor program is not built yet."; fi

clean:
	@rm -rf $(BUILD)

# Fuzzing (not part of `make test`): clang with libFuzzer and AddressSanitizer
# in a build folder of its own; FUZZ_TIME seconds of fuzzing.
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 600
fuzz: deps
	@tools/install-fuzz-deps
	@CC=clang-16 CXX=clang++-16 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_FUZZ=ON > /dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target PackageReaderFuzz
	@mkdir -p $(FUZZ_BUILD)/corpus/package-reader
	@TAVRIN_FUZZ_SEED_DIR=$(FUZZ_BUILD)/corpus/package-reader $(FUZZ_BUILD)/PackageReaderFuzz -runs=0 $(FUZZ_BUILD)/corpus/package-reader
	@$(FUZZ_BUILD)/PackageReaderFuzz -max_total_time=$(FUZZ_TIME) -rss_limit_mb=4096 -max_len=262144 -timeout=30 \
		$(FUZZ_BUILD)/corpus/package-reader

# The whole suite under AddressSanitizer (leak checks included) and
# UndefinedBehaviorSanitizer, in a build folder of its own. Leaks inside
# third-party libraries are suppressed by name in tools/lsan-suppressions.txt,
# undefined behaviour inside third-party headers in tools/ubsan-suppressions.txt,
# each with its reason.
ASAN_BUILD ?= build-asan
asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_SANITIZE=ON > /dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen \
		ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1 \
		LSAN_OPTIONS=suppressions=$(abspath tools/lsan-suppressions.txt):print_suppressions=0 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(abspath tools/ubsan-suppressions.txt) \
		ctest --output-on-failure -j $(JOBS)

# The core's suite under ThreadSanitizer (not part of `make test`), in a build
# folder of its own: only the core library and its test program are built.
# Reports whose frames lie in third-party libraries are suppressed by name in
# tools/tsan-suppressions.txt, each with its reason; any other report fails
# the test that caused it.
TSAN_BUILD ?= build-tsan
tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_TSAN=ON > /dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target BrakelTests
	@cd $(TSAN_BUILD) && QT_QPA_PLATFORM=offscreen \
		TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1:history_size=7:suppressions=$(abspath tools/tsan-suppressions.txt) \
		ctest -L core --output-on-failure -j $(JOBS)
