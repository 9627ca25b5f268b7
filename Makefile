# make run   - installs what is missing, builds and starts the window
# make test  - installs what is missing, builds and runs every test but the package test
# make bench - installs what is missing, builds and runs the kernel benchmarks
# make deb   - builds the Debian package build/smptest_<version>_<arch>.deb
# make package-test - builds, installs, checks and removes that package (root;
#                    a plain ctest skips it)
# make test-arm64 - installs what is missing, cross-builds for 64-bit Arm and
#                   runs every test under qemu-aarch64
# make test-armhf, make test-riscv64 - the same for 32-bit Arm (qemu-arm) and
#                   RISC-V 64 (qemu-riscv64, in a Debian 13 root, removed afterwards)
# make test-debian13 - make test, make package-test and make test-windows in
#                      a fresh Debian 13 root, removed afterwards, and this
#                      machine's package installed and started there (root)
# make test-debian-testing - the same in a fresh Debian testing root; where
#                      testing has no Wine, make windows instead of make
#                      test-windows (root)
# make test-sanitize - the tests again under ASan+UBSan (make test-asan) and
#                      under TSan (make test-tsan)
# make soak  - ten minutes of the window at 8 workers, with its figures
# make test-toolchains - the program and its machine-code check in each build
#                   configuration users and packagers make (GCC, Clang, LTO);
#                   make toolchain-<name> runs one of them
# make test-core - the core and the workers built and tested without Qt
# make windows - installs what is missing, cross-builds the Windows program
#                build/windows/smptest.exe, its installer and its zip
# make test-windows - installs what is missing, builds, and runs the Windows
#                build's tests under Wine (a private prefix and X server)
# make test-windows-arm64 - builds the Windows on Arm program (its run time
#                from Debian's sources, cached outside the tree) and runs its
#                tests under arm64 Wine in an arm64 Debian root through qemu (root)
# make screenshot, make screenshot-windows, make screenshot-desktop - the
#                pictures of the window, in build/pictures/; with
#                UPDATE_PICTURES=1 the documentation's own in docs/
#
# Every build is a preset of CMakePresets.json (cmake --list-presets), in
# build/ (the preset default) or build/<preset>/: these targets install what
# a preset needs and run it; docs/building.md has the rest.

BUILD    := build
BUILD_WINDOWS := build/windows
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
# cmake --build and ctest run this many jobs at once unless told otherwise.
CMAKE_BUILD_PARALLEL_LEVEL ?= $(JOBS)
CTEST_PARALLEL_LEVEL ?= $(JOBS)
export CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL
# apt waits for another package manager that holds the lock instead of failing.
APT_OPTS := -o DPkg::Lock::Timeout=900
PACKAGES := cmake g++ make binutils qt6-base-dev libgl-dev libxkbcommon-dev \
            libx11-dev libbenchmark-dev clang-format xvfb xauth x11-utils \
            librsvg2-bin libxtst-dev weston xwayland qt6-wayland xdotool \
            fonts-dejavu-core fonts-noto-core fonts-liberation fonts-cantarell \
            at-spi2-core dbus-daemon python3-gi gir1.2-atspi-2.0 doctest-dev \
            openbox xfwm4 sway
# What the Windows cross build needs: mingw-w64, CMake, the icon's tools,
# NSIS and zip for the packages (make windows installs these alone).
WINDOWS_BUILD_PACKAGES := cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
            librsvg2-bin icoutils nsis zip doctest-dev
# What its tests under Wine need besides: Wine, its fonts and a private X
# server, and xdotool to drag with its pointer.
WINE_PACKAGES := wine64 fonts-wine xvfb xauth x11-utils xdotool
WINDOWS_PACKAGES := $(WINDOWS_BUILD_PACKAGES) $(WINE_PACKAGES)
# What building the Debian package and checking it the way the package test
# does need besides.
PACKAGE_TOOLS := dpkg-dev file lintian desktop-file-utils appstream man-db devscripts

