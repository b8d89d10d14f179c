# shellcheck shell=bash
# Sourced by scripts/run, scripts/test and scripts/screenshots: installs the
# Debian packages that the build, the tests and the demo need, and nothing when
# they are all there.
# Packages go in without their recommendations, so whatever a test imports is
# named here: pymodbus's server module needs serial and serial_asyncio, which
# the pymodbus package only recommends; the CSV export's test reads its file
# back with the sqlite3 tool. The last line makes and checks the
# Debian package (scripts/package and the packaging test): CPack's dependency
# search needs dpkg-shlibdeps and file, the manual pages help2man, the check
# of kv840d's unit systemd-analyze (package systemd). The MQTT
# publisher builds on libmosquitto; its tests start their own mosquitto broker
# (a login made by mosquitto_passwd, certificates by openssl); mosquitto_sub
# watches a broker by hand.
KV840_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev sqlite3
    libmosquitto-dev mosquitto mosquitto-clients openssl
    ccache clang-format
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-translations-l10n libgl-dev
    python3-pymodbus python3-serial python3-serial-asyncio fonts-dejavu-core
    dpkg-dev file help2man lintian desktop-file-utils appstream systemd
)

# The fuzz tree (scripts/fuzz): clang and its runtime libraries, libFuzzer and
# the sanitizers among them.
KV840_FUZZ_PACKAGES=(clang libclang-rt-dev)

kv840_install_deps() {
    local missing=()
    local pkg
    for pkg in "${KV840_PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "need root or sudo to install ${missing[*]}" >&2; return 1; }
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures (once) and builds one build tree:
#   kv840_build DIR [cmake options...] [-- ninja targets...]
# The compiler cache of the package list is used (KV840_NO_CCACHE=1 turns it
# off, for timing a cold build), so a machine that has built the project before
# reuses its objects in every tree.
kv840_build() {
    local dir=$1
    shift
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    [ "${1:-}" = "--" ] && shift && targets=("$@")
    if [ -z "${KV840_NO_CCACHE:-}" ] && command -v ccache >/dev/null; then
        options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$KV840_ROOT" -B "$dir" -G Ninja -DKV840_WERROR=ON "${options[@]}"
    cmake --build "$dir" -j "$(nproc)" ${targets[@]:+--target "${targets[@]}"}
}
