#!/bin/bash
# Runs every benchmark and prints one table of throughputs and ratios against TagLib, mutagen and
# the floor programs, then the file browser's table of times against their targets:
#
#   bench/run.sh [CORPUS_DIR] [options of bench/run_bench.py, e.g. --save-reps 1]
#
# "--rename" adds the rename benchmark (against kid3-cli, ExifTool and eyeD3 too, when installed:
# Debian kid3-cli, libimage-exiftool-perl, eyed3), "--only-rename" runs it alone.
# The save comparison runs two passes, over the corpus and over the same files once saved by us
# (all in place then), each with our save with and without its flushes, TagLib, mutagen, the
# copy-and-rename floor and the in-place floor; "--skip-read", "--skip-save" and "--skip-memory"
# leave parts out.
# "--batch" adds the tag editor's benchmark (bench/batch_write_bench.py: the batch tag write of
# the artist into both tags of every file, with and without our flushes, against TagLib, mutagen,
# kid3-cli when installed, the copy-and-rename floor and the in-place floor, each on a fresh copy
# of the corpus in CORPUS_DIR/work-batch, in the same two passes; then loadFile and the stream
# page's lines for every file, in ms per file), "--only-batch" runs it alone; "--batch-reps N" and
# "--batch-folders N" set its runs and its share of the corpus.
# "--names" adds tags from file names (tsm_bench_batch fromnames: every name split by the mask
# Track, Artist and written into both tags) against the batch write of the artist, over the same
# fresh copies of the corpus in CORPUS_DIR/work-names, median of "--batch-reps" runs;
# "--only-names" runs it alone.
# "--info" adds the info benchmark (bench/info_bench.py: `tunesmith-cli info --json` over every
# file of the corpus in one process, with and without --picture-digest, against a TagLib FileRef
# reader of the same files in one process, median of 3 runs), "--only-info" runs it alone;
# "--info-reps N" sets its runs.
# "--only-browser" runs the file browser benchmark alone (bench/browser_bench.py: the file list
# and the folder tree on a folder of 10,000 files and one of 1,000 folders, and the window
# program's start-up when it is built); "--skip-browser" leaves it out of the full run.
# "--jobs" adds the job runner benchmark (tsm_bench_jobs: the rename job through the window's
# job runner and progress window, offscreen, against the engine alone on 10,000 files that it
# makes in CORPUS_DIR/jobs), "--only-jobs" runs it alone (it needs neither lame, ffmpeg nor
# mutagen).
#
# CORPUS_DIR defaults to $TSM_BENCH_CORPUS, else /work/bench-corpus (outside the repository; it
# takes about 6 GB, and the save comparison twice as much again while it runs; the browser's
# folders another 200 MB in CORPUS_DIR/browser). The programs are built in Release into
# build-bench/ beside this folder's parent, or into $TSM_BENCH_BUILD; the corpus is generated
# when missing.
# Needs cmake, g++, Qt 6, libtag1-dev, lame, ffmpeg and python3-mutagen (run through
# /usr/bin/python3); the browser benchmark alone needs no lame, ffmpeg or mutagen.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="${TSM_BENCH_BUILD:-$root/build-bench}"
corpus="${TSM_BENCH_CORPUS:-/work/bench-corpus}"
if [[ $# -gt 0 && "$1" != -* ]]; then
    corpus="$1"
    shift
fi

browser=1
only_browser=0
jobs=0
only_jobs=0
options=()
for arg in "$@"; do
    case "$arg" in
        --only-browser) only_browser=1 ;;
        --skip-browser) browser=0 ;;
        --only-rename) browser=0; options+=("$arg") ;;
        --only-batch) browser=0; options+=("$arg") ;;
        --only-names) browser=0; options+=("$arg") ;;
        --only-info) browser=0; options+=("$arg") ;;
        --jobs) jobs=1 ;;
        --only-jobs) only_jobs=1; jobs=1; browser=0 ;;
        *) options+=("$arg") ;;
    esac
done
if [[ $only_browser -eq 1 && $browser -eq 0 ]]; then
    echo "--only-browser goes with neither --skip-browser, --only-rename, --only-batch," \
         "--only-names, --only-info nor --only-jobs" >&2
    exit 2
fi
# Whether the tag benchmarks of run_bench.py run.
tags=1
[[ $only_browser -eq 0 && $only_jobs -eq 0 ]] || tags=0

missing=()
tools=(cmake g++ pkg-config)
[[ $tags -eq 0 ]] || tools+=(lame ffmpeg)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
pkg-config --exists taglib || missing+=("libtag1-dev")
if [[ $tags -eq 1 ]]; then
    /usr/bin/python3 -c 'import mutagen' 2>/dev/null || missing+=("python3-mutagen")
fi
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "missing: ${missing[*]} (Debian: apt-get install -y --no-install-recommends cmake g++" \
         "pkg-config qt6-base-dev libtag1-dev lame ffmpeg python3-mutagen)" >&2
    exit 1
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTSM_BUILD_BENCH=ON \
      -DTSM_BUILD_TESTS=OFF >/dev/null
targets=()
[[ $tags -eq 0 ]] || targets+=(tsm_bench_read tsm_bench_save tsm_bench_memory
                               tsm_bench_rename tsm_bench_batch tsm_bench_info tunesmith-cli)
[[ $browser -eq 0 ]] || targets+=(tsm_bench_browser)
[[ $jobs -eq 0 ]] || targets+=(tsm_bench_jobs)
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}" >/dev/null
if [[ $browser -eq 1 ]]; then
    # The window program, for the start-up time; without it the browser benchmark says so.
    cmake --build "$build" --parallel "$(nproc)" --target tunesmith >/dev/null 2>&1 ||
        echo "[bench] the window program did not build: its start-up is not measured" >&2
fi

if [[ $tags -eq 1 ]]; then
    /usr/bin/python3 "$here/run_bench.py" --build "$build" --corpus "$corpus" \
        ${options[@]+"${options[@]}"}
fi
if [[ $browser -eq 1 ]]; then
    [[ $only_browser -eq 1 ]] || echo
    /usr/bin/python3 "$here/browser_bench.py" --build "$build" --corpus "$corpus"
fi
if [[ $jobs -eq 1 ]]; then
    QT_QPA_PLATFORM=offscreen "$build/bench/tsm_bench_jobs" "$corpus/jobs" --runs 15
fi
