#!/usr/bin/env bash
# Builds the Debian package from a Release build, installs it, checks what it installed and that
# both programs run from their installed place (the window on the offscreen platform, ending once
# it is shown, in a home of its own), then removes the package and whatever its installation
# brought along, so the machine is left as it was. A tunesmith package that is already installed
# is left alone and the check skipped.
#
#     packaging/check-deb.sh [BUILD_DIR]        (default build/package)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${GUI_PACKAGES[@]}" dpkg-dev desktop-file-utils appstream

if dpkg-query -W -f='${Status}' tunesmith 2>/dev/null | grep -q "install ok installed"; then
    echo "check-deb: a tunesmith package is installed already; not replacing it, check skipped" >&2
    exit 0
fi

build=${1:-build/package}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTSM_BUILD_TESTS=OFF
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
    /usr/share/icons/hicolor/256x256/apps/tunesmith.png; do
    check test -f "$file"
done
check desktop-file-validate /usr/share/applications/tunesmith.desktop
check appstreamcli validate --no-net --explain \
    /usr/share/metainfo/invalid.tunesmith.Tunesmith.metainfo.xml

# The programs run as an ordinary user would run them, in a home of their own: as root the
# settings would go beside the program, into /usr/bin.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$work/home" "$work/runtime"
    chmod 755 "$work"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
run() {
    env -i HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" PATH=/usr/bin:/bin LANG=C.UTF-8 \
        QT_QPA_PLATFORM=offscreen "${as_user[@]}" timeout 60 "$@"
}
cli_help() {
    local help
    help=$(run /usr/bin/tunesmith-cli --help) && grep -q '^Usage: tunesmith-cli' <<<"$help"
}
check cli_help
check run /usr/bin/tunesmith --quit-when-shown
check test ! -e /usr/bin/tsm.ini

echo "package: $passed passed, $fail failed"
if [ "$fail" -ne 0 ]; then
    echo "check-deb: $(basename "$deb") failed its checks" >&2
    exit 1
fi
echo "check-deb: $(basename "$deb") installs and runs; it is removed again"
