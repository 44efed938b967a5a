#!/usr/bin/python3
# The file browser benchmark: the logic of the file list and the folder tree on a folder of
# 10,000 MP3 files and one of 1,000 album folders (bench/BrowserBench.cpp, run in a few fresh
# processes), and the start-up of the window program in the folder of 10,000 when it is built.
# Prints one table of seconds, targets and ratios time/target, and the peak memory.
#
#   /usr/bin/python3 bench/browser_bench.py --build BUILD_DIR [--corpus DIR] [--fixture DIR]
#       [--reps 7] [--runs 3] [--startup-runs 5]
#
# bench/run.sh builds the programs and runs this after the other benchmarks, or alone with
# --only-browser. The fixture defaults to CORPUS/browser; it is made when missing and kept while
# it matches its manifest. Everything follows from a fixed seed:
#   files/     10,000 MP3 files of 0.5 to 20 KB (an ID3v2.3 tag with UTF-16 text, silent MPEG
#              frames, an ID3v1 record), named in Cyrillic and Latin in the ways people name
#              them, some with ".MP3"; and beside them a few .jpg, .txt and files without an
#              extension. Sizes vary, so that the size sort has something to do.
#   folders/   1,000 album folders, each with ten one-frame tracks, a cover and one or two
#              folders of its own (CD1 and CD2, or scans), so that expanding reads a level below.
#
# Timings are of a warm page cache: "first" is the first scan of a fresh process, which also
# opens the MIME database and meets every type for the first time; the other rows are the
# median of --reps passes in each of --runs processes (the median of those medians, the fastest
# of all passes). Peak memory is the largest ru_maxrss of those processes.
#
# Start-up: when BUILD_DIR/app/tunesmith exists it is run --startup-runs times with its hidden
# option --quit-when-shown, which quits once the main window has been shown and painted, on the
# offscreen platform, with a home of its own whose settings start it in the folder of 10,000
# files; the wall time of each process and its ru_maxrss are taken. The program keeps its
# settings beside itself when its folder is writable (a portable install), so it runs through a
# hard link (or a copy) in that temporary home, with the same settings beside it.

import argparse
import datetime
import json
import os
import platform
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from run_bench import median, parse_results, table, verdict  # noqa: E402

FIXTURE_VERSION = 1
SEED = 20240917
MP3_FILES = 10_000
OTHER_FILES = {".jpg": 150, ".txt": 100, "": 50}
ALBUM_FOLDERS = 1_000
TRACKS_PER_ALBUM = 10

SCAN_TARGET = 1.0
SORT_TARGET = 0.1
# The tree's expansion is held to the file list's figure.
TREE_TARGET = 1.0
MEMORY_TARGET_MB = 150
STARTUP_TARGET = 0.5
STARTUP_TIMEOUT = 30

CYRILLIC_ARTISTS = ["Кино", "Аквариум", "ДДТ", "Сплин", "Земфира", "Ленинград", "Мумий Тролль",
                    "Ария", "Алиса", "Наутилус Помпилиус", "Машина времени", "Пикник",
                    "Агата Кристи", "Чайф", "Би-2", "Зоопарк", "Калинов мост", "Ночные снайперы"]
LATIN_ARTISTS = ["The Beatles", "Pink Floyd", "Queen", "Radiohead", "Björk", "Portishead",
                 "Daft Punk", "Metallica", "Nirvana", "ABBA", "Sigur Rós", "Motörhead",
                 "David Bowie", "Massive Attack", "the cure", "R.E.M.", "AC/DC", "Joy Division"]
CYRILLIC_WORDS = ["звезда", "ночь", "город", "лето", "дождь", "песня", "дорога", "небо",
                  "время", "река", "последний", "белый", "красная", "новый", "ветер", "солнце",
                  "осень", "зима", "любовь", "война", "мир", "огонь", "вода", "земля", "море",
                  "ёлка", "пепел", "кукушка", "весна", "прощание", "электричка", "трамвай"]
