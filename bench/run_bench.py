#!/usr/bin/python3
# Runs every benchmark on the generated corpus and prints one table: reading (our library,
# TagLib, the floor), saving (our save with and without its flushes, TagLib, mutagen, the
# copy-and-rename floor with and without its flushes, the in-place floor with and without one
# flush) and the memory of one save of a 500 MB file against a small one; with --rename also
# renaming by tags (tunesmith-cli, kid3-cli, ExifTool, eyeD3, TagLib, the floor; see
# bench/rename_bench.py), with --only-rename that alone; with --batch also the tag editor's batch
# tag write of one marked field (against kid3-cli, TagLib, mutagen and the floors) and its
# clicking through files (see bench/batch_write_bench.py), with --only-batch that alone; with
# --names tags from file names against the batch write (the same file), with --only-names that
# alone; with
# --info also `tunesmith-cli info --json` over the corpus in one process against a TagLib reader
# (see bench/info_bench.py), with --only-info that alone.
# bench/run.sh builds the programs and calls this; call it directly to pass other options:
#
#   /usr/bin/python3 bench/run_bench.py --build BUILD_DIR [--corpus DIR] [--read-reps 7]
#       [--save-reps 3] [--save-folders N] [--skip-read] [--skip-save] [--skip-memory]
#       [--rename] [--only-rename] [--rename-reps 5] [--rename-copies 10] [--batch]
#       [--only-batch] [--batch-reps 3] [--batch-folders N] [--names] [--only-names]
#       [--info] [--only-info]
#       [--info-reps 3]
#
# The corpus defaults to $TSM_BENCH_CORPUS, else /work/bench-corpus; it is generated when missing
# (bench/gen_corpus.py). The save comparison has two passes: one over the corpus as generated
# (where a tag without room for the new one goes through a copy, with padding for the next
# saves), one over the same files once saved by us (CORPUS/work-saved-once, made at the start and
# not timed), where our saves all go in place. In each pass every contender gets a fresh copy of
# the same files (CORPUS/work, removed afterwards), flushed to disk before the clock starts;
# "+ sync" is the time of a sync right after the run, the writing that a contender left to the
# kernel. "in place" counts the files that kept their inode and their size (but for an ID3v1
# record added), so whose audio was not rewritten. After each run TagLib reads every title back,
# and the audio of every file is compared with that of the file it was copied from. The table
# is also written to CORPUS/results/.

import argparse
import datetime
import os
import platform
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import batch_write_bench  # noqa: E402
import info_bench  # noqa: E402
import rename_bench  # noqa: E402
SLOW_RUN_SECONDS = 240

SAVE_CONTENDERS = [
    ("tunesmith-batch", "Tunesmith saves in one batch, flushes on"),
    ("tunesmith-batch-nosync", "Tunesmith saves in one batch, flushes off"),
    ("tunesmith", "Tunesmith save one by one, flushes on"),
    ("tunesmith-nosync", "Tunesmith save one by one, flushes off"),
    ("taglib", "TagLib MPEG::File save"),
    ("mutagen", "mutagen ID3 save"),
    ("floor", "copy floor: copy + fsync + rename + fsync dir"),
    ("floor-nosync", "copy floor without the two fsyncs"),
    ("inplace-floor", "in-place floor: tag + last 128 B rewritten"),
    ("inplace-floor-sync", "in-place floor + fsync of the file"),
]
FLOORS = ("floor", "floor-nosync", "inplace-floor", "inplace-floor-sync")
# With --baseline: the same saves of an earlier commit's build, in the same turns.
BASELINE_CONTENDERS = [
    ("start:tunesmith-batch", "  saves in one batch at the start commit, flushes on"),
    ("start:tunesmith", "  save one by one at the start commit, flushes on"),
]
START_TARGET = 1.1
# The two passes: over the corpus as generated, and over the same files once saved by us (our
# first save gives a tag that has no room 1 KiB of padding or more), each with titles of its own.
SAVE_PASSES = [("first", "Saved title"), ("second", "Second save")]
PEER_TARGET = 1.0
INPLACE_FLOOR_TARGET = 3.0


