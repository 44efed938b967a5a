#!/usr/bin/python3
# The rename benchmark: every file of the corpus renamed to "Artist - Title.mp3" by our command
# line, kid3-cli, ExifTool, eyeD3, a minimal TagLib renamer and the bare renames (the floor), in
# one run; then ours, the TagLib renamer and the floor again on ten copies of the corpus (20,000
# files) to show how the cost grows. Prints one table of seconds and ratios.
#
#   /usr/bin/python3 bench/rename_bench.py --build BUILD_DIR [--corpus DIR] [--reps 5]
#       [--copies 10]
#
# bench/run.sh builds the programs and runs this through bench/run_bench.py --rename or
# --only-rename. The contenders work on CORPUS/work-rename (removed afterwards): one real copy of
# CORPUS/library is made first, and every run gets a fresh tree of hard links to it, so a run
# costs no copying and the corpus itself is never touched by a contender. Renames change names,
# not contents; should a contender write into a file all the same (its modification time
# changes), the copy is made again and the notes say so. Every process is timed from start to
# end with a warm cache (the beginning and the end of every file are read once beforehand), its
# output going to files; a contender whose first run takes more than SLOW_RUN_SECONDS per copy of
# the corpus is run once, the others --reps times, in turns. After each run the names that changed
# and the files still there are counted; "names = ours" counts the final names that ours gave too.
# Ours writes every run into its rename journal, as it does for a user, in the data folder of the
# run's own home (XDG_DATA_HOME), which goes with the work folder.
# kid3-cli, ExifTool and eyeD3 are left out, with a note, when they are not installed (Debian:
# kid3-cli, libimage-exiftool-perl, eyed3).

import argparse
import os
import shutil
import subprocess
import sys
import time

SLOW_RUN_SECONDS = 2
MASK_FIELDS = "artist,title"
SEPARATOR = " - "


def log(message):
    print(f"[rename] {message}", file=sys.stderr, flush=True)


def remove_tree(path):
    if os.path.isdir(path):
        shutil.rmtree(path)


def first_line(command):
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, errors="replace", timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return "?"
    lines = done.stdout.strip().splitlines()
    return lines[0].strip() if lines else "?"


# The contenders ----------------------------------------------------------------------------------

def ours_command(build, folders):
    return [os.path.join(build, "tools", "cli", "tunesmith-cli"), "rename", "--mask", MASK_FIELDS,
            "--separator", SEPARATOR, *folders]


def bench_command(build, mode):
    program = os.path.join(build, "bench", "tsm_bench_rename")
    return lambda folders: [program, mode, *folders]


def kid3_command(folders):
    # One process for the whole run: into each folder, all files, file names from the ID3v2 tag.
    command = ["kid3-cli"]
    for folder in folders:
        quoted = folder.replace("\\", "\\\\").replace("'", "\\'")
        command += ["-c", f"cd '{quoted}'", "-c", "select all", "-c",
                    "fromtag '%{artist} - %{title}' 2", "-c", "save"]
    return command


def exiftool_command(folders):
    # ExifTool takes only the file types it can write from a folder unless -ext names the type.
    return ["exiftool", "-q", "-q", "-ext", "mp3", "-FileName<${Artist} - ${Title}.%e", *folders]


def eyed3_command(folders):
    return ["eyeD3", "--rename", "$artist - $title", *folders]


def contenders(build):
    found = [("tunesmith", "Tunesmith: tunesmith-cli rename", lambda f: ours_command(build, f))]
    notes = []
    rivals = [("kid3", "kid3-cli", ["kid3-cli", "-h"], kid3_command, "kid3-cli"),
              ("exiftool", "ExifTool", ["exiftool", "-ver"], exiftool_command,
               "libimage-exiftool-perl"),
              ("eyed3", "eyeD3", ["eyeD3", "--version"], eyed3_command, "eyed3")]
    for key, name, version_command, command, package in rivals:
        if shutil.which(version_command[0]) is None:
            notes.append(f"{name} is not installed (Debian package {package}): left out")
            continue
        version = first_line(version_command)
        if key == "kid3":
            version = " ".join(version.split()[:2])  # "kid3-cli 3.9.3"
        elif key == "exiftool":
            version = f"ExifTool {version}"
        elif key == "eyed3":
            version = f"eyeD3 {version}"
        found.append((key, version, command))
    found.append(("taglib", "TagLib FileRef renamer (bench)", bench_command(build, "taglib")))
    found.append(("floor", "floor: listing + bare renames", bench_command(build, "floor")))
    return found, notes


