#!/bin/bash
# Runs every benchmark and prints one table of throughputs and ratios against TagLib, mutagen and
# the floor programs:
#
#   bench/run.sh [CORPUS_DIR] [options of bench/run_bench.py, e.g. --save-reps 1]
#
# "--rename" adds the rename benchmark (against kid3-cli, ExifTool and eyeD3 too, when installed:
# Debian kid3-cli, libimage-exiftool-perl, eyed3), "--only-rename" runs it alone.
#
# CORPUS_DIR defaults to $TSM_BENCH_CORPUS, else /work/bench-corpus (outside the repository; it
# takes about 6 GB, and the save comparison as much again while it runs). The programs are built
# in Release into build-bench/ beside this folder's parent; the corpus is generated when missing.
# Needs cmake, g++, libtag1-dev, lame, ffmpeg and python3-mutagen (run through /usr/bin/python3).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="$root/build-bench"
corpus="${TSM_BENCH_CORPUS:-/work/bench-corpus}"
if [[ $# -gt 0 && "$1" != -* ]]; then
    corpus="$1"
    shift
fi

missing=()
for tool in cmake g++ lame ffmpeg pkg-config; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
pkg-config --exists taglib || missing+=("libtag1-dev")
/usr/bin/python3 -c 'import mutagen' 2>/dev/null || missing+=("python3-mutagen")
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "missing: ${missing[*]} (Debian: apt-get install -y --no-install-recommends cmake g++" \
         "pkg-config libtag1-dev lame ffmpeg python3-mutagen)" >&2
    exit 1
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTSM_BUILD_BENCH=ON \
      -DTSM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tsm_bench_read tsm_bench_save \
      tsm_bench_memory tsm_bench_rename tunesmith-cli >/dev/null

exec /usr/bin/python3 "$here/run_bench.py" --build "$build" --corpus "$corpus" "$@"