.PHONY: deps configure build run screenshot test test-sanitize test-asan test-tsan test-toolchains \
        bench soak format deb package-test test-debian13 test-debian-testing test-core windows \
        deps-arm64 deps-armhf test-arm64 test-armhf test-riscv64 cross-workflow \
        test-windows bench-scaling screenshot-windows screenshot-desktop \
        bench-worker test-windows-arm64

# configure, build and test one preset ($(call workflow,PRESET)).
workflow = cmake --preset $(1) && cmake --build --preset $(1) && ctest --preset $(1)

# What the user asked make for, also in the makes this one starts.
SMP_MAKE_GOALS ?= $(if $(MAKECMDGOALS),$(MAKECMDGOALS),deps)
export SMP_MAKE_GOALS

# Installs the Debian packages that are missing: as root directly, otherwise
# through sudo; with neither it prints the command to run as root, and stops.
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
	        echo "Missing Debian packages. As root, run: apt-get install -y$$missing"; \
	        echo "then run 'make $(SMP_MAKE_GOALS)' again."; exit 1; \
	    fi; \
	fi

configure: deps
	cmake --preset default

build: configure
	cmake --build --preset default

# The window needs a display: make run asks for one before it installs or
# builds anything, and stops with one line saying what to do when there is
# none (scripts/display-check.sh).
ifneq ($(filter run,$(MAKECMDGOALS)),)
NO_DISPLAY := $(shell bash scripts/display-check.sh "make run")
ifneq ($(NO_DISPLAY),)
$(error $(NO_DISPLAY))
endif
endif
run: build
	$(BUILD)/qt/smptest

# The pictures are taken on private X servers (no display of the user's is
# needed) into build/pictures/, outside the tracked tree; UPDATE_PICTURES=1
# writes the documentation's pictures in docs/ instead.
PICTURES := $(if $(filter 1,$(UPDATE_PICTURES)),docs,$(BUILD)/pictures)
screenshot: build
	OUTPUT=$(PICTURES)/smptest.png BUILD=$(BUILD) bash scripts/screenshot.sh

# The Windows window under Wine at 96 and 144 dpi, and the installed package's
# window under openbox (make package-test's package, installed by hand:
# apt install ./build/smptest_*.deb); ImageMagick's import takes them.
screenshot-windows: EXTRA_PACKAGES = $(WINDOWS_PACKAGES) imagemagick
screenshot-windows: deps
	$(MAKE) --no-print-directory windows
	bash scripts/wine-screenshot.sh $(PICTURES)/smptest-windows.png $(BUILD_WINDOWS)/smptest.exe
	bash scripts/wine-screenshot.sh --dpi 144 $(PICTURES)/smptest-windows-144dpi.png \
	    $(BUILD_WINDOWS)/smptest.exe
screenshot-desktop: EXTRA_PACKAGES = openbox imagemagick
screenshot-desktop: deps
	OUTPUT=$(PICTURES)/smptest-desktop.png bash scripts/desktop-screenshot.sh

test: build
	ctest --preset default

deb: EXTRA_PACKAGES = $(PACKAGE_TOOLS)
deb: build
	cd $(BUILD) && cpack -G DEB

package-test: EXTRA_PACKAGES = $(PACKAGE_TOOLS)
package-test: build
	ctest --preset package

# The tests under AddressSanitizer and UndefinedBehaviorSanitizer, then under
# ThreadSanitizer (the presets asan and tsan; what they leave out and why is
# in CMakePresets.json). The suppressions in tests/sanitizers name only frames
# of Qt and system libraries: a report in the program's own code fails.
test-sanitize: test-asan test-tsan
test-asan test-tsan: test-%: deps
	$(call workflow,$*)

