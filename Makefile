BUILD ?= build
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=Release

.PHONY: setup build run test clean sanitize

setup:
	scripts/setup

build: setup
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD)

run: build
	scripts/run $(BUILD)/ObrixUtil

# The whole suite, then again under the sanitizers, then each fuzzer for a bounded time.
test: build
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j$$(nproc)
	scripts/sanitize
	scripts/fuzz $(CI_FUZZ_SECONDS)

sanitize: setup
	scripts/sanitize

clean:
	rm -rf $(BUILD) build-asan build-tsan

FUZZ_SECONDS ?= 60
CI_FUZZ_SECONDS ?= 60

.PHONY: fuzz
fuzz: setup
	scripts/fuzz $(FUZZ_SECONDS)