def log(message):
    print(f"[bench] {message}", file=sys.stderr, flush=True)


def parse_results(text):
    results = []
    for line in text.splitlines():
        if line.startswith("RESULT "):
            results.append(dict(field.split("=", 1) for field in line.split()[1:]))
    return results


def run_program(command, check=True):
    log(" ".join(command))
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.stderr.strip():
        for line in done.stderr.strip().splitlines()[-5:]:
            log("  " + line)
    if check and done.returncode != 0:
        log(f"  exit status {done.returncode}")
    return parse_results(done.stdout), done.returncode


def folder_bytes(folder):
    total = 0
    for root, _, names in os.walk(folder):
        for name in names:
            total += os.path.getsize(os.path.join(root, name))
    return total


def remove_tree(path):
    if os.path.isdir(path):
        shutil.rmtree(path)


def fresh_copy(library, folders, work):
    remove_tree(work)
    os.makedirs(work)
    for folder in folders:
        subprocess.run(["cp", "-r", "--", os.path.join(library, folder), work], check=True)
    files = sorted(os.path.join(root, name) for root, _, names in os.walk(work)
                   for name in names if name.endswith(".mp3"))
    os.sync()
    return files


# Formatting --------------------------------------------------------------------------------------

def table(headers, rows, aligns):
    widths = [max(len(str(x)) for x in column) for column in zip(headers, *rows)]
    def line(cells):
        return "  ".join(str(c).ljust(w) if a == "l" else str(c).rjust(w)
                         for c, w, a in zip(cells, widths, aligns)).rstrip()
    out = [line(headers), line(["-" * w for w in widths])]
    out += [line(r) for r in rows]
    return out


def ratio(x):
    return f"{x:.2f}x"


def verdict(met):
    return "met" if met else "MISSED"


def megabytes(n):
    return n / 1e6


# Benchmarks --------------------------------------------------------------------------------------

def read_benchmark(build, corpus, reps, tmp):
    command = [os.path.join(build, "bench", "tsm_bench_read"), os.path.join(corpus, "library"),
               "--tmp", tmp, "--reps", str(reps)]
    tmpfs_tmp = None
    if os.path.isdir("/dev/shm"):
        tmpfs_tmp = f"/dev/shm/tsm-bench-{os.getpid()}"
        command += ["--tmpfs-tmp", tmpfs_tmp]
    try:
        results, _ = run_program(command)
    finally:
        if tmpfs_tmp:
            remove_tree(tmpfs_tmp)
    return results


def save_contenders(baseline):
    if not baseline:
        return SAVE_CONTENDERS
    out = []
    for key, label in SAVE_CONTENDERS:
        out.append((key, label))
        out += [(k, l) for k, l in BASELINE_CONTENDERS if k == "start:" + key]
    return out


