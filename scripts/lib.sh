# Shared by the set-up scripts: installs the Debian packages that are missing, nothing else.
ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "missing packages (run as root): ${missing[*]}" >&2; return 1; }
        sudo=sudo
    fi
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get install -y --no-install-recommends "${missing[@]}" ||
        { $sudo apt-get update && $sudo apt-get install -y --no-install-recommends "${missing[@]}"; }
}

BUILD_PACKAGES=(cmake make g++ pkgconf)
# What the window program needs to build and run: Qt 6 (its platform plugins and its Russian
# translations included), the shared MIME database for type names, xdg-utils for the desktop's
# default programs.
GUI_PACKAGES=(qt6-base-dev qt6-qpa-plugins qt6-translations-l10n libgl-dev shared-mime-info
    xdg-utils)
