# The batch tag write benchmark: a new artist written into both tags of every file of the corpus
# by the tag editor's batch (tsm_bench_batch tunesmith: WriteMarkedFields with the artist marked
# on both pages), by the same batch with its flushes off (tunesmith-nosync: the file system's
# sync() and syncDirectory() do nothing), by TagLib (tsm_bench_batch taglib), by mutagen
# (bench/mutagen_save.py --artist), by kid3-cli (set artist in tags 1 and 2, then save, folder by
# folder), and the floors: copy and rename with and without a save's flushes, and the in-place
# floor (tsm_bench_save inplace-floor: the tag and the last 128 bytes of each file read and
# written back where they are, no flush), in one run; then the editor clicking through the files
# (tsm_bench_batch click: loadFile and the stream page's lines for each file). Gives the lines of
# its tables of seconds and ratios.
#
# Two passes: over the corpus as generated, and over the same files once written by our batch
# (CORPUS/work-batch/written-once, made at the start and not timed: every tag then has room, and
# every file an ID3v1 record), with another artist, so that our writes all go in place.
#
# A part of bench/run_bench.py, run by its options --batch and --only-batch (--batch-reps,
# --batch-folders); bench/run.sh builds the programs. Every contender gets a fresh copy of the
# same files (run_bench's fresh_copy into CORPUS/work-batch, removed afterwards), flushed to disk
# before its clock starts, and is timed as a whole process with its output going to files;
# "+ sync" is the time of a sync right after it, the writing it left to the kernel. The
# contenders take turns; one whose first run takes more than SLOW_RUN_SECONDS is run once. After
# every run TagLib counts the files whose ID3v2 and ID3v1 artist are the new one, and the audio
# of every file is compared with that of the file it was copied from; "in place" counts the files
# that kept their inode and their size but for an added ID3v1 record. kid3-cli is left out, with
# a note, when it is not installed (Debian: kid3-cli).

import hashlib
import os
import shutil
import subprocess
import sys
import time

import rename_bench
from rename_bench import median, remove_tree, table

SLOW_RUN_SECONDS = 120
PASSES = [("first", "Batch Artist"), ("second", "Second Artist")]
# The pass over files whose tags have no padding: their first save goes through a copy.
NOPAD_PASS = ("nopad", "Roomless Artist")
NOPAD_FILES = 590
CLICK_TARGET_MS = 20
PEER_TARGET = 1.0
START_TARGET = 1.1
INPLACE_FLOOR_TARGET = 3.0
FLOORS = ("floor", "floor-sync", "inplace-floor")
ID3V1_SIZE = 128


def log(message):
    print(f"[batch] {message}", file=sys.stderr, flush=True)


def parse_results(path):
    with open(path, errors="replace") as f:
        return [dict(field.split("=", 1) for field in line.split()[1:])
                for line in f if line.startswith("RESULT ")]


# In place or not ---------------------------------------------------------------------------------

def file_identities(files):
    identities = {}
    for path in files:
        st = os.stat(path)
        identities[path] = (st.st_dev, st.st_ino, st.st_size)
    return identities


def not_in_place(before, after):
    # A file rewritten whole is a new inode (a copy renamed over it) or grew or shrank by more
    # than an ID3v1 record added.
    return sorted(p for p, (dev, ino, size) in before.items()
                  if after[p][:2] != (dev, ino) or after[p][2] - size not in (0, ID3V1_SIZE))


# Taking turns ------------------------------------------------------------------------------------

