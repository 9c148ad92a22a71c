# Two commands: `make run` and `make test`. Both install what is missing first.
PACKAGES := g++ cmake ninja-build pkg-config qt6-base-dev qt6-pdf-dev qt6-svg-dev \
	qt6-image-formats-plugins libglib2.0-dev libfontconfig-dev libssl-dev libheif-dev libgtest-dev \
	libgmock-dev libbenchmark-dev libjpeg-dev libpng-dev zip unzip adwaita-icon-theme \
	fonts-dejavu-core tzdata gtk-update-icon-cache
BENCH_PACKAGES := fd-find hyperfine xvfb xauth valgrind dbus-daemon
JOBS ?= 8
SANITIZE ?= 0

ifeq ($(SANITIZE),1)
TEST_DIR := build/asan
else
TEST_DIR := build/debug
endif
RELEASE_DIR := build/release

.PHONY: run test deps bench-deps configure-release build-release build-program build-test bench clean

deps:
	@./scripts/install-deps.sh $(PACKAGES)

bench-deps:
	@./scripts/install-deps.sh $(PACKAGES) $(BENCH_PACKAGES)

configure-release: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release

build-release: configure-release
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# Only the program: the tests and benchmarks are built by `make test` and `make bench`.
build-program: configure-release
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target corvalume

build-test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVALUME_SANITIZE=$(SANITIZE)
	cmake --build $(TEST_DIR) -j $(JOBS)

run: build-program
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "No display: set DISPLAY or WAYLAND_DISPLAY (on a headless machine: xvfb-run make run)." >&2; exit 1; \
	fi
	./$(RELEASE_DIR)/corvalume

test: build-test
	cd $(TEST_DIR) && ctest -j $(JOBS) --output-on-failure --timeout 300

bench: bench-deps build-release
	@echo "corvalume-bench is at $(RELEASE_DIR)/bench/corvalume-bench; see bench/compare.sh"

clean:
	rm -rf build
