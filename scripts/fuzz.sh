#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for SECONDS each, starting from the committed seeds.
# Usage: scripts/fuzz.sh BUILD_DIR [SECONDS]. Any crash, leak or sanitizer report fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=${2:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in "$build"/tests/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    seeds=tests/fuzz/corpus/${name#fuzz_}
    mkdir -p "$work/$name"
    echo "fuzzing $name for ${seconds}s"
    if ! (cd "$work" && "$OLDPWD/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=1 "$work/$name" ${seeds:+"$OLDPWD/$seeds"} > "$work/$name.log" 2>&1); then
        echo "FAILED: $name"; tail -n 60 "$work/$name.log"; status=1
    else
        grep -E '^stat::number_of_executed_units' "$work/$name.log" || true
    fi
done
exit $status
