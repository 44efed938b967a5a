#!/usr/bin/python3
# Builds the benchmark corpus: MP3 files encoded by lame and tagged the many ways our users' files
# are tagged, in about 50 album folders, plus one file of 500 MB for the memory check.
#
#   /usr/bin/python3 bench/gen_corpus.py [CORPUS_DIR] [--files 2000] [--folders 50] [--jobs N]
#
# CORPUS_DIR defaults to $TSM_BENCH_CORPUS, else /work/bench-corpus. It needs ffmpeg (the test
# signal and the cover pictures), lame and Debian's python3-mutagen, hence /usr/bin/python3.
#
# A few dozen distinct sources are encoded in parallel (60 to 180 s; CBR 128/192/320, VBR -V2/-V5,
# mono, MPEG-2 at 22.05 kHz) and then copied into the folders, each copy with tags of its own:
# ID3v2.3 (ISO-8859-1 or UTF-16 text) or ID3v2.4 (UTF-8 or UTF-16), a fifth in Cyrillic (some of
# those written the old way: Windows-1251 bytes under encoding byte 0), a JPEG cover on a quarter,
# TXXX/POPM/WXXX/USLT frames on some, and an ID3v1 record on most (Windows-1251 for the Cyrillic
# ones). Everything follows from a fixed seed, so a run reproduces the same corpus; a corpus that
# matches its manifest is left as it is.
#
# Layout under CORPUS_DIR:
#   library/NN Artist - Album/TT - Title.mp3   the files the benchmarks read and save
#   sources/, covers/                          encoded audio and pictures the copies come from
#   big/big.mp3, big/small.mp3                 the memory check's files (same tag, 500 MB vs ~2 MB)
#   manifest.json                              parameters and every file's size

import argparse
import concurrent.futures
import json
import os
import random
import shutil
import subprocess
import sys
import time
import zlib

from mutagen.id3 import (APIC, COMM, ID3, POPM, TALB, TCOM, TCON, TDRC, TENC, TIT2,
                         TPE1, TRCK, TXXX, TYER, USLT, WXXX)

GENERATOR_VERSION = 1
DEFAULT_SEED = 20240611
BIG_FILE_BYTES = 500 * 1024 * 1024

# name, sample rate (kHz as lame wants it), channels, lame options, how often copies use it
PRESETS = [
    ("cbr128", "44.1", 2, ["-m", "j", "-b", "128"], 3),
    ("cbr192", "44.1", 2, ["-m", "j", "-b", "192"], 3),
    ("cbr320", "44.1", 2, ["-m", "s", "-b", "320"], 3),
    ("vbr-v2", "44.1", 2, ["-m", "j", "-V", "2"], 3),
    ("vbr-v5", "44.1", 2, ["-m", "j", "-V", "5"], 2),
    ("mono-cbr96", "44.1", 1, ["-m", "m", "-b", "96"], 1),
    ("mpeg2-cbr64", "22.05", 2, ["-m", "j", "-b", "64"], 1),
    ("mpeg2-mono-vbr", "22.05", 1, ["-m", "m", "-V", "4"], 1),
]
SOURCES_PER_PRESET = 5

LATIN_ARTISTS = ["The Quiet Engines", "Marble Harbour", "Nora Lind", "Static Orchard",
                 "Velvet Compass", "Juniper Road", "Cold Lanterns", "Ada & The Tides",
                 "Hollow Pines", "Signal Fires", "Mira Castell", "Paper Satellites"]
LATIN_WORDS = ["Night", "River", "Glass", "Summer", "Echo", "Paper", "Stone", "Light", "Winter",
               "Signal", "Garden", "Shadow", "Morning", "Harbour", "Silver", "Distance", "Fire",
               "Letters", "Orbit", "Rain", "Café", "Señor", "Über", "Blue", "Ghost", "Home"]
CYRILLIC_ARTISTS = ["Кино", "Сплин", "Земфира", "Аквариум", "Мумий Тролль", "Пикник",
                    "Ночные Снайперы", "Агата Кристи", "Браво", "Чайф"]
CYRILLIC_WORDS = ["Звезда", "Ночь", "Город", "Песня", "Весна", "Дорога", "Река", "Небо",
                  "Ветер", "Солнце", "Зима", "Дождь", "Любовь", "Время", "Море", "Огонь",
                  "Последний", "Новый", "Белый", "Тихий"]
GENRES = [(17, "Rock"), (13, "Pop"), (8, "Jazz"), (52, "Electronic"), (2, "Country"),
          (32, "Classical"), (24, "Soundtrack"), (9, "Metal"), (20, "Alternative")]


def log(message):
    print(f"[corpus] {message}", file=sys.stderr, flush=True)


