# make run   - installs what is missing, builds and starts the window
# make test  - installs what is missing, builds and runs every test but the package test
# make bench - installs what is missing, builds and runs the kernel benchmarks
# make deb   - builds the Debian package build/smptest_<version>_<arch>.deb
# make package-test - builds, installs, checks and removes that package (root)
# make test-arm64 - installs what is missing, cross-builds for 64-bit Arm and
#                   runs every test under qemu-aarch64

BUILD    ?= build
BUILD_ARM64 ?= build-arm64
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
# apt waits for another package manager that holds the lock instead of failing.
APT_OPTS := -o DPkg::Lock::Timeout=900
PACKAGES := cmake g++ make binutils qt6-base-dev libgl-dev libxkbcommon-dev \
            libx11-dev libbenchmark-dev clang-format xvfb xauth x11-utils \
            librsvg2-bin libxtst-dev weston xwayland qt6-wayland xdotool
# What building the Debian package and checking it the way the package test
# does need besides.
PACKAGE_TOOLS := dpkg-dev file lintian desktop-file-utils appstream man-db

.PHONY: deps configure build run screenshot test bench format deb package-test deps-arm64 test-arm64

# Installs the Debian packages that are missing: as root directly, otherwise
# through sudo; with neither it prints the command to run and stops.
deps:
	@missing=""; \
	for p in $(PACKAGES) $(EXTRA_PACKAGES); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	    if [ "$$(id -u)" = 0 ]; then \
	        apt-get $(APT_OPTS) update && DEBIAN_FRONTEND=noninteractive apt-get $(APT_OPTS) install -y --no-install-recommends $$missing; \
	    elif command -v sudo >/dev/null 2>&1; then \
	        sudo apt-get $(APT_OPTS) update && sudo DEBIAN_FRONTEND=noninteractive apt-get $(APT_OPTS) install -y --no-install-recommends $$missing; \
	    else \
	        echo "Missing Debian packages. Install them with: apt-get install -y$$missing"; exit 1; \
	    fi; \
	fi

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	    echo "smptest needs a graphical display, and DISPLAY is not set: run 'make run' in a desktop session."; \
	    exit 1; \
	fi
	$(BUILD)/app/smptest

screenshot: build
	BUILD=$(BUILD) bash scripts/screenshot.sh

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --label-exclude package

deb: EXTRA_PACKAGES = $(PACKAGE_TOOLS)
deb: build
	cd $(BUILD) && cpack -G DEB

package-test: EXTRA_PACKAGES = $(PACKAGE_TOOLS)
package-test: build
	cd $(BUILD) && ctest --output-on-failure --label-regex package

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target smp_bench smp_window_load
	$(BUILD)/bench/smp_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
	    --benchmark_min_time=0.1 --benchmark_enable_random_interleaving=true
	$(BUILD)/bench/smp_window_load

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# The cross build for AArch64 with Debian's arm64 Qt; ctest runs each test
# program under qemu-aarch64. The host's own packages (cmake, moc, xvfb,
# clang-format) come from deps, the arm64 ones from deps-arm64.
deps-arm64:
	@bash scripts/deps-arm64.sh

test-arm64: deps deps-arm64
	@cmake -S . -B $(BUILD_ARM64) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake \
	    -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD_ARM64) -j $(JOBS)
	cd $(BUILD_ARM64) && ctest --output-on-failure -j $(JOBS) --label-exclude package
	@echo "Test functions skipped under emulation, with their reasons:"
	@grep -h '^SKIP' $(BUILD_ARM64)/Testing/Temporary/LastTest.log || echo "  none"
