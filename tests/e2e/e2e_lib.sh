# shellcheck shell=bash
# End-to-end test library for ペタロ: runs the real program on its own X
# server with its own tray host and drives it like a person would.
#
# A test script sources this file, calls e2e_init with the built program's
# folder, and uses the functions below. Every process the library starts is
# ended by its id when the script exits, and the temporary folder removed.
#
#   #!/usr/bin/env bash
#   source "$(dirname "$0")/e2e_lib.sh"
#   e2e_init "$1"                       # folder of the built program
#   e2e_start_program
#   e2e_wait_tray_icon
#   e2e_tray_double_click
#   ...
#   e2e_pass
#
# The library turns on `set -Eeuo pipefail`: any command that fails outside a
# condition ends the test as failed, with its line. Capture output with
# `var=$(...)`, not `local var=$(...)`, which hides a failure.
#
# Set-up
#   e2e_init PROGRAM_DIR      Checks the tools, makes the temporary folder,
#                             starts Xvfb (1280x800x24, 96 dpi) and trayer,
#                             and copies PROGRAM_DIR (default: the
#                             PETARO_PROGRAM_DIR variable) to $E2E_PROG_DIR,
#                             without any record files in it. With
#                             E2E_NO_TRAY=1 in the environment no tray host
#                             is started.
#   Variables then set:
#     E2E_TMP                 the temporary folder (removed at exit unless
#                             E2E_KEEP_TMP=1)
#     E2E_PROG_DIR            the program's copy; its record files
#                             (Petaro.ini, Saru.ini) are written here
#     E2E_HOME                HOME of the program (XDG_DATA_HOME is
#                             $E2E_HOME/.local/share)
#     E2E_ARTIFACTS           where screenshots and, on failure, logs and
#                             record files are kept (E2E_ARTIFACT_DIR, else
#                             ./e2e-artifacts/<test name>)
#     DISPLAY                 exported: the test's own X server
#     E2E_LANG                ja_JP.UTF-8, or C.UTF-8 where that locale is
#                             missing
#
# The program
#   e2e_start_program [NAME=VALUE...]
#                             Starts $E2E_PROG_DIR/petaro in the background
#                             with a clean environment (HOME, XDG folders,
#                             LANG, DISPLAY, no session bus) plus the given
#                             variables. Sets E2E_PID; its output goes to
#                             $E2E_TMP/petaro.<n>.log for the n-th start.
#   e2e_program_env           Sets the array E2E_ENV to that environment
#                             (NAME=VALUE words for `env -i`).
#   e2e_running PID           Succeeds while PID has not exited.
#   e2e_wait_exit PID [SECS]  Waits (default 10 s) for PID to exit; sets
#                             E2E_EXIT_CODE (128+N for signal N). Returns 1
#                             when it is still running at the deadline.
#   e2e_stop_program PID [SIGNAL] [SECS]
#                             Sends SIGNAL (default TERM) and waits for the
#                             exit; sets E2E_EXIT_CODE. Fails the test when
#                             the process does not end in time.
#
# Waiting (a deadline always; never a bare sleep)
#   e2e_wait_for SECS CMD...  Runs CMD every 50 ms until it succeeds (returns
#                             0) or SECS pass (returns 1).
#   e2e_expect_within SECS WHAT CMD...
#                             The same, but fails the test with WHAT.
#
# Windows (ids are decimal, as xdotool prints them)
#   e2e_tray_icon [PID]       Prints the id of PID's icon window embedded in
#                             trayer (default $E2E_PID); returns 1 if none.
#   e2e_wait_tray_icon [SECS] Waits (default 20 s) for that icon; sets
#                             E2E_TRAY_WIN, or fails the test.
#   e2e_windows [PID]         Prints the ids of PID's visible top-level
#                             windows (notes, dialogs, the pet; not the
#                             tray icon), one a line.
#   e2e_find_window SECS XDOTOOL-SEARCH-ARGS...
#                             Waits for `xdotool search --all ARGS` to find
#                             a viewable window matching every condition,
#                             e.g. `--pid "$E2E_PID" --name '^ペタロ$'`; sets
#                             E2E_WIN to the first one, or fails the test.
#   e2e_window_geometry WIN   Prints "X Y WIDTH HEIGHT" (screen pixels).
#   e2e_window_title WIN      Prints the window's title.
#
# Mouse and keyboard (XTEST: real events, as from a person)
#   e2e_click_at X Y [BUTTON] [COUNT]
#                             Moves the pointer there and clicks (button 1
#                             left, 3 right; COUNT 2 is a double-click).
#   e2e_click_window WIN [BUTTON] [COUNT]
#                             The same at the window's centre.
#   e2e_tray_double_click, e2e_tray_right_click
#                             On the tray icon (waits for it first).
#   e2e_focus WIN             Gives WIN the keyboard focus (there is no
#                             window manager to do it).
#   e2e_type TEXT             Types TEXT into the focused window; Japanese
#                             works (xdotool maps the characters onto spare
#                             keys); a newline in TEXT is typed as Return.
#   e2e_key KEY...            Presses keys by X name: Return, Escape,
#                             ctrl+a, Tab, ...
#
# Pictures and files
#   e2e_screenshot NAME       Saves the screen to $E2E_ARTIFACTS/NAME.png
#                             and prints the path.
#   e2e_pixel X Y             Prints the colour at X,Y as #RRGGBB.
#   e2e_dump_record FILE N [LEN]
#                             Hex dump (xxd) of record N (from 1) of FILE,
#                             LEN bytes a record (default 588).
#   e2e_field FILE N OFFSET WIDTH
#                             Prints the little-endian signed integer of
#                             WIDTH bytes (1, 2, 4 or 8) at OFFSET in record
#                             N of FILE (588-byte records).
#   e2e_bytes FILE N OFFSET WIDTH
#                             Prints those bytes as plain hex.
#   e2e_file_size FILE        Prints the size in bytes.
#   e2e_snapshot DIR          Prints name, size and modification time of
#                             every file in DIR, and the SHA-256 of those
#                             under 1 MiB; compare two snapshots to prove
#                             nothing changed.
#
# Checks and results
#   e2e_log MESSAGE...        A line on stderr with the elapsed time.
#   e2e_assert_eq EXPECTED ACTUAL WHAT
#   e2e_check WHAT CMD...     Fails the test with WHAT unless CMD succeeds
#                             (its output is dropped).
#   e2e_fail MESSAGE          Fails the test: keeps a screenshot, the logs
#                             and the record files in $E2E_ARTIFACTS.
#   e2e_pass                  Ends the test as passed.

