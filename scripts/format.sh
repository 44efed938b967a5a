#!/usr/bin/env bash
# Formats the C++ sources by .clang-format, in place; with --check, changes nothing and fails
# (exit status 1) naming each file that is not formatted, as scripts/test.sh runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- 'src/*.h' 'src/*.cpp' 'tools/*.h' 'tools/*.cpp' 'tests/*.h' \
    'tests/*.cpp' 'bench/*.h' 'bench/*.cpp' 'app/*.h' 'app/*.cpp')
if [ "${1:-}" = --check ]; then
    clang-format --dry-run --Werror "${files[@]}"
else
    clang-format -i "${files[@]}"
fi