def save_benchmark(build, corpus, reps, folder_limit, tmp, notes, baseline=None):
    library = os.path.join(corpus, "library")
    work = os.path.join(corpus, "work")
    padded = os.path.join(corpus, "work-saved-once")
    list_file = os.path.join(corpus, "work-files.txt")
    folders = sorted(os.listdir(library))
    if folder_limit:
        folders = folders[:folder_limit]
        notes.append(f"save comparison on the first {len(folders)} folders only (--save-folders)")
    # The picture files of the editor's round trip go where the program keeps them on a desktop:
    # under $XDG_RUNTIME_DIR, a tmpfs. In a folder on the disk, the copies made for each run push
    # them out of the page cache, and the next run reads them back from the disk.
    picture_tmp = None
    if os.path.isdir("/dev/shm"):
        picture_tmp = tmp = f"/dev/shm/tsm-bench-save-{os.getpid()}"
        notes.append("save comparison: the picture files in a tmpfs folder (/dev/shm), as the "
                     "program keeps them under $XDG_RUNTIME_DIR on a desktop")

    # A fresh copy needs the room of the files saved, and so does the second pass's source.
    sizes = {f: folder_bytes(os.path.join(library, f)) for f in folders}
    remove_tree(work)
    remove_tree(padded)
    free = (shutil.disk_usage(corpus).free - 2 * 1024**3) // 2
    if sum(sizes.values()) > free:
        kept, used = [], 0
        for f in folders:
            if used + sizes[f] > free:
                break
            kept.append(f)
            used += sizes[f]
        notes.append(f"disk space is short: save comparison on {len(kept)} of {len(folders)} "
                     f"folders ({used / 1e9:.2f} GB)")
        folders = kept

    def command_for(name, prefix):
        if name == "mutagen":
            return ["/usr/bin/python3", os.path.join(HERE, "mutagen_save.py"), list_file,
                    "--title-prefix", prefix]
        of = build
        if name.startswith("start:"):
            of, name = baseline, name[len("start:"):]
        return [os.path.join(of, "bench", "tsm_bench_save"), name, "--list", list_file,
                "--tmp", tmp, "--title-prefix", prefix]

    def copy_of(source):
        files = fresh_copy(source, folders, work)
        with open(list_file, "w", encoding="utf-8") as f:
            f.write("".join(p + "\n" for p in files))
        return files

    # The second pass's files: the corpus saved once by us, not timed.
    copy_of(library)
    made, status = run_program(command_for("tunesmith", SAVE_PASSES[0][1]))
    if status != 0 or not made:
        notes.append("the files of the second pass did not all save: see the log above")
    os.rename(work, padded)
    sources = {"first": library, "second": padded}

    prefixes = dict(SAVE_PASSES)
    inputs = {p: {} for p in prefixes}

    def run(pass_name, name):
        prefix = prefixes[pass_name]
        files = copy_of(sources[pass_name])
        input_bytes = sum(os.path.getsize(p) for p in files)
        before = batch_write_bench.file_identities(files)
        results, _ = run_program(command_for(name, prefix))
        started = time.perf_counter()
        os.sync()
        sync_seconds = time.perf_counter() - started
        result = next((r for r in results if r.get("kind") == "save"), None)
        if result is None:
            notes.append(f"{name}, {pass_name} pass: no result (see the log above)")
            return None
        not_in_place = batch_write_bench.not_in_place(
            before, batch_write_bench.file_identities(files))
        verified = None
        if name not in FLOORS:
            checks, _ = run_program([
                os.path.join(build, "bench", "tsm_bench_save"), "verify", "--list", list_file,
                "--tmp", tmp, "--title-prefix", prefix, "--root", work,
                "--originals", sources[pass_name]])
            verified = checks[0] if checks else None
        r = {"seconds": float(result["seconds"]), "sync": sync_seconds,
             "files": int(result["files"]), "bytes": int(result["bytes"]),
             "failures": int(result["failures"]), "messages": int(result["messages"]),
             "verified": verified,
             "not_in_place": [os.path.relpath(p, work) for p in not_in_place]}
        inputs[pass_name].setdefault((r["files"], input_bytes), []).append(name)
        log(f"  {name}, {pass_name} pass: {r['seconds']:.3f} s + sync {sync_seconds:.3f} s, "
            f"{r['files'] - len(not_in_place)} in place" + batch_write_bench.cost_text(result))
        return r

    try:
        runs = batch_write_bench.take_turns(save_contenders(baseline), list(prefixes), reps,
                                            SLOW_RUN_SECONDS, notes, run)
    finally:
        remove_tree(work)
        remove_tree(padded)
        if os.path.exists(list_file):
            os.remove(list_file)
        if picture_tmp:
            remove_tree(picture_tmp)
    same = True
    for pass_name, seen in inputs.items():
        if len(seen) > 1:
            same = False
            notes.append(f"WARNING: the contenders of the {pass_name} pass did not all save the "
                         f"same files: {seen}")
    return runs, same


