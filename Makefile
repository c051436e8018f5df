# The two entry points for a fresh machine:
#   make run   installs what is missing, builds, opens the demo vault
#   make test  installs what is missing, builds, runs every suite
#
# Two build folders, so that neither undoes the other's configuration: `build/` is the test
# build (the test suites' environment switches compiled in), `build-release/` the program as it
# is shipped (`make run`, `make package`), which ignores those switches.
BUILD ?= build
RELEASE ?= build-release
JOBS ?= $(shell nproc)

.PHONY: run test deps build release package test-native test-page test-e2e test-windows clean

# The demo vault opens from a copy under the build folder, so editing it never changes the
# checkout. Files added to the demo later are copied in; the copy's own edits are kept.
DEMO_COPY = $(abspath $(RELEASE))/demo-vault

run: release
	mkdir -p "$(DEMO_COPY)"
	cp -R -n examples/demo/. "$(DEMO_COPY)/"
	./$(RELEASE)/dravo "$(DEMO_COPY)/Welcome.md"

# The release build is built too: the package test installs it and checks that it ignores the
# test switches.
test: build release test-native test-page test-e2e

deps:
	bash deps/install.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVO_TEST_HOOKS=ON
	cmake --build $(BUILD) -j $(JOBS)

release: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVO_TEST_HOOKS=OFF -DBUILD_TESTING=OFF
	cmake --build $(RELEASE) -j $(JOBS)

# The Debian package: build-release/dravo_VERSION_ARCH.deb
package: release
	cd $(RELEASE) && cpack -G DEB

test-native:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The page is typechecked twice: as the app compiles it (no Node types) and with its tests.
test-page:
	cd ui && npx --no-install tsc --noEmit -p . && npx --no-install tsc --noEmit -p tsconfig.test.json && npx --no-install vitest run

# The real window under a virtual display, driven through WebKitWebDriver.
test-e2e:
	DRAVO_BINARY="$(CURDIR)/$(BUILD)/dravo" DRAVO_RELEASE_DIR="$(CURDIR)/$(RELEASE)" node --test --test-concurrency=1 tests/e2e/

# The portable core cross-compiled for 64-bit Windows (MinGW-w64) and its suites run under Wine,
# in a Wine prefix of its own inside the build folder. CI runs it after `make test`.
WINDOWS_BUILD ?= build-windows
test-windows: deps
	cmake -S cmake/windows -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/windows/mingw-w64-x86_64.cmake
	cmake --build $(WINDOWS_BUILD) -j 2
	cd $(WINDOWS_BUILD) && WINEPREFIX="$(abspath $(WINDOWS_BUILD))/wine-prefix" ctest --output-on-failure

clean:
	rm -rf $(BUILD) $(RELEASE) $(WINDOWS_BUILD) ui/dist