# The compiler matrix: the program and its machine-code check in each build
# configuration users and packagers make, each built from nothing in
# build/toolchain-<name>/ with what its line adds to the preset default: the
# build types, link-time optimisation, -O3 -march=x86-64-v3 (on x86-64), the
# vectorisers asked for by name, Debian's hardening flags, and Clang with and
# without LTO and lld. The check must pass in every one; a failed one does
# not stop the others.
TOOLCHAIN_debug             := -DCMAKE_BUILD_TYPE=Debug
TOOLCHAIN_relwithdebinfo    := -DCMAKE_BUILD_TYPE=RelWithDebInfo
TOOLCHAIN_minsizerel        := -DCMAKE_BUILD_TYPE=MinSizeRel
TOOLCHAIN_release-ipo       := -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON
TOOLCHAIN_o3-x86-64-v3      := '-DCMAKE_CXX_FLAGS=-O3 -march=x86-64-v3'
TOOLCHAIN_release-vectorize := '-DCMAKE_CXX_FLAGS=-ftree-loop-vectorize -ftree-slp-vectorize'
TOOLCHAIN_hardening         := -DCMAKE_BUILD_TYPE=None --toolchain $(CURDIR)/cmake/dpkg-buildflags.cmake
TOOLCHAIN_clang             := --toolchain $(CURDIR)/cmake/clang.cmake
TOOLCHAIN_clang-lto-lld     := --toolchain $(CURDIR)/cmake/clang.cmake \
                               -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld
TOOLCHAINS := $(sort $(patsubst TOOLCHAIN_%,%,$(filter TOOLCHAIN_%,$(.VARIABLES))))
ifneq ($(shell uname -m),x86_64)
TOOLCHAINS := $(filter-out o3-x86-64-v3,$(TOOLCHAINS))
endif
# The Clang is the newest clang-N the release has, installed or in apt's
# lists, or the one CLANG_VERSION=N names; it is installed with its linker,
# its LLVM tools (llvm-ar for LTO) and its runtime libraries (the sanitizers'
# and profilers' libclang_rt, which the flag checks of configure_rejects link
# against), and cmake/clang.cmake builds with it.
ifeq ($(origin CLANG_VERSION),undefined)
ifneq ($(filter test-toolchains toolchain-clang%,$(MAKECMDGOALS)),)
CLANG_VERSION := $(shell { ls /usr/bin/clang++-[0-9]* 2>/dev/null | sed 's/.*-//'; \
                   apt-cache search --names-only '^clang-[0-9]+$$' 2>/dev/null | cut -d' ' -f1 | \
                   sed 's/^clang-//'; } | grep -x '[0-9]*' | sort -n | tail -n 1)
endif
endif
export CLANG_VERSION
CLANG_PACKAGES = $(foreach p,clang lld llvm libclang-rt,$(p)-$(CLANG_VERSION)$(if $(filter libclang-rt,$(p)),-dev))
test-toolchains: EXTRA_PACKAGES = $(if $(CLANG_VERSION),$(CLANG_PACKAGES)) dpkg-dev
test-toolchains: deps
	rm -rf $(addprefix $(BUILD)/toolchain-,$(TOOLCHAINS))
	@start=$$(date +%s); $(MAKE) --no-print-directory -k $(addprefix toolchain-,$(TOOLCHAINS)); status=$$?; \
	    echo "test-toolchains: $(words $(TOOLCHAINS)) configurations in $$(($$(date +%s) - start)) s"; \
	    exit $$status
toolchain-%:
	@start=$$(date +%s); dir=$(BUILD)/toolchain-$*; \
	    cmake --preset default -B $$dir $(TOOLCHAIN_$*) && \
	    cmake --build $$dir --target smptest tst_disassembly && \
	    ctest --test-dir $$dir -R '^tst_disassembly$$' --output-on-failure --no-tests=error; status=$$?; \
	    if [ $$status = 0 ]; then echo "$@: passed in $$(($$(date +%s) - start)) s"; \
	    else echo "$@: FAILED in $$(($$(date +%s) - start)) s"; fi; exit $$status

