# The two commands of the README: `make run` and `make test`. Both install what is missing first.
PYTHON := /usr/bin/python3
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
JOBS ?= $(shell nproc)
SOURCE ?= $(CURDIR)

export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

.PHONY: all setup setup-tests configure build build-tests run test test-asan bench clean

all: build

setup:
	@scripts/setup

setup-tests:
	@scripts/setup --tests

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython3_EXECUTABLE=$(PYTHON) >/dev/null

# The product only: the command line, the MCP servers and the Python module.
build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The product and everything the test suite runs (test binaries, listing tools, test-only helpers).
build-tests: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target all vantrel_tests

GRAPH ?= $(BUILD_DIR)/code-graph.tsl

# Builds the code graph of SOURCE (default: this repository) into GRAPH and shows what it holds.
run: build
	@$(BUILD_DIR)/bin/vantrel-cli build $(SOURCE) --output $(GRAPH)
	@$(BUILD_DIR)/bin/vantrel-cli status --output $(GRAPH)
	@for label in File Module Function Class Struct Interface Trait Enum Constant; do \
		$(BUILD_DIR)/bin/vantrel-cli query --graph $(GRAPH) "MATCH (n:$$label) RETURN '$$label' AS label, count(n) AS nodes" \
			--format csv 2>/dev/null | tail -n +2; done
	@for edge in CALLS IMPORTS DEFINES HAS_METHOD EXTENDS IMPLEMENTS USES_TYPE; do \
		$(BUILD_DIR)/bin/vantrel-cli query --graph $(GRAPH) "MATCH ()-[r:$$edge]->() RETURN '$$edge' AS edge, count(r) AS edges" \
			--format csv 2>/dev/null | tail -n +2; done

# pytest runs on JOBS workers, each unit of work (a file, or a part of one marked `spread`) whole on one worker, so
# that module fixtures (a built graph, an oracle's reading of a corpus) are made once, as in a serial run
# (tests/python/conftest.py names the units).
test: setup-tests build-tests
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	@VANTREL_BUILD_DIR=$(abspath $(BUILD_DIR)) $(PYTHON) -m pytest -q -n $(JOBS) --dist loadgroup tests/python

test-asan: setup-tests
	@cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython3_EXECUTABLE=$(PYTHON) \
		-DVANTREL_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS) --target all vantrel_tests
	@cd $(ASAN_BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target benches
	@for b in $(BUILD_DIR)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR)