set -Eeuo pipefail

E2E_NAME=$(basename "$0" .sh)
E2E_START_NS=$(date +%s%N)
E2E_PIDS=()
E2E_RUNS=0
E2E_PID=
E2E_EXIT_CODE=
E2E_TRAY_WIN=
E2E_WIN=
E2E_TMP=
E2E_RECORD_LENGTH=588

e2e_log()
{
    local ms=$((($(date +%s%N) - E2E_START_NS) / 1000000))
    printf '[%s %3d.%03ds] %s\n' "$E2E_NAME" $((ms / 1000)) $((ms % 1000)) "$*" >&2
}

e2e_fail()
{
    printf '[%s] FAIL: %s\n' "$E2E_NAME" "$*" >&2
    exit 1
}

e2e_pass()
{
    e2e_log "PASS"
    exit 0
}

e2e_assert_eq()
{
    [[ $1 == "$2" ]] || e2e_fail "$3: expected '$1', got '$2'"
}

e2e_check()
{
    local what=$1
    shift
    "$@" >/dev/null || e2e_fail "$what"
}

e2e_wait_for()
{
    local secs=$1
    shift
    local deadline
    deadline=$(($(date +%s%N) + ${secs%.*} * 1000000000))
    while :; do
        if "$@"; then
            return 0
        fi
        (($(date +%s%N) < deadline)) || return 1
        sleep 0.05
    done
}

e2e_expect_within()
{
    local secs=$1 what=$2
    shift 2
    e2e_wait_for "$secs" "$@" || e2e_fail "not within ${secs} s: $what"
}

# ---- processes -------------------------------------------------------------

_e2e_track() { E2E_PIDS+=("$1"); }

# Exited: the process is gone, or a zombie waiting to be reaped.
_e2e_gone()
{
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [[ ${stat%% *} == Z ]]
}

e2e_running() { ! _e2e_gone "$1"; }

e2e_wait_exit()
{
    local pid=$1 secs=${2:-10}
    e2e_wait_for "$secs" _e2e_gone "$pid" || return 1
    E2E_EXIT_CODE=0
    wait "$pid" 2>/dev/null || E2E_EXIT_CODE=$?
    return 0
}

