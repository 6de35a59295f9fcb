BUILD ?= build
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=Release

.PHONY: setup build run test clean

setup:
	scripts/setup

build: setup
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD)

run: build
	scripts/run $(BUILD)/ObrixUtil

test: build
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j$$(nproc)

clean:
	rm -rf $(BUILD)

FUZZ_SECONDS ?= 60

.PHONY: fuzz
fuzz:
	scripts/fuzz $(FUZZ_SECONDS)
