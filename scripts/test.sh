#!/usr/bin/env bash
# Builds and runs every test: the unit and integration tests under AddressSanitizer and
# UndefinedBehaviorSanitizer; the metadata, CLI and editor tests again under ThreadSanitizer
# (which cannot be combined with AddressSanitizer: a build folder of its own, only those test
# targets, picked by their labels), since a batch commits its saves on threads of its own; then
# each fuzz target for a bounded time. Installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_packages "${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev googletest libtag1-dev \
    nlohmann-json3-dev lame mp3info python3-mutagen eyed3 id3v2 kid3-cli ffmpeg clang \
    libclang-rt-14-dev clang-format clang-tidy strace util-linux \
    "${GUI_PACKAGES[@]}" fonts-dejavu-core audacious audacious-plugins xdg-utils dbus \
    libglib2.0-bin man-db xvfb xauth

# Each folder includes only from the folders below it, and every source is formatted.
/usr/bin/python3 scripts/check-includes.py
scripts/format.sh --check

jobs=$(nproc)
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DTSM_SANITIZE="address;undefined" -DTSM_WERROR=ON
cmake --build build/test -j"$jobs"
# clang-tidy's bugprone and concurrency checks (.clang-tidy) over the sources of that build.
scripts/tidy.sh build/test
ctest --test-dir build/test --output-on-failure -j"$jobs" --timeout 600 -LE screenshots
# The tests that only draw the windows for a person to look at (build/test/screenshots/*.png).
ctest --test-dir build/test --output-on-failure -j"$jobs" --timeout 600 -L screenshots

cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DTSM_SANITIZE=thread -DTSM_WERROR=ON
cmake --build build/tsan -j"$jobs" --target metadata_tests metadata_fault_tests cli_tests \
    editor_tests
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
    ctest --test-dir build/tsan --output-on-failure -j"$jobs" --timeout 600 \
    -L '^(metadata|faults|cli|editor)$'

cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DTSM_FUZZ=ON -DTSM_BUILD_TESTS=OFF -DTSM_BUILD_GUI=OFF
cmake --build build/fuzz -j"$jobs"
scripts/fuzz.sh build/fuzz "${FUZZ_SECONDS:-15}"

# The Debian package: built from a Release build, installed, both programs started from it, and
# removed again.
packaging/check-deb.sh build/package
