#!/usr/bin/python3
# The mutagen contender of the save comparison: loads the ID3 tag of every file of a list, sets
# the title and saves the tag as ID3v2.3 (in place; an existing ID3v1 record is updated too).
#
#   /usr/bin/python3 bench/mutagen_save.py FILE_LIST
#
# FILE_LIST holds one path a line; the file on line i (from 0) gets the title "Saved title
# %05d" % i, as with tsm_bench_save. Prints one RESULT line like the C++ programs; the time is
# that of the loop only, without the interpreter's start-up.

import sys
import time

from mutagen.id3 import ID3, TIT2, ID3NoHeaderError


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        files = [line.rstrip("\n") for line in f if line.strip()]
    total = 0
    for path in files:
        with open(path, "rb") as f:
            f.seek(0, 2)
            total += f.tell()

    failures = 0
    started = time.perf_counter()
    for index, path in enumerate(files):
        try:
            try:
                tags = ID3(path, v2_version=3)
            except ID3NoHeaderError:
                tags = ID3()
            tags.setall("TIT2", [TIT2(encoding=1, text="Saved title %05d" % index)])
            tags.save(path, v2_version=3)
        except Exception as error:  # a failure is counted and shown in the results
            failures += 1
            print(f"{path}: {error}", file=sys.stderr)
    seconds = time.perf_counter() - started
    print(f"RESULT kind=save contender=mutagen files={len(files)} bytes={total} "
          f"seconds={seconds:.6f} failures={failures} messages=0", flush=True)
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
