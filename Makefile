# Two commands: `make run` and `make test`. Both install what is missing first.
# `make install` puts the Release build under PREFIX (in DESTDIR when given).
PACKAGES := g++ cmake ninja-build pkg-config qt6-base-dev qt6-pdf-dev qt6-svg-dev \
	qt6-image-formats-plugins libglib2.0-dev libglib2.0-bin libfontconfig-dev libssl-dev libheif-dev \
	libgtest-dev libgmock-dev libbenchmark-dev libjpeg-dev libpng-dev zip unzip adwaita-icon-theme \
	fonts-dejavu-core tzdata gtk-update-icon-cache desktop-file-utils
BENCH_PACKAGES := fd-find hyperfine xvfb xauth valgrind dbus-daemon
JOBS ?= 8
SANITIZE ?= 0

ifeq ($(SANITIZE),1)
TEST_DIR := build/asan
else
TEST_DIR := build/debug
endif
RELEASE_DIR := build/release
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: run test install deps bench-deps configure-release build-release build-program build-test bench clean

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

# The program, its modules and its desktop entry. Installed into the live system (no
# DESTDIR), the desktop's list of which programs open which types is brought up to date,
# so "Open With" offers Corvalume for folders at once.
install: build-program
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_DIR) --prefix "$(PREFIX)"
	@if [ -n "$(DESTDIR)" ]; then :; \
	elif command -v update-desktop-database >/dev/null 2>&1; then \
		update-desktop-database -q "$(PREFIX)/share/applications"; \
	else \
		echo "update-desktop-database (desktop-file-utils) not found: skipped; until it runs, \"Open With\" may not offer Corvalume for folders."; \
	fi

bench: bench-deps build-release
	@echo "corvalume-bench is at $(RELEASE_DIR)/bench/corvalume-bench; see bench/compare.sh"

clean:
	rm -rf build