def run_checked(command, **kwargs):
    result = subprocess.run(command, capture_output=True, **kwargs)
    if result.returncode != 0:
        raise RuntimeError(f"{command[0]} failed: {result.stderr.decode(errors='replace')}")
    return result


# Sources -----------------------------------------------------------------------------------------

def source_plan(rng):
    plan = []
    for preset_index, (name, rate, channels, options, weight) in enumerate(PRESETS):
        for k in range(SOURCES_PER_PRESET):
            plan.append({
                "name": f"{preset_index * SOURCES_PER_PRESET + k:02d}-{name}.mp3",
                "rate": rate,
                "channels": channels,
                "options": options,
                "seconds": rng.randint(60, 180),
                "base": rng.choice([110, 131, 147, 165, 196, 220, 247]),
                "step": rng.choice([2, 3, 4, 5, 7]),
                "noise": rng.choice([0.01, 0.03, 0.06]),
                "weight": weight,
            })
    return plan


def signal_expression(source, channel):
    # A sequence of notes with a slow swell and a little noise: enough content for VBR to vary.
    base = source["base"] * (1.5 if channel else 1.0)
    step = source["step"]
    noise = source["noise"]
    return (f"0.22*sin(2*PI*{base}*pow(2\\,floor(mod(t*2\\,{step + 5}))/12)*t)"
            f"+0.12*sin(2*PI*{base * 2.01:.2f}*t)*(0.5+0.5*sin(2*PI*0.13*t))"
            f"+{noise}*(2*random({channel})-1)")


def encode_source(source, folder):
    target = os.path.join(folder, source["name"])
    if os.path.exists(target) and os.path.getsize(target) > 0:
        return target
    rate_hz = "44100" if source["rate"] == "44.1" else "22050"
    expressions = "|".join(signal_expression(source, c) for c in range(source["channels"]))
    ffmpeg = ["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
              f"aevalsrc={expressions}:s={rate_hz}:d={source['seconds']}",
              "-f", "s16le", "-ac", str(source["channels"]), "-"]
    partial = target + ".part"
    lame = ["lame", "--quiet", "-r", "-s", source["rate"], "--bitwidth", "16", "--signed",
            "--little-endian", *source["options"], "-", partial]
    producer = subprocess.Popen(ffmpeg, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    consumer = subprocess.run(lame, stdin=producer.stdout, capture_output=True)
    producer.stdout.close()
    producer.wait()
    if producer.returncode != 0 or consumer.returncode != 0:
        raise RuntimeError(f"encoding {source['name']} failed: "
                           f"{producer.stderr.read().decode(errors='replace')}"
                           f"{consumer.stderr.decode(errors='replace')}")
    os.replace(partial, target)
    return target


def make_covers(folder):
    covers = []
    for index, (pattern, size, quality) in enumerate([("testsrc2", 400, 3), ("mandelbrot", 300, 3),
                                                      ("testsrc2", 600, 2), ("mandelbrot", 500, 2),
                                                      ("smptehdbars", 500, 2),
                                                      ("mandelbrot", 640, 3)]):
        path = os.path.join(folder, f"cover{index}.jpg")
        if not os.path.exists(path):
            run_checked(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                         f"{pattern}=size={size}x{size}", "-frames:v", "1", "-q:v", str(quality),
                         path + ".part.jpg"])
            os.replace(path + ".part.jpg", path)
        covers.append(path)
    return covers


# Tags --------------------------------------------------------------------------------------------

def title_words(rng, words, count):
    return " ".join(rng.choice(words) for _ in range(count))


