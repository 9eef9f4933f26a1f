# Lorvi's Crosswords: the two everyday commands are `make run` and `make test`.
BUILD_DIR ?= build
SAN_DIR   ?= build-sanitize
BENCH_DIR ?= build-bench
COMPARE_DIR = build-compare
FUZZ_DIR  ?= build-fuzz
FUZZ_TIME ?= 20
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

.PHONY: deps configure build display-check run test sanitize bench bench-build fuzz lint format format-check clean

deps:
	@./scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Without a display that answers, says so before anything is installed or
# built.
display-check:
	@./scripts/display-check

# Installs and builds what is missing of the program (not the tests), then
# starts it on the user's display.
run: display-check
	@$(MAKE) --no-print-directory configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target lorviscrosswords
	@$(BUILD_DIR)/src/lorviscrosswords

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer,
# by clang: it builds them in two thirds of g++'s time, and its warnings add
# to those of the tests' build by g++. The sources of each library are
# compiled a few to a file (a unity build), which reads the headers they
# share once: a quarter less time. The tests' build compiles each source on
# its own, which finds any that does not include what it uses.
sanitize: deps
	@./scripts/install-deps --sanitize
	@cmake -S . -B $(SAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DLORVI_SANITIZE=ON \
	  -DCMAKE_UNITY_BUILD=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(SAN_DIR) -j $(JOBS)
	@cd $(SAN_DIR) && ctest --output-on-failure -j $(JOBS)

bench:
	@./scripts/install-deps --bench
	@cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DLORVI_BENCH=ON -DLORVI_TESTS=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS) --target lorvi_bench lorvi_bench_export lorvi_measure lorvi_measure_import lorvi_measure_export lorvi_measure_edit lorvi_measure_hover lorvi_measure_quit
	@$(BENCH_DIR)/bench/lorvi_bench
	@$(BENCH_DIR)/bench/lorvi_bench_export
	@$(BENCH_DIR)/bench/lorvi_measure
	@$(BENCH_DIR)/bench/lorvi_measure_import
	@$(BENCH_DIR)/bench/lorvi_measure_export
	@$(BENCH_DIR)/bench/lorvi_measure_edit
	@$(BENCH_DIR)/bench/lorvi_measure_hover
	@$(BENCH_DIR)/bench/lorvi_measure_quit

# Compiles every benchmark program without running it (for CI), in the
# tests' build folder, so that it reuses the libraries the tests built.
bench-build: deps
	@./scripts/install-deps --bench
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVI_BENCH=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target lorvi_benchmarks

# Builds the CSV fuzz target with clang and runs it for FUZZ_TIME seconds over
# a copy of the committed corpus (new inputs land in the copy, not the tree);
# a unity build, as the sanitizers' is.
fuzz:
	@./scripts/install-deps --fuzz
	@cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DLORVI_FUZZ=ON -DLORVI_TESTS=OFF -DCMAKE_UNITY_BUILD=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_csv_import
	@rm -rf $(FUZZ_DIR)/corpus && cp -r fuzz/corpus $(FUZZ_DIR)/corpus
	@echo "Fuzzing the CSV import for $(FUZZ_TIME) s (log: $(FUZZ_DIR)/fuzz.log)"
	@$(FUZZ_DIR)/fuzz/fuzz_csv_import -max_total_time=$(FUZZ_TIME) -artifact_prefix=$(FUZZ_DIR)/ \
	  $(FUZZ_DIR)/corpus >$(FUZZ_DIR)/fuzz.log 2>&1 || { tail -n 60 $(FUZZ_DIR)/fuzz.log; exit 1; }
	@grep -E '^Done [0-9]+ runs' $(FUZZ_DIR)/fuzz.log

# clang-tidy over the sources under src/ (checks in .clang-tidy).
lint: configure
	@./scripts/install-deps --lint
	@JOBS=$(JOBS) ./scripts/lint $(BUILD_DIR)

# The C++ files that clang-format keeps in the house style (.clang-format).
FORMAT_FILES = find src tests bench fuzz -name '*.cpp' -o -name '*.h' | sort; echo run.cpp

format-check:
	@./scripts/install-deps --lint
	@( $(FORMAT_FILES) ) | xargs clang-format --dry-run --Werror

format:
	@./scripts/install-deps --lint
	@( $(FORMAT_FILES) ) | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(SAN_DIR) $(BENCH_DIR) $(FUZZ_DIR) $(COMPARE_DIR)
	@git worktree prune 2>/dev/null || true
