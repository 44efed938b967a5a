#!/usr/bin/env bash
# Builds the program and runs it: for now the command-line tool on a sample MP3 file that it
# makes with lame and tags. Installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
ensure_packages "${BUILD_PACKAGES[@]}" lame

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTSM_BUILD_TESTS=OFF
cmake --build build/release -j"$(nproc)"

sample=build/release/sample.mp3
if [ ! -f "$sample" ]; then
    # Two seconds of a 440 Hz tone.
    python3 -c 'import math,struct,sys; sys.stdout.buffer.write(b"".join(struct.pack("<h", int(8000*math.sin(2*math.pi*440*i/44100))) for i in range(88200)))' |
        lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -m m -b 128 - "$sample" 2>/dev/null
    build/release/tools/cli/tunesmith-cli tag --v2 title="Пример" --v2 artist="Tunesmith" \
        --v1 title="Пример" --v1 artist="Tunesmith" --v2 genre=Rock --v1 genre=Rock "$sample"
fi
exec build/release/tools/cli/tunesmith-cli info "$sample" "$@"