LATIN_WORDS = ["love", "night", "dream", "blue", "road", "song", "heart", "rain", "time",
               "light", "fire", "summer", "world", "money", "wish", "wall", "train", "river",
               "angel", "street", "moon", "shadow", "paranoid", "android", "karma", "police",
               "teardrop", "enjoy", "silence", "Ænima", "café", "naïve"]


def log(message):
    print(f"[browser] {message}", file=sys.stderr, flush=True)


# The fixture --------------------------------------------------------------------------------------

def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def text_frame(frame_id, text):
    data = b"\x01" + text.encode("utf-16")  # UTF-16 with its byte-order mark
    return frame_id.encode("ascii") + len(data).to_bytes(4, "big") + b"\x00\x00" + data


def id3v1(title, artist, album):
    def field(text, size):
        return text.encode("cp1251", "replace")[:size].ljust(size, b"\x00")
    return b"TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + b"2001" + \
        field("", 30) + b"\xff"


# A silent MPEG-1 Layer III frame, 128 kbit/s, 44.1 kHz, mono: the header and 413 zero bytes.
SILENT_FRAME = b"\xff\xfb\x90\xc4" + bytes(413)


def mp3_bytes(title, artist, album, frames, padding):
    frames_data = text_frame("TIT2", title) + text_frame("TPE1", artist) + \
        text_frame("TALB", album)
    tag = b"ID3\x03\x00\x00" + syncsafe(len(frames_data) + padding) + frames_data + bytes(padding)
    return tag + SILENT_FRAME * frames + id3v1(title, artist, album)


def phrase(rng, words):
    text = " ".join(rng.sample(words, rng.randint(1, 3)))
    return text[0].upper() + text[1:] if rng.random() < 0.8 else text


def unique(name, taken):
    stem, dot, ext = name.rpartition(".") if "." in name else (name, "", "")
    candidate, n = name, 2
    while candidate.casefold() in taken:
        candidate = f"{stem} ({n}){dot}{ext}"
        n += 1
    taken.add(candidate.casefold())
    return candidate


def song_name(rng):
    cyrillic = rng.random() < 0.5
    artist = rng.choice(CYRILLIC_ARTISTS if cyrillic else LATIN_ARTISTS)
    words = CYRILLIC_WORDS if cyrillic else LATIN_WORDS
    title, album = phrase(rng, words), phrase(rng, words)
    track = rng.randint(1, 20)
    style = rng.random()
    if style < 0.4:
        stem = f"{artist} - {title}"
    elif style < 0.7:
        stem = f"{track:02d} - {title}"
    elif style < 0.9:
        stem = f"{artist} - {album} - {track:02d} - {title}"
    else:
        stem = f"{artist}_{title}".replace(" ", "_").lower()
    ext = ".MP3" if rng.random() < 0.02 else ".mp3"
    return stem.replace("/", "-") + ext, title, artist, album


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


def make_files(folder, rng):
    os.makedirs(folder)
    taken = set()
    for _ in range(MP3_FILES):
        name, title, artist, album = song_name(rng)
        data = mp3_bytes(title, artist, album, rng.randint(1, 48), rng.randint(0, 2048))
        write_file(os.path.join(folder, unique(name, taken)), data)
    for ext, count in OTHER_FILES.items():
        for _ in range(count):
            stem = phrase(rng, rng.choice([CYRILLIC_WORDS, LATIN_WORDS]))
            if ext == ".jpg":
                data = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + bytes(rng.randint(2_000, 60_000))
            else:
                data = (stem + "\n").encode("utf-8") * rng.randint(1, 200)
            write_file(os.path.join(folder, unique(stem + ext, taken)), data)


