#!/usr/bin/python3
# The info benchmark: `tunesmith-cli info --json` over every file of the corpus in one process,
# against a small TagLib program that reads the same files in one process (tsm_bench_info: FileRef
# with the audio properties, as the read benchmark's TagLib contender reads them); beside them
# `info --json --picture-digest`, which also hashes every picture, for what that costs. Prints one
# table of seconds and ratios.
#
#   /usr/bin/python3 bench/info_bench.py --build BUILD_DIR [--corpus DIR] [--reps 3]
#
# bench/run.sh builds the programs and runs this through bench/run_bench.py --info or
# --only-info. Each contender is given the same list of files (every .mp3 under CORPUS/library,
# sorted, as paths relative to it) on its command line and is timed from start to end as a whole
# process, its output going to a file, with a warm cache: one untimed run of each comes first,
# which also checks what it gave (the JSON read back: one object per file, each with its MPEG
# header found). The contenders then take turns for --reps runs; the median run is reported.

import argparse
import json
import os
import shutil
import subprocess
import sys
import time

from rename_bench import median, table

TARGET = 1.0  # info --json at most TagLib's time


def log(message):
    print(f"[info] {message}", file=sys.stderr, flush=True)


def contenders(build):
    cli = os.path.join(build, "tools", "cli", "tunesmith-cli")
    return [
        ("tunesmith", "tunesmith-cli info --json", [cli, "info", "--json"]),
        ("tunesmith-digest", "  same, --picture-digest", [cli, "info", "--json",
                                                          "--picture-digest"]),
        ("taglib", "TagLib FileRef + audio properties", [os.path.join(build, "bench",
                                                                      "tsm_bench_info")]),
    ]


def check_output(key, path, files):
    # What a warm-up run gave: for ours the JSON array, for TagLib's program its RESULT line.
    if key == "taglib":
        with open(path, errors="replace") as f:
            result = next((dict(x.split("=", 1) for x in line.split()[1:])
                           for line in f if line.startswith("RESULT ")), None)
        if result is None:
            return "no RESULT line"
        failures = int(result.get("failures", files))
        return f"{files - failures}/{files} read"
    with open(path, encoding="utf-8") as f:
        items = json.load(f)
    found = sum(1 for item in items if item["mpeg"]["found"])
    pictures = [item["id3v2"]["picture"] for item in items if item["id3v2"]["picture"]]
    digests = sum(1 for p in pictures if p["sha256"])
    return (f"{len(items)}/{files} objects, {found} with audio, {len(pictures)} pictures, "
            f"{digests} digests")


def run_one(key, command, library, logs, env):
    out_path, err_path = os.path.join(logs, f"{key}.out"), os.path.join(logs, f"{key}.err")
    with open(out_path, "w") as out, open(err_path, "w") as err:
        started = time.perf_counter()
        done = subprocess.run(command, stdout=out, stderr=err, cwd=library, env=env)
        seconds = time.perf_counter() - started
    with open(err_path, errors="replace") as f:
        err_lines = f.read().strip().splitlines()
    return {"seconds": seconds, "status": done.returncode, "out": out_path, "err": err_lines[-3:]}


def info_benchmark(build, corpus, reps):
    library = os.path.join(corpus, "library")
    files = sorted(os.path.relpath(os.path.join(root, name), library)
                   for root, _, names in os.walk(library) for name in names
                   if name.endswith(".mp3"))
    logs = os.path.join(corpus, "work-info")
    shutil.rmtree(logs, ignore_errors=True)
    os.makedirs(logs)
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TMPDIR=logs)
    found = contenders(build)
    results = {}
    try:
        for key, label, command in found:
            r = run_one(key, command + files, library, logs, env)
            checked = check_output(key, r["out"], len(files))
            log(f"{key}, warm-up: {r['seconds']:.3f} s, status {r['status']}, {checked}")
            for line in r["err"]:
                log("  " + line)
            results[key] = {"label": label, "runs": [], "checked": checked, "files": len(files)}
        for rep in range(reps):
            order = found[rep % len(found):] + found[:rep % len(found)]
            for key, label, command in order:
                r = run_one(key, command + files, library, logs, env)
                log(f"{key}, run {rep + 1}: {r['seconds']:.3f} s, status {r['status']}")
                results[key]["runs"].append(r)
    finally:
        shutil.rmtree(logs, ignore_errors=True)
    return results


def info_report(results):
    if not results:
        return []
    def seconds(key):
        r = results.get(key)
        return median([x["seconds"] for x in r["runs"]]) if r and r["runs"] else None

    taglib = seconds("taglib")
    reps = max(len(r["runs"]) for r in results.values())
    files = next(iter(results.values()))["files"]
    lines = [f"INFO: tags and stream facts of {files:,} files in one process, whole processes, "
             f"warm cache, median of {reps} runs"]
    rows = []
    for key, r in results.items():
        s = seconds(key)
        if s is None:
            continue
        rows.append([r["label"], f"{s:.3f}", f"{min(x['seconds'] for x in r['runs']):.3f}",
                     f"{files / s:,.0f}", f"{s / taglib:.2f}x" if taglib else "-",
                     str(r["runs"][-1]["status"]), r["checked"]])
    lines += table(["contender", "median s", "min s", "files/s", "time/TagLib", "status",
                    "output"], rows, "lrrrrrl")
    ours = seconds("tunesmith")
    if ours and taglib:
        lines.append(f"target: tunesmith-cli info --json no slower than TagLib's reader: "
                     f"{ours / taglib:.2f}x its time, "
                     f"{'met' if ours / taglib <= TARGET else 'MISSED'}")
    digest = seconds("tunesmith-digest")
    if ours and digest and taglib:
        lines.append(f"  the pictures' SHA-256 (--picture-digest) adds {digest - ours:.3f} s: "
                     f"{digest / taglib:.2f}x TagLib's time in all")
    for key, r in results.items():
        if r["runs"] and r["runs"][-1]["status"] != 0:
            lines.append(f"WARNING: {r['label']} gave exit status {r['runs'][-1]['status']}")
    return lines


def main():
    parser = argparse.ArgumentParser(description="Runs the info benchmark.")
    parser.add_argument("--build", required=True, help="the CMake build folder")
    parser.add_argument("--corpus",
                        default=os.environ.get("TSM_BENCH_CORPUS", "/work/bench-corpus"))
    parser.add_argument("--reps", type=int, default=3)
    args = parser.parse_args()
    load_at_start = os.getloadavg()[0]
    results = info_benchmark(os.path.abspath(args.build), os.path.abspath(args.corpus),
                             args.reps)
    lines = info_report(results)
    lines.append(f"machine: {os.cpu_count()} cores, load average {load_at_start:.1f} at the "
                 f"start, {os.getloadavg()[0]:.1f} at the end")
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
