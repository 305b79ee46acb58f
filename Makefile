# Thin wrapper: installs what is missing, configures, builds, tests or runs.
# Everything real lives in CMake; see CMakeLists.txt.

BUILD    ?= build
JOBS     ?= $(shell nproc)
CMAKE_BUILD_TYPE ?= RelWithDebInfo

# Debian packages the build, the tests and `make run` need.  xauth is what
# xvfb-run needs to start its server; curl, sox and python3-aiosmtpd play
# the other side in the HTTP, wave and mail tests; clang and its runtime
# build the HTTP fuzzer; nlohmann-json3-dev writes the servlets' JSON; the
# media library and the GStreamer plugins play recordings in the room
# window; cairo prints to PDF; openbox is the window manager under which
# the window tests look for toolkit warnings and placement, and xdotool
# types and clicks for the tests that drive the built program.  The tests look at pages in chromium and tidy, spreadsheets in
# LibreOffice and printouts through poppler-utils; unixODBC with the SQLite
# ODBC driver carries the legacy ODBC library's tests.
PACKAGES := cmake ninja-build g++ ccache \
            libwxgtk3.2-dev libwxgtk-media3.2-dev libcairo2-dev pkg-config libsqlite3-dev sqlite3 libssl-dev \
            libgtest-dev libgmock-dev clang libclang-rt-14-dev \
            xvfb xauth openbox xdotool python3 python3-aiosmtpd curl \
            libasound2-dev sox nlohmann-json3-dev \
            gstreamer1.0-plugins-base gstreamer1.0-plugins-good fonts-dejavu-core \
            chromium tidy libreoffice-calc-nogui poppler-utils \
            unixodbc-dev odbcinst libsqliteodbc tzdata

# Only `make bench` needs these (the HTTP benchmark runs wrk against our
# server and against nginx).
BENCH_PACKAGES := libbenchmark-dev wrk nginx-light

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
CCACHE_FLAGS = $$(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

# Warnings stop the build in CI (CI=1, as most CI systems set it), so a new
# warning cannot land; a developer's newer compiler with new warnings still
# builds at home.
ifneq ($(CI),)
WERROR := ON
else
WERROR := OFF
endif

# The sanitizer builds: each in a folder of its own, with debug information
# and light optimisation.  The libFuzzer target brings its own
# AddressSanitizer and is left out; so are the windows (their tests need a
# display, which the sanitizer runs do without).  UBSan's reports stop the test that
# caused them (see CMakeLists.txt), LeakSanitizer runs at every test's exit.
SANITIZE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_FUZZ=OFF -DZV_GUI=OFF -DZV_WERROR=$(WERROR)
ASAN_FLAGS := $(SANITIZE_FLAGS) -DZV_SANITIZE=address,undefined
TSAN_FLAGS := $(SANITIZE_FLAGS) -DZV_SANITIZE=thread
ASAN_ENV := ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1 \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The tests that run code on several threads (CTest label `threads`).
TSAN_ENV := TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp"

.PHONY: all setup configure build test test-asan test-tsan run bench clean

all: build

setup:
	@missing=""; for p in $(PACKAGES) $(EXTRA_PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

# $(call configure_tree,<folder>,<cmake -D flags>): configures a build folder
# when it is new or when the flags asked for changed since the last time.
define configure_tree
	@flags="$(strip $(2))"; \
	if [ ! -f $(1)/build.ninja ] || [ "$$(cat $(1)/.zv-flags 2>/dev/null)" != "$$flags" ]; then \
	  cmake -S . -B $(1) -G Ninja $$flags $(CCACHE_FLAGS) && echo "$$flags" > $(1)/.zv-flags; \
	fi
endef

configure: setup
	$(call configure_tree,$(BUILD),-DCMAKE_BUILD_TYPE=$(CMAKE_BUILD_TYPE) -DZV_WERROR=$(WERROR))

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The display the tests share never resets (-noreset): an X server that
# resets when its last client leaves refuses whoever connects meanwhile.
test: build
	cd $(BUILD) && xvfb-run -a -s "-noreset -screen 0 1280x1024x24" ctest -j $(JOBS) --output-on-failure -LE bench --timeout 600

test-asan: setup
	$(call configure_tree,$(BUILD)-asan,$(ASAN_FLAGS))
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && $(ASAN_ENV) ctest -j $(JOBS) --output-on-failure -LE 'bench|gui' --timeout 1200

test-tsan: setup
	$(call configure_tree,$(BUILD)-tsan,$(TSAN_FLAGS))
	cmake --build $(BUILD)-tsan -j $(JOBS)
	cd $(BUILD)-tsan && $(TSAN_ENV) ctest -j $(JOBS) --output-on-failure -L threads -LE 'bench|gui' --timeout 1800

# Quit ends the program with 255, the room window's Exit with 0: both are an
# operator's normal end, not a failed recipe.  Without a display the program
# serves without windows (nobody could click on an invisible one).
run: build
	cd $(BUILD)/runtime && { ./ZVServer; status=$$?; [ $$status -eq 0 ] || [ $$status -eq 255 ]; }

bench:
	$(MAKE) setup EXTRA_PACKAGES="$(BENCH_PACKAGES)"
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BENCH=ON $(CCACHE_FLAGS)
	cmake --build $(BUILD)-bench -j $(JOBS)
	cd $(BUILD)-bench && ctest -L bench --output-on-failure -V

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-tsan
