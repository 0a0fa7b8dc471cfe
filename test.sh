#!/usr/bin/env bash
# Sets up the machine like run.sh plus the tools of the end-to-end tests,
# checks the sources against .clang-format (tools/check_format.sh),
# builds ペタロ (Debug, warnings as errors, in build-test/) and runs the whole
# suite: unit and widget tests offscreen, end-to-end tests (label e2e) each
# under its own Xvfb. Then, while the time allows, builds again with ASan and
# UBSan (build-asan/) and runs every test but the end-to-end ones there.
# The packaging checks (label packaging) run once, on the Debug build.
# Exits non-zero when anything fails.
#
# --desktops (or PETARO_TEST_DESKTOPS=1): also installs GNOME Shell, its
# AppIndicator extension and KDE Plasma (Debian packages, some hundred MB)
# and runs the end-to-end tests in real sessions of them (label desktop,
# tests/e2e/desktop.sh; as root). CI turns it on.
#
# PETARO_TEST_BUDGET: seconds the whole run may take (default 600); the
# sanitizer pass is left out when it would not fit, and the run ends with a
# warning saying so. In CI (CI=true) the sanitizer pass always runs.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
# shellcheck source=run.sh
source ./run.sh

PETARO_TEST_PACKAGES=(xvfb trayer xdotool x11-utils imagemagick poppler-utils xxd python3
                      dpkg-dev file desktop-file-utils appstream lintian
    # StatusNotifierItem trays on a session bus (busctl is in systemd), with
    # LXQt's notification server, and Japanese through an input method.
    openbox lxqt-panel lxqt-notificationd xfce4-panel dbus-daemon systemd
    fcitx5 fcitx5-mozc fcitx5-frontend-qt6 ibus ibus-mozc clang-format
    # A screen reader's view over AT-SPI, read with the system python.
    at-spi2-core python3-gi gir1.2-atspi-2.0)
# What the desktop sessions need (tests/desktops/): the compositors, the
# tray hosts, XWayland, and the session's tools; and the Syncthing pair of
# tests/e2e/sync.sh.
PETARO_DESKTOP_PACKAGES=(gnome-shell gnome-shell-extension-appindicator gjs kwin-wayland
                         plasma-workspace plasma-desktop qtwayland5 xwayland dbus-x11
                         x11-xserver-utils libglib2.0-bin procps syncthing curl)
desktops=${PETARO_TEST_DESKTOPS:-0}
for arg in "$@"; do
    case $arg in
    --desktops) desktops=1 ;;
    *)
        echo "usage: $0 [--desktops]" >&2
        exit 2
        ;;
    esac
done
budget=${PETARO_TEST_BUDGET:-600}
failed=()
warnings=()

phase() { printf '\n==== %s (%d s)\n' "$1" "$SECONDS"; }

phase "packages"
petaro_install_packages "${PETARO_BASE_PACKAGES[@]}" "${PETARO_TEST_PACKAGES[@]}"
if [[ $desktops == 1 ]]; then
    petaro_install_packages "${PETARO_DESKTOP_PACKAGES[@]}"
fi

phase "formatting (.clang-format)"
tools/check_format.sh || failed+=("formatting (tools/check_format.sh --fix formats in place)")

phase "Debug build (build-test/)"
t0=$SECONDS
desktop_tests=OFF
[[ $desktops == 1 ]] && desktop_tests=ON
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPETARO_WERROR=ON \
    -DPETARO_DESKTOP_TESTS=$desktop_tests
ninja -C build-test -j2
debug_build=$((SECONDS - t0))

phase "unit and widget tests (build-test/)"
t0=$SECONDS
(cd build-test && ctest --output-on-failure --no-tests=error -j2 -LE 'e2e|packaging|desktop') ||
    failed+=("unit and widget tests")
unit_tests=$((SECONDS - t0))

phase "end-to-end tests (build-test/)"
(cd build-test && ctest --output-on-failure --no-tests=error -L e2e) ||
    failed+=("end-to-end tests")

if [[ $desktops == 1 ]]; then
    phase "end-to-end tests in GNOME Shell (with and without AppIndicator) and KDE Plasma (build-test/)"
    (cd build-test && ctest --output-on-failure --no-tests=error -L desktop) ||
        failed+=("desktop session tests")
fi

phase "packaging checks (build-test/): install, desktop files, .deb, lintian, read-only run"
(cd build-test && ctest --output-on-failure --no-tests=error -L packaging) ||
    failed+=("packaging checks")

# The sanitizer build takes about 1.2 times as long as the Debug one, and its
# tests two to three times as long.
estimate=$((debug_build * 6 / 5 + unit_tests * 3 + 15))
if [[ ${CI:-} != true ]] && ((SECONDS + estimate > budget)); then
    warnings+=("ASan+UBSan pass left out: about ${estimate} s more would pass the ${budget} s budget (CI=true runs it)")
    phase "${warnings[-1]}"
else
    phase "ASan+UBSan build (build-asan/)"
    # Line tables (-g1) are all the sanitizer reports need, and build faster.
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPETARO_SANITIZE=ON \
        -DPETARO_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG=-g1
    ninja -C build-asan -j2
    phase "tests under ASan+UBSan (build-asan/)"
    # Qt keeps some allocations until exit on purpose; leak reports would be
    # noise. Every undefined-behaviour report stops the test.
    (cd build-asan &&
        ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:strict_string_checks=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            ctest --output-on-failure --no-tests=error -j2 -LE 'e2e|packaging|desktop') ||
        failed+=("ASan+UBSan tests")
fi

phase "done"
for w in "${warnings[@]}"; do
    echo "WARNING: $w"
done
if ((${#failed[@]})); then
    echo "FAILED: ${failed[*]} (${SECONDS} s)"
    exit 1
fi
echo "All passed (${SECONDS} s)"
