# Sourced by run.sh, test.sh and bench/run.sh: installs the Debian packages the project needs.
psv_install_packages() {
    local wanted=(build-essential cmake ninja-build pkg-config
        qt6-base-dev libgl-dev libsqlite3-dev sqlite3
        libgtest-dev libgmock-dev
        zlib1g-dev libfreetype-dev libharfbuzz-dev libfribidi-dev fonts-dejavu-core
        fonts-noto-core fonts-droid-fallback fonts-wqy-microhei fonts-symbola
        qpdf poppler-utils xvfb xauth libx11-dev openbox xdotool x11-utils "$@")
    local missing=()
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        export DEBIAN_FRONTEND=noninteractive
        $sudo apt-get update -qq
        $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}
