# Top-level driver: `make` builds the native and both Windows trees (win32 is the product; win64
# runs the Windows tests where the kernel cannot start 32-bit programs), `make check` installs
# what is missing, also builds the sanitizer tree and runs every test, `make demo` packs the
# example folder into an installer (and a Windows one, run silently under Wine), `make install`
# puts the programs and their manual pages below PREFIX (staged below DESTDIR when given).
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
NATIVE_TYPE ?= Release
WIN32_TYPE  ?= MinSizeRel
SANITIZE    ?= address,undefined
PREFIX      ?= /usr/local
# make check builds with warnings as errors (WERROR=ON); a tree a local make configures stays
# lenient. Left empty, the option is not passed, so that a later make (make install from the
# end-to-end tests) keeps the tree's setting instead of rebuilding it with other flags.
WERROR      ?=
WERROR_FLAG  = $(if $(WERROR),-DKELVOX_WERROR=$(WERROR))
DESTDIR     ?=
BINDIR      ?= $(PREFIX)/bin
MANDIR      ?= $(PREFIX)/share/man
COMPLETIONDIR ?= $(PREFIX)/share/bash-completion/completions

.PHONY: all native win32 win64 asan tsan check check-full deps test-native test-asan test-tsan \
	test-wine bench demo install clean

all: native win32 win64

native:
	cmake -S . -B $(BUILD)/native -DCMAKE_BUILD_TYPE=$(NATIVE_TYPE) $(WERROR_FLAG) >/dev/null
	cmake --build $(BUILD)/native -j $(JOBS)

win32:
	cmake -S . -B $(BUILD)/win32 -DCMAKE_BUILD_TYPE=$(WIN32_TYPE) \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-mingw32.cmake $(WERROR_FLAG) >/dev/null
	cmake --build $(BUILD)/win32 -j $(JOBS)

win64:
	cmake -S . -B $(BUILD)/win64 -DCMAKE_BUILD_TYPE=$(WIN32_TYPE) \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-mingw64.cmake $(WERROR_FLAG) >/dev/null
	cmake --build $(BUILD)/win64 -j $(JOBS)

# The native tests, programs and fuzz targets (each with a replay main) under the sanitizers;
# -O1 keeps the reports' stacks close to the source at a bearable speed.
asan:
	cmake -S . -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
	  -DKELVOX_SANITIZE=$(SANITIZE) -DKELVOX_FUZZ=replay $(WERROR_FLAG) >/dev/null
	cmake --build $(BUILD)/asan -j $(JOBS)

# ThreadSanitizer over what runs on several threads: the unit tests (the stage runs the packer's
# threaded ones) and vop, whose `a -j N` packs entries ahead on worker threads.
tsan:
	cmake -S . -B $(BUILD)/tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
	  -DKELVOX_SANITIZE=thread >/dev/null
	cmake --build $(BUILD)/tsan -j $(JOBS) --target kelvox_tests vop

deps:
	@scripts/install-deps.sh

check: deps
	$(MAKE) all asan WERROR=ON
	BUILD=$(BUILD) scripts/run-tests.sh

# Everything make check runs, and the ThreadSanitizer stage.
check-full: check tsan
	BUILD=$(BUILD) scripts/run-tests.sh tsan

test-native:
	BUILD=$(BUILD) scripts/run-tests.sh native

test-asan: asan
	BUILD=$(BUILD) scripts/run-tests.sh asan

test-tsan: tsan
	BUILD=$(BUILD) scripts/run-tests.sh tsan

test-wine:
	BUILD=$(BUILD) scripts/run-tests.sh wine

bench: native
	$(BUILD)/native/bin/kelvox_bench

demo: deps
	@scripts/demo.sh $(BUILD)
	@scripts/demo-windows.sh $(BUILD)

# vop looks for the installer programs (`vop a --sfx posix|windows|windows-console`) in its own
# folder, so they go beside it; the Windows ones when the win32 tree has been built (`make`).
install: native
	install -d "$(DESTDIR)$(BINDIR)" "$(DESTDIR)$(MANDIR)/man1" "$(DESTDIR)$(COMPLETIONDIR)"
	install -m 755 $(BUILD)/native/bin/vop $(BUILD)/native/bin/kelvox-sfx "$(DESTDIR)$(BINDIR)/"
	@for stub in kelvox-sfx.exe kelvox-sfx-console.exe; do \
	  if [ -f $(BUILD)/win32/bin/$$stub ]; then \
	    echo "install -m 644 $(BUILD)/win32/bin/$$stub $(DESTDIR)$(BINDIR)/"; \
	    install -m 644 $(BUILD)/win32/bin/$$stub "$(DESTDIR)$(BINDIR)/" || exit 1; \
	  else \
	    echo "install: $(BUILD)/win32/bin/$$stub is not built (make win32): left out"; \
	  fi; \
	done
	install -m 644 docs/man/vop.1 docs/man/kelvox-sfx.1 "$(DESTDIR)$(MANDIR)/man1/"
	install -m 644 docs/completion/vop.bash "$(DESTDIR)$(COMPLETIONDIR)/vop"

clean:
	rm -rf $(BUILD)