def make_folders(folder, rng):
    os.makedirs(folder)
    taken = set()
    track = mp3_bytes("Track", "Artist", "Album", 1, 0)
    for _ in range(ALBUM_FOLDERS):
        cyrillic = rng.random() < 0.5
        artist = rng.choice(CYRILLIC_ARTISTS if cyrillic else LATIN_ARTISTS)
        album = phrase(rng, CYRILLIC_WORDS if cyrillic else LATIN_WORDS)
        name = unique(f"{artist} - {album} ({rng.randint(1965, 2024)})".replace("/", "-"), taken)
        album_folder = os.path.join(folder, name)
        inner = ["CD1", "CD2"] if rng.random() < 0.3 else [rng.choice(["Scans", "Обложки"])]
        for sub in inner:
            os.makedirs(os.path.join(album_folder, sub))
        for t in range(1, TRACKS_PER_ALBUM + 1):
            write_file(os.path.join(album_folder, f"{t:02d} - Track {t}.mp3"), track)
        write_file(os.path.join(album_folder, "cover.jpg"), b"\xff\xd8\xff\xe0" + bytes(4_000))


def fixture_manifest():
    return {"version": FIXTURE_VERSION, "seed": SEED, "mp3_files": MP3_FILES,
            "other_files": sum(OTHER_FILES.values()), "album_folders": ALBUM_FOLDERS,
            "tracks_per_album": TRACKS_PER_ALBUM}


def ensure_fixture(fixture):
    manifest_path = os.path.join(fixture, "manifest.json")
    wanted = fixture_manifest()
    try:
        with open(manifest_path, encoding="utf-8") as f:
            if json.load(f) == wanted:
                return
    except (OSError, ValueError):
        pass
    log(f"making the fixture in {fixture}")
    started = time.perf_counter()
    os.makedirs(fixture, exist_ok=True)
    for part in ("files", "folders"):
        shutil.rmtree(os.path.join(fixture, part), ignore_errors=True)
    rng = random.Random(SEED)
    make_files(os.path.join(fixture, "files"), rng)
    make_folders(os.path.join(fixture, "folders"), rng)
    with open(manifest_path, "w", encoding="utf-8") as f:
        json.dump(wanted, f, indent=1)
    log(f"  done in {time.perf_counter() - started:.1f} s")


# The runs -----------------------------------------------------------------------------------------

def logic_benchmark(build, fixture, reps, runs, notes):
    program = os.path.join(build, "bench", "tsm_bench_browser")
    steps, memory = {}, []
    for _ in range(runs):
        command = [program, fixture, "--reps", str(reps)]
        log(" ".join(command))
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        for line in done.stderr.strip().splitlines()[-5:]:
            log("  " + line)
        if done.returncode != 0:
            notes.append(f"tsm_bench_browser exit status {done.returncode}")
            continue
        for r in parse_results(done.stdout):
            if r["kind"] == "browser":
                steps.setdefault(r["step"], []).append(r)
            elif r["kind"] == "browser-memory":
                memory.append(r)
    return steps, memory


def wait_with_usage(process, timeout):
    """Waits for the process; gives (status, ru_maxrss in KiB, timed out)."""
    timer = threading.Timer(timeout, process.kill)
    timer.start()
    try:
        _, status, usage = os.wait4(process.pid, 0)
    finally:
        timer.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    killed = os.WIFSIGNALED(status) and os.WTERMSIG(status) == 9
    return process.returncode, usage.ru_maxrss, killed


