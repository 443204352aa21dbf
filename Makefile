# make run   installs what is missing, builds everything and starts the program on the current display
# make test  the same set-up and build, then every test suite
BUILD ?= build
JOBS ?= $(shell nproc)
# The Node that tools/install-node.sh installs when the system's is older than 20.19 comes first.
export PATH := $(CURDIR)/tools/node/node_modules/.bin:$(PATH)

# make fuzz  the page-message fuzzer (clang, libFuzzer, ASan+UBSan) in build-fuzz for FUZZ_TIME seconds
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 600
FUZZ_JOBS ?= 2

.PHONY: all deps build run test test-unit test-web test-e2e fuzz clean

all: build

deps:
	tools/install-deps.sh
	@if [ ! -f web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then \
	  cd web && npm ci --no-audit --no-fund; fi

build: deps
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/ruvelozibo

test: build
	@status=0; \
	$(MAKE) --no-print-directory test-unit || status=1; \
	$(MAKE) --no-print-directory test-web || status=1; \
	$(MAKE) --no-print-directory test-e2e || status=1; \
	exit $$status

test-unit:
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-web:
	cd web && npx tsc --noEmit && npx vitest run

# The updater's checks need the update test build (never part of the program's own build).
# A runner that cannot run is a failure, not a pass (run.sh itself fails when its tools are missing).
test-e2e:
	@if [ ! -f tests/e2e/run.sh ]; then echo "test-e2e: tests/e2e/run.sh is missing" >&2; exit 1; fi
	@if [ ! -x tests/e2e/run.sh ]; then echo "test-e2e: tests/e2e/run.sh is not executable" >&2; exit 1; fi
	cmake --build $(BUILD) --target update_e2e
	tests/e2e/run.sh $(BUILD)/ruvelozibo

# New inputs go to $(FUZZ_BUILD)/corpus; the kept cases in tests/fuzz/corpus seed the run.
fuzz: deps
	tools/install-deps.sh fuzz
	CC=clang-16 CXX=clang++-16 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DRZ_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target rz_page_fuzz
	mkdir -p $(FUZZ_BUILD)/corpus
	cd $(FUZZ_BUILD) && ASAN_OPTIONS=detect_leaks=0 ./rz_page_fuzz -max_total_time=$(FUZZ_TIME) -jobs=$(FUZZ_JOBS) \
	  -workers=$(FUZZ_JOBS) -max_len=4096 -timeout=30 -rss_limit_mb=4096 corpus ../tests/fuzz/corpus

clean:
	rm -rf $(BUILD) web/dist
