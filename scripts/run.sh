#!/usr/bin/env bash
# Builds the program and starts its window. Installs what is missing. Without a display (no
# DISPLAY or WAYLAND_DISPLAY) the window comes up on Qt's offscreen platform and the program ends
# as soon as it is shown, so the command still tells whether the program starts.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${GUI_PACKAGES[@]}"

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTSM_BUILD_TESTS=OFF
cmake --build build/release -j"$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "no display: starting the window offscreen, ending once it is shown" >&2
    QT_QPA_PLATFORM=offscreen exec build/release/app/tunesmith --quit-when-shown "$@"
fi
exec build/release/app/tunesmith "$@"
