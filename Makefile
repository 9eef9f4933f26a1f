# Lorvi's Crosswords: the two everyday commands are `make run` and `make test`.
BUILD_DIR ?= build
SAN_DIR   ?= build-sanitize
BENCH_DIR ?= build-bench
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

.PHONY: deps configure build run test sanitize bench clean

deps:
	@./scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Installs and builds what is missing, then starts the program on the user's display.
run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)."; \
	  echo "Start it on a virtual display instead:  xvfb-run -a make run"; \
	  exit 1; \
	fi
	@$(BUILD_DIR)/src/lorviscrosswords

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	@cmake -S . -B $(SAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DLORVI_SANITIZE=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(SAN_DIR) -j $(JOBS)
	@cd $(SAN_DIR) && ctest --output-on-failure -j $(JOBS)

bench:
	@./scripts/install-deps --bench
	@cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DLORVI_BENCH=ON -DLORVI_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS) --target lorvi_bench lorvi_measure
	@$(BENCH_DIR)/bench/lorvi_bench
	@$(BENCH_DIR)/bench/lorvi_measure

clean:
	rm -rf $(BUILD_DIR) $(SAN_DIR) $(BENCH_DIR)
