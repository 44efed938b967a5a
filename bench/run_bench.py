#!/usr/bin/python3
# Runs every benchmark on the generated corpus and prints one table: reading (our library,
# TagLib, the floor), saving (our two-stage save, the copy-and-rename floor with and without its
# flushes, TagLib, mutagen) and the memory of one save of a 500 MB file against a small one; with
# --rename also renaming by tags (tunesmith-cli, kid3-cli, ExifTool, eyeD3, TagLib, the floor; see
# bench/rename_bench.py), with --only-rename that alone; with --batch also the tag editor's batch
# tag write of one marked field (against kid3-cli and the copy-and-rename floor) and its clicking
# through files (see bench/batch_write_bench.py), with --only-batch that alone.
# bench/run.sh builds the programs and calls this; call it directly to pass other options:
#
#   /usr/bin/python3 bench/run_bench.py --build BUILD_DIR [--corpus DIR] [--read-reps 7]
#       [--save-reps 3] [--save-folders N] [--skip-save] [--skip-memory] [--rename]
#       [--only-rename] [--rename-reps 5] [--rename-copies 10] [--batch] [--only-batch]
#       [--batch-reps 3] [--batch-folders N]
#
# The corpus defaults to $TSM_BENCH_CORPUS, else /work/bench-corpus; it is generated when missing
# (bench/gen_corpus.py). Every save contender gets a fresh copy of the same files (CORPUS/work,
# removed afterwards), flushed to disk before the clock starts; "+ sync" is the time of a sync
# right after the run, the writing that a contender left to the kernel. The table is also written
# to CORPUS/results/.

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
import rename_bench  # noqa: E402
SLOW_RUN_SECONDS = 240

SAVE_CONTENDERS = [
    ("tunesmith", "Tunesmith two-stage save"),
    ("floor", "floor: copy + fsync + rename + fsync dir"),
    ("floor-nosync", "floor without the two fsyncs"),
    ("taglib", "TagLib MPEG::File save (in place)"),
    ("mutagen", "mutagen ID3 save (in place)"),
]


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


def save_benchmark(build, corpus, reps, folder_limit, tmp, notes):
    library = os.path.join(corpus, "library")
    work = os.path.join(corpus, "work")
    list_file = os.path.join(corpus, "work-files.txt")
    folders = sorted(os.listdir(library))
    if folder_limit:
        folders = folders[:folder_limit]
        notes.append(f"save comparison on the first {len(folders)} folders only (--save-folders)")

    # A fresh copy needs the room of the files saved, and a save the room of its largest file.
    sizes = {f: folder_bytes(os.path.join(library, f)) for f in folders}
    remove_tree(work)
    free = shutil.disk_usage(corpus).free - 2 * 1024**3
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

    runs = {name: [] for name, _ in SAVE_CONTENDERS}
    skipped = set()
    inputs = {}
    for rep in range(reps):
        order = SAVE_CONTENDERS[rep % len(SAVE_CONTENDERS):] + \
            SAVE_CONTENDERS[:rep % len(SAVE_CONTENDERS)]
        for name, _ in order:
            if name in skipped:
                continue
            files = fresh_copy(library, folders, work)
            with open(list_file, "w", encoding="utf-8") as f:
                f.write("".join(p + "\n" for p in files))
            input_bytes = sum(os.path.getsize(p) for p in files)
            if name == "mutagen":
                command = ["/usr/bin/python3", os.path.join(HERE, "mutagen_save.py"), list_file]
            else:
                command = [os.path.join(build, "bench", "tsm_bench_save"), name,
                           "--list", list_file, "--tmp", tmp]
            results, _ = run_program(command)
            started = time.perf_counter()
            os.sync()
            sync_seconds = time.perf_counter() - started
            result = next((r for r in results if r.get("kind") == "save"), None)
            if result is None:
                notes.append(f"{name}: no result (see the log above)")
                skipped.add(name)
                continue
            verified = None
            if name not in ("floor", "floor-nosync"):
                checks, _ = run_program([os.path.join(build, "bench", "tsm_bench_save"),
                                         "verify", "--list", list_file, "--tmp", tmp])
                verified = checks[0] if checks else None
            run = {"seconds": float(result["seconds"]), "sync": sync_seconds,
                   "files": int(result["files"]), "bytes": int(result["bytes"]),
                   "failures": int(result["failures"]), "messages": int(result["messages"]),
                   "verified": verified}
            runs[name].append(run)
            inputs.setdefault((run["files"], input_bytes), []).append(name)
            log(f"  {name}: {run['seconds']:.3f} s + sync {sync_seconds:.3f} s")
            if rep == 0 and run["seconds"] > SLOW_RUN_SECONDS and reps > 1:
                skipped.add(name)
                notes.append(f"{name} took {run['seconds']:.0f} s: run once, not {reps} times")
    remove_tree(work)
    if os.path.exists(list_file):
        os.remove(list_file)
    if len(inputs) > 1:
        notes.append("WARNING: the contenders did not all save the same files: " + str(inputs))
    return runs, len(inputs) == 1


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


