#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for SECONDS each, starting from the committed seeds.
# Usage: scripts/fuzz.sh BUILD_DIR [SECONDS]. Any crash, leak, timeout, out-of-memory or sanitizer
# report fails it (exit status 1), and so does a build without fuzz targets.
#
# The targets work on an in-memory file system and write nothing, but for fuzz_save_disk, which
# saves real files in a temporary folder with the POSIX file layer (from the seeds of fuzz_save);
# libFuzzer's new inputs go to a temporary folder that is removed at the end. The input of a failure is kept in
# BUILD_DIR/fuzz-artifacts/ and shown in hex. TSM_FUZZ_FORK=N runs N processes per target.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -d "${1:-}" ]; then
    echo "usage: $0 BUILD_DIR [SECONDS]: no build folder ${1:-}" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
seconds=${2:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=$build/fuzz-artifacts
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
fork=()
if [ -n "${TSM_FUZZ_FORK:-}" ]; then fork=(-fork="$TSM_FUZZ_FORK" -ignore_crashes=0); fi

status=0
count=0
for target in "$build"/tests/fuzz/fuzz_*; do
    [ -x "$target" ] && [ -f "$target" ] || continue
    name=$(basename "$target")
    seeds=$PWD/tests/fuzz/corpus/${name#fuzz_}
    seeds=${seeds%_disk}
    corpus=$work/$name
    mkdir -p "$corpus"
    rm -f "$artifacts/$name"-*
    inputs=("$corpus")
    [ -d "$seeds" ] && inputs+=("$seeds")
    count=$((count + 1))
    echo "fuzzing $name for ${seconds}s"
    # A malloc limit far above what any input of a few kilobytes needs: an allocation sized by
    # what a header claims fails the run even when the memory is never touched.
    if ! (cd "$work" && "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -malloc_limit_mb=64 -max_len=8192 -print_final_stats=1 \
            -artifact_prefix="$artifacts/$name-" -create_missing_dirs=1 "${fork[@]}" \
            "${inputs[@]}" > "$work/$name.log" 2>&1); then
        echo "FAILED: $name"
        tail -n 80 "$work/$name.log"
        for artifact in "$artifacts/$name"-*; do
            [ -f "$artifact" ] || continue
            echo "input: $artifact"
            od -An -tx1 -v "$artifact" | head -n 32
        done
        status=1
    else
        grep -E '^stat::number_of_executed_units' "$work/$name.log" || true
    fi
done
rmdir "$artifacts" 2>/dev/null || true
if [ "$count" -eq 0 ]; then
    echo "no fuzz targets in $build/tests/fuzz"
    status=1
fi
exit $status
