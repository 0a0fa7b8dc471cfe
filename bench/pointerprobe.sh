#!/usr/bin/env bash
# How closely one note follows the pointer: petaro_pointerprobe drags it by
# its text and sizes it by its bottom-right corner in (4, 4) px steps, on
# its own Xvfb (1280 x 800) with its own tray host, and times each step.
# A report, not a test: nothing here passes or fails.
#   bench/pointerprobe.sh BUILD_DIR [--steps N] [--dpi 96|144]
# --dpi 144 runs the program with QT_FONT_DPI=144 (the screen stays 96 dpi).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: pointerprobe.sh BUILD_DIR [--steps N] [--dpi 96|144]}
steps=400
dpi=96
shift
while (($#)); do
    case $1 in
    --steps) steps=${2:?}; shift 2 ;;
    --dpi) dpi=${2:?}; shift 2 ;;
    *) echo "usage: pointerprobe.sh BUILD_DIR [--steps N] [--dpi 96|144]" >&2; exit 2 ;;
    esac
done
probe=$build/bench/petaro_pointerprobe
[[ -x $probe && -x $build/bench/petaro_bench ]] ||
    { echo "no petaro_pointerprobe or petaro_bench in $build" >&2; exit 2; }
source "$root/tests/e2e/e2e_lib.sh"
E2E_NAME=bench-pointer
export E2E_ARTIFACT_DIR=${E2E_ARTIFACT_DIR:-$build/bench-pointer}
e2e_init "$build/petaro"

# One note shown, the first in the fixture's grid.
"$build/bench/petaro_bench" --fixture "$E2E_PROG_DIR" 1
e2e_start_program QT_FONT_DPI="$dpi"
e2e_wait_tray_icon 20

e2e_expect_within 20 "the note on the screen" e2e_note_window >/dev/null
note=$(e2e_note_window)
sleep 1

echo "petaro pointer probe ($(grep -m1 CMAKE_BUILD_TYPE: "$build/CMakeCache.txt" | cut -d= -f2)," \
    "QT_FONT_DPI $dpi, $steps steps each, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg))"
"$probe" "$note" drag "$steps"
for size in "267 80" "667 480" "1200 720"; do
    # shellcheck disable=SC2086
    "$probe" "$note" resize "$steps" $size
done
e2e_stop_program "$E2E_PID" TERM 10
e2e_pass >/dev/null