def report(corpus, read, save, same_inputs, memory, notes, load_at_start, rename_lines=(),
           batch_lines=()):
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
                         f"{agreement['taglib_title_as_named']}/{n} (text under encoding byte 0 "
                         f"is Windows-1251 to us, ISO-8859-1 to TagLib)")
            lines.append(f"  Tunesmith = TagLib: title/artist/album/comment "
                         f"{agreement['same_text']}/{n}, year/track {agreement['same_year_track']}"
                         f"/{n}, duration +-1 s {agreement['duration_within_1s']}/{n}, bitrate "
                         f"+-2 kbit/s {agreement['bitrate_within_2k']}/{n}, sample rate "
                         f"{agreement['same_sample_rate']}/{n}")

    if save:
        floor_runs = save.get("floor", [])
        floor_s = median([r["seconds"] for r in floor_runs]) if floor_runs else 0
        rows = []
        for key, label in SAVE_CONTENDERS:
            runs = save.get(key, [])
            if not runs:
                continue
            s = median([r["seconds"] for r in runs])
            sync = median([r["sync"] for r in runs])
            files, size = runs[0]["files"], runs[0]["bytes"]
            v = runs[-1]["verified"]
            checked = "-" if v is None else f"{v['v2_title_ok']}/{v['files']}"
            rows.append([label, f"{s:.2f}", f"{sync:.2f}", f"{s + sync:.2f}",
                         f"{megabytes(size) / s:,.0f}", f"{files / s:,.0f}",
                         ratio(s / floor_s) if floor_s else "-",
                         ratio((s + sync) / floor_s) if floor_s else "-", checked,
                         f"{sum(r['failures'] for r in runs)}/{sum(r['messages'] for r in runs)}",
                         str(len(runs))])
        any_runs = next((runs for runs in save.values() if runs), None)
        if any_runs:
            files, size = any_runs[0]["files"], any_runs[0]["bytes"]
            lines += ["", f"SAVE: a new title into every file, {files} files, {size / 1e9:.2f} GB, "
                      f"fresh copy per run, median of the runs"
                      + ("" if same_inputs else " (INPUTS DIFFER, see notes)")]
            lines += table(["contender", "s", "+ sync s", "total s", "MB/s", "files/s",
                            "time/floor", "total/floor", "titles ok", "fail/msg", "runs"], rows,
                           "lrrrrrrrrrr")
            if "tunesmith" in save and save["tunesmith"] and floor_s:
                ours = median([r["seconds"] for r in save["tunesmith"]])
                lines.append(f"target: Tunesmith at most 1.2x the floor: {ratio(ours / floor_s)}, "
                             f"{verdict(ours / floor_s <= 1.2)}")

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
    parser.add_argument("--batch-folders", type=int, default=0,
                        help="write only the first N folders in the batch benchmark (0: all)")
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

    only_rename, only_batch = args.only_rename, args.only_batch
    alone = only_rename or only_batch
    read = [] if alone else read_benchmark(build, corpus, args.read_reps, tmp)
    save, same_inputs = ({}, True) if args.skip_save or alone else save_benchmark(
        build, corpus, args.save_reps, args.save_folders, tmp, notes)
    memory = {} if args.skip_memory or alone else memory_benchmark(build, corpus, tmp)
    rename_lines = []
    if (args.rename and not only_batch) or only_rename:
        renames = rename_bench.rename_benchmark(build, corpus, args.rename_reps,
                                                args.rename_copies, notes)
        rename_lines = rename_bench.rename_report(renames, args.rename_copies)
    batch_lines = []
    if (args.batch and not only_rename) or only_batch:
        batches = batch_write_bench.batch_benchmark(build, corpus, args.batch_reps,
                                                    args.batch_folders, notes, fresh_copy)
        clicks = batch_write_bench.click_benchmark(build, corpus, args.batch_reps)
        batch_lines = batch_write_bench.batch_report(batches, clicks)

    text = report(corpus, read, save, same_inputs, memory, notes, load_at_start, rename_lines,
                  batch_lines)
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
