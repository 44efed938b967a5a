# The batch tag write benchmark: a new artist written into both tags of every file of the corpus
# by the tag editor's batch (tsm_bench_batch tunesmith: WriteMarkedFields with the artist marked
# on both pages), by kid3-cli (set artist in tags 1 and 2, then save, folder by folder) and by the
# copy-and-rename floor (tsm_bench_save floor-nosync: every file copied beside itself and renamed
# over it, no flush), with the floor that flushes as a save does for comparison, in one run; then
# the editor clicking through the files (tsm_bench_batch click: loadFile and the stream page's
# lines for each file). Gives the lines of its table of seconds and ratios.
#
# A part of bench/run_bench.py, run by its options --batch and --only-batch (--batch-reps,
# --batch-folders); bench/run.sh builds the programs. Every contender gets a fresh copy of the
# same files (run_bench's fresh_copy into CORPUS/work-batch, removed afterwards), flushed to disk
# before its clock starts, and is timed as a whole process with its output going to files;
# "+ sync" is the time of a sync right after it, the writing it left to the kernel. The
# contenders take turns; one whose first run takes more than SLOW_RUN_SECONDS is run once. After
# every run TagLib counts the files whose ID3v2 and ID3v1 artist are the new one. kid3-cli is left
# out, with a note, when it is not installed (Debian: kid3-cli).

import os
import shutil
import subprocess
import sys
import time

import rename_bench
from rename_bench import median, remove_tree, table

SLOW_RUN_SECONDS = 120
ARTIST = "Batch Artist"
CLICK_TARGET_MS = 20


def log(message):
    print(f"[batch] {message}", file=sys.stderr, flush=True)


def parse_results(path):
    with open(path, errors="replace") as f:
        return [dict(field.split("=", 1) for field in line.split()[1:])
                for line in f if line.startswith("RESULT ")]


# The contenders ----------------------------------------------------------------------------------

def kid3_command(folders):
    # One process for the whole run: into each folder, all files, the artist in both tags.
    command = ["kid3-cli"]
    for folder in folders:
        quoted = folder.replace("\\", "\\\\").replace("'", "\\'")
        command += ["-c", f"cd '{quoted}'", "-c", "select all",
                    "-c", f"set artist '{ARTIST}' 1", "-c", f"set artist '{ARTIST}' 2",
                    "-c", "save"]
    return command


def contenders(build, folder, list_file, tmp):
    batch = os.path.join(build, "bench", "tsm_bench_batch")
    save = os.path.join(build, "bench", "tsm_bench_save")
    found = [("tunesmith", "Tunesmith batch tag write (artist marked)",
              lambda folders: [batch, "tunesmith", folder, "--tmp", tmp, "--artist", ARTIST])]
    notes = []
    if shutil.which("kid3-cli") is None:
        notes.append("kid3-cli is not installed (Debian package kid3-cli): left out")
    else:
        version = " ".join(rename_bench.first_line(["kid3-cli", "-h"]).split()[:2])
        found.append(("kid3", f"{version}: set artist, tags 1 and 2", kid3_command))
    found.append(("floor", "floor: copy + rename, no flush",
                  lambda folders: [save, "floor-nosync", "--list", list_file, "--tmp", tmp]))
    found.append(("floor-sync", "floor with a save's flushes",
                  lambda folders: [save, "floor", "--list", list_file, "--tmp", tmp]))
    return found, notes


# The runs ----------------------------------------------------------------------------------------

def run_one(key, command, logs, env):
    out_path, err_path = os.path.join(logs, f"{key}.out"), os.path.join(logs, f"{key}.err")
    with open(out_path, "w") as out, open(err_path, "w") as err:
        started = time.perf_counter()
        done = subprocess.run(command, stdout=out, stderr=err, env=env)
        seconds = time.perf_counter() - started
    started = time.perf_counter()
    os.sync()
    sync_seconds = time.perf_counter() - started
    with open(err_path, errors="replace") as f:
        err_lines = f.read().strip().splitlines()
    return {"seconds": seconds, "sync": sync_seconds, "status": done.returncode,
            "results": parse_results(out_path), "err": err_lines[-3:]}


def verify(build, folder, tmp, logs):
    out = os.path.join(logs, "verify.out")
    with open(out, "w") as f:
        subprocess.run([os.path.join(build, "bench", "tsm_bench_batch"), "verify", folder,
                        "--tmp", tmp, "--artist", ARTIST], stdout=f, check=False)
    results = parse_results(out)
    return int(results[0]["artist_ok"]) if results else None


