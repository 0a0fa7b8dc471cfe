#!/usr/bin/env bash
# Builds the Debian package of ペタロ: installs what is missing (like
# run.sh), builds a Release with Debian's hardening flags in build-deb/, and
# makes build-deb/petaro_<version>_<arch>.deb there with CPack. Install it
# with `sudo apt install ./build-deb/petaro_*.deb`.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
# shellcheck source=run.sh
source ./run.sh

# dpkg-shlibdeps (dpkg-dev) works out the library dependencies; CPack finds
# the programs to give it with `file`.
PETARO_PACKAGE_PACKAGES=(dpkg-dev file)
petaro_install_packages "${PETARO_BASE_PACKAGES[@]}" "${PETARO_PACKAGE_PACKAGES[@]}"

build=${PETARO_BUILD_DIR:-build-deb}
# Debian's own compiler and linker flags, with every hardening option
# (fortified functions, stack protector, full RELRO, bind now).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPETARO_TESTS=OFF \
        -DPETARO_BENCH=OFF
ninja -C "$build" -j2
(cd "$build" && cpack -G DEB)
ls "$build"/petaro_*.deb
