#!/usr/bin/python3
"""Checks that each folder of the sources includes only from the folders below it.

Every `#include "..."` of src/, tools/, tests/, bench/ and app/ is found as the build finds it
(beside the including file, then from src/, tests/, bench/, tools/cli/; "tunesmith/..." is made
in the build folder) and its folder looked up in ALLOWED: a folder may always include from itself, and
otherwise only from the folders listed for it. An include of another folder, or of a file that
is not there, fails with file:line. Run from anywhere; exit status 0 when every include is
allowed, 1 otherwise.
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The include roots, in the order the targets' include paths give them; tunesmith-cli's library
# gives its own folder to those that link it.
ROOTS = ["src", "tests", "bench", "tools/cli"]
# Headers made by the build: the version (cmake/Version.h.in).
GENERATED = {"tunesmith/Version.h": "generated"}

# The layers, from the bottom up: what each folder may include from besides itself. A folder's
# ui/ subfolder is a folder of its own, above its logic. Widen an entry only for an include that
# goes down; one that goes up (a lower folder including a higher one) is fixed in the code.
ALLOWED = {
    "src/base": [],
    "src/metadata": ["src/base"],
    "src/settings": ["src/base"],
    "src/platform": ["src/base", "src/settings"],
    "src/rename": ["src/base", "src/metadata", "src/settings"],
    "src/editor": ["src/base", "src/metadata", "src/settings", "src/rename"],
    "src/browser": ["src/base", "src/metadata", "src/settings", "src/rename"],
    "src/extras": ["src/settings", "src/platform"],
    "src/mainwindow": ["src/base", "src/metadata", "src/settings", "src/platform", "src/rename",
                       "src/browser", "src/extras"],
    # The player link sits above the window's logic, whose texts it shows.
    "src/winamp": ["src/settings", "src/platform", "src/mainwindow"],
    "src/settings/ui": ["src/base", "src/settings", "src/platform", "src/rename"],
    "src/browser/ui": ["src/platform", "src/browser"],
    "src/editor/ui": ["src/base", "src/metadata", "src/settings", "src/platform", "src/editor"],
    "src/extras/ui": ["src/settings", "src/platform", "src/extras"],
    "src/winamp/ui": ["src/settings", "src/platform", "src/mainwindow"],
    "src/mainwindow/ui": ["src/base", "src/metadata", "src/settings", "src/platform", "src/rename",
                          "src/editor", "src/browser", "src/extras", "src/mainwindow", "src/winamp",
                          "src/settings/ui", "src/browser/ui", "src/editor/ui", "src/extras/ui",
                          "src/winamp/ui"],
    "app": ["src/settings", "src/platform", "src/settings/ui", "src/mainwindow/ui", "generated"],
    "tools/cli": ["src/base", "src/metadata", "src/settings", "src/rename", "src/editor",
                  "generated"],
    # The benchmarks run the program's parts against its rivals; the forwarding file system of
    # the tests stands under the save there.
    "bench": ["src/base", "src/metadata", "src/platform", "src/rename", "src/editor", "src/browser",
              "src/mainwindow", "src/mainwindow/ui", "tests/support"],
    # The helpers of every test; MainWindowStart.h, header only, starts the whole window for the
    # widget tests.
    "tests/support": ["src/base", "src/metadata", "src/settings", "src/mainwindow/ui"],
    "tests/browser": ["src/base", "src/settings", "src/browser", "tests/support"],
    "tests/cli": ["src/base", "src/settings", "src/rename", "tools/cli", "tests/support",
                  "tests/metadata"],
    "tests/editor": ["src/base", "src/metadata", "src/editor", "tests/support", "tests/metadata"],
    "tests/editor/ui": ["src/base", "src/metadata", "src/settings", "src/platform", "src/editor",
                        "src/browser/ui", "src/editor/ui", "src/mainwindow/ui", "tests/support",
                        "tests/metadata"],
    "tests/extras": ["src/settings", "src/platform", "src/extras", "src/mainwindow",
                     "src/extras/ui", "tests/support"],
    "tests/fuzz": ["src/base", "src/metadata", "tests/support"],
    "tests/mainwindow": ["src/base", "src/metadata", "src/settings", "src/platform", "src/rename",
                         "src/mainwindow", "src/browser/ui", "src/editor/ui", "src/extras/ui",
                         "src/mainwindow/ui", "tests/support"],
    "tests/metadata": ["src/base", "src/metadata", "tests/support"],
    "tests/packaging": ["src/base", "src/settings", "src/platform", "src/browser", "src/browser/ui",
                        "src/editor/ui", "src/mainwindow/ui", "tools/cli", "tests/support",
                        "generated", "tests/metadata"],
    "tests/platform": ["src/settings", "src/platform", "tests/support"],
    "tests/rename": ["src/base", "src/settings", "src/rename", "tests/support"],
    "tests/settings": ["src/base", "src/settings", "tests/support"],
    "tests/settings_ui": ["src/base", "src/settings", "src/platform", "src/rename", "src/browser",
                          "src/settings/ui", "tests/support"],
    "tests/winamp": ["src/settings", "src/platform", "src/mainwindow", "src/winamp",
                     "src/browser/ui", "src/winamp/ui", "src/mainwindow/ui", "tests/support"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE = re.compile(r"\.(h|hpp|cpp|cc)$")


def folder_of(path):
    return os.path.relpath(os.path.dirname(path), ROOT)


def resolve(including, name):
    """The folder (relative to ROOT) of the file an include names, or None when it is not there."""
    if name in GENERATED:
        return GENERATED[name]
    for base in [os.path.dirname(including)] + [os.path.join(ROOT, r) for r in ROOTS]:
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return folder_of(candidate)
    return None


def sources():
    for top in ["src", "tools", "tests", "bench", "app"]:
        for folder, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs[:] = sorted(d for d in dirs if d not in ("corpus", "resources", "peers"))
            for name in sorted(files):
                if SOURCE.search(name):
                    yield os.path.join(folder, name)


def main():
    failures = []
    for path in sources():
        here = folder_of(path)
        allowed = ALLOWED.get(here)
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            where = f"{os.path.relpath(path, ROOT)}:{number}"
            target = resolve(path, m.group(1))
            if target is None:
                failures.append(f"{where}: \"{m.group(1)}\" is not found")
            elif allowed is None:
                failures.append(f"{where}: the folder {here} has no entry in the allow-list")
            elif target != here and target not in allowed:
                failures.append(f"{where}: {here} may not include from {target} "
                                f"(\"{m.group(1)}\")")
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        print(f"{len(failures)} include(s) break the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
