# The two entry points for a fresh machine:
#   make run   installs what is missing, builds, opens the demo vault
#   make test  installs what is missing, builds, runs every suite
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test deps build test-native test-page test-e2e clean

run: build
	./$(BUILD)/dravo "$(CURDIR)/examples/demo/Welcome.md"

test: build test-native test-page test-e2e

deps:
	bash deps/install.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test-native:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-page:
	cd ui && npx --no-install tsc --noEmit -p . && npx --no-install vitest run

# The real window under a virtual display, driven through WebKitWebDriver.
test-e2e:
	DRAVO_BINARY="$(CURDIR)/$(BUILD)/dravo" node --test --test-concurrency=1 tests/e2e/

clean:
	rm -rf $(BUILD) ui/dist