# The core and the workers with no Qt on the include path: a Qt header in
# core/ or workers/ fails to build here.
test-core: EXTRA_PACKAGES = doctest-dev
test-core: deps
	$(call workflow,no-qt)

# The Windows program, cross-built with mingw-w64 (cmake/x86_64-w64-mingw32.cmake):
# the program, a stripped copy to ship, the installer and the zip.
windows: PACKAGES = $(WINDOWS_BUILD_PACKAGES)
windows: deps
	cmake --preset windows
	cmake --build --preset windows
	@ls -l $(BUILD_WINDOWS)/*.exe $(BUILD_WINDOWS)/*.zip

# The Windows build's tests under Wine, in one session of a fresh prefix and
# a private X server (scripts/wine-session.sh).
test-windows: EXTRA_PACKAGES = $(WINDOWS_PACKAGES)
test-windows: deps
	$(MAKE) --no-print-directory windows
	bash scripts/wine-session.sh --dir $(BUILD_WINDOWS)/wine-session -- ctest --preset windows

# The Windows on Arm program (cmake/aarch64-w64-mingw32.cmake: Debian's clang
# and a run time built from Debian's sources by
# scripts/windows-arm64-toolchain.sh, which the configure runs) and its tests
# under Debian's arm64 Wine, in an arm64 Debian root through qemu-aarch64
# (scripts/wine-arm64-session.sh).
WINDOWS_ARM64_PACKAGES := cmake make clang-19 lld-19 llvm-19 dpkg-dev ninja-build librsvg2-bin \
            icoutils nsis zip doctest-dev xvfb xauth x11-utils xdotool mmdebstrap arch-test
test-windows-arm64: EXTRA_PACKAGES = $(WINDOWS_ARM64_PACKAGES)
test-windows-arm64: deps
	cmake --preset windows-arm64
	cmake --build --preset windows-arm64
	bash scripts/wine-arm64-session.sh --dir $(BUILD)/windows-arm64/wine-session -- \
	    ctest --preset windows-arm64

bench: build
	$(BUILD)/bench/smp_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
	    --benchmark_min_time=0.1 --benchmark_enable_random_interleaving=true
	$(BUILD)/bench/smp_window_load
	xvfb-run -a -s "-screen 0 1280x1024x24" $(BUILD)/bench/smp_calibration
	$(MAKE) --no-print-directory bench-scaling
	$(MAKE) --no-print-directory bench-worker

# Benchmarks of the Linux program and of the Windows program under Wine, run
# one after the other in the same run: bench-scaling, the sine's 2-worker
# over 1-worker ratio; bench-worker, a worker's published pass rate over its
# bare kernel's at the shortest pass, on the system's clock and on a 2 us one.
bench-scaling: BENCH_PROGRAM = smp_scaling
bench-worker: BENCH_PROGRAM = smp_worker_overhead
bench-scaling bench-worker: EXTRA_PACKAGES = $(WINDOWS_PACKAGES)
bench-scaling bench-worker: configure
	cmake --build --preset default --target $(BENCH_PROGRAM)
	cmake --preset windows
	cmake --build --preset windows --target $(BENCH_PROGRAM)
	$(BUILD)/bench/$(BENCH_PROGRAM)
	cd $(BUILD_WINDOWS) && bash $(CURDIR)/scripts/wine-session.sh --dir wine-bench -- \
	    bash $(CURDIR)/scripts/wine-run.sh bench/$(BENCH_PROGRAM).exe

# Ten minutes of the window at 8 workers on a private X server (not part of
# make test); SOAK_SECONDS shortens it.
SOAK_SECONDS ?= 600
soak: configure
	cmake --build --preset default --target smp_soak
	xvfb-run -a -s "-screen 0 1280x1024x24" $(BUILD)/bench/smp_soak --seconds $(SOAK_SECONDS); \
	    status=$$?; echo "smp_soak: exit status $$status"; exit $$status

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# The cross builds for AArch64 and 32-bit Arm (ARMv7-A, Debian armhf) with
# Debian's Qt of that architecture by multiarch; ctest runs each test program
# under qemu-aarch64 or qemu-arm. The host's own packages (cmake, moc, xvfb,
# clang-format) come from deps, the others from deps-arm64 and deps-armhf.
deps-arm64 deps-armhf: deps-%:
	@bash scripts/deps-cross.sh $*

test-arm64 test-armhf: test-%: deps deps-%
	$(MAKE) --no-print-directory cross-workflow PRESET=$*

# The preset of a cross build (PRESET=arm64, armhf, riscv64) and the test
# functions it skipped under emulation.
cross-workflow:
	$(call workflow,$(PRESET))
	@echo "Test functions skipped under emulation, with their reasons:"
	@grep -h '^SKIP' $(BUILD)/$(PRESET)/Testing/Temporary/LastTest.log || echo "  none"

# The cross build for RISC-V 64 (Debian riscv64): Qt for riscv64 is in Debian
# 13 only, so the preset riscv64 runs in a Debian 13 root, unpacked afresh from
# the tarball in build/roots that the first run makes, and removed afterwards
# (scripts/test-riscv64.sh, root).
test-riscv64:
	@bash scripts/test-riscv64.sh

# The README's test command, the package test and the Windows suite in a
# fresh root of Debian 13 or of Debian testing, built with mmdebstrap from
# this machine's Debian mirror and removed afterwards (scripts/test-debian.sh;
# testing without Wine builds the Windows program and skips its tests). Each
# root also installs this machine's package (make deb) and starts it.
HOST_DEB = $$(ls -t $(BUILD)/smptest_*_$$(dpkg --print-architecture).deb | head -n 1)
test-debian13: deb
	@HOST_PACKAGE=$(HOST_DEB) bash scripts/test-debian.sh trixie
test-debian-testing: deb
	@HOST_PACKAGE=$(HOST_DEB) bash scripts/test-debian.sh testing

# ---------------------------------------------------------------------------
# Releases (docs/releases.md)
# make release - every download of the checked-out commit in release/: the
#                amd64, arm64, armhf and riscv64 Debian packages (riscv64 in a
#                Debian 13 root made and removed again: needs root), the
#                Windows installer and zip, the source tarball and SHA256SUMS,
#                byte for byte the same wherever and whenever they are built
# make test-reproducible - make release in two clones (other paths, times,
#                umask, time zone, locale) and from its tarball, compared;
#                one Debian 13 root serves the three riscv64 builds
RELEASE_PACKAGES := $(WINDOWS_PACKAGES) dpkg-dev file
.PHONY: release test-reproducible

release: PACKAGES += $(RELEASE_PACKAGES)
release: deps deps-arm64 deps-armhf
	JOBS=$(JOBS) bash scripts/release.sh

test-reproducible: PACKAGES += $(RELEASE_PACKAGES) diffoscope-minimal
test-reproducible: deps deps-arm64 deps-armhf
	JOBS=$(JOBS) bash scripts/test-reproducible.sh

# make test-arm64-package, make test-armhf-package - the package of the cross
#                build: unpacked, checked, and its program started under qemu
#                against Debian's Qt of that architecture; the riscv64
#                package's test runs in make test-riscv64's Debian 13 root,
#                after its tests (the riscv64 folder built once).
.PHONY: test-arm64-package test-armhf-package cross-package-test
test-arm64-package test-armhf-package: PACKAGES += $(PACKAGE_TOOLS)
test-arm64-package test-armhf-package: test-%-package: deps deps-%
	$(MAKE) --no-print-directory cross-package-test ARCH=$* PRESET=$*

# The package test of a cross build folder (ARCH, PRESET), its packages
# installed; cpack then installs without building the whole folder first.
cross-package-test:
	cmake --preset $(PRESET) -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
	cmake --build --preset $(PRESET) --target smptest tst_realwindow
	bash tests/cross_package_test.sh $(ARCH) $(CURDIR) $(BUILD)/$(PRESET)