# The trees ---------------------------------------------------------------------------------------

def snapshot(base):
    # Size and modification time of every file of the real copy, which its hard links share.
    state = {}
    for root, _, names in os.walk(base):
        for name in names:
            st = os.stat(os.path.join(root, name))
            state[os.path.join(root, name)] = (st.st_size, st.st_mtime_ns)
    return state


def make_base(library, base):
    remove_tree(base)
    log(f"copying {library} to {base}")
    subprocess.run(["cp", "-r", "--", library, base], check=True)
    os.sync()
    # Into the cache: where the renamers read (the tags at the beginning, the ID3v1 record at
    # the end), so that the first contender is not the one that pays for it.
    for root, _, names in os.walk(base):
        for name in names:
            with open(os.path.join(root, name), "rb") as f:
                f.read(256 * 1024)
                f.seek(max(0, os.fstat(f.fileno()).st_size - 4096))
                f.read()
    return snapshot(base)


def fresh_links(base, run, copies):
    # `copies` trees of hard links to the real copy; the folders the contenders are given.
    remove_tree(run)
    os.makedirs(run)
    folders = []
    for c in range(copies):
        target = os.path.join(run, f"c{c}")
        subprocess.run(["cp", "-al", "--", base, target], check=True)
        folders += sorted(os.path.join(target, f) for f in os.listdir(target))
    os.sync()
    return folders


def names_of(folders):
    # Every file of the folders as (folder, name).
    names = set()
    for folder in folders:
        for name in os.listdir(folder):
            names.add((folder, name))
    return names


def run_one(key, command, folders, env, logs):
    before = names_of(folders)
    out_path, err_path = os.path.join(logs, f"{key}.out"), os.path.join(logs, f"{key}.err")
    with open(out_path, "w") as out, open(err_path, "w") as err:
        started = time.perf_counter()
        done = subprocess.run(command(folders), stdout=out, stderr=err, env=env)
        seconds = time.perf_counter() - started
    after = names_of(folders)
    with open(err_path, errors="replace") as f:
        err_lines = f.read().strip().splitlines()
    return {"seconds": seconds, "status": done.returncode, "files": len(before),
            "kept": len(after), "renamed": len(after - before), "names": after,
            "err": err_lines[-3:]}


# The benchmark -----------------------------------------------------------------------------------

def rename_benchmark(build, corpus, reps, copies, notes):
    library = os.path.join(corpus, "library")
    work = os.path.join(corpus, "work-rename")
    base, run, logs = (os.path.join(work, d) for d in ("base", "run", "logs"))
    remove_tree(work)
    os.makedirs(logs)
    home = os.path.join(work, "home")
    os.makedirs(home)
    # The rivals' own settings and caches go to a folder of the run, not to the user's.
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"), LANG="C.UTF-8",
               LC_ALL="C.UTF-8")
    found, more_notes = contenders(build)
    notes += more_notes
    small = found
    large = [c for c in found if c[0] in ("tunesmith", "taglib", "floor")]
    results = {}
    try:
        state = make_base(library, base)
        skipped = set()
        for scale, group in ((1, small), (copies, large)):
            for rep in range(reps):
                order = group[rep % len(group):] + group[:rep % len(group)]
                for key, label, command in order:
                    if (key, scale) in skipped:
                        continue
                    folders = fresh_links(base, run, scale)
                    log(f"{key} on {scale} cop{'y' if scale == 1 else 'ies'}, run {rep + 1}")
                    r = run_one(key, command, folders, env, logs)
                    log(f"  {r['seconds']:.3f} s, {r['renamed']} names changed, "
                        f"status {r['status']}")
                    for line in r["err"]:
                        log("  " + line)
                    results.setdefault((key, scale), {"label": label, "runs": []})["runs"].append(r)
                    if rep == 0 and r["seconds"] > SLOW_RUN_SECONDS * scale and reps > 1:
                        skipped.add((key, scale))
                        notes.append(f"{label} took {r['seconds']:.0f} s: run once, not {reps} "
                                     "times")
                    if snapshot(base) != state:
                        notes.append(f"{label} wrote into files: the copy was made again")
                        state = make_base(library, base)
    finally:
        remove_tree(work)
    return results


# The report --------------------------------------------------------------------------------------