e2e_stop_program()
{
    local pid=$1 sig=${2:-TERM} secs=${3:-10}
    kill "-$sig" "$pid" 2>/dev/null || true
    e2e_wait_exit "$pid" "$secs" || e2e_fail "process $pid still running ${secs} s after SIG$sig"
}

_e2e_end_all()
{
    local i pid
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${E2E_PIDS[i]}
        _e2e_gone "$pid" && { wait "$pid" 2>/dev/null || true; continue; }
        kill -TERM "$pid" 2>/dev/null || true
        if ! e2e_wait_for 5 _e2e_gone "$pid"; then
            kill -KILL "$pid" 2>/dev/null || true
        fi
        wait "$pid" 2>/dev/null || true
    done
    E2E_PIDS=()
}

_e2e_save_artifacts()
{
    [[ -n $E2E_TMP && -d $E2E_TMP ]] || return 0
    mkdir -p "$E2E_ARTIFACTS"
    if [[ -n ${DISPLAY-} ]]; then
        import -display "$DISPLAY" -window root "$E2E_ARTIFACTS/failure.png" 2>/dev/null || true
    fi
    cp "$E2E_TMP"/*.log "$E2E_ARTIFACTS/" 2>/dev/null || true
    if [[ -d ${E2E_PROG_DIR-} ]]; then
        find "$E2E_PROG_DIR" -maxdepth 1 -type f \( -name '*.ini' -o -name '*.bak' \) \
            -exec cp {} "$E2E_ARTIFACTS/" \;
    fi
    local log
    for log in "$E2E_TMP"/petaro.*.log; do
        [[ -s $log ]] || continue
        echo "---- $(basename "$log") (last lines)" >&2
        tail -n 20 "$log" >&2
    done
    echo "[$E2E_NAME] screenshot, logs and record files kept in $E2E_ARTIFACTS" >&2
}

_e2e_on_exit()
{
    local rc=$?
    trap - EXIT ERR INT TERM
    set +e
    ((rc == 0)) || _e2e_save_artifacts
    _e2e_end_all
    if [[ -n $E2E_TMP && -d $E2E_TMP ]]; then
        if [[ ${E2E_KEEP_TMP-} == 1 ]]; then
            echo "[$E2E_NAME] temporary folder kept: $E2E_TMP" >&2
        else
            rm -rf "$E2E_TMP"
        fi
    fi
    exit "$rc"
}

_e2e_on_err()
{
    printf '[%s] FAIL: command failed (status %s) at %s line %s: %s\n' \
        "$E2E_NAME" "$1" "${BASH_SOURCE[1]##*/}" "$2" "$3" >&2
}

trap '_e2e_on_exit' EXIT
trap '_e2e_on_err $? $LINENO "$BASH_COMMAND"' ERR
trap 'exit 130' INT
trap 'exit 143' TERM

# ---- set-up ----------------------------------------------------------------