def startup_benchmark(build, fixture, runs, notes):
    program = os.path.join(build, "app", "tunesmith")
    if not os.path.isfile(program) or not os.access(program, os.X_OK):
        notes.append(f"start-up skipped: {program} is not built")
        return None
    home = tempfile.mkdtemp(prefix="tsm-startup-")
    try:
        config = os.path.join(home, ".config")
        runtime = os.path.join(home, "runtime")
        bin_folder = os.path.join(home, "bin")
        for folder in (os.path.join(config, "tunesmith"), runtime, bin_folder):
            os.makedirs(folder, mode=0o700)
        settings = f"[Start]\nFolder={os.path.join(fixture, 'files')}\n"
        for ini in (os.path.join(config, "tunesmith", "tsm.ini"),
                    os.path.join(bin_folder, "tsm.ini")):
            with open(ini, "w", encoding="utf-8") as f:
                f.write(settings)
        linked = os.path.join(bin_folder, "tunesmith")
        try:
            os.link(program, linked)
        except OSError:
            shutil.copy2(program, linked)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home, XDG_CONFIG_HOME=config,
                   XDG_RUNTIME_DIR=runtime)
        times, peaks, failures = [], [], []
        for run in range(runs):
            started = time.perf_counter()
            process = subprocess.Popen([linked, "--quit-when-shown"], env=env, cwd=home,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            # The pipe is drained by a thread so that a chatty program cannot block on it.
            errors = []
            reader = threading.Thread(target=lambda: errors.append(process.stderr.read()))
            reader.start()
            status, peak_kb, killed = wait_with_usage(process, STARTUP_TIMEOUT)
            seconds = time.perf_counter() - started
            reader.join()
            process.stderr.close()
            if killed:
                failures.append(f"run {run + 1} did not quit within {STARTUP_TIMEOUT} s "
                                f"(no --quit-when-shown yet?)")
                break
            if status != 0:
                text = errors[0].decode("utf-8", "replace").strip().splitlines() if errors else []
                failures.append(f"run {run + 1}: exit status {status}"
                                + (f" ({text[-1]})" if text else ""))
                continue
            times.append(seconds)
            peaks.append(peak_kb)
        notes.extend("start-up: " + f for f in failures)
        if not times:
            return None
        return {"runs": len(times), "median": median(times), "min": min(times),
                "max": max(times), "first": times[0], "peak_kb": max(peaks)}
    finally:
        shutil.rmtree(home, ignore_errors=True)


# Report -------------------------------------------------------------------------------------------

def memory_line(peak_kb):
    peak = peak_kb / 1024
    return (f"peak memory (ru_maxrss): {peak:.1f} MB against {MEMORY_TARGET_MB} MB "
            f"({peak / MEMORY_TARGET_MB:.2f}x), {verdict(peak < MEMORY_TARGET_MB)}")


ROWS = [
    ("scan-fill-first", "ScanFolder + FillLV, first scan of a process", SCAN_TARGET),
    ("scan-fill", "ScanFolder + FillLV, again", SCAN_TARGET),
    ("scan", "  ScanFolder alone", None),
    ("fill", "  FillLV alone", None),
    ("scan-again-fill", "ScanFolderAgain + FillLV, sorted by type", SCAN_TARGET),
    ("sort-name-ascending", "SortFiles by name, ascending", SORT_TARGET),
    ("sort-name-descending", "SortFiles by name, descending", SORT_TARGET),
    ("sort-size-ascending", "SortFiles by size, ascending", SORT_TARGET),
    ("sort-size-descending", "SortFiles by size, descending", SORT_TARGET),
    ("sort-type-ascending", "SortFiles by type, ascending", SORT_TARGET),
    ("sort-type-descending", "SortFiles by type, descending", SORT_TARGET),
    ("tree-subnodes", "tree: AddSubNode of the folder of 1,000 folders", TREE_TARGET),
    ("tree-expand", "tree: expand it (AddSubNode of each of its folders)", TREE_TARGET),
    ("tree-subnodes-files", "tree: AddSubNode of the folder of files (none)", None),
]


def report(fixture, steps, memory, startup, reps, runs, notes, load_at_start):
    lines = []
    stamp = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    lines.append(f"Tunesmith file browser benchmark, {stamp}")
    lines.append(f"machine: {os.cpu_count()} cores, Linux {platform.release()}, load average "
                 f"{load_at_start:.1f} at the start, {os.getloadavg()[0]:.1f} at the end")
    entries = steps.get("scan", [{}])[0].get("count", "?")
    expanded = steps.get("tree-expand", [{}])[0].get("count", "?")
    lines += ["", f"FILE BROWSER: {fixture}: files/ of {entries} entries ({MP3_FILES:,} MP3), "
              f"folders/ of {ALBUM_FOLDERS:,} folders ({expanded} below them); warm page cache, "
              f"median of {reps} passes in each of {runs} processes"]
    rows = []
    missed = []
    for key, label, target in ROWS:
        results = steps.get(key)
        if not results:
            continue
        seconds = median([float(r["seconds"]) for r in results])
        fastest = min(float(r["min"]) for r in results)
        ordered = {r["ordered"] for r in results}
        check = "-" if ordered == {"-"} else ("yes" if ordered == {"yes"} else "NO")
        if check == "NO":
            notes.append(f"{key}: Files not in order after the sort")
        cells = [label, f"{seconds:.4f}", f"{fastest:.4f}"]
        if target is None:
            cells += ["-", "-", "-"]
        else:
            met = seconds <= target
            cells += [f"{target:g}", f"{seconds / target:.2f}x", verdict(met)]
            if not met:
                missed.append(label.strip())
        rows.append(cells + [check])
    lines += table(["step", "median s", "min s", "target s", "time/target", "result", "ordered"],
                   rows, "lrrrrll")
    if memory:
        peak_kb = max(int(m["maxrss_kb"]) for m in memory)
        start = max(int(m["start_kb"]) for m in memory) / 1024
        scanned = max(int(m["after_first_scan_kb"]) for m in memory) / 1024
        lines.append(memory_line(peak_kb) + f"; resident {start:.1f} MB at the start, "
                     f"{scanned:.1f} MB after the first scan")
        if peak_kb >= MEMORY_TARGET_MB * 1024:
            missed.append("peak memory")

    lines += ["", "START-UP: tunesmith --quit-when-shown, offscreen, starting in files/, "
              "whole processes"]
    if startup:
        rows = [["process start to window shown", f"{startup['median']:.3f}",
                 f"{startup['min']:.3f}", f"{startup['max']:.3f}", f"{STARTUP_TARGET:g}",
                 f"{startup['median'] / STARTUP_TARGET:.2f}x",
                 verdict(startup["median"] <= STARTUP_TARGET), str(startup["runs"])]]
        lines += table(["step", "median s", "min s", "max s", "target s", "time/target",
                        "result", "runs"], rows, "lrrrrrlr")
        lines.append(memory_line(startup["peak_kb"]))
        if startup["median"] > STARTUP_TARGET:
            missed.append("start-up")
        if startup["peak_kb"] >= MEMORY_TARGET_MB * 1024:
            missed.append("start-up memory")
    else:
        lines.append("  not measured (see notes)")

    lines.append("")
    lines.append("targets: " + ("all met" if not missed else "MISSED: " + ", ".join(missed)))
    if notes:
        lines += ["", "notes:"] + [f"  - {n}" for n in notes]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description="Runs the file browser benchmark.")
    parser.add_argument("--build", required=True, help="the CMake build folder with bench/")
    parser.add_argument("--corpus",
                        default=os.environ.get("TSM_BENCH_CORPUS", "/work/bench-corpus"))
    parser.add_argument("--fixture", help="the fixture folder (default: CORPUS/browser)")
    parser.add_argument("--reps", type=int, default=7, help="passes of each step per process")
    parser.add_argument("--runs", type=int, default=3, help="processes of the logic benchmark")
    parser.add_argument("--startup-runs", type=int, default=5)
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    corpus = os.path.abspath(args.corpus)
    fixture = os.path.abspath(args.fixture or os.path.join(corpus, "browser"))
    ensure_fixture(fixture)
    notes = []
    load_at_start = os.getloadavg()[0]
    if load_at_start > 1:
        notes.append(f"other processes were running (load average {load_at_start:.1f} at the "
                     f"start)")

    steps, memory = logic_benchmark(build, fixture, args.reps, args.runs, notes)
    startup = startup_benchmark(build, fixture, args.startup_runs, notes)
    text = report(fixture, steps, memory, startup, args.reps, args.runs, notes, load_at_start)

    results = os.path.join(corpus, "results")
    os.makedirs(results, exist_ok=True)
    name = datetime.datetime.now().strftime("browser-%Y%m%d-%H%M%S.txt")
    with open(os.path.join(results, name), "w", encoding="utf-8") as f:
        f.write(text + "\n")
    print(text)
    print(f"\n(written to {os.path.join(results, name)})")
    return 0 if steps else 1


if __name__ == "__main__":
    sys.exit(main())
