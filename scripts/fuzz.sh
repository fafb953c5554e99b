#!/usr/bin/env bash
# fuzz.sh [SECONDS] [HARNESS...]: runs each libFuzzer harness of the clang build (build/clang,
# configured by scripts/ci-extra.sh) for SECONDS (default 20) on a copy of its seed corpus in a
# temporary folder, so the repository is never written to. Without names it runs every harness,
# one after the other. A finding is kept under build/clang/fuzz-findings/HARNESS/ and makes the
# script exit non-zero.
#   FUZZ_BUILD=DIR      another build folder with TORVANE_BUILD_FUZZ=ON
#   FUZZ_KEEP_CORPUS=1  keep the grown corpus and print its folder (to add good inputs as seeds)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
[ $# -gt 0 ] && shift
build=${FUZZ_BUILD:-build/clang}
bin=$build/bin/fuzz
[ -d "$bin" ] || { echo "no harnesses in $bin: run scripts/ci-extra.sh --build-only first" >&2; exit 2; }
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for f in "$bin"/fuzz_*; do names+=("${f##*/fuzz_}"); done
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/torvane-fuzz-XXXXXX")
[ "${FUZZ_KEEP_CORPUS:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
status=0
for name in "${names[@]}"; do
    harness=$bin/fuzz_$name
    [ -x "$harness" ] || { echo "no harness $name" >&2; status=2; continue; }
    mkdir -p "$work/$name" "$build/fuzz-findings/$name"
    cp tests/fuzz/corpus/"$name"/* "$work/$name/"
    log=$work/$name.log
    # -timeout: an input that takes longer than 10 s is a finding (a hang); -rss_limit_mb bounds
    # memory, shared as the machine is.
    if "$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz-findings/$name/" "$work/$name" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz $name: ${seconds}s, ${runs:-?} runs, no finding"
    else
        echo "fuzz $name: FINDING (kept in $build/fuzz-findings/$name/)"
        tail -n 60 "$log"
        status=1
    fi
done
[ "${FUZZ_KEEP_CORPUS:-0}" = 1 ] && echo "grown corpora in $work"
exit $status
