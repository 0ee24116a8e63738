# Wraps the two commands of the README. Everything else is CMake's business.
BUILD ?= build
JOBS ?= $(shell nproc)
ROOT := $(CURDIR)

.PHONY: all deps configure build play deb test bench fuzz long-run clean rpi rpi-armhf windows

# What playing needs: the programs and the showcase with its music (no tests, sanitizer
# builds or benchmarks), so that a newcomer's first picture comes quickly.
PLAY_TARGETS := korplayer korpack korrender showcase_package

all: build

deps:
	@scripts/install-deps

configure: deps
	@mkdir -p $(BUILD)
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo > $(BUILD)/configure.log 2>&1 \
		|| { cat $(BUILD)/configure.log; exit 1; }

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

# Plays the bundled showcase production, from korplayer's launcher window. Without a display
# there is nothing to watch, so the production is rendered offline instead: frames and one
# contact sheet of them.
SHOWCASE := $(ROOT)/$(BUILD)/showcase
play: configure
	@cmake --build $(BUILD) -j$(JOBS) --target $(PLAY_TARGETS)
	@if [ -n "$$DISPLAY" ]; then cd $(SHOWCASE) && $(ROOT)/$(BUILD)/korplayer; else \
		echo "No display: rendering the showcase with korrender instead of playing it."; \
		rm -rf $(SHOWCASE)/frames && mkdir -p $(SHOWCASE)/frames && \
		$(ROOT)/$(BUILD)/korrender --size 640x360 --from 0 --to end --fps 4 \
			--out $(SHOWCASE)/frames/frame%04d.png --sheet $(SHOWCASE)/contact-sheet.png \
			$(SHOWCASE)/showcase.dpk > $(SHOWCASE)/frames/frames.txt && \
		echo "Frames: $(SHOWCASE)/frames/ (times in frames.txt)" && \
		echo "Contact sheet: $(SHOWCASE)/contact-sheet.png" && \
		echo "Music: $(SHOWCASE)/showcase.ogg"; fi

# The Debian package, made by CPack into $(BUILD)/: the programs, the showcase, the manual pages.
deb: configure
	@cmake --build $(BUILD) -j$(JOBS) --target $(PLAY_TARGETS) man_pages debian_changelog
	@cd $(BUILD) && cpack -G DEB

# Every test, headless: unit, gl, e2e, fuzz, asan and tsan.
test: build
	@scripts/run-headless ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# Every benchmark, built in Release (what packagers and many users build) in its own folder,
# and one table of its figures against their bars (headless, for those that draw). Fails
# when a figure falls short.
BENCH_BUILD ?= build-release
bench: deps
	@mkdir -p $(BENCH_BUILD)
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=OFF \
		-DKORVANE_ASAN=OFF -DKORVANE_BENCH=ON > $(BENCH_BUILD)/configure.log 2>&1 \
		|| { cat $(BENCH_BUILD)/configure.log; exit 1; }
	@cmake --build $(BENCH_BUILD) -j$(JOBS) --target benchmarks
	@scripts/run-headless scripts/bench-table $(BENCH_BUILD)/bench

# Coverage-guided fuzzing of every parser of outside input, FUZZ_SECONDS (default 300) per
# target, with clang in its own folder; what is found is merged into tests/fuzz/corpus/ and
# one table is printed. Not part of `make test`, which replays those corpora.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
fuzz: deps
	@FUZZ_BUILD=$(ROOT)/$(FUZZ_BUILD) FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(JOBS) scripts/fuzz

# The long runs of the showcase (minutes, not part of `make test`): loaded and released 200
# times and played for 20,000 frames in one process, then 20,000 frames of korrender; fails
# when resident memory or the live GL objects grow.
long-run: configure
	@cmake --build $(BUILD) -j$(JOBS) --target long_run korrender showcase_package
	@scripts/run-headless scripts/long-run $(BUILD)

