# The commands a new user needs:
#   make run   - installs what is missing, builds and starts Clivora
#   make test  - installs what is missing, builds and runs every test headless, then the threaded
#                ones under ThreadSanitizer (test-tsan), every one under AddressSanitizer and
#                UBSan (test-asan), and the fuzz targets briefly (fuzz-short)
#   make fuzz  - the parsers' libFuzzer targets, FUZZ_SECONDS (300) each; make test runs them briefly
#   make package - builds the Debian package clivora_<version>-1_<arch>.deb in $(BUILD)
#   make install - installs the built tree under /usr/local, or under PREFIX=...
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test deps configure build clean bench package install test-asan test-tsan

deps:
	bash scripts/setup-deps.sh

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    $$(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache); \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/clivora

# The package is built first (a few seconds) so the install test checks its contents too.
test: package
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-tsan
	$(MAKE) test-asan
	$(MAKE) fuzz-short

# Sanitizer runs, each in its own build tree. The options go to the build too: it runs the test
# binaries to list their tests. Suppressions only name reports inside the uninstrumented system
# libraries (tests/sanitizers/*.supp); any report in our code fails the test.
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
SAN_DIR := $(CURDIR)/tests/sanitizers
SAN_TEST_ENV := QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
ASAN_ENV := ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1 \
  LSAN_OPTIONS=suppressions=$(SAN_DIR)/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
TSAN_ENV := TSAN_OPTIONS=suppressions=$(SAN_DIR)/tsan.supp:print_suppressions=0:second_deadlock_stack=1:exitcode=66
# The code with threads of its own: the scheduler, the engine with the player, the frame server,
# the update download's parts, and the task list store's writer.
TSAN_TESTS := test_conversion test_engine test_frameserver test_update test_tasks
comma := ,
space := $(subst ,, )
san_configure = cmake -S . -B $(1) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLIVORA_SANITIZE=$(2) \
  $$(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) >/dev/null

test-asan: deps
	$(call san_configure,$(ASAN_BUILD),address$(comma)undefined)
	$(ASAN_ENV) cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(ASAN_ENV) $(SAN_TEST_ENV) ctest --output-on-failure -j $(JOBS)

test-tsan: deps
	$(call san_configure,$(TSAN_BUILD),thread)
	$(TSAN_ENV) cmake --build $(TSAN_BUILD) -j $(JOBS) --target clivora_program_folder $(TSAN_TESTS)
	cd $(TSAN_BUILD) && $(TSAN_ENV) $(SAN_TEST_ENV) ctest --output-on-failure -j $(JOBS) \
	  -L '^($(subst $(space),|,$(TSAN_TESTS)))$$'

# libFuzzer targets (fuzz/), built with clang in their own tree; the fixed findings are replayed
# first. fuzz-short is the test command's part, fuzz the long run by hand.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
FUZZ_SHORT_SECONDS ?= 15
.PHONY: fuzz fuzz-short

fuzz: deps
	FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_JOBS=$(JOBS) bash fuzz/run-fuzzers.sh $(FUZZ_SECONDS)

fuzz-short: deps
	FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_JOBS=$(JOBS) bash fuzz/run-fuzzers.sh $(FUZZ_SHORT_SECONDS)

package: build
	cmake --build $(BUILD) --target package

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

bench: build
	bash bench/run-engine-bench.sh

clean:
	rm -rf $(BUILD)
