BUILD ?= build
JOBS ?= $(shell nproc)
# Second build with AddressSanitizer and UndefinedBehaviorSanitizer (gcc).
SANITIZE_BUILD ?= build-sanitize
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
# libFuzzer targets (clang) and the number of inputs each one runs in the tests.
FUZZ_BUILD ?= build-fuzz
FUZZ_RUNS ?= 20000
FUZZ_FLAGS = -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined

.PHONY: all deps configure build run test check check-format test-normal test-sanitize test-fuzz bench bench-window bench-bells bench-second-start bench-mail clean install uninstall deb

all: build

deps:
	@tools/setup-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@tools/run-chimko.sh $(BUILD)/bin/Chimko

# The contributor's test run: the normal build and the whole suite on it.
test: test-normal

# The longer checks that CI runs after "make test": the formatting of every
# C++ file, the suite again under the sanitizers, and the fuzz targets.
check: check-format test-sanitize test-fuzz

check-format: deps
	@tools/check-format.sh

test-normal: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

# Every test again against the sanitizer build, except those labelled faketime
# (libfaketime deadlocks at start-up with the sanitizer runtime) and package
# (the Debian package is built and installed from the normal build only).
test-sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		"-DCMAKE_CXX_FLAGS=$(SANITIZE_FLAGS)" "-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZE_FLAGS)" >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && \
		ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp:print_suppressions=0 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 1800 -LE 'faketime|package'

test-fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DBUILD_TESTING=OFF -DCHIMKO_FUZZ=ON "-DCMAKE_CXX_FLAGS=$(FUZZ_FLAGS)" >/dev/null
	@cmake --build $(FUZZ_BUILD) --target fuzz_targets -j $(JOBS)
	@tests/fuzz/run.sh $(FUZZ_BUILD)/tests/fuzz $(FUZZ_RUNS)

bench: build
	@for b in $(BUILD)/tests/*_bench; do echo "== $$b"; $$b; done

bench-window: build
	@tests/bench/chimko_window_bench.sh $(BUILD)/bin/Chimko

bench-bells: build
	@tests/bench/bell_latency_bench.py $(BUILD)/bin/Chimko

bench-second-start: build
	@tests/bench/second_start_bench.py $(BUILD)/bin/Chimko

bench-mail: build
	@tests/bench/mail_bench.py $(BUILD)/bin

# Installs like a desktop program (desktop/CMakeLists.txt): both programs in
# $(PREFIX)/lib/chimko, launchers in $(PREFIX)/bin, menu entries and icons in
# $(PREFIX)/share. The list of installed files goes to $(BUILD)/install_manifest.txt.
PREFIX ?= $(HOME)/.local

install: build
	@cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes exactly what the last install from $(BUILD) put in place; the data
# files (next to the programs or in ~/.local/share/chimko) stay.
uninstall:
	@cmake -DMANIFEST="$(abspath $(BUILD))/install_manifest.txt" -P desktop/uninstall.cmake

# The Debian package $(BUILD)/chimko_<version>_amd64.deb (desktop/package.cmake):
# the same files as make install under /usr, dependencies from dpkg-shlibdeps;
# fails when lintian finds an error in it.
deb: build
	@cd $(BUILD) && cpack -G DEB
	@lintian --fail-on error \
		$(BUILD)/chimko_$$($(BUILD)/bin/Chimko --version | awk '{print $$3}')_$$(dpkg --print-architecture).deb

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
