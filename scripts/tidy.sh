#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every source of src/, tools/, tests/, bench/
# and app/ that the build's compile_commands.json compiles; any finding fails it (exit status 1).
#
#     scripts/tidy.sh [BUILD_DIR]        (default build/test, as scripts/test.sh makes it)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
[ -f "$build/compile_commands.json" ] || { echo "tidy: no $build/compile_commands.json" >&2; exit 2; }
# The build's flags are g++'s: clang does not know some of its warning options.
run-clang-tidy -p "$build" -j"$(nproc)" -quiet -extra-arg=-Wno-unknown-warning-option \
    "$PWD/(src|tools|tests|bench|app)/"