def memory_benchmark(build, corpus, tmp):
    folder = os.path.join(corpus, "work-memory")
    remove_tree(folder)
    os.makedirs(folder)
    try:
        copies = []
        for name in ("small.mp3", "big.mp3"):
            target = os.path.join(folder, name)
            subprocess.run(["cp", "--", os.path.join(corpus, "big", name), target], check=True)
            copies.append(target)
        os.sync()
        results, _ = run_program([os.path.join(build, "bench", "tsm_bench_memory"), "--tmp", tmp,
                                  *copies])
    finally:
        remove_tree(folder)
    return {r["file"]: r for r in results if r.get("kind") == "memory"}


# Report ------------------------------------------------------------------------------------------

def median(values):
    values = sorted(values)
    n = len(values)
    if n == 0:
        return 0.0
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def save_report(runs_of, pass_name, same_inputs):
    def med(key, field="seconds"):
        runs = runs_of.get(key, [])
        return median([r[field] for r in runs]) if runs else None

    any_runs = next((runs for runs in runs_of.values() if runs), None)
    if not any_runs:
        return []
    taglib, mutagen, floor = med("taglib"), med("mutagen"), med("inplace-floor")
    rows = []
    for key, label in SAVE_CONTENDERS + BASELINE_CONTENDERS:
        runs = runs_of.get(key, [])
        if not runs:
            continue
        s, sync = med(key), med(key, "sync")
        files = runs[0]["files"]
        v = runs[-1]["verified"]
        in_place = min(files - len(r["not_in_place"]) for r in runs)
        rows.append([label, f"{s:.3f}", f"{sync:.2f}", f"{s + sync:.2f}", f"{files / s:,.0f}",
                     f"{in_place}/{files}",
                     ratio(s / taglib) if taglib else "-", ratio(s / mutagen) if mutagen else "-",
                     ratio(s / floor) if floor else "-",
                     "-" if v is None else f"{v['v2_title_ok']}/{v['files']}",
                     "-" if v is None else f"{v['v1_title_ok']}/{v['v1_files']}",
                     "-" if v is None else f"{v['audio_ok']}/{v['files']}",
                     "-" if v is None else v["leftovers"],
                     f"{sum(r['failures'] for r in runs)}/{sum(r['messages'] for r in runs)}",
                     str(len(runs))])
    files, size = any_runs[0]["files"], any_runs[0]["bytes"]
    what = ("the corpus as generated" if pass_name == "first" else
            "the same files once saved by Tunesmith")
    lines = ["", f"SAVE, {pass_name.upper()} PASS: a new title into every file of {what}, "
             f"{files} files, {size / 1e9:.2f} GB, fresh copy per run, median of the runs"
             + ("" if same_inputs else " (INPUTS DIFFER, see notes)")]
    lines += table(["contender", "s", "+ sync s", "total s", "files/s", "in place",
                    "time/TagLib", "time/mutagen", "time/in-place floor", "v2 titles", "v1 titles",
                    "audio ok", "left over", "fail/msg", "runs"], rows, "lrrrrrrrrrrrrrr")
    # The targets are the batch's, the way many files are saved at once; a save alone (the
    # editor's Save) makes its own three flushes, and is shown beside it.
    ours, bare = med("tunesmith-batch"), med("tunesmith-batch-nosync")
    if ours is not None:
        total = ours + med("tunesmith-batch", "sync")
        for name, peer in (("TagLib", "taglib"), ("mutagen", "mutagen")):
            t = med(peer)
            if t:
                lines.append(f"target: Tunesmith with its flushes faster than {name}: "
                             f"{ratio(ours / t)} its time ({ratio(total / (t + med(peer, 'sync')))}"
                             f" with the sync after each run), {verdict(ours / t < PEER_TARGET)}")
    if bare is not None and floor:
        lines.append(f"target: Tunesmith without flushes within {INPLACE_FLOOR_TARGET:g}x the "
                     f"in-place floor: {ratio(bare / floor)}, "
                     f"{verdict(bare / floor <= INPLACE_FLOOR_TARGET)}")
    for key, what in (("tunesmith-batch", "saves in one batch"), ("tunesmith", "a save alone")):
        now, start = med(key), med("start:" + key)
        if now and start:
            lines.append(f"target: {what} with its flushes at most {START_TARGET:g}x the time at "
                         f"the start commit: {ratio(now / start)}, "
                         f"{verdict(now / start <= START_TARGET)}")
    alone, alone_bare = med("tunesmith"), med("tunesmith-nosync")
    if alone is not None and med("taglib") and floor:
        lines.append(f"  one save at a time: with its flushes {ratio(alone / med('taglib'))} "
                     f"TagLib's time, without them {ratio(alone_bare / floor)} the in-place floor")
    copy_floor, synced_floor = med("floor"), med("inplace-floor-sync")
    if ours is not None and copy_floor:
        lines.append(f"  Tunesmith with flushes against the copy floor with its flushes: "
                     f"{ratio(ours / copy_floor)}"
                     + (f"; against the in-place floor with one fsync: {ratio(ours / synced_floor)}"
                        if synced_floor else ""))
    for key, label in SAVE_CONTENDERS:
        runs = runs_of.get(key, [])
        if not runs:
            continue
        if key.startswith("tunesmith") and runs[-1]["not_in_place"]:
            missed = runs[-1]["not_in_place"]
            lines.append(f"  {label}: {len(missed)} files not in place, e.g. "
                         + ", ".join(missed[:3]))
        v = runs[-1]["verified"]
        if v and (int(v["audio_ok"]) != int(v["files"]) or int(v["leftovers"])):
            lines.append(f"WARNING: {label}: audio intact in {v['audio_ok']} of {v['files']} "
                         f"files, {v['leftovers']} journals or copies left")
    return lines


