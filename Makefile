# make run   - installs what is missing, builds and starts the window
# make test  - installs what is missing, builds and runs every test
# make bench - installs what is missing, builds and runs the kernel benchmarks
# make test-sanitize - the tests again under ASan+UBSan and under TSan
# make soak  - ten minutes of the window at 8 workers, with its figures

BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
# apt waits for another package manager that holds the lock instead of failing.
APT_OPTS := -o DPkg::Lock::Timeout=900
PACKAGES := cmake g++ make binutils qt6-base-dev libgl-dev libxkbcommon-dev \
            libx11-dev libbenchmark-dev clang-format xvfb xauth x11-utils

.PHONY: deps configure build run screenshot test test-sanitize bench soak format

# Installs the Debian packages that are missing: as root directly, otherwise
# through sudo; with neither it prints the command to run and stops.
deps:
	@missing=""; \
	for p in $(PACKAGES); do \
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
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The suite built with AddressSanitizer and UndefinedBehaviorSanitizer, then
# with ThreadSanitizer, each in a folder of its own, without the disassembly
# test (it reads the code of an ordinary build) and with fewer random actions.
# The suppression files in tests/sanitizers name only frames of Qt and system
# libraries; a report in the program's own code fails the run.
SANITIZER_JOBS ?= $(JOBS)
SUPPRESSIONS := $(CURDIR)/tests/sanitizers
test-sanitize: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DSMP_SANITIZE=address,undefined >/dev/null
	cmake --build build-asan -j $(SANITIZER_JOBS)
	cd build-asan && SMP_MONKEY_ACTIONS=1000 \
	    ASAN_OPTIONS=detect_leaks=1 \
	    LSAN_OPTIONS=suppressions=$(SUPPRESSIONS)/lsan.supp:print_suppressions=0 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ctest --output-on-failure -j $(SANITIZER_JOBS) -E '^format$$'
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DSMP_SANITIZE=thread >/dev/null
	cmake --build build-tsan -j $(SANITIZER_JOBS)
	cd build-tsan && SMP_MONKEY_ACTIONS=1000 \
	    TSAN_OPTIONS=suppressions=$(SUPPRESSIONS)/tsan.supp:ignore_noninstrumented_modules=1:halt_on_error=1:second_deadlock_stack=1:print_suppressions=0 \
	    ctest --output-on-failure -j $(SANITIZER_JOBS) -E '^format$$'

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target smp_bench smp_window_load
	$(BUILD)/bench/smp_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
	    --benchmark_min_time=0.1 --benchmark_enable_random_interleaving=true
	$(BUILD)/bench/smp_window_load

# Ten minutes of the window at 8 workers on a private X server (not part of
# make test); SOAK_SECONDS shortens it.
SOAK_SECONDS ?= 600
soak: configure
	cmake --build $(BUILD) -j $(JOBS) --target smp_soak
	xvfb-run -a -s "-screen 0 1280x1024x24" $(BUILD)/bench/smp_soak --seconds $(SOAK_SECONDS); \
	    status=$$?; echo "smp_soak: exit status $$status"; exit $$status

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')
