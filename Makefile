# The front door. Every target installs what is missing first (scripts/install-deps).
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# Three runs of each benchmark, reported by their median: shared machines are noisy.
BENCH_FLAGS ?= --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
CTEST_ARGS ?=
# The development host's options for make run: make run ARGS="--port 9000".
# It watches the plug-in's library (--watch; ARGS=--no-watch turns it off): a
# rebuild (cmake --build build/default --target qel_account_verification) is
# loaded as it lands.
ARGS ?=
# No "Entering directory" lines around the targets' own output.
MAKEFLAGS += --no-print-directory
# The compilers run through ccache when it is installed (scripts/install-deps
# brings it): a configuration built again, here or in another clone of the
# tree, compiles only what changed. Paths are hashed relative to the tree, so
# that a fresh clone finds the same entries. Not for the release builds: the
# paths it rewrites would end up in what we ship.
CCACHE := $(shell command -v ccache 2>/dev/null)
ifneq ($(CCACHE),)
CONFIGURE_FLAGS := -DCMAKE_C_COMPILER_LAUNCHER=$(CCACHE) -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
endif

.PHONY: all deps run test test-i386 test-asan test-asan-i386 test-tsan test-windows release test-release \
        test-sdk check-reproducible bench bench-i386 bench-devhost soak-devhost test-browser fuzz ci ci-more clean

all: test

build/%/CMakeCache.txt:
	cmake --preset $* $(CONFIGURE_FLAGS) >/dev/null

run:
	@scripts/install-deps default
	cmake --preset default $(CONFIGURE_FLAGS) >/dev/null
	cmake --build build/default -j $(JOBS) --target vexa-devhost qel_account_verification greeting
	build/default/tools/devhost/vexa-devhost --watch build/default/tmk-be-qel-account-verification.so $(ARGS)

# One configuration's suite: install what it needs, configure, build all, run
# its tests. $(call suite,<install-deps sets>,<preset>[,<test runner>,<its options>])
define suite
	@scripts/install-deps $(1)
	cmake --preset $(2) $(CONFIGURE_FLAGS) >/dev/null
	cmake --build build/$(2) -j $(JOBS)
	$(or $(3),ctest) --preset $(2) $(4) -j $(JOBS) $(CTEST_ARGS)
endef

test:
	$(call suite,default,default)

test-i386:
	$(call suite,i386,i386)

test-asan:
	$(call suite,default,asan)

# The i386 build under AddressSanitizer and UndefinedBehaviorSanitizer: the
# whole suite, and every fuzzer's saved inputs (fuzz/corpus, fuzz/crashes)
# through its replay program, as ctest tests named <fuzzer>_inputs. No
# ASAN_OPTIONS are needed on i386 (leak checking works there too); the test
# presets set UBSAN_OPTIONS=print_stacktrace=1, as a report otherwise names
# only the line and not the caller that brought the input there.
test-asan-i386:
	$(call suite,asan-i386,asan-i386)

test-tsan:
	$(call suite,default,tsan)

# The Windows DLL and the whole suite under Wine. Wine's server is started before
# ctest and stopped after it (scripts/wine-ctest says why); a program that hangs
# under Wine is stopped after ten minutes.
test-windows:
	$(call suite,windows,windows-i686,scripts/wine-ctest build/windows-i686,--timeout 600)

# The SDK from outside: build/default and build/windows-i686 installed into
# fresh prefixes under build/sdk/, the greeting example copied out of the tree,
# built against each prefix alone and tested (Windows under Wine). The two
# build trees are only brought up to date (CI built them just before).
test-sdk:
	@scripts/install-deps default windows
	JOBS=$(JOBS) scripts/test-sdk

# What we ship, in build/release: the Windows DLL and the Linux x86_64 and
# i386 libraries, each stripped and with its debug information beside it
# (<file>.debug), and SHA256SUMS. Starts from an empty folder, so that it
# holds only this run's files.
RELEASE_PRESETS := windows-i686-release linux-x86_64-release linux-i386-release

release:
	@scripts/install-deps i386 windows
	rm -rf build/release
	@for preset in $(RELEASE_PRESETS); do \
	  cmake --preset $$preset >/dev/null && \
	  cmake --build build/$$preset -j $(JOBS) --target vexa_release || exit 1; \
	done
	scripts/release-summary build/release

# The whole suite of the release configuration under Wine, and the boundary
# tests once more against the shipped DLL.
test-release: release
	cmake --build build/windows-i686-release -j $(JOBS)
	scripts/wine-ctest build/windows-i686-release --preset windows-i686-release --timeout 600 -j $(JOBS) $(CTEST_ARGS)

# A second release from a clone of the same commit elsewhere, compared byte for byte.
check-reproducible: release
	JOBS=$(JOBS) scripts/check-reproducible build/release

fuzz:
	@scripts/install-deps fuzz
	cmake --preset fuzz $(CONFIGURE_FLAGS) >/dev/null
	cmake --build build/fuzz -j $(JOBS)
	scripts/run-fuzzers build/fuzz $(FUZZ_SECONDS)

bench:
	@scripts/install-deps bench
	cmake --preset default $(CONFIGURE_FLAGS) >/dev/null
	cmake --build build/default -j $(JOBS)
	scripts/run-benchmarks build/default build/bench-results $(BENCH_FLAGS)
	scripts/bench-ratios build/bench-results

# The value and codec benchmarks in the 32-bit build, the real target's word size.
bench-i386:
	@scripts/install-deps i386 bench-i386
	cmake --preset i386 $(CONFIGURE_FLAGS) >/dev/null
	cmake --build build/i386 -j $(JOBS)
	scripts/run-benchmarks build/i386 build/bench-results-i386 $(BENCH_FLAGS)
	scripts/bench-ratios build/bench-results-i386

# The development host under load (wrk, loopback only), written beside the
# other benchmarks' results.
bench-devhost:
	@scripts/install-deps default devhost-bench
	cmake --preset default $(CONFIGURE_FLAGS) >/dev/null
	cmake --build build/default -j $(JOBS) --target vexa-devhost qel_account_verification
	scripts/bench-devhost build/default build/bench-results
	scripts/bench-ratios build/bench-results

# Two minutes (SOAK_SECONDS) of wrk with slow and abandoned clients; the
# host's memory and the plug-in's must stay flat. Not part of ci.
soak-devhost:
	@scripts/install-deps default devhost-bench
	cmake --preset default $(CONFIGURE_FLAGS) >/dev/null
	cmake --build build/default -j $(JOBS) --target vexa-devhost qel_account_verification
	scripts/soak-devhost build/default build/bench-results

# The development host's page, clicked through in headless Chromium; the
# screenshot is kept in build/browser.
test-browser:
	@scripts/install-deps default browser
	cmake --preset default $(CONFIGURE_FLAGS) >/dev/null
	cmake --build build/default -j $(JOBS) --target vexa-devhost qel_account_verification greeting
	scripts/test-browser build/default build/browser

# What CI runs after the README's make test (.ci/run): every other
# configuration, each suite once.
CI_MORE := test-i386 test-asan test-asan-i386 test-tsan fuzz test-windows test-sdk test-release check-reproducible test-browser

ci: test ci-more

ci-more: $(CI_MORE)

clean:
	rm -rf build
