#!/usr/bin/env bash
# Makes the picture of the window that the AppStream metadata shows,
# packaging/screenshots/main-window.png: runs the test that draws it (tests/packaging,
# ScreenshotTest.cpp: a folder of MP3 files made by lame and tagged by mutagen, the first one
# clicked) on a virtual X display (Xvfb) of the window's size, and stores the picture with a
# palette of 256 colours, which keeps it small. The build uses the committed picture and does
# not run this script.
#
#     scripts/make_screenshot.sh [BUILD_DIR]        (default build/test, as scripts/test.sh makes it)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${GUI_PACKAGES[@]}" libgtest-dev libgmock-dev googletest \
    libtag1-dev nlohmann-json3-dev lame python3-mutagen fonts-dejavu-core xvfb xauth imagemagick

build=${1:-build/test}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug
cmake --build "$build" -j"$(nproc)" --target packaging_ui_tests
picture="$build/screenshots/appstream-main-window.png"
rm -f "$picture"
# On the X platform the session bus library leaves a buffer that a sanitizer build reports. The
# banner moves for a few seconds before it stands still.
xvfb-run --auto-servernum --server-args="-screen 0 1000x720x24 -dpi 96" \
    env QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 TSM_SCREENSHOT_SETTLE_MS=4000 \
    "$build/tests/packaging/packaging_ui_tests" \
    --gtest_filter='AppStreamScreenshot.*'
out=packaging/screenshots/main-window.png
convert "$picture" -strip -colors 256 PNG8:"$out"
echo "make_screenshot: $out, $(identify -format '%wx%h' "$out"), $(stat -c %s "$out") bytes"
