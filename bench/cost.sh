#!/usr/bin/env bash
# What the built program costs, counted where counting repeats:
#   - callgrind instructions (Ir) from exec to the tray icon sitting in the
#     tray ("ready"), and from SIGTERM to the end of the process, with no notes
#     and with 30 notes shown; and of a note's context menu opened and
#     closed, the first time and the second;
#   - system calls a second while idle: after start-up, with the pet window
#     shown, and after its "閉じる" (strace -c over every thread);
#   - resident memory (VmRSS) at ready, after the tray menu was opened once,
#     with the pet window shown and after "閉じる".
# A report, not a test: nothing here passes or fails.
#   bench/cost.sh BUILD_DIR [--idle-seconds S] [--callgrind-only] [--keep DIR]
# --keep DIR leaves the callgrind profiles there, for callgrind_annotate, and
# the memory maps before ハロー and after 閉じる (smaps.menu, smaps.closed).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: cost.sh BUILD_DIR [--idle-seconds S]}
idle=10
only_callgrind=0
keep=
shift
while (($#)); do
    case $1 in
    --idle-seconds) idle=${2:?}; shift 2 ;;
    --callgrind-only) only_callgrind=1; shift ;;
    --keep) keep=$(mkdir -p "${2:?}" && cd "$2" && pwd); shift 2 ;;
    *) echo "usage: cost.sh BUILD_DIR [--idle-seconds S] [--callgrind-only] [--keep DIR]" >&2; exit 2 ;;
    esac
done
source "$root/tests/e2e/e2e_lib.sh"
source "$root/tests/e2e/e2e_more.sh"
E2E_NAME=bench-cost
[[ -x $build/bench/petaro_bench ]] || { echo "no petaro_bench in $build" >&2; exit 2; }
export E2E_ARTIFACT_DIR=${E2E_ARTIFACT_DIR:-$build/bench-cost}
e2e_init "$build/petaro"

# The record files as a later start finds them, with the first N notes shown.
fixture()
{
    rm -f "$(e2e_local_dir)"/*.bak
    "$build/bench/petaro_bench" --fixture "$E2E_PROG_DIR" "$1"
}

rss_kib() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$E2E_PID/status"; }
# The part of it that is the program's own (heap, stacks, images), not pages
# of the libraries and fonts it has run or read, which the kernel can drop.
anon_kib() { awk '$1 == "RssAnon:" || $1 == "RssShmem:" { n += $2 } END { print n }' "/proc/$E2E_PID/status"; }
image_plugins() { grep -c '/imageformats/.*\.so' "/proc/$E2E_PID/maps" || true; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# System calls a second of every thread of the program over S seconds.
syscalls_per_second()
{
    local secs=$1 out=$E2E_TMP/strace.out args=() tid
    for tid in /proc/"$E2E_PID"/task/*; do args+=(-p "${tid##*/}"); done
    strace -c -o "$out" "${args[@]}" 2>/dev/null &
    local tracer=$!
    sleep "$secs"
    kill -INT "$tracer" 2>/dev/null || true
    wait "$tracer" 2>/dev/null || true
    awk -v s="$secs" '$NF == "total" { printf "%.1f", $4 / s; found = 1 }
        END { if (!found) printf "0.0" }' "$out"
}

cpu_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$E2E_PID/stat"; }
cpu_still()
{
    local before
    before=$(cpu_ticks)
    sleep 1
    [[ $(cpu_ticks) == "$before" ]]
}

ir_of() { awk '$1 == "totals:" || $1 == "summary:" { print $2; exit }' "$1"; }
mega() { awk -v n="$1" 'BEGIN { printf "%.1f M", n / 1e6 }'; }

callgrind_case()
{
    local shown=$1 out=$E2E_TMP/callgrind.$1
    fixture "$shown"
    e2e_start_program valgrind --tool=callgrind --callgrind-out-file="$out" \
        --dump-instr=no --collect-jumps=no
    e2e_wait_tray_icon 180
    # Ready once the notes are drawn too: the process has used no CPU for a
    # second.
    e2e_expect_within 180 "petaro settles after start-up" cpu_still
    callgrind_control -d "$E2E_PID" >/dev/null 2>&1
    local ready
    ready=$(ir_of "$out.1")
    # What ran while waiting is not counted in the exit.
    callgrind_control -z "$E2E_PID" >/dev/null 2>&1
    e2e_stop_program "$E2E_PID" TERM 120
    printf '%-16s %-18s %s\n' "$2" "$(mega "$ready")" "$(mega "$(ir_of "$out")")"
    if [[ -n $keep ]]; then cp "$out.1" "$keep/ready.$shown"; cp "$out" "$keep/exit.$shown"; fi
}