def take_turns(contenders, passes, reps, slow_seconds, notes, run):
    """Runs `run(pass_name, key)` for every (key, label) of `contenders` in every pass, `reps`
    times, the order turning by one each time. A run gives a dict with its "seconds", or None
    when it failed, and then that contender is not run again in that pass; one whose first run
    took more than `slow_seconds` is run once. Gives {pass: {key: [runs]}}."""
    results = {p: {} for p in passes}
    skipped = set()
    for rep in range(reps):
        order = contenders[rep % len(contenders):] + contenders[:rep % len(contenders)]
        for pass_name in passes:
            for key, label in order:
                if (pass_name, key) in skipped:
                    continue
                r = run(pass_name, key)
                if r is None:
                    skipped.add((pass_name, key))
                    continue
                results[pass_name].setdefault(key, []).append(r)
                if rep == 0 and r["seconds"] > slow_seconds and reps > 1:
                    skipped.add((pass_name, key))
                    notes.append(f"{label}, {pass_name} pass, took {r['seconds']:.0f} s: run "
                                 f"once, not {reps} times")
    return results


# The contenders ----------------------------------------------------------------------------------

def kid3_command(folders, artist):
    # One process for the whole run: into each folder, all files, the artist in both tags.
    command = ["kid3-cli"]
    for folder in folders:
        quoted = folder.replace("\\", "\\\\").replace("'", "\\'")
        command += ["-c", f"cd '{quoted}'", "-c", "select all",
                    "-c", f"set artist '{artist}' 1", "-c", f"set artist '{artist}' 2",
                    "-c", "save"]
    return command


def cli_command(build, list_file):
    """tunesmith-cli tag of the artist into both tags of every file of the list."""
    program = os.path.join(build, "tools", "cli", "tunesmith-cli")

    def command(folders, artist):
        with open(list_file, encoding="utf-8") as f:
            files = [line.rstrip("\n") for line in f if line.strip()]
        return [program, "tag", "--v1", f"artist={artist}", "--v2", f"artist={artist}", *files]
    return command


def contenders(build, folder, list_file, tmp, baseline=None):
    batch = os.path.join(build, "bench", "tsm_bench_batch")
    save = os.path.join(build, "bench", "tsm_bench_save")

    # Every contender gets the same list of the files (the floors and mutagen as a file, kid3-cli
    # by its folders), as the window hands the batch the files it lists.
    def ours(name, of=build):
        program = os.path.join(of, "bench", "tsm_bench_batch")
        return lambda folders, artist: [program, name, folder, "--list", list_file, "--tmp", tmp,
                                        "--artist", artist]

    def floor(name):
        return lambda folders, artist: [save, name, "--list", list_file, "--tmp", tmp]

    found = [("tunesmith", "Tunesmith batch write, flushes on", ours("tunesmith")),
             ("tunesmith-nosync", "Tunesmith batch write, flushes off", ours("tunesmith-nosync"))]
    if baseline:
        # The same programs built from an earlier commit, run in the same turns.
        found += [("start", "  the same at the start commit, flushes on",
                   ours("tunesmith", baseline)),
                  ("start-nosync", "  the same at the start commit, flushes off",
                   ours("tunesmith-nosync", baseline))]
    found.append(("cli", "tunesmith-cli tag, both tags", cli_command(build, list_file)))
    if baseline:
        found.append(("cli-start", "  the same at the start commit",
                      cli_command(baseline, list_file)))
    found += [
             ("taglib", "TagLib MPEG::File, both tags", ours("taglib")),
             ("taglib", "TagLib MPEG::File, both tags", ours("taglib")),
             ("mutagen", "mutagen ID3 save, both tags",
              lambda folders, artist: ["/usr/bin/python3",
                                       os.path.join(os.path.dirname(__file__), "mutagen_save.py"),
                                       list_file, "--artist", artist])]
    notes = []
    if shutil.which("kid3-cli") is None:
        notes.append("kid3-cli is not installed (Debian package kid3-cli): left out")
    else:
        version = " ".join(rename_bench.first_line(["kid3-cli", "-h"]).split()[:2])
        found.append(("kid3", f"{version}: set artist, tags 1 and 2", kid3_command))
    found += [("floor", "copy floor: copy + rename, no flush", floor("floor-nosync")),
              ("floor-sync", "copy floor with a save's flushes", floor("floor")),
              ("inplace-floor", "in-place floor: tag + last 128 B rewritten",
               floor("inplace-floor"))]
    return found, notes


# The runs ----------------------------------------------------------------------------------------

