#!/usr/bin/env bash
# Installs what is missing, builds the Release and the sanitizer configuration and runs every
# test of both; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
status=0
for config in release asan; do
    scripts/build.sh "$config"
    echo "== tests ($config)"
    if ! ctest --test-dir "build/$config" -j2 --timeout 300 --no-tests=error --output-on-failure; then
        status=1
    fi
done
# The benchmarks must at least run; their figures are read by hand.
for b in build/release/bench/*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    if ! "$b" --benchmark_min_time=0.01 >/dev/null 2>"build/release/$(basename "$b").log"; then
        echo "benchmark failed: $b"; cat "build/release/$(basename "$b").log"; status=1
    fi
done
exit $status
