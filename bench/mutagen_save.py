#!/usr/bin/python3
# The mutagen contender of the save comparison and of the batch tag write: loads the ID3 tag of
# every file of a list, sets one text frame and saves the tag as ID3v2.3 in place (mutagen
# rewrites the whole file only when the tag outgrows its room).
#
#   /usr/bin/python3 bench/mutagen_save.py FILE_LIST [--title-prefix TEXT] [--artist TEXT]
#
# FILE_LIST holds one path a line. Without --artist the file on line i (from 0) gets the title
# "TEXT %05d" % i ("Saved title" without --title-prefix), as with tsm_bench_save, and an existing
# ID3v1 record is updated too; with --artist every file gets that artist in both tags, an ID3v1
# record added where there was none, as the batch tag write does. Prints one RESULT line like the
# C++ programs; the time is that of the loop only, without the interpreter's start-up.

import argparse
import sys
import time

from mutagen.id3 import ID3, TIT2, TPE1, ID3NoHeaderError


def main():
    parser = argparse.ArgumentParser(description="mutagen's save of one text frame")
    parser.add_argument("file_list")
    parser.add_argument("--title-prefix", default="Saved title")
    parser.add_argument("--artist")
    args = parser.parse_args()
    with open(args.file_list, encoding="utf-8") as f:
        files = [line.rstrip("\n") for line in f if line.strip()]
    total = 0
    for path in files:
        with open(path, "rb") as f:
            f.seek(0, 2)
            total += f.tell()

    # mutagen's v1: 1 updates an existing ID3v1 record, 2 writes one in any case.
    v1 = 1 if args.artist is None else 2
    failures = 0
    started = time.perf_counter()
    for index, path in enumerate(files):
        try:
            try:
                tags = ID3(path, v2_version=3)
            except ID3NoHeaderError:
                tags = ID3()
            if args.artist is None:
                tags.setall("TIT2", [TIT2(encoding=1, text=f"{args.title_prefix} {index:05d}")])
            else:
                tags.setall("TPE1", [TPE1(encoding=1, text=args.artist)])
            tags.save(path, v1=v1, v2_version=3)
        except Exception as error:  # a failure is counted and shown in the results
            failures += 1
            print(f"{path}: {error}", file=sys.stderr)
    seconds = time.perf_counter() - started
    print(f"RESULT kind=save contender=mutagen files={len(files)} bytes={total} "
          f"seconds={seconds:.6f} failures={failures} messages=0", flush=True)
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