def cost_text(result):
    """What a RESULT line tells of the run's cost (processor time, page faults, the machine's
    steal time), for the log: a slow run shows whether it did more work or was given less time."""
    if not result or "cpu_user" not in result:
        return ""
    return (f", inside: processor {float(result['cpu_user']):.3f} s user + "
            f"{float(result['cpu_system']):.3f} s system, {int(result['minor_faults']):,} page "
            f"faults, steal {float(result['steal']):.2f} s")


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


def verify(build, folder, tmp, logs, artist, originals):
    out = os.path.join(logs, "verify.out")
    with open(out, "w") as f:
        subprocess.run([os.path.join(build, "bench", "tsm_bench_batch"), "verify", folder,
                        "--tmp", tmp, "--artist", artist, "--originals", originals], stdout=f,
                       check=False)
    results = parse_results(out)
    return results[0] if results else None


# `fresh_copy(library, folders, work)` copies the folders into `work`, flushes them to disk and
# gives their MP3 files, sorted.
def strip_padding(files):
    """Saves the tags of the files again with no padding at all, as some taggers leave them: the
    next save of each must rewrite the file."""
    from mutagen.id3 import ID3
    for path in files:
        tags = ID3(path)
        tags.save(path, v1=1, v2_version=tags.version[1], padding=lambda info: 0)


def batch_benchmark(build, corpus, reps, folder_limit, notes, fresh_copy, baseline=None):
    library = os.path.join(corpus, "library")
    work = os.path.join(corpus, "work-batch")
    files_dir, logs, home, tmp, written_once = (
        os.path.join(work, d) for d in ("files", "logs", "home", "tmp", "written-once"))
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
    found, more_notes = contenders(build, files_dir, list_file, tmp, baseline)
    notes += more_notes
    commands = {key: command for key, _, command in found}
    labels = {key: label for key, label, _ in found}
    try:
        # The second pass's files: the corpus written once by our batch, not timed.
        fresh_copy(library, folders, files_dir)
        made = run_one("written-once", commands["tunesmith"](None, PASSES[0][1]), logs, env)
        if made["status"] != 0:
            notes.append("the files of the batch's second pass did not all get written: "
                         + " ".join(made["err"]))
        os.rename(files_dir, written_once)
        # The third pass's files: the corpus with the padding of some of its tags taken away.
        nopad = os.path.join(work, "without-padding")
        every = fresh_copy(library, folders, files_dir)
        chosen = sorted(every, key=lambda p: hashlib.sha1(p.encode()).hexdigest())[:NOPAD_FILES]
        strip_padding(chosen)
        os.rename(files_dir, nopad)
        sources = {"first": library, "second": written_once, NOPAD_PASS[0]: nopad}
        artists = dict(PASSES + [NOPAD_PASS])

        def run(pass_name, key):
            artist = artists[pass_name]
            files = fresh_copy(sources[pass_name], folders, files_dir)
            copies = [os.path.join(files_dir, folder) for folder in folders]
            with open(list_file, "w", encoding="utf-8") as f:
                f.write("".join(p + "\n" for p in files))
            size = sum(os.path.getsize(p) for p in files)
            before = file_identities(files)
            log(f"{key}, {pass_name} pass: {len(files)} files")
            r = run_one(key, commands[key](copies, artist), logs, env)
            missed = not_in_place(before, file_identities(files))
            r.update(files=len(files), bytes=size,
                     not_in_place=[os.path.relpath(p, files_dir) for p in missed],
                     verified=None if key in FLOORS else
                     verify(build, files_dir, tmp, logs, artist, sources[pass_name]))
            v = r["verified"] or {}
            log(f"  {r['seconds']:.2f} s + sync {r['sync']:.2f} s, status {r['status']}, "
                f"{len(files) - len(missed)} in place, artist in both tags: "
                f"{v.get('artist_ok')}, audio intact: {v.get('audio_ok')}"
                + cost_text(next(iter(r["results"]), None)))
            for line in r["err"]:
                log("  " + line)
            return r

        runs = take_turns([(key, labels[key]) for key, _, _ in found], list(artists), reps,
                          SLOW_RUN_SECONDS, notes, run)
        results = {p: {key: {"label": labels[key], "runs": r} for key, r in by_key.items()}
                   for p, by_key in runs.items()}
    finally:
        remove_tree(work)
    return results


