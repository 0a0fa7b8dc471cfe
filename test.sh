#!/usr/bin/env bash
# Sets up the machine like run.sh plus the tools of the end-to-end tests,
# builds ペタロ (Debug, warnings as errors, in build-test/) and runs the whole
# suite: unit and widget tests offscreen, end-to-end tests (label e2e) each
# under its own Xvfb. Then, while the time allows, builds again with ASan and
# UBSan (build-asan/) and runs every test but the end-to-end ones there.
# Exits non-zero when anything fails.
#
# PETARO_TEST_BUDGET: seconds the whole run may take (default 600); the
# sanitizer pass is left out, with a note, when it would not fit.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
# shellcheck source=run.sh
source ./run.sh

PETARO_TEST_PACKAGES=(xvfb trayer xdotool x11-utils imagemagick poppler-utils xxd python3 openbox)
budget=${PETARO_TEST_BUDGET:-600}
failed=()

phase() { printf '\n==== %s (%d s)\n' "$1" "$SECONDS"; }

phase "packages"
petaro_install_packages "${PETARO_BASE_PACKAGES[@]}" "${PETARO_TEST_PACKAGES[@]}"

phase "Debug build (build-test/)"
t0=$SECONDS
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPETARO_WERROR=ON
ninja -C build-test -j2
debug_build=$((SECONDS - t0))

phase "unit and widget tests (build-test/)"
t0=$SECONDS
(cd build-test && ctest --output-on-failure --no-tests=error -j2 -LE e2e) ||
    failed+=("unit and widget tests")
unit_tests=$((SECONDS - t0))

phase "end-to-end tests (build-test/)"
(cd build-test && ctest --output-on-failure --no-tests=error -L e2e) ||
    failed+=("end-to-end tests")

# The sanitizer build takes about 1.2 times as long as the Debug one, and its
# tests two to three times as long.
estimate=$((debug_build * 6 / 5 + unit_tests * 3 + 15))
if ((SECONDS + estimate > budget)); then
    phase "ASan+UBSan pass left out: about ${estimate} s more would pass the ${budget} s budget"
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
            ctest --output-on-failure --no-tests=error -j2 -LE e2e) ||
        failed+=("ASan+UBSan tests")
fi

phase "done"
if ((${#failed[@]})); then
    echo "FAILED: ${failed[*]} (${SECONDS} s)"
    exit 1
fi
echo "All passed (${SECONDS} s)"