# The note's context menu, opened by a right click on one shown note and
# closed with Escape, the first time and the second: what the first pays
# beyond the second is what it builds or loads on the way.
menu_once()
{
    local out=$1 n=$2 before g
    callgrind_control -z "$E2E_PID" >/dev/null 2>&1
    before=$(e2e_windows)
    read -r -a g <<<"$(e2e_window_geometry "$note")"
    e2e_click $((g[0] + g[2] / 2)) $((g[1] + g[3] / 2)) 3
    e2e_new_window 60 "$before" "the note menu opens"
    e2e_expect_within 120 "petaro settles with the menu open" cpu_still
    e2e_key Escape
    e2e_expect_within 60 "the note menu closes" e2e_window_closed "$E2E_NEW_WIN"
    e2e_expect_within 120 "petaro settles after the menu" cpu_still
    callgrind_control -d "$E2E_PID" >/dev/null 2>&1
    ir_of "$out.$n"
}

menu_case()
{
    local out=$E2E_TMP/callgrind.menu first second
    fixture 1
    e2e_start_program valgrind --tool=callgrind --callgrind-out-file="$out" \
        --dump-instr=no --collect-jumps=no
    e2e_wait_tray_icon 180
    e2e_expect_within 180 "petaro settles after start-up" cpu_still
    e2e_expect_within 20 "the note on the screen" e2e_note_window >/dev/null
    note=$(e2e_note_window)
    first=$(menu_once "$out" 1)
    second=$(menu_once "$out" 2)
    e2e_stop_program "$E2E_PID" TERM 120
    printf '%-16s %-18s %s\n' "note menu" "$(mega "$first") first" "$(mega "$second") second"
    if [[ -n $keep ]]; then cp "$out.1" "$keep/menu.first"; cp "$out.2" "$keep/menu.second"; fi
}

echo "petaro cost ($(grep -m1 CMAKE_BUILD_TYPE: "$build/CMakeCache.txt" | cut -d= -f2), $E2E_LANG)"
if command -v valgrind >/dev/null && command -v callgrind_control >/dev/null; then
    printf '%-16s %-18s %s\n' "callgrind Ir" "start to ready" "SIGTERM to exit"
    callgrind_case 0 "no notes"
    callgrind_case 30 "30 notes shown"
    menu_case
else
    echo "callgrind: skipped, valgrind is not installed"
fi

((only_callgrind)) && { e2e_pass >/dev/null; }
if ! command -v strace >/dev/null; then
    echo "syscalls: skipped, strace is not installed"
    exit 0
fi
fixture 0
e2e_start_program
e2e_wait_tray_icon 20
sleep 2
rss_ready=$(rss_kib)
calls_ready=$(syscalls_per_second "$idle")
# The tray menu once, closed again: what it loads stays for the run.
e2e_tray_menu Escape
sleep 1
rss_menu=$(rss_kib)
anon_menu=$(anon_kib)
if [[ -n $keep ]]; then cp "/proc/$E2E_PID/smaps" "$keep/smaps.menu"; fi
# "ハロー", the menu's second item.
e2e_tray_menu Down Down Return
e2e_find_window 10 --pid "$E2E_PID" --name '^ハロー$'
saru=$E2E_WIN
read -r px py _ ph <<<"$(e2e_window_geometry "$saru")"
# Both idle pictures read once: from then on a tick reads no picture again.
sleep 5
rss_shown=$(rss_kib)
calls_shown=$(syscalls_per_second "$idle")
# "閉じる" at the bottom of the window.
e2e_click $((px + 120)) $((py + ph - 21))
e2e_expect_within 10 "the pet window hides after 閉じる" e2e_window_closed "$saru"
sleep 2
rss_closed=$(rss_kib)
anon_closed=$(anon_kib)
if [[ -n $keep ]]; then cp "/proc/$E2E_PID/smaps" "$keep/smaps.closed"; fi
plugins_closed=$(image_plugins)
calls_closed=$(syscalls_per_second "$idle")
e2e_stop_program "$E2E_PID" TERM 10

printf '%-30s %-12s %s\n' "no notes, idle" "syscalls/s" "RSS MiB"
printf '%-30s %-12s %s\n' "ready" "$calls_ready" "$(mib "$rss_ready")"
printf '%-30s %-12s %s\n' "tray menu opened once" "" "$(mib "$rss_menu")"
printf '%-30s %-12s %s\n' "pet window shown" "$calls_shown" "$(mib "$rss_shown")"
printf '%-30s %-12s %s\n' "after 閉じる" "$calls_closed" "$(mib "$rss_closed")"
printf 'after 閉じる less before ハロー (menu opened): %+d KiB (own memory %+d KiB); less ready: %+d KiB\n' \
    $((rss_closed - rss_menu)) $((anon_closed - anon_menu)) $((rss_closed - rss_ready))
echo "image plugins loaded after 閉じる: $plugins_closed"
echo "targets: ready <= 33 M Ir (no notes), <= 105 M Ir (30 notes); exit <= 5 M Ir (no notes);"
echo "         pet shown <= 3 syscalls/s, after 閉じる <= 0.3; RSS after 閉じる within 0.5 MiB"
e2e_pass >/dev/null
