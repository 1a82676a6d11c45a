# The front door. Every target installs what is missing first (scripts/install-deps).
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# Three runs of each benchmark, reported by their median: shared machines are noisy.
BENCH_FLAGS ?= --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
CTEST_ARGS ?=

.PHONY: all deps run test test-i386 test-asan test-asan-i386 test-tsan test-windows bench fuzz ci clean

all: test

build/%/CMakeCache.txt:
	cmake --preset $* >/dev/null

run:
	@scripts/install-deps default
	cmake --preset default >/dev/null
	cmake --build build/default -j $(JOBS) --target vexa-devhost qel_account_verification
	build/default/tools/devhost/vexa-devhost build/default/tmk-be-qel-account-verification.so

test:
	@scripts/install-deps default
	cmake --preset default >/dev/null
	cmake --build build/default -j $(JOBS)
	ctest --preset default -j $(JOBS) $(CTEST_ARGS)

test-i386:
	@scripts/install-deps i386
	cmake --preset i386 >/dev/null
	cmake --build build/i386 -j $(JOBS)
	ctest --preset i386 -j $(JOBS) $(CTEST_ARGS)

test-asan:
	@scripts/install-deps default
	cmake --preset asan >/dev/null
	cmake --build build/asan -j $(JOBS)
	ctest --preset asan -j $(JOBS) $(CTEST_ARGS)

# The i386 build under AddressSanitizer and UndefinedBehaviorSanitizer: the
# whole suite, and every fuzzer's saved inputs (fuzz/corpus, fuzz/crashes)
# through its replay program, as ctest tests named <fuzzer>_inputs.
test-asan-i386:
	@scripts/install-deps asan-i386
	cmake --preset asan-i386 >/dev/null
	cmake --build build/asan-i386 -j $(JOBS)
	ctest --preset asan-i386 -j $(JOBS) $(CTEST_ARGS)

test-tsan:
	@scripts/install-deps default
	cmake --preset tsan >/dev/null
	cmake --build build/tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS) $(CTEST_ARGS)

# The Windows DLL and the whole suite under Wine. Wine's server is started before
# ctest and stopped after it (scripts/wine-ctest says why); a program that hangs
# under Wine is stopped after ten minutes.
test-windows:
	@scripts/install-deps windows
	cmake --preset windows-i686 >/dev/null
	cmake --build build/windows-i686 -j $(JOBS)
	scripts/wine-ctest build/windows-i686 --preset windows-i686 --timeout 600 -j $(JOBS) $(CTEST_ARGS)

fuzz:
	@scripts/install-deps fuzz
	cmake --preset fuzz >/dev/null
	cmake --build build/fuzz -j $(JOBS)
	scripts/run-fuzzers build/fuzz $(FUZZ_SECONDS)

bench:
	@scripts/install-deps bench
	cmake --preset default >/dev/null
	cmake --build build/default -j $(JOBS)
	scripts/run-benchmarks build/default build/bench-results $(BENCH_FLAGS)
	scripts/bench-ratios build/bench-results

ci: test test-i386 test-asan test-asan-i386 fuzz test-windows

clean:
	rm -rf build
