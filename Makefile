# The two set-up commands: "make run" builds and starts the exercise, "make test" builds and runs
# every test. Both install the Debian packages they miss.
JOBS ?= $(shell nproc)

.PHONY: run test build

run:
	./tools/install-packages.sh run
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DGRATING_TESTS=OFF -DGRATING_BENCHMARKS=OFF
	cmake --build build -j $(JOBS)
	cd build && ./grating

test:
	./tools/install-packages.sh test
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRATING_WERROR=ON
	cmake --build build -j $(JOBS)
	ctest --test-dir build --output-on-failure -j $(JOBS)
