#!/usr/bin/env bash
# Sets up a Debian 12 machine for ペタロ, builds the program (Release, in
# build/) and starts it. The built folder build/petaro/ can be copied
# anywhere and run from there.
#
# test.sh sources this file for petaro_install_packages; run directly, it
# builds and starts the program.
set -euo pipefail

PETARO_BASE_PACKAGES=(g++ cmake ninja-build qt6-base-dev qt6-translations-l10n
                      qt6-svg-dev libgl-dev libxcb1-dev libxcb-shm0-dev fonts-ipafont-gothic)

# petaro_install_packages PACKAGE...: installs those of the Debian packages
# that are missing; the package lists are refreshed once, and only when
# something has to be installed.
petaro_install_packages()
{
    local missing=() pkg status
    for pkg in "$@"; do
        status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
        [[ $status == "install ok installed" ]] || missing+=("$pkg")
    done
    if ((${#missing[@]} == 0)); then
        return 0
    fi

    local sudo=()
    if [[ $(id -u) != 0 ]]; then
        command -v sudo >/dev/null || {
            echo "次のパッケージが必要です（root で入れてください）: ${missing[*]}" >&2
            return 1
        }
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}"
}

petaro_main()
{
    cd "$(dirname "${BASH_SOURCE[0]}")"
    petaro_install_packages "${PETARO_BASE_PACKAGES[@]}"
    local build=${PETARO_BUILD_DIR:-build}
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPETARO_TESTS=OFF \
        -DPETARO_BENCH=OFF
    ninja -C "$build" -j2
    exec "$build/petaro/petaro"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    petaro_main
fi