def report(corpus, read, save, same_inputs, memory, notes, load_at_start, rename_lines=(),
           batch_lines=(), info_lines=()):
    lines = []
    library_files = [r for r in read if r.get("kind") == "read"]
    first = library_files[0] if library_files else None
    stamp = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    lines.append(f"Tunesmith benchmarks, {stamp}")
    if first:
        folders = len(os.listdir(os.path.join(corpus, "library")))
        lines.append(f"corpus {corpus}: {first['files']} files, "
                     f"{int(first['bytes']) / 1e9:.2f} GB in {folders} folders")
    lines.append(f"machine: {os.cpu_count()} cores, Linux {platform.release()}, load average "
                 f"{load_at_start:.1f} at the start, {os.getloadavg()[0]:.1f} at the end")

    if read:
        by = {r["contender"]: r for r in read if r.get("kind") == "read"}
        taglib_s = float(by["taglib"]["seconds"])
        floor_s = float(by["floor"]["seconds"])
        names = [("tunesmith", "Tunesmith (ID3v2 + ID3v1 + MPEG header)"),
                 ("tunesmith-editor", "  as the editor loads it (+ picture file)"),
                 ("tunesmith-editor-tmpfs", "  same, picture folder on tmpfs"),
                 ("taglib", "TagLib FileRef + audio properties"),
                 ("floor", "floor: open, read 10 B + 128 B, close")]
        rows = []
        for key, label in names:
            if key not in by:
                continue
            r = by[key]
            s = float(r["seconds"])
            files, size = int(r["files"]), int(r["bytes"])
            rows.append([label, f"{s:.3f}", f"{float(r['min']):.3f}", f"{files / s:,.0f}",
                         f"{megabytes(size) / s:,.0f}", ratio(taglib_s / s), ratio(s / floor_s),
                         f"{r['failures']}/{r['messages']}"])
        lines += ["", f"READ: tags and stream facts of every file, warm cache, median of "
                  f"{by['taglib']['reps']} passes"]
        lines += table(["contender", "median s", "min s", "files/s", "MB/s", "speed/TagLib",
                        "time/floor", "fail/msg"], rows, "lrrrrrrr")
        ours = float(by["tunesmith"]["seconds"])
        lines.append(f"target: Tunesmith at least 2x TagLib's throughput: "
                     f"{ratio(taglib_s / ours)}, {verdict(taglib_s / ours >= 2)}")
        agreement = next((r for r in read if r.get("kind") == "agreement"), None)
        if agreement:
            n = agreement["files"]
            lines.append(f"values: title as in the file name: Tunesmith "
                         f"{agreement['tunesmith_title_as_named']}/{n}, TagLib "
                         f"{agreement['taglib_title_as_named']}/{n} (Cyrillic text under encoding "
                         f"byte 0 is Windows-1251 to us, ISO-8859-1 to TagLib)")
            lines.append(f"  Tunesmith = TagLib: title/artist/album/comment "
                         f"{agreement['same_text']}/{n}, year/track {agreement['same_year_track']}"
                         f"/{n}, duration +-1 s {agreement['duration_within_1s']}/{n}, bitrate "
                         f"+-2 kbit/s {agreement['bitrate_within_2k']}/{n}, sample rate "
                         f"{agreement['same_sample_rate']}/{n}")

    for pass_name, _ in SAVE_PASSES:
        lines += save_report(save.get(pass_name, {}), pass_name, same_inputs)

    if memory:
        small, big = memory.get("small.mp3"), memory.get("big.mp3")
        if small and big:
            rows = []
            for r in (small, big):
                rows.append([r["file"], f"{int(r['bytes']) / 1e6:,.1f}",
                             f"{int(r['maxrss_kb']) / 1024:.1f}", f"{int(r['hwm_kb']) / 1024:.1f}",
                             f"{int(r['hwm_before_save_kb']) / 1024:.1f}",
                             "yes" if r["ok"] == "1" else "NO"])
            diff_kb = int(big["maxrss_kb"]) - int(small["maxrss_kb"])
            lines += ["", f"MEMORY: one read + save in a fresh process, largest of "
                      f"{small['runs']} runs"]
            lines += table(["file", "MB", "peak RSS MB", "VmHWM MB", "VmHWM before MB", "saved"],
                           rows, "lrrrrl")
            lines.append(f"difference big - small: {diff_kb / 1024:+.1f} MB; target under 16 MB: "
                         f"{verdict(diff_kb < 16 * 1024)}")

    if rename_lines:
        lines += [""] + list(rename_lines)
    if batch_lines:
        lines += [""] + list(batch_lines)
    if info_lines:
        lines += [""] + list(info_lines)

    if notes:
        lines += ["", "notes:"] + [f"  - {n}" for n in notes]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description="Runs the Tunesmith benchmarks.")
    parser.add_argument("--build", required=True, help="the CMake build folder with bench/")
    parser.add_argument("--corpus",
                        default=os.environ.get("TSM_BENCH_CORPUS", "/work/bench-corpus"))
    parser.add_argument("--read-reps", type=int, default=7)
    parser.add_argument("--save-reps", type=int, default=3)
    parser.add_argument("--save-folders", type=int, default=0,
                        help="save only the first N folders (0: all)")
    parser.add_argument("--skip-read", action="store_true")
    parser.add_argument("--skip-save", action="store_true")
    parser.add_argument("--skip-memory", action="store_true")
    parser.add_argument("--rename", action="store_true",
                        help="also run the rename benchmark (bench/rename_bench.py)")
    parser.add_argument("--only-rename", action="store_true",
                        help="run the rename benchmark alone")
    parser.add_argument("--rename-reps", type=int, default=5)
    parser.add_argument("--rename-copies", type=int, default=10,
                        help="copies of the corpus for the rename growth rows")
    parser.add_argument("--batch", action="store_true",
                        help="also run the batch tag write benchmark (bench/batch_write_bench.py)")
    parser.add_argument("--only-batch", action="store_true",
                        help="run the batch tag write benchmark alone")
    parser.add_argument("--batch-reps", type=int, default=3)
    parser.add_argument("--baseline", default=None,
                        help="a build folder of an earlier commit (built the same way): its "
                             "batch write, tunesmith-cli tag and saves run in the same turns")
    parser.add_argument("--batch-folders", type=int, default=0,
                        help="write only the first N folders in the batch benchmark (0: all)")
    parser.add_argument("--names", action="store_true",
                        help="also run the tags-from-names benchmark against the batch write")
    parser.add_argument("--only-names", action="store_true",
                        help="run the tags-from-names benchmark alone")
    parser.add_argument("--info", action="store_true",
                        help="also run the info --json benchmark (bench/info_bench.py)")
    parser.add_argument("--only-info", action="store_true",
                        help="run the info --json benchmark alone")
    parser.add_argument("--info-reps", type=int, default=3)
    args = parser.parse_args()

    corpus = os.path.abspath(args.corpus)
    build = os.path.abspath(args.build)
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "gen_corpus.py"), corpus], check=True)
    tmp = os.path.join(corpus, "tmp")
    notes = []
    load_at_start = os.getloadavg()[0]
    if load_at_start > 2:
        notes.append(f"other processes were running (load average {load_at_start:.1f} at the "
                     f"start): timings that touch the disk vary between runs")

    only_rename, only_batch, only_info = args.only_rename, args.only_batch, args.only_info
    only_names = args.only_names
    alone = only_rename or only_batch or only_info or only_names
    read = [] if alone or args.skip_read else read_benchmark(build, corpus, args.read_reps, tmp)
    save, same_inputs = ({}, True) if args.skip_save or alone else save_benchmark(
        build, corpus, args.save_reps, args.save_folders, tmp, notes, args.baseline)
    memory = {} if args.skip_memory or alone else memory_benchmark(build, corpus, tmp)
    rename_lines = []
    if (args.rename and not alone) or only_rename:
        renames = rename_bench.rename_benchmark(build, corpus, args.rename_reps,
                                                args.rename_copies, notes)
        rename_lines = rename_bench.rename_report(renames, args.rename_copies)
    batch_lines = []
    if (args.batch and not alone) or only_batch:
        batches = batch_write_bench.batch_benchmark(build, corpus, args.batch_reps,
                                                    args.batch_folders, notes, fresh_copy,
                                                    args.baseline)
        clicks = batch_write_bench.click_benchmark(build, corpus, args.batch_reps)
        batch_lines = batch_write_bench.batch_report(batches, clicks)
    if (args.names and not alone) or only_names:
        names = batch_write_bench.names_benchmark(build, corpus, args.batch_reps,
                                                  args.batch_folders, notes, fresh_copy)
        batch_lines = list(batch_lines) + ([""] if batch_lines else []) + \
            batch_write_bench.names_report(names)
    info_lines = []
    if (args.info and not alone) or only_info:
        infos = info_bench.info_benchmark(build, corpus, args.info_reps)
        info_lines = info_bench.info_report(infos)

    text = report(corpus, read, save, same_inputs, memory, notes, load_at_start, rename_lines,
                  batch_lines, info_lines)
    results = os.path.join(corpus, "results")
    os.makedirs(results, exist_ok=True)
    name = datetime.datetime.now().strftime("bench-%Y%m%d-%H%M%S.txt")
    with open(os.path.join(results, name), "w", encoding="utf-8") as f:
        f.write(text + "\n")
    print(text)
    print(f"\n(written to {os.path.join(results, name)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
