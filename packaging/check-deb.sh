#!/usr/bin/env bash
# Builds the Debian package from a Release build with Debian's build flags, has lintian check it,
# installs it, checks what it installed (the desktop entry with its MIME types for "Open with")
# and that both programs run from their installed place (the window on the offscreen platform,
# ending once it is shown, in a home of its own, also with a folder to open), then removes the
# package and whatever its installation brought along, so the machine is left as it was. A
# tunesmith package that is already installed is left alone and the check skipped.
#
#     packaging/check-deb.sh [BUILD_DIR]        (default build/package)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${GUI_PACKAGES[@]}" dpkg-dev desktop-file-utils appstream \
    lintian man-db

if dpkg-query -W -f='${Status}' tunesmith 2>/dev/null | grep -q "install ok installed"; then
    echo "check-deb: a tunesmith package is installed already; not replacing it, check skipped" >&2
    exit 0
fi

build=${1:-build/package}
# The flags Debian builds its packages with: hardened (stack protector, fortified functions,
# read-only relocations bound at start) and with the source folder left out of the binaries.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTSM_BUILD_TESTS=OFF \
    -DCMAKE_C_FLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)"
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/tunesmith_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$(pwd)/$build"/tunesmith_*.deb)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
export DEBIAN_FRONTEND=noninteractive

work=$(mktemp -d /tmp/tsm-deb.XXXXXX)
installed_before="$work/before"
dpkg-query -W -f='${Package}\n' | LC_ALL=C sort >"$installed_before"
cleanup() {
    local added
    added=$(dpkg-query -W -f='${Package}\n' | LC_ALL=C sort | comm -13 "$installed_before" - | tr '\n' ' ')
    if [ -n "$added" ]; then
        echo "check-deb: removing $added"
        # shellcheck disable=SC2086
        $sudo apt-get purge -y -q $added >/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

$sudo apt-get install -y -q --no-install-recommends "$deb" >/dev/null

passed=0
fail=0
check() {
    if "$@"; then
        echo "ok: $*"
        passed=$((passed + 1))
    else
        echo "FAILED: $*" >&2
        fail=$((fail + 1))
    fi
}
for file in /usr/bin/tunesmith /usr/bin/tunesmith-cli /usr/share/tunesmith/help.htm \
    /usr/share/applications/tunesmith.desktop \
    /usr/share/metainfo/invalid.tunesmith.Tunesmith.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/tunesmith.svg \
    /usr/share/icons/hicolor/48x48/apps/tunesmith.png \
    /usr/share/icons/hicolor/256x256/apps/tunesmith.png \
    /usr/share/man/man1/tunesmith.1.gz /usr/share/man/man1/tunesmith-cli.1.gz \
    /usr/share/bash-completion/completions/tunesmith-cli \
    /usr/share/doc/tunesmith/copyright /usr/share/doc/tunesmith/changelog.gz; do
    check test -f "$file"
done
check desktop-file-validate /usr/share/applications/tunesmith.desktop
# "Open with" for MP3 files and folders, which the desktop hands over as paths.
check grep -qx 'MimeType=audio/mpeg;inode/directory;' /usr/share/applications/tunesmith.desktop
check grep -qx 'Exec=tunesmith %F' /usr/share/applications/tunesmith.desktop
check appstreamcli validate --no-net --explain \
    /usr/share/metainfo/invalid.tunesmith.Tunesmith.metainfo.xml

# The programs run as an ordinary user would run them, in a home of their own: as root the
# settings would go beside the program, into /usr/bin.
mkdir -p "$work/home/Музыка" "$work/runtime"
chmod 700 "$work/runtime"
cp "$deb" "$work/"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$work/home" "$work/runtime"
    chmod 755 "$work"
    chmod 644 "$work/$(basename "$deb")"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
# Without a display; `offscreen` gives the window Qt's offscreen platform.
run() {
    env -i HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" PATH=/usr/bin:/bin LANG=C.UTF-8 \
        "${as_user[@]}" timeout 60 "$@"
}
offscreen() { run env QT_QPA_PLATFORM=offscreen "$@"; }

# lintian's errors fail the check; its warnings and notes are shown. What it still says:
#   I: binary-has-unneeded-section .comment: CPack strips with a plain `strip`, which keeps the
#      compilers' version notes, a few hundred bytes.
#   I: hardening-no-fortify-functions: the programs are built with _FORTIFY_SOURCE=2, but
#      lintian finds none of the C library's checked functions among the few they call.
#   I: package-contains-documentation-outside-usr-share-doc usr/share/tunesmith/help.htm: the
#      page that the window's Help opens, part of the program.
#   I: spelling-error-in-binary: names of the tag code (nGenreStandart) that keep the spelling
#      of the fields they stand for, and "ment", the half of "Comment" that the compiler puts
#      in the code of a comparison with the column header's text.
# It runs as an ordinary user, as it asks to be run.
lintian_deb() {
    local out status=0
    out=$(cd "$work" && run lintian --fail-on error --display-info "$(basename "$deb")" 2>&1) ||
        status=$?
    [ -z "$out" ] || printf '%s\n' "$out" >&2
    return "$status"
}
check lintian_deb

# What a user types first: the help, the version, the manual pages and the completion.
starts_with() {
    local text
    text=$("${@:2}") && [[ $text == "$1"* ]]
}
check starts_with "Usage: tunesmith-cli" run /usr/bin/tunesmith-cli --help
check starts_with "Usage: tunesmith [OPTION]" run /usr/bin/tunesmith --help
version=$(dpkg-deb -f "$deb" Version)
check starts_with "tunesmith-cli $version" run /usr/bin/tunesmith-cli --version
check starts_with "tunesmith $version" run /usr/bin/tunesmith --version
check starts_with "/usr/share/man/man1/tunesmith.1.gz" run man -w tunesmith
check starts_with "TUNESMITH-CLI(1)" run env MANPAGER=cat MANWIDTH=80 man tunesmith-cli
# shellcheck disable=SC2016
check starts_with "rename" run bash --norc -c '. /usr/share/bash-completion/completions/tunesmith-cli &&
    COMP_WORDS=(tunesmith-cli ren) COMP_CWORD=1 && _tunesmith_cli && echo "${COMPREPLY[*]}"'
check offscreen /usr/bin/tunesmith --quit-when-shown
# A folder given on the command line, as "Open with" gives it: the window comes up in it and
# says nothing of it; a name of nothing is named on the standard error.
opens_folder() {
    local out
    out=$(offscreen /usr/bin/tunesmith --quit-when-shown "$work/home/Музыка" 2>&1) || return 1
    [[ $out != *"neither a folder nor a file"* ]] || return 1
    out=$(offscreen /usr/bin/tunesmith --quit-when-shown "$work/home/Музыка" "$work/nowhere.mp3" \
        2>&1) || return 1
    [[ $out == *"tunesmith: neither a folder nor a file: $work/nowhere.mp3"* ]]
}
check opens_folder
check test ! -e /usr/bin/tsm.ini

echo "package: $passed passed, $fail failed"
if [ "$fail" -ne 0 ]; then
    echo "check-deb: $(basename "$deb") failed its checks" >&2
    exit 1
fi
echo "check-deb: $(basename "$deb") installs and runs; it is removed again"
