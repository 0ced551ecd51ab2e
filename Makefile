# SPDX-License-Identifier: MIT
# The two set-up commands: "make run" builds and starts the exercise, "make test" builds and runs
# every test. Both install the Debian packages they miss.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30
# The builds below are make too: without this each of them names every folder it enters.
MAKEFLAGS += --no-print-directory

.PHONY: run test deb fuzz-long web

# The programs alone, as a user builds them: no tests, benchmarks or fuzz targets, and warnings
# that are no errors; cmake itself reports only what is wrong.
PROGRAM_ONLY = --log-level=WARNING -DCMAKE_BUILD_TYPE=Release -DGRATING_WERROR=OFF \
  -DGRATING_TESTS=OFF -DGRATING_BENCHMARKS=OFF -DGRATING_FUZZERS=OFF -DGRATING_SANITIZE=OFF

# Running has a folder of its own, so that it never meets the tests' settings and needs none of
# their packages. The program's own end (0) and the break key or the end of piped input (255) are
# no failure of make's; any other exit code is passed on.
run:
	@./tools/install-packages.sh run
	@cmake -S . -B build-run $(PROGRAM_ONLY)
	@cmake --build build-run -j $(JOBS) --target grating grating-key grating-pictures
	@cd build-run && ./grating || { status=$$?; [ $$status -eq 255 ] || exit $$status; }

# Every test: the aarch64 cross build first (an end-to-end test compares its session with this
# machine's), the normal build, the program as make run builds it with warnings as errors (the
# optimiser at that level warns of things the others do not), the unit and stage tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the unit and stage tests of the aarch64 cross
# build under qemu-user, and a short run of each fuzz target when clang is there.
test:
	./tools/install-packages.sh test
	cmake --preset aarch64
	cmake --build build-aarch64 -j $(JOBS)
	mkdir -p build/web-tests
	cp tests/web/package.json tests/web/package-lock.json build/web-tests/
	cd build/web-tests && npm ci --no-audit --no-fund --loglevel=error
	cmake --preset default
	cmake --build build -j $(JOBS)
	ctest --test-dir build --output-on-failure -j $(JOBS)
	cmake --preset release
	cmake --build build-release -j $(JOBS) --target grating grating-key grating-pictures
	cmake --preset sanitize
	cmake --build build-sanitize -j $(JOBS)
	ctest --test-dir build-sanitize --output-on-failure -j $(JOBS) -LE e2e
	ctest --test-dir build-aarch64 --output-on-failure -j $(JOBS) --timeout 300
	if command -v clang++ >/dev/null; then \
	  cmake --preset fuzz -DGRATING_FUZZ_SECONDS=$(FUZZ_SECONDS) && \
	  cmake --build build-fuzz -j $(JOBS) && \
	  ctest --test-dir build-fuzz/fuzz --no-tests=error --output-on-failure -j $(JOBS); \
	else echo "clang++ not found: the fuzz targets are skipped"; fi

# The Debian package, build-deb/grating_<version>_<architecture>.deb, from a build of its own with
# Debian's compiler and linker flags (all hardening on).
BUILD_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb:
	@./tools/install-packages.sh deb
	@cmake -S . -B build-deb $(PROGRAM_ONLY) -DGRATING_DEB_DIR="$(CURDIR)/build-deb" \
	  -DCMAKE_CXX_FLAGS="$$($(BUILD_FLAGS) CPPFLAGS) $$($(BUILD_FLAGS) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(BUILD_FLAGS) LDFLAGS)" \
	  -DCMAKE_MODULE_LINKER_FLAGS="$$($(BUILD_FLAGS) LDFLAGS)"
	@cmake --build build-deb -j $(JOBS) --target deb

# A longer fuzz run: make fuzz-long FUZZ_SECONDS=3600
fuzz-long:
	cmake --preset fuzz -DGRATING_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build build-fuzz -j $(JOBS)
	ctest --test-dir build-fuzz/fuzz --no-tests=error --output-on-failure -j $(JOBS)

# The exercise as a web page: the one file build-web/grating.html, to open from a folder or any web
# server (the build's own files lie in build-web/build).
web:
	./tools/install-packages.sh web
	cmake --preset web
	cmake --build build-web/build -j $(JOBS)
