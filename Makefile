# The two entry points for a fresh machine:
#   make run   installs what is missing, builds, opens the demo vault
#   make test  installs what is missing, builds, runs every suite
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test deps build package test-native test-page test-e2e clean

# The demo vault opens from a copy under the build folder, so editing it never changes the
# checkout. Files added to the demo later are copied in; the copy's own edits are kept.
DEMO_COPY = $(abspath $(BUILD))/demo-vault

run: build
	mkdir -p "$(DEMO_COPY)"
	cp -R -n examples/demo/. "$(DEMO_COPY)/"
	./$(BUILD)/dravo "$(DEMO_COPY)/Welcome.md"

test: build test-native test-page test-e2e

deps:
	bash deps/install.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# The Debian package: build/dravo_VERSION_ARCH.deb
package: build
	cd $(BUILD) && cpack -G DEB

test-native:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-page:
	cd ui && npx --no-install tsc --noEmit -p . && npx --no-install vitest run

# The real window under a virtual display, driven through WebKitWebDriver.
test-e2e:
	DRAVO_BINARY="$(CURDIR)/$(BUILD)/dravo" node --test --test-concurrency=1 tests/e2e/

clean:
	rm -rf $(BUILD) ui/dist
