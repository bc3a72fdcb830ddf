# Entry points for people: make run, make test, make bench.
.PHONY: run test bench deps build format

PRESET ?= release

deps:
	@scripts/install-deps.sh

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET)

run: build
	build/$(PRESET)/app/qfshow

test: build
	@ctest --preset $(PRESET)

bench: build
	@scripts/bench.sh build/$(PRESET)

format:
	@git ls-files --cached --others --exclude-standard '*.h' '*.cpp' | xargs -r clang-format -i