# `fresh_copy(library, folders, work)` copies the folders into `work`, flushes them to disk and
# gives their MP3 files, sorted.
def batch_benchmark(build, corpus, reps, folder_limit, notes, fresh_copy):
    library = os.path.join(corpus, "library")
    work = os.path.join(corpus, "work-batch")
    files_dir, logs, home, tmp = (os.path.join(work, d) for d in ("files", "logs", "home", "tmp"))
    list_file = os.path.join(work, "files.txt")
    folders = sorted(os.listdir(library))[:folder_limit or None]
    if folder_limit:
        notes.append(f"batch write on the first {len(folders)} folders only (--batch-folders)")
    remove_tree(work)
    for d in (logs, home, tmp):
        os.makedirs(d)
    # The rivals' own settings and caches go to a folder of the run, not to the user's.
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"), LANG="C.UTF-8",
               LC_ALL="C.UTF-8")
    found, more_notes = contenders(build, files_dir, list_file, tmp)
    notes += more_notes
    results = {}
    skipped = set()
    try:
        for rep in range(reps):
            order = found[rep % len(found):] + found[:rep % len(found)]
            for key, label, command in order:
                if key in skipped:
                    continue
                files = fresh_copy(library, folders, files_dir)
                copies = [os.path.join(files_dir, folder) for folder in folders]
                with open(list_file, "w", encoding="utf-8") as f:
                    f.write("".join(p + "\n" for p in files))
                size = sum(os.path.getsize(p) for p in files)
                log(f"{key}, run {rep + 1}: {len(files)} files")
                r = run_one(key, command(copies), logs, env)
                r.update(files=len(files), bytes=size,
                         artist_ok=None if key.startswith("floor") else
                         verify(build, files_dir, tmp, logs))
                log(f"  {r['seconds']:.2f} s + sync {r['sync']:.2f} s, status {r['status']}, "
                    f"artist in both tags: {r['artist_ok']}")
                for line in r["err"]:
                    log("  " + line)
                results.setdefault(key, {"label": label, "runs": []})["runs"].append(r)
                if rep == 0 and r["seconds"] > SLOW_RUN_SECONDS and reps > 1:
                    skipped.add(key)
                    notes.append(f"{label} took {r['seconds']:.0f} s: run once, not {reps} times")
    finally:
        remove_tree(work)
    return results


def click_benchmark(build, corpus, reps):
    # The editor reads the files where they are; only its picture files are written, to a
    # temporary folder of the run.
    library = os.path.join(corpus, "library")
    work = os.path.join(corpus, "work-click")
    remove_tree(work)
    os.makedirs(work)
    try:
        log(f"click through the files of {library}")
        r = run_one("click", [os.path.join(build, "bench", "tsm_bench_batch"), "click", library,
                              "--tmp", os.path.join(work, "tmp"), "--reps", str(reps)],
                    work, None)
    finally:
        remove_tree(work)
    return r["results"][0] if r["results"] else None


# The report --------------------------------------------------------------------------------------

def batch_report(results, click):
    def seconds(key, field="seconds"):
        r = results.get(key)
        return median([x[field] for x in r["runs"]]) if r else None

    lines = []
    if results:
        first = next(iter(results.values()))["runs"][0]
        reps = max(len(r["runs"]) for r in results.values())
        lines.append(f"BATCH WRITE: a new artist in both tags of every file, {first['files']:,} "
                     f"files, {first['bytes'] / 1e9:.2f} GB, fresh copy per run, whole processes, "
                     f"median of {reps} runs")
        ours, kid3, floor = seconds("tunesmith"), seconds("kid3"), seconds("floor")
        floor_total = floor + seconds("floor", "sync") if floor else None
        rows = []
        for key, r in results.items():
            s, sync = seconds(key), seconds(key, "sync")
            last = r["runs"][-1]
            checked = "-" if last["artist_ok"] is None else f"{last['artist_ok']:,}/{last['files']:,}"
            rows.append([r["label"], f"{s:.2f}", f"{sync:.2f}", f"{s + sync:.2f}",
                         f"{last['files'] / s:,.0f}", f"{s / floor:.2f}x" if floor else "-",
                         f"{(s + sync) / floor_total:.2f}x" if floor_total else "-",
                         f"{s / kid3:.2f}x" if kid3 else "-", checked, str(last["status"]),
                         str(len(r["runs"]))])
        lines += table(["contender", "s", "+ sync s", "total s", "files/s", "time/floor",
                        "total/floor", "time/kid3", "artist ok", "status", "runs"], rows,
                       "lrrrrrrrrrr")
        if ours and floor:
            lines.append(f"target: Tunesmith at most 1.2x the floor (copy + rename, no flush): "
                         f"{ours / floor:.2f}x, {'met' if ours / floor <= 1.2 else 'MISSED'}")
            synced = seconds("floor-sync")
            if synced:
                lines.append(f"  against the floor with a save's flushes: {ours / synced:.2f}x")
        if ours and kid3:
            lines.append(f"target: Tunesmith faster than kid3-cli: {ours / kid3:.2f}x its time, "
                         f"{'met' if ours < kid3 else 'MISSED'}")
        for r in results.values():
            last = r["runs"][-1]
            if last["artist_ok"] is not None and last["artist_ok"] != last["files"]:
                lines.append(f"WARNING: {r['label']} left {last['files'] - last['artist_ok']} "
                             "files without the artist in both tags")
    if click:
        ms, slowest = float(click["ms_per_file"]), float(click["slowest_ms"])
        if lines:
            lines.append("")
        lines.append(f"CLICK THROUGH: loadFile + the stream page's lines for each of "
                     f"{int(click['files']):,} files, warm cache, fastest of {click['reps']} "
                     f"passes: {ms:.3f} ms per file, slowest file {slowest:.3f} ms, "
                     f"{click['failures']} failures")
        lines.append(f"target: under {CLICK_TARGET_MS} ms per file: "
                     f"{'met' if slowest < CLICK_TARGET_MS else 'MISSED'} (slowest file)")
    return lines