_e2e_require_tools()
{
    local tool missing=()
    for tool in Xvfb trayer xdotool xwininfo xprop import xxd od sha256sum; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    ((${#missing[@]} == 0)) ||
        e2e_fail "missing tools: ${missing[*]} (./test.sh installs them)"
}

_e2e_pick_lang()
{
    if locale -a 2>/dev/null | grep -qiE '^ja_JP\.utf-?8$'; then
        echo ja_JP.UTF-8
    else
        echo C.UTF-8
    fi
}

e2e_start_display()
{
    local fdfile=$E2E_TMP/displayfd
    : >"$fdfile"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -dpi 96 -nolisten tcp -noreset \
        3>"$fdfile" >"$E2E_TMP/xvfb.log" 2>&1 &
    _e2e_track $!
    local xvfb=$!
    # Xvfb writes the display number and a newline once it takes clients.
    _e2e_display_ready() { [[ $(wc -l <"$fdfile") -ge 1 ]] || ! e2e_running "$xvfb"; }
    e2e_wait_for 20 _e2e_display_ready || e2e_fail "Xvfb did not start"
    e2e_running "$xvfb" || e2e_fail "Xvfb ended: $(tail -n 5 "$E2E_TMP/xvfb.log")"
    export DISPLAY=":$(head -n 1 "$fdfile")"
    e2e_log "Xvfb on $DISPLAY"
}

e2e_start_tray_host()
{
    trayer --edge top --align right --widthtype pixel --width 120 --height 32 \
        --transparent false >"$E2E_TMP/trayer.log" 2>&1 &
    _e2e_track $!
    local pid=$!
    _e2e_trayer_shown() { [[ -n $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null) ]]; }
    e2e_wait_for 20 _e2e_trayer_shown || e2e_fail "trayer did not show its panel"
    e2e_log "trayer running"
}

e2e_copy_program()
{
    local src=$1
    [[ -x $src/petaro ]] || e2e_fail "no built program in '$src' (build the petaro target)"
    E2E_PROG_DIR=$E2E_TMP/petaro
    mkdir -p "$E2E_PROG_DIR"
    cp -a "$src/." "$E2E_PROG_DIR/"
    # A folder someone ran the program from holds records; start empty.
    rm -f "$E2E_PROG_DIR"/Petaro.ini "$E2E_PROG_DIR"/Saru.ini "$E2E_PROG_DIR"/*.bak \
        "$E2E_PROG_DIR"/*.damaged-* "$E2E_PROG_DIR"/Petaro.draft "$E2E_PROG_DIR"/.petaro.lock
}

e2e_init()
{
    local src=${1:-${PETARO_PROGRAM_DIR-}}
    [[ -n $src ]] || e2e_fail "usage: $0 PROGRAM_DIR"
    E2E_ARTIFACTS=${E2E_ARTIFACT_DIR:-$PWD/e2e-artifacts/$E2E_NAME}
    rm -rf "$E2E_ARTIFACTS"
    _e2e_require_tools
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/petaro-e2e.XXXXXX")
    E2E_HOME=$E2E_TMP/home
    mkdir -p "$E2E_HOME/.local/share" "$E2E_HOME/.config" "$E2E_HOME/.cache"
    mkdir -m 700 "$E2E_TMP/runtime"
    E2E_LANG=$(_e2e_pick_lang)
    e2e_copy_program "$src"
    e2e_start_display
    if [[ ${E2E_NO_TRAY-} != 1 ]]; then
        e2e_start_tray_host
    fi
}

e2e_program_env()
{
    E2E_ENV=(
        PATH=/usr/local/bin:/usr/bin:/bin
        DISPLAY="$DISPLAY"
        HOME="$E2E_HOME"
        XDG_DATA_HOME="$E2E_HOME/.local/share"
        XDG_CONFIG_HOME="$E2E_HOME/.config"
        XDG_CACHE_HOME="$E2E_HOME/.cache"
        XDG_RUNTIME_DIR="$E2E_TMP/runtime"
        LANG="$E2E_LANG"
        QT_QPA_PLATFORM=xcb
        # No desktop session: the tray icon goes to the X tray host.
        DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_TMP/no-session-bus"
    )
    local name
    for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS QT_LOGGING_RULES; do
        if [[ -n ${!name-} ]]; then
            E2E_ENV+=("$name=${!name}")
        fi
    done
}

e2e_start_program()
{
    e2e_program_env
    # Started from the home folder: the program must find its files itself.
    E2E_RUNS=$((E2E_RUNS + 1))
    local log=$E2E_TMP/petaro.$E2E_RUNS.log
    (cd "$E2E_HOME" && exec env -i "${E2E_ENV[@]}" "$@" "$E2E_PROG_DIR/petaro") \
        >"$log" 2>&1 </dev/null &
    E2E_PID=$!
    _e2e_track "$E2E_PID"
    e2e_log "started petaro (pid $E2E_PID, output in ${log##*/})"
}

# ---- windows ---------------------------------------------------------------

_e2e_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

e2e_tray_icon()
{
    local pid=${1:-$E2E_PID} tray w ids
    ids=" $(xdotool search --pid "$pid" 2>/dev/null | tr '\n' ' ' || true) "
    for tray in $(xdotool search --class '^trayer$' 2>/dev/null || true); do
        for w in $(xwininfo -tree -id "$tray" 2>/dev/null | awk '$1 ~ /^0x/ { print $1 }'); do
            w=$((w))
            if [[ $ids == *" $w "* ]] && _e2e_viewable "$w"; then
                echo "$w"
                return 0
            fi
        done
    done
    return 1
}

e2e_wait_tray_icon()
{
    local secs=${1:-20}
    E2E_TRAY_WIN=
    # Stops early when the program ends: a crash is reported as one.
    _e2e_set_tray_win() { E2E_TRAY_WIN=$(e2e_tray_icon) || _e2e_gone "$E2E_PID"; }
    e2e_wait_for "$secs" _e2e_set_tray_win ||
        e2e_fail "no tray icon of pid $E2E_PID in trayer within ${secs} s"
    if [[ -z $E2E_TRAY_WIN ]]; then
        e2e_wait_exit "$E2E_PID" 1 || true
        e2e_fail "petaro (pid $E2E_PID) ended with $E2E_EXIT_CODE before its tray icon showed"
    fi
}

