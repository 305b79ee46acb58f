# Thin wrapper: installs what is missing, configures, builds, tests or runs.
# Everything real lives in CMake; see CMakeLists.txt.

BUILD    ?= build
JOBS     ?= $(shell nproc)
CMAKE_BUILD_TYPE ?= RelWithDebInfo

# Debian packages the build, the tests and `make run` need.
PACKAGES := cmake ninja-build g++ ccache pkg-config \
            libwxgtk3.2-dev libsqlite3-dev sqlite3 libssl-dev \
            libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev \
            xvfb xauth python3 python3-aiosmtpd curl \
            libasound2-dev sox unixodbc-dev libsqliteodbc

# Only `make bench` needs these (the HTTP benchmark runs wrk against our
# server and against nginx).
BENCH_PACKAGES := wrk nginx-light

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all setup configure build test run bench clean

all: build

setup:
	@missing=""; for p in $(PACKAGES) $(EXTRA_PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

configure: setup
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(CMAKE_BUILD_TYPE) \
	    $$(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest -j $(JOBS) --output-on-failure -LE bench --timeout 600

run: build
	cd $(BUILD)/runtime && if [ -n "$$DISPLAY" ]; then ./ZVServer; else xvfb-run -a ./ZVServer; fi

bench:
	$(MAKE) setup EXTRA_PACKAGES="$(BENCH_PACKAGES)"
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BENCH=ON \
	  $$(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
	cmake --build $(BUILD)-bench -j $(JOBS)
	cd $(BUILD)-bench && ctest -L bench --output-on-failure -V

clean:
	rm -rf $(BUILD) $(BUILD)-bench
