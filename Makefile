BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench bench-window clean

all: build

deps:
	@tools/setup-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@tools/run-chimko.sh $(BUILD)/bin/Chimko

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

bench: build
	@for b in $(BUILD)/tests/*_bench; do echo "== $$b"; $$b; done

bench-window: build
	@tests/bench/chimko_window_bench.sh $(BUILD)/bin/Chimko

clean:
	rm -rf $(BUILD)