e2e_windows()
{
    local pid=${1:-$E2E_PID} w top=" "
    for w in $(xwininfo -root -children 2>/dev/null | awk '$1 ~ /^0x/ { print $1 }' || true); do
        top+="$((w)) "
    done
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
        [[ $top == *" $w "* ]] && _e2e_viewable "$w" && echo "$w"
    done
    return 0
}

e2e_find_window()
{
    local secs=$1
    shift
    local args=("$@")
    _e2e_search() {
        local w
        for w in $(xdotool search --all "${args[@]}" 2>/dev/null || true); do
            if _e2e_viewable "$w"; then
                E2E_WIN=$w
                return 0
            fi
        done
        return 1
    }
    e2e_wait_for "$secs" _e2e_search || e2e_fail "no window for 'xdotool search ${args[*]}' within ${secs} s"
}

e2e_window_geometry()
{
    xwininfo -id "$1" | awk '
        /Absolute upper-left X:/ { x = $NF }
        /Absolute upper-left Y:/ { y = $NF }
        /^  Width:/ { w = $NF }
        /^  Height:/ { h = $NF }
        END { print x, y, w, h }'
}

e2e_window_title() { xdotool getwindowname "$1"; }

# ---- input -----------------------------------------------------------------

e2e_click_at()
{
    local x=$1 y=$2 button=${3:-1} count=${4:-1}
    xdotool mousemove --sync "$x" "$y"
    xdotool click --repeat "$count" --delay 100 "$button"
}

e2e_click_window()
{
    local g
    read -r -a g <<<"$(e2e_window_geometry "$1")"
    e2e_click_at $((g[0] + g[2] / 2)) $((g[1] + g[3] / 2)) "${2:-1}" "${3:-1}"
}

e2e_tray_double_click()
{
    e2e_wait_tray_icon
    e2e_click_window "$E2E_TRAY_WIN" 1 2
}

e2e_tray_right_click()
{
    e2e_wait_tray_icon
    e2e_click_window "$E2E_TRAY_WIN" 3 1
}

e2e_focus()
{
    xdotool windowfocus "$1"
    _e2e_focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }
    e2e_wait_for 5 _e2e_focused "$1" || e2e_fail "window $1 did not take the focus"
}

e2e_type()
{
    local text=$1 line first=1
    while IFS= read -r line || [[ -n $line ]]; do
        ((first)) || xdotool key Return
        first=0
        [[ -n $line ]] && xdotool type --delay 20 -- "$line"
    done <<<"$text"
    return 0
}

e2e_key() { xdotool key --delay 50 "$@"; }

# ---- pictures and files ----------------------------------------------------

e2e_screenshot()
{
    mkdir -p "$E2E_ARTIFACTS"
    import -display "$DISPLAY" -window root "$E2E_ARTIFACTS/$1.png"
    echo "$E2E_ARTIFACTS/$1.png"
}

e2e_pixel()
{
    import -display "$DISPLAY" -window root -crop "1x1+$1+$2" -depth 8 txt:- |
        grep -o '#[0-9A-Fa-f]\{6\}' | head -n 1
}

e2e_dump_record()
{
    local len=${3:-$E2E_RECORD_LENGTH}
    xxd -s $((($2 - 1) * len)) -l "$len" "$1"
}

e2e_field()
{
    local off=$((($2 - 1) * E2E_RECORD_LENGTH + $3))
    od -An -v -t "d$4" -j "$off" -N "$4" --endian=little "$1" | tr -d ' '
}

e2e_bytes()
{
    local off=$((($2 - 1) * E2E_RECORD_LENGTH + $3))
    xxd -p -s "$off" -l "$4" "$1" | tr -d '\n'
}

e2e_file_size() { stat -c %s "$1"; }

e2e_snapshot()
{
    # Every file's name, size and time; the contents of the small ones (the
    # records, not the program and its pictures).
    (
        cd "$1"
        find . -maxdepth 1 -type f -printf '%f %s %T@\n' | sort
        find . -maxdepth 1 -type f -size -1024k -exec sha256sum {} + | sort -k 2
    )
}