# Tags from file names --------------------------------------------------------------------------

# key, label, the contender of tsm_bench_batch, the artist it writes, the contender that checks it.
# The names give Cyrillic text, which both tags hold in more bytes than the batch write's ASCII
# artist (UTF-16 in the ID3v2 tag): the batch write of a Cyrillic artist as long as the names'
# values is the like for like.
NAMES_ARTIST = "Город Тихий Ночь Песня"
NAMES_CONTENDERS = [
    ("fromnames", "Tunesmith tags from file names: track, artist into both tags", "fromnames",
     None, "verify-names"),
    ("tunesmith-cyrillic", f"Tunesmith batch write: the artist \"{NAMES_ARTIST}\", both tags",
     "tunesmith", NAMES_ARTIST, "verify-read"),
    ("tunesmith", f"Tunesmith batch write: the artist \"{PASSES[0][1]}\", both tags", "tunesmith",
     PASSES[0][1], "verify"),
]


def names_benchmark(build, corpus, reps, folder_limit, notes, fresh_copy):
    """Tags from file names (tsm_bench_batch fromnames: every name "03 - Title.mp3" split by the
    mask Track, Artist, so that the artist of every file changes, and written into both tags)
    against the batch write of the artist into both tags, over the same fresh copies of the
    corpus, taking turns; each verified afterwards (the names' values in both tags, or the
    artist, and the audio). Gives {key: {"label", "runs"}}."""
    library = os.path.join(corpus, "library")
    work = os.path.join(corpus, "work-names")
    files_dir, logs, tmp = (os.path.join(work, d) for d in ("files", "logs", "tmp"))
    list_file = os.path.join(work, "files.txt")
    folders = sorted(os.listdir(library))[:folder_limit or None]
    remove_tree(work)
    for d in (logs, tmp):
        os.makedirs(d)
    batch = os.path.join(build, "bench", "tsm_bench_batch")
    labels = {key: label for key, label, _, _, _ in NAMES_CONTENDERS}
    by_key = {key: (contender, artist, check)
              for key, _, contender, artist, check in NAMES_CONTENDERS}
    try:
        def run(_, key):
            files = fresh_copy(library, folders, files_dir)
            with open(list_file, "w", encoding="utf-8") as f:
                f.write("".join(p + "\n" for p in files))
            before = file_identities(files)
            contender, artist, check = by_key[key]
            log(f"{key}: {len(files)} files")
            r = run_one(key, [batch, contender, files_dir, "--list", list_file, "--tmp", tmp]
                        + (["--artist", artist] if artist else []), logs, None)
            missed = not_in_place(before, file_identities(files))
            out = os.path.join(logs, f"verify-{key}.out")
            with open(out, "w") as f:
                subprocess.run([batch, check, files_dir, "--tmp", tmp, "--originals", library]
                               + (["--artist", artist] if artist else []), stdout=f,
                               check=False)
            verified = parse_results(out)
            r.update(files=len(files), not_in_place=len(missed),
                     verified=verified[0] if verified else {})
            v = r["verified"]
            log(f"  {r['seconds']:.3f} s + sync {r['sync']:.2f} s, status {r['status']}, "
                f"{len(files) - len(missed)} in place, values ok: "
                f"{v.get('names_ok', v.get('artist_ok'))}, audio intact: {v.get('audio_ok')}"
                + cost_text(next(iter(r["results"]), None)))
            for line in r["err"]:
                log("  " + line)
            return r

        runs = take_turns([(key, label) for key, label, _, _, _ in NAMES_CONTENDERS], ["names"],
                          reps, SLOW_RUN_SECONDS, notes, run)
        return {key: {"label": labels[key], "runs": r} for key, r in runs["names"].items()}
    finally:
        remove_tree(work)


