# The two set-up commands: "make run" builds and starts the exercise, "make test" builds and runs
# every test. Both install the Debian packages they miss.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30

.PHONY: run test fuzz-long web

run:
	./tools/install-packages.sh run
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS) --target grating
	cd build && ./grating

# Every test: the normal build, the unit and stage tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short run of each fuzz target when clang is there.
test:
	./tools/install-packages.sh test
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error
	cmake --preset default
	cmake --build build -j $(JOBS)
	ctest --test-dir build --output-on-failure -j $(JOBS)
	cmake --preset sanitize
	cmake --build build-sanitize -j $(JOBS)
	ctest --test-dir build-sanitize --output-on-failure -j $(JOBS) -LE e2e
	if command -v clang++ >/dev/null; then \
	  cmake --preset fuzz -DGRATING_FUZZ_SECONDS=$(FUZZ_SECONDS) && \
	  cmake --build build-fuzz -j $(JOBS) && \
	  ctest --test-dir build-fuzz/fuzz --no-tests=error --output-on-failure -j $(JOBS); \
	else echo "clang++ not found: the fuzz targets are skipped"; fi

# A longer fuzz run: make fuzz-long FUZZ_SECONDS=3600
fuzz-long:
	cmake --preset fuzz -DGRATING_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build build-fuzz -j $(JOBS)
	ctest --test-dir build-fuzz/fuzz --no-tests=error --output-on-failure -j $(JOBS)

# The exercise as a web page: build-web/grating.html with grating.js and grating.wasm beside it,
# for any static web server.
web:
	./tools/install-packages.sh web
	cmake --preset web
	cmake --build build-web -j $(JOBS)
