#!/usr/bin/env bash
# Builds ペタロ in Release (build-bench/) and runs the start-up benchmark on
# its own Xvfb with its own tray host. Arguments go to petaro_bench:
#   bench/bench.sh [--runs N] [--idle-seconds S]
# PETARO_BENCH_BUILD names another build folder to use as it is (no build).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [[ -n ${PETARO_BENCH_BUILD-} ]]; then
    build=$PETARO_BENCH_BUILD
else
    build=$root/build-bench
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DPETARO_TESTS=OFF -DPETARO_BENCH=ON >/dev/null
    ninja -C "$build" -j2 >/dev/null
fi
[[ -x $build/bench/petaro_bench ]] || { echo "no petaro_bench in $build" >&2; exit 2; }

source "$root/tests/e2e/e2e_lib.sh"
e2e_init "$build/petaro"
e2e_program_env
echo "petaro start-up benchmark ($(grep -m1 CMAKE_BUILD_TYPE: "$build/CMakeCache.txt" | cut -d= -f2)," \
    "$(nproc) cores, $E2E_LANG)"
(cd "$E2E_HOME" && env -i "${E2E_ENV[@]}" "$build/bench/petaro_bench" "$E2E_PROG_DIR/petaro" "$@")