def names_report(results):
    if not results:
        return []
    def seconds(key, field="seconds"):
        r = results.get(key)
        return median([x[field] for x in r["runs"]]) if r else None

    first = next(iter(results.values()))["runs"][0]
    reps = max(len(r["runs"]) for r in results.values())
    lines = [f"TAGS FROM FILE NAMES: the names of {first['files']:,} files split and written into "
             f"both tags, against the batch write over the same files, fresh copy per run, whole "
             f"processes, median of {reps} runs"]
    batch = seconds("tunesmith-cyrillic")
    rows = []
    for key, r in results.items():
        s, last = seconds(key), r["runs"][-1]
        v = last["verified"]
        ok = v.get("names_ok", v.get("artist_ok"))
        rows.append([r["label"], f"{s:.3f}", f"{min(x['seconds'] for x in r['runs']):.3f}",
                     f"{seconds(key, 'sync'):.2f}", f"{last['files'] / s:,.0f}",
                     f"{last['files'] - last['not_in_place']:,}/{last['files']:,}",
                     f"{s / batch:.2f}x" if batch else "-",
                     "-" if ok is None else f"{int(ok):,}/{last['files']:,}",
                     "-" if v.get("audio_ok") is None
                     else f"{int(v['audio_ok']):,}/{last['files']:,}",
                     str(last["status"]), str(len(r["runs"]))])
    lines += table(["contender", "median s", "min s", "+ sync s", "files/s", "in place",
                    "time/batch (Cyrillic)", "values ok", "audio ok", "status", "runs"], rows,
                   "lrrrrrrrrrr")
    names, ascii_batch = seconds("fromnames"), seconds("tunesmith")
    if names and batch:
        lines.append(f"target: tags from names no slower than the batch write of values like "
                     f"theirs (a Cyrillic artist): {names / batch:.2f}x its time, "
                     f"{'met' if names <= batch else 'MISSED'}")
    if names and ascii_batch:
        lines.append(f"  against the batch write of the ASCII artist: {names / ascii_batch:.2f}x "
                     f"its time")
    return lines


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

