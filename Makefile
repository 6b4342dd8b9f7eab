# The commands a new user needs:
#   make run   - installs what is missing, builds and starts Clivora
#   make test  - installs what is missing, builds and runs every test headless
#   make package - builds the Debian package clivora_<version>-1_<arch>.deb in $(BUILD)
#   make install - installs the built tree under /usr/local, or under PREFIX=...
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test deps configure build clean bench package install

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

package: build
	cmake --build $(BUILD) --target package

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

bench: build
	bash bench/run-engine-bench.sh

clean:
	rm -rf $(BUILD)