def library_plan(rng, file_count, folder_count, sources):
    # A fifth of the folders are Cyrillic; files are spread evenly, the remainder to the first.
    cyrillic_folders = set(rng.sample(range(folder_count), max(1, folder_count // 5)))
    per_folder = [file_count // folder_count + (1 if f < file_count % folder_count else 0)
                  for f in range(folder_count)]
    files = []
    for folder in range(folder_count):
        cyrillic = folder in cyrillic_folders
        words = CYRILLIC_WORDS if cyrillic else LATIN_WORDS
        artist = rng.choice(CYRILLIC_ARTISTS if cyrillic else LATIN_ARTISTS)
        album = title_words(rng, words, rng.randint(1, 3))
        year = str(rng.randint(1975, 2023))
        genre = rng.choice(GENRES)
        version = rng.choice([3, 4])
        folder_name = f"{folder + 1:02d} {artist} - {album}"
        for track in range(1, per_folder[folder] + 1):
            title = title_words(rng, words, rng.randint(1, 4))
            if version == 3:
                if cyrillic:
                    encoding = rng.choice(["utf16", "utf16", "cp1251"])
                else:
                    encoding = rng.choice(["latin1", "utf16"])
            else:
                encoding = rng.choice(["utf8", "utf8", "utf16"])
            files.append({
                "path": os.path.join(folder_name, f"{track:02d} - {title}.mp3"),
                "source": rng.choices(range(len(sources)), [s["weight"] for s in sources])[0],
                "version": version,
                "encoding": encoding,
                "cyrillic": cyrillic,
                "artist": artist,
                "album": album,
                "title": title,
                "year": year,
                "track": f"{track}/{per_folder[folder]}",
                "genre": genre,
                "genreForm": rng.choice(["number+name", "name", "number"]),
                "comment": rng.choice(["", "Ripped from CD", "Любимое" if cyrillic else "Live",
                                       title_words(rng, words, 6)]),
                "composer": rng.choice([None, None, artist]),
                "encoder": rng.choice([None, "LAME 3.100", "Exact Audio Copy"]),
                "cover": rng.random() < 0.25,
                "coverIndex": rng.randrange(6),
                "extras": rng.random() < 0.3,
                "url": rng.random() < 0.15,
                "lyrics": rng.random() < 0.1,
                "id3v1": rng.random() < 0.85,
            })
    return files


def text_frame(frame_class, value, encoding):
    if encoding == "cp1251":
        # Written as older programs wrote it: Windows-1251 bytes under encoding byte 0.
        return frame_class(encoding=0, text=value.encode("cp1251").decode("latin-1"))
    code = {"latin1": 0, "utf16": 1, "utf8": 3}[encoding]
    if code == 0:
        value = value.encode("latin-1", "replace").decode("latin-1")
    return frame_class(encoding=code, text=value)


def build_tag(item, covers):
    tags = ID3()
    enc = item["encoding"]
    tags.add(text_frame(TIT2, item["title"], enc))
    tags.add(text_frame(TPE1, item["artist"], enc))
    tags.add(text_frame(TALB, item["album"], enc))
    tags.add(text_frame(TRCK, item["track"], "latin1" if enc == "cp1251" else enc))
    number, name = item["genre"]
    genre = {"number+name": f"({number}){name}", "name": name, "number": str(number)}
    tags.add(text_frame(TCON, genre[item["genreForm"]], "latin1"))
    if item["version"] == 3:
        tags.add(text_frame(TYER, item["year"], "latin1"))
    else:
        tags.add(text_frame(TDRC, item["year"], "latin1"))
    if item["comment"]:
        comment_encoding = 0 if enc in ("latin1", "cp1251") else tags["TIT2"].encoding
        text = item["comment"]
        if enc == "cp1251":
            text = text.encode("cp1251").decode("latin-1")
        elif comment_encoding == 0:
            text = text.encode("latin-1", "replace").decode("latin-1")
        tags.add(COMM(encoding=comment_encoding, lang="eng", desc="", text=text))
    if item["composer"]:
        tags.add(text_frame(TCOM, item["composer"], enc))
    if item["encoder"]:
        tags.add(text_frame(TENC, item["encoder"], "latin1"))
    if item["extras"]:
        tags.add(TXXX(encoding=1 if enc != "utf8" else 3, desc="CATALOGNUMBER",
                      text=f"CAT-{zlib.crc32(item['path'].encode()) % 100000:05d}"))
        tags.add(TXXX(encoding=1 if enc != "utf8" else 3, desc="REPLAYGAIN_TRACK_GAIN",
                      text="-6.21 dB"))
        tags.add(POPM(email="rating@example.org", rating=196, count=7))
    if item["url"]:
        tags.add(WXXX(encoding=0, desc="", url="https://example.org/album"))
    if item["lyrics"]:
        tags.add(USLT(encoding=1, lang="eng", desc="", text=item["title"] + "\n" * 2 + "la " * 40))
    if item["cover"]:
        with open(covers[item["coverIndex"]], "rb") as f:
            tags.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=f.read()))
    return tags


def id3v1_record(item):
    def field(text, width):
        data = text.encode("cp1251", "replace")[:width]
        return data + b"\0" * (width - len(data))
    number, _ = item["genre"]
    track = int(item["track"].split("/")[0])
    return (b"TAG" + field(item["title"], 30) + field(item["artist"], 30) +
            field(item["album"], 30) + field(item["year"], 4) + field(item["comment"], 28) +
            bytes([0, track, number]))


def write_tagged(item, source_path, covers, target):
    partial = target + ".part"
    shutil.copyfile(source_path, partial)
    tags = build_tag(item, covers)
    # Latin files get mutagen's own ID3v1 record; Cyrillic ones one in Windows-1251, by hand.
    v1 = 2 if item["id3v1"] and not item["cyrillic"] else 0
    padding = 256 if item["version"] == 3 else None
    tags.save(partial, v1=v1, v2_version=item["version"],
              padding=lambda info: info.get_default_padding() if padding is None else padding)
    if item["id3v1"] and item["cyrillic"]:
        with open(partial, "ab") as f:
            f.write(id3v1_record(item))
    os.replace(partial, target)
    return os.path.getsize(target)


def write_big_files(corpus, sources, plan, covers):
    folder = os.path.join(corpus, "big")
    os.makedirs(folder, exist_ok=True)
    source_index = next(i for i, s in enumerate(sources) if "cbr320" in s["name"])
    item = dict(plan[0], cover=True, coverIndex=5, id3v1=True, cyrillic=False, encoding="utf16",
                version=3, path="small.mp3", title="Memory check", artist="Tunesmith bench")
    small = os.path.join(folder, "small.mp3")
    write_tagged(item, os.path.join(corpus, "sources", sources[source_index]["name"]), covers,
                 small)
    with open(small, "rb") as f:
        data = f.read()
    tag_size = 10 + ((data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9])
    tag, audio, record = data[:tag_size], data[tag_size:-128], data[-128:]
    big = os.path.join(folder, "big.mp3")
    with open(big + ".part", "wb") as f:
        f.write(tag)
        written = len(tag)
        while written < BIG_FILE_BYTES:
            f.write(audio)
            written += len(audio)
        f.write(record)
    os.replace(big + ".part", big)
    return [("big/small.mp3", os.path.getsize(small)), ("big/big.mp3", os.path.getsize(big))]


# Manifest ----------------------------------------------------------------------------------------

def manifest_matches(corpus, params):
    try:
        with open(os.path.join(corpus, "manifest.json"), encoding="utf-8") as f:
            manifest = json.load(f)
    except (OSError, ValueError):
        return False
    if manifest.get("params") != params:
        return False
    for path, size in manifest.get("files", []):
        try:
            if os.path.getsize(os.path.join(corpus, path)) != size:
                return False
        except OSError:
            return False
    return True


def main():
    parser = argparse.ArgumentParser(description="Builds the benchmark corpus.")
    parser.add_argument("corpus", nargs="?",
                        default=os.environ.get("TSM_BENCH_CORPUS", "/work/bench-corpus"))
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--folders", type=int, default=50)
    parser.add_argument("--seed", type=int, default=DEFAULT_SEED)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    args = parser.parse_args()

    corpus = os.path.abspath(args.corpus)
    params = {"version": GENERATOR_VERSION, "files": args.files, "folders": args.folders,
              "seed": args.seed}
    if manifest_matches(corpus, params):
        log(f"{corpus} matches its manifest; nothing to do")
        return 0

    started = time.monotonic()
    os.makedirs(corpus, exist_ok=True)
    # Only what this script makes is removed: the library and the memory-check files.
    for owned in ("library", "big", "manifest.json"):
        path = os.path.join(corpus, owned)
        if os.path.isdir(path):
            shutil.rmtree(path)
        elif os.path.exists(path):
            os.remove(path)

    rng = random.Random(args.seed)
    sources = source_plan(rng)
    source_folder = os.path.join(corpus, "sources")
    cover_folder = os.path.join(corpus, "covers")
    os.makedirs(source_folder, exist_ok=True)
    os.makedirs(cover_folder, exist_ok=True)

    log(f"encoding {len(sources)} sources with {args.jobs} jobs")
    covers = make_covers(cover_folder)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        source_paths = list(pool.map(lambda s: encode_source(s, source_folder), sources))

    plan = library_plan(rng, args.files, args.folders, sources)
    library = os.path.join(corpus, "library")
    for folder in sorted({os.path.dirname(item["path"]) for item in plan}):
        os.makedirs(os.path.join(library, folder), exist_ok=True)
    log(f"writing {len(plan)} tagged copies into {args.folders} folders")

    def write(item):
        size = write_tagged(item, source_paths[item["source"]], covers,
                            os.path.join(library, item["path"]))
        return (os.path.join("library", item["path"]), size)

    with concurrent.futures.ThreadPoolExecutor(min(args.jobs, 8)) as pool:
        files = list(pool.map(write, plan))
    files += write_big_files(corpus, sources, plan, covers)

    manifest = {"params": params, "files": files,
                "libraryBytes": sum(size for path, size in files if path.startswith("library/"))}
    with open(os.path.join(corpus, "manifest.json.part"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=0)
    os.replace(os.path.join(corpus, "manifest.json.part"), os.path.join(corpus, "manifest.json"))
    log(f"done: {len(plan)} files, {manifest['libraryBytes'] / 1e9:.2f} GB in "
        f"{time.monotonic() - started:.0f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
