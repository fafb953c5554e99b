#!/usr/bin/env bash
# ci-extra.sh [--build-only]: the checks .ci/run adds to ./test.sh, runnable by hand:
#   1. the format check (clang-format over src, tests and bench; any difference fails) and the
#      check that every source file is named in a CMakeLists.txt (scripts/check-sources.sh);
#   2. a clang build without Qt (build/clang: TORVANE_BUILD_GUI=OFF, the fuzz harnesses and
#      AddressSanitizer + UBSan in every target) of the core, the batch tool and the fuzz
#      regression tests, and those tests (the core and batch-tool tests run in both builds of
#      ./test.sh already);
#   3. the Debian package of build/release, unpacked into a temporary prefix and checked
#      (scripts/package-check.sh);
#   4. each fuzz harness for 10 s (scripts/fuzz.sh; run it longer by hand).
# Exits non-zero when any step fails; prints each step's time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --ci
status=0
step_start=$SECONDS
step_done() {
    echo "== $1: $((SECONDS - step_start)) s"
    step_start=$SECONDS
}

echo "== format check"
mapfile -t sources < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
                                       'bench/*.cpp' 'bench/*.h')
if ! clang-format --dry-run -Werror "${sources[@]}"; then
    echo "format check failed: run clang-format -i on the files above" >&2
    status=1
fi
if ! scripts/check-sources.sh; then
    echo "source check failed: name the files above in their CMakeLists.txt" >&2
    status=1
fi
step_done "format check"

echo "== clang build without Qt, with the fuzz harnesses (build/clang)"
if [ ! -f build/clang/build.ninja ]; then
    CC=clang CXX=clang++ cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTORVANE_BUILD_GUI=OFF -DTORVANE_BUILD_FUZZ=ON -DTORVANE_BUILD_BENCH=OFF \
        -DTORVANE_BUILD_UNIT_TESTS=OFF >/dev/null
fi
cmake --build build/clang -- --quiet
step_done "clang build"
[ "${1:-}" = "--build-only" ] && exit $status

echo "== Debian package, installed into a temporary prefix"
if ! scripts/package-check.sh; then
    status=1
fi
step_done "package"

echo "== fuzz regression tests (clang, no Qt)"
if ! ctest --test-dir build/clang -j2 --timeout 300 --no-tests=error --output-on-failure; then
    status=1
fi
step_done "fuzz regression tests"

echo "== fuzz harnesses, 10 s each"
if ! scripts/fuzz.sh 10; then
    status=1
fi
step_done "fuzzing"
exit $status
