# Wraps the two commands of the README. Everything else is CMake's business.
BUILD ?= build
JOBS ?= $(shell nproc)
ROOT := $(CURDIR)

.PHONY: all deps configure build play deb test bench clean rpi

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
	rm -rf $(BUILD) $(BENCH_BUILD) $(RPI_BUILD)