# The Raspberry Pi player on OpenGL ES 2, in its own folder: build-rpi/korplayer, with korpack
# and the showcase (with the KTX twins of its images) beside it. Off a Pi it runs on Mesa's EGL
# in an X window of the screen's size.
RPI_BUILD ?= build-rpi
rpi: deps
	@mkdir -p $(RPI_BUILD)
	@cmake -S . -B $(RPI_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_RPI=ON \
		-DKORVANE_TESTS=OFF -DKORVANE_BENCH=OFF -DKORVANE_ASAN=OFF \
		> $(RPI_BUILD)/configure.log 2>&1 || { cat $(RPI_BUILD)/configure.log; exit 1; }
	@cmake --build $(RPI_BUILD) -j$(JOBS) --target korplayer korpack showcase_package

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(RPI_BUILD) $(RPI_ARMHF_BUILD) $(WINDOWS_BUILD)

# The cross builds, each in its own folder with its own install step (cross toolchains, the
# armhf and i386 architectures, qemu and wine: more than building and testing here needs).
CCACHE := $(shell command -v ccache 2>/dev/null)
CROSS_OPTIONS = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_ASAN=OFF -DKORVANE_BENCH=OFF \
	$(if $(CCACHE),-DCMAKE_C_COMPILER_LAUNCHER=$(CCACHE) -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE))
export CCACHE_BASEDIR ?= $(abspath $(ROOT)/..)

# The Raspberry Pi's processor: the Pi player and the unit tests of the Pi build cross-built
# for armhf, and the unit tests run under qemu-user.
RPI_ARMHF_BUILD ?= build-rpi-armhf
RPI_ARMHF_OPTIONS ?= -DKORVANE_RPI=ON
rpi-armhf:
	@scripts/install-deps cross
	@mkdir -p $(RPI_ARMHF_BUILD)
	@cmake -S . -B $(RPI_ARMHF_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(ROOT)/cmake/toolchain-armhf.cmake \
		$(CROSS_OPTIONS) -DKORVANE_GTEST_SOURCE=/usr/src/googletest $(RPI_ARMHF_OPTIONS) \
		> $(RPI_ARMHF_BUILD)/configure.log 2>&1 || { cat $(RPI_ARMHF_BUILD)/configure.log; exit 1; }
	@cmake --build $(RPI_ARMHF_BUILD) -j$(JOBS) --target korplayer unit_tests
	@ctest --test-dir $(RPI_ARMHF_BUILD) -L '^unit$$' --output-on-failure -j$(JOBS)

# The Windows build with mingw-w64 (i686): the engine, korpack.exe, the display log and the
# engine's unit tests, run under wine in a wine prefix of the build's own. The player,
# korplayer_nomodplug.exe, needs SDL 1.2, GLEW and speexdsp for mingw-w64, which Debian does
# not package: make windows SDL_DIR=... GLEW_DIR=... SPEEXDSP_DIR=...
WINDOWS_BUILD ?= build-windows
WINDOWS_DIRS = $(foreach d,SDL_DIR GLEW_DIR SPEEXDSP_DIR,$(if $($(d)),-D$(d)=$(abspath $($(d)))))
windows:
	@scripts/install-deps cross
	@mkdir -p $(WINDOWS_BUILD)
	@cmake -S . -B $(WINDOWS_BUILD) \
		-DCMAKE_TOOLCHAIN_FILE=$(ROOT)/cmake/toolchain-mingw-i686.cmake $(CROSS_OPTIONS) \
		$(WINDOWS_DIRS) > $(WINDOWS_BUILD)/configure.log 2>&1 \
		|| { cat $(WINDOWS_BUILD)/configure.log; exit 1; }
	@grep -h '^-- korplayer_nomodplug' $(WINDOWS_BUILD)/configure.log || true
	@cmake --build $(WINDOWS_BUILD) -j$(JOBS)
	@export WINEPREFIX=$(ROOT)/$(WINDOWS_BUILD)/wine WINEDEBUG=-all \
		WINEDLLOVERRIDES="mscoree,mshtml=" && wineboot --init > /dev/null 2>&1; \
		ctest --test-dir $(WINDOWS_BUILD) -L windows --output-on-failure