def median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def table(headers, rows, aligns):
    widths = [max(len(str(x)) for x in column) for column in zip(headers, *rows)]

    def line(cells):
        return "  ".join(str(c).ljust(w) if a == "l" else str(c).rjust(w)
                         for c, w, a in zip(cells, widths, aligns)).rstrip()
    return [line(headers), line(["-" * w for w in widths])] + [line(r) for r in rows]


def rename_report(results, copies):
    def seconds(key, scale):
        r = results.get((key, scale))
        return median([x["seconds"] for x in r["runs"]]) if r else None

    def final_names(key, scale):
        # The names relative to the run's tree, so that runs of other trees compare.
        r = results.get((key, scale))
        if not r:
            return set()
        return {(os.path.basename(folder), name) for folder, name in r["runs"][-1]["names"]}

    lines = []
    small = [k for (k, s) in results if s == 1]
    large = [k for (k, s) in results if s != 1]
    if not small:
        return lines
    files = results[(small[0], 1)]["runs"][0]["files"]
    reps = max(len(r["runs"]) for r in results.values())
    lines.append(f"RENAME: every file to \"Artist - Title.mp3\", {files:,} files in fresh "
                 f"hard-link trees, warm cache, whole processes, median of {reps} runs")
    ours_s, taglib_s, floor_s = seconds("tunesmith", 1), seconds("taglib", 1), seconds("floor", 1)
    rows = []
    for scale, keys in ((1, small), (copies, large)):
        ours_names = final_names("tunesmith", 1) if scale == 1 else None
        for key in keys:
            r = results[(key, scale)]
            s = seconds(key, scale)
            last = r["runs"][-1]
            same = "-"
            if ours_names is not None and key != "floor":
                same = f"{len(final_names(key, scale) & ours_names):,}"
            base = (seconds("tunesmith", scale) or 0, seconds("taglib", scale) or 0,
                    seconds("floor", scale) or 0)
            fastest = min(x["seconds"] for x in r["runs"])
            rows.append([r["label"], f"{last['files']:,}", f"{s:.3f}", f"{fastest:.3f}",
                         f"{last['files'] / s:,.0f}",
                         f"{s / base[0]:.2f}x" if base[0] else "-",
                         f"{s / base[1]:.2f}x" if base[1] else "-",
                         f"{s / base[2]:.1f}x" if base[2] else "-",
                         f"{last['renamed']:,}", f"{last['kept']:,}", same,
                         str(last["status"]), str(len(r["runs"]))])
    lines.append(f"machine: {os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f} at the "
                 f"end")
    lines += table(["contender", "files", "median s", "min s", "files/s", "time/ours",
                    "time/TagLib", "time/floor", "renamed", "files kept", "names = ours", "status",
                    "runs"], rows, "lrrrrrrrrrrrr")
    if ours_s and taglib_s:
        met = ours_s <= taglib_s
        lines.append(f"target: Tunesmith no slower than the TagLib renamer: "
                     f"{ours_s / taglib_s:.2f}x its time, {'met' if met else 'MISSED'}")
    big = seconds("tunesmith", copies)
    if ours_s and big:
        big_files = results[("tunesmith", copies)]["runs"][0]["files"]
        growth = (big / big_files) / (ours_s / files)
        lines.append(f"growth: Tunesmith's time per file at {big_files:,} files / at {files:,}: "
                     f"{growth:.2f}x (linear within 1.25x: "
                     f"{'met' if growth <= 1.25 else 'MISSED'})")
    for (key, scale), r in results.items():
        last = r["runs"][-1]
        if key != "floor" and last["renamed"] == 0:
            lines.append(f"WARNING: {r['label']} renamed nothing")
        if last["kept"] != last["files"]:
            lines.append(f"WARNING: {r['label']} left {last['kept']} of {last['files']} files")
    if floor_s:
        lines.append(f"floor at {files:,} files: {floor_s:.3f} s")
    return lines


def main():
    parser = argparse.ArgumentParser(description="Runs the rename benchmark.")
    parser.add_argument("--build", required=True, help="the CMake build folder")
    parser.add_argument("--corpus",
                        default=os.environ.get("TSM_BENCH_CORPUS", "/work/bench-corpus"))
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--copies", type=int, default=10,
                        help="copies of the corpus for the growth rows")
    args = parser.parse_args()
    notes = []
    results = rename_benchmark(os.path.abspath(args.build), os.path.abspath(args.corpus),
                               args.reps, args.copies, notes)
    lines = rename_report(results, args.copies)
    if notes:
        lines += ["", "notes:"] + [f"  - {n}" for n in notes]
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