def pass_report(results, pass_name):
    def seconds(key, field="seconds"):
        r = results.get(key)
        return median([x[field] for x in r["runs"]]) if r else None

    def ratio(s, of):
        return f"{s / of:.2f}x" if of else "-"

    def checked(v, field, files):
        return "-" if v is None else f"{int(v[field]):,}/{files:,}"

    first = next(iter(results.values()))["runs"][0]
    reps = max(len(r["runs"]) for r in results.values())
    what = {"first": "the corpus as generated",
            "second": "the same files once written by our batch",
            NOPAD_PASS[0]: f"the corpus with {NOPAD_FILES} of its tags saved without padding "
                           "(their first save rewrites them)"}[pass_name]
    lines = [f"BATCH WRITE, {pass_name.upper()} PASS: a new artist in both tags of every file of "
             f"{what}, {first['files']:,} files, {first['bytes'] / 1e9:.2f} GB, fresh copy per "
             f"run, whole processes, median of {reps} runs"]
    ours, bare = seconds("tunesmith"), seconds("tunesmith-nosync")
    taglib, mutagen, kid3 = seconds("taglib"), seconds("mutagen"), seconds("kid3")
    floor, in_place_floor = seconds("floor"), seconds("inplace-floor")
    rows = []
    for key, r in results.items():
        s, sync = seconds(key), seconds(key, "sync")
        last = r["runs"][-1]
        v, files = last["verified"], last["files"]
        in_place = min(x["files"] - len(x["not_in_place"]) for x in r["runs"])
        rows.append([r["label"], f"{s:.2f}", f"{sync:.2f}", f"{s + sync:.2f}",
                     f"{files / s:,.0f}", f"{in_place:,}/{files:,}", ratio(s, taglib),
                     ratio(s, mutagen), ratio(s, in_place_floor), ratio(s, floor), ratio(s, kid3),
                     checked(v, "artist_ok", files), checked(v, "audio_ok", files),
                     "-" if v is None else v["leftovers"], str(last["status"]),
                     str(len(r["runs"]))])
    lines += table(["contender", "s", "+ sync s", "total s", "files/s", "in place",
                    "time/TagLib", "time/mutagen", "time/in-place floor", "time/copy floor",
                    "time/kid3", "artist ok", "audio ok", "left over", "status", "runs"], rows,
                   "lrrrrrrrrrrrrrrr")
    start, cli, cli_start = seconds("start"), seconds("cli"), seconds("cli-start")
    if ours and start:
        lines.append(f"target: Tunesmith's batch write with its flushes at most "
                     f"{START_TARGET:g}x its time at the start commit: {ours / start:.2f}x, "
                     f"{'met' if ours / start <= START_TARGET else 'MISSED'}")
    if cli and cli_start:
        lines.append(f"target: tunesmith-cli tag at most {START_TARGET:g}x its time at the start "
                     f"commit: {cli / cli_start:.2f}x, "
                     f"{'met' if cli / cli_start <= START_TARGET else 'MISSED'}")
    if pass_name == NOPAD_PASS[0] and ours and mutagen:
        with_sync = mutagen + seconds("mutagen", "sync")
        lines.append(f"target: Tunesmith with its flushes no slower than mutagen's save and one "
                     f"sync: {ours / with_sync:.2f}x, "
                     f"{'met' if ours <= with_sync else 'MISSED'} "
                     f"({ours / mutagen:.2f}x mutagen's own time without a flush)")
    if ours:
        total = ours + seconds("tunesmith", "sync")
        for name, key, peer in (("TagLib", "taglib", taglib), ("mutagen", "mutagen", mutagen)):
            if peer:
                lines.append(f"target: Tunesmith with its flushes faster than {name}: "
                             f"{ours / peer:.2f}x its time "
                             f"({total / (peer + seconds(key, 'sync')):.2f}x with the sync after "
                             f"each run), {'met' if ours / peer < PEER_TARGET else 'MISSED'}")
    if bare and in_place_floor:
        lines.append(f"target: Tunesmith without flushes within {INPLACE_FLOOR_TARGET:g}x the "
                     f"in-place floor: {bare / in_place_floor:.2f}x, "
                     f"{'met' if bare / in_place_floor <= INPLACE_FLOOR_TARGET else 'MISSED'}")
    if ours and floor:
        lines.append(f"  earlier targets: at most 1.2x the copy floor (no flush): "
                     f"{ours / floor:.2f}x, {'met' if ours / floor <= 1.2 else 'MISSED'}"
                     + (f"; faster than kid3-cli: {ours / kid3:.2f}x its time, "
                        f"{'met' if ours < kid3 else 'MISSED'}" if kid3 else ""))
    for key in ("tunesmith", "tunesmith-nosync"):
        r = results.get(key)
        if r and r["runs"][-1]["not_in_place"]:
            missed = r["runs"][-1]["not_in_place"]
            lines.append(f"  {r['label']}: {len(missed)} files not in place, e.g. "
                         + ", ".join(missed[:3]))
    for r in results.values():
        last = r["runs"][-1]
        v = last["verified"]
        if v is None:
            continue
        for field, what in (("artist_ok", "without the artist in both tags"),
                            ("audio_ok", "with audio that differs from the original's")):
            if int(v[field]) != last["files"]:
                lines.append(f"WARNING: {r['label']} left {last['files'] - int(v[field])} files "
                             + what)
        if int(v["leftovers"]):
            lines.append(f"WARNING: {r['label']} left {v['leftovers']} journals or copies")
    return lines


def batch_report(results, click):
    lines = []
    for pass_name, _ in PASSES + [NOPAD_PASS]:
        if results.get(pass_name):
            if lines:
                lines.append("")
            lines += pass_report(results[pass_name], pass_name)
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
