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
#                             is started. E2E_DESKTOP in the environment
#                             picks another desktop (see Desktops below);
#                             E2E_DPI another resolution (default 96).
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
#     E2E_INPUT_DISPLAY       where the mouse and keyboard act and screenshots
#                             are taken: DISPLAY, but in a session (below)
#     E2E_LANG                ja_JP.UTF-8, or C.UTF-8 where that locale is
#                             missing
#   e2e_add_display NAME      Starts one more X server with its own tray host
#                             (as e2e_init does; their logs are xvfb.NAME.log
#                             and trayer.NAME.log), for a second copy of the
#                             program, as on another computer. Sets
#                             E2E_ADDED_DISPLAY; DISPLAY stays as it was.
#                             Point DISPLAY and E2E_PID at either copy in
#                             turn to drive it with the functions below.
#   e2e_at_exit CMD...        Runs CMD when the script exits, before the
#                             processes the library started are ended and
#                             the temporary folder removed (for what the
#                             script started by other means); E2E_EXIT_STATUS
#                             then holds the script's status.
#
# Desktops (E2E_DESKTOP: trayer, the default; none; lxqt-panel; xfce4-panel;
# session)
#   lxqt-panel and xfce4-panel run openbox as window manager, a session bus
#   and the panel with a StatusNotifierItem tray, configured by files in
#   $E2E_HOME; the program then gets that bus. E2E_SESSION_BUS=1 adds the
#   bus and openbox to trayer. With E2E_AS_USER=1 the desktop processes,
#   the program and their folders belong to user 65534 (nobody) when the
#   test runs as root (some components refuse root).
#   session: the test runs inside a real desktop session started by
#   tests/desktops/ (GNOME Shell or Plasma on Wayland, see desktop.sh): no
#   display or tray of its own; DISPLAY (XWayland), the session bus, HOME and
#   the user (DESK_UID) are the session's, and the program gets the session's
#   environment as a login would give it. Input and screenshots go to
#   E2E_INPUT_DISPLAY (the session's DESK_INPUT_DISPLAY), the X server the
#   compositor draws into and takes its input from.
#   e2e_as_user CMD...        Runs CMD as that user (as is without one).
#   e2e_start_session_bus     Starts a session bus; sets E2E_BUS_ADDRESS.
#   e2e_bus ARGS...           `busctl --user ARGS` on that bus.
#   e2e_start_openbox         Starts openbox and waits until it manages
#                             the screen.
#   e2e_start_sni_panel NAME  Starts lxqt-panel or xfce4-panel and waits
#                             until its tray has registered as a host.
#   e2e_wait_sni_item [SECS]  Waits for the program's item to register and
#                             for the panel to draw it; sets E2E_SNI_ITEM
#                             (its bus name) and E2E_SNI_ICON ("X Y W H",
#                             the icon's place on the screen).
#   e2e_sni_click BUTTON [COUNT]
#                             Clicks the drawn icon (waits for it first).
#   e2e_restart_sni_panel     Ends the panel, starts it again and waits for
#                             the item to register and show as before.
#   e2e_start_notifications   Starts lxqt-notificationd (the desktop's
#                             notification server) and waits until it owns
#                             org.freedesktop.Notifications on the bus.
#   e2e_start_fcitx5 IM       Starts fcitx5 (on the session bus) with the
#                             input methods keyboard-us and IM (e.g. mozc),
#                             and waits until it answers on the bus.
#   e2e_fcitx5_state          Prints fcitx5's state: 1 off, 2 on.
#   e2e_fcitx5_focused PROG   True when an input context of PROG has the
#                             focus in fcitx5 (keys before that never reach
#                             the input method).
#
# The program
#   e2e_start_program [NAME=VALUE...]
#                             Starts $E2E_PROG_DIR/petaro in the background
#                             with a clean environment (HOME, XDG folders,
#                             LANG, DISPLAY, no session bus) plus the given
#                             variables. Sets E2E_PID; its output goes to
#                             $E2E_TMP/petaro.<n>.log for the n-th start.
#                             E2E_PROGRAM, when set, is started instead
#                             (e.g. an installed program's link).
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
#   e2e_note_window [WIDEST]  Prints the id of the one note shown: wider than
#                             the tray icon, narrower than WIDEST px (600).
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
#   e2e_local_dir [DATA_DIR]  Prints the folder where the program keeps what
#                             stays on this computer for DATA_DIR (default
#                             $E2E_PROG_DIR): the lock, the draft, the .bak
#                             copies.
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

# xdotool for the mouse and the keyboard, and the screen's picture: where a
# person sits (in a nested session the compositor's X server, not XWayland).
_e2e_input() { DISPLAY=${E2E_INPUT_DISPLAY:-$DISPLAY} xdotool "$@"; }
_e2e_shot() { import -display "${E2E_INPUT_DISPLAY:-$DISPLAY}" -window root "$@"; }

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
    _e2e_end_strays
}

# Processes the desktop started on its own (services the bus started,
# mozc_server, which outlives fcitx5): each is found by the scratch home in
# its environment and ended by its id.
_e2e_end_strays()
{
    # (In a session the desktop's own processes share its HOME; the session
    # ends them itself.)
    [[ -n $E2E_TMP && -n $E2E_BUS_ADDRESS && ${E2E_DESKTOP-} != session ]] || return 0
    local env pid
    for env in $(grep -lzxF "HOME=$E2E_HOME" /proc/[0-9]*/environ 2>/dev/null || true); do
        pid=${env#/proc/}
        pid=${pid%/environ}
        ((pid != $$)) || continue
        kill -TERM "$pid" 2>/dev/null || continue
        e2e_wait_for 5 _e2e_gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
    done
}

_e2e_save_artifacts()
{
    [[ -n $E2E_TMP && -d $E2E_TMP ]] || return 0
    mkdir -p "$E2E_ARTIFACTS"
    if [[ -n ${DISPLAY-} ]]; then
        _e2e_shot "$E2E_ARTIFACTS/failure.png" 2>/dev/null || true
    fi
    cp "$E2E_TMP"/*.log "$E2E_ARTIFACTS/" 2>/dev/null || true
    if [[ -d ${E2E_PROG_DIR-} ]]; then
        find "$E2E_PROG_DIR" -maxdepth 1 -type f \( -name '*.ini' -o -name '*.bak' \) \
            -exec cp {} "$E2E_ARTIFACTS/" \;
        find "$(e2e_local_dir)" -maxdepth 1 -type f -name '*.bak' -exec cp {} "$E2E_ARTIFACTS/" \; \
            2>/dev/null || true
    fi
    local log
    for log in "$E2E_TMP"/petaro.*.log; do
        [[ -s $log ]] || continue
        echo "---- $(basename "$log") (last lines)" >&2
        tail -n 20 "$log" >&2
    done
    echo "[$E2E_NAME] screenshot, logs and record files kept in $E2E_ARTIFACTS" >&2
}

E2E_AT_EXIT=()

e2e_at_exit() { E2E_AT_EXIT+=("$(printf '%q ' "$@")"); }

_e2e_on_exit()
{
    local rc=$?
    trap - EXIT ERR INT TERM
    set +e
    ((rc == 0)) || _e2e_save_artifacts
    local i
    E2E_EXIT_STATUS=$rc
    for ((i = ${#E2E_AT_EXIT[@]} - 1; i >= 0; i--)); do
        eval "${E2E_AT_EXIT[i]}"
    done
    _e2e_end_all
    if [[ -n $E2E_TMP && -d $E2E_TMP ]]; then
        if [[ ${E2E_KEEP_TMP-} == 1 ]]; then
            echo "[$E2E_NAME] temporary folder kept: $E2E_TMP" >&2
        else
            # A test may have made parts of it read-only.
            chmod -R u+w "$E2E_TMP" 2>/dev/null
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
    local tools=(Xvfb xdotool xwininfo xprop import compare xxd od sha256sum)
    case ${E2E_DESKTOP:-trayer} in
    trayer) tools+=(trayer) ;;
    lxqt-panel | xfce4-panel) tools+=(openbox dbus-daemon busctl "$E2E_DESKTOP") ;;
    esac
    [[ ${E2E_SESSION_BUS-} == 1 ]] && tools+=(openbox dbus-daemon busctl)
    [[ ${E2E_AS_USER-} == 1 && $(id -u) == 0 ]] && tools+=(setpriv)
    for tool in "${tools[@]}"; do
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

# e2e_start_display [NAME], e2e_start_tray_host [NAME]: a NAME tells the
# logs of a further display apart.
e2e_start_display()
{
    local fdfile=$E2E_TMP/displayfd${1:+.$1}
    : >"$fdfile"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -dpi "${E2E_DPI:-96}" -nolisten tcp -noreset \
        3>"$fdfile" >"$E2E_TMP/xvfb${1:+.$1}.log" 2>&1 &
    _e2e_track $!
    local xvfb=$!
    # Xvfb writes the display number and a newline once it takes clients.
    _e2e_display_ready() { [[ $(wc -l <"$fdfile") -ge 1 ]] || ! e2e_running "$xvfb"; }
    e2e_wait_for 20 _e2e_display_ready || e2e_fail "Xvfb did not start"
    e2e_running "$xvfb" || e2e_fail "Xvfb ended: $(tail -n 5 "$E2E_TMP/xvfb${1:+.$1}.log")"
    export DISPLAY=":$(head -n 1 "$fdfile")"
    e2e_log "Xvfb on $DISPLAY"
}

e2e_start_tray_host()
{
    trayer --edge top --align right --widthtype pixel --width 120 --height 32 \
        --transparent false >"$E2E_TMP/trayer${1:+.$1}.log" 2>&1 &
    _e2e_track $!
    local pid=$!
    _e2e_trayer_shown() { [[ -n $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null) ]]; }
    e2e_wait_for 20 _e2e_trayer_shown || e2e_fail "trayer did not show its panel"
    e2e_log "trayer running"
}

e2e_add_display()
{
    local first=$DISPLAY
    e2e_start_display "$1"
    E2E_ADDED_DISPLAY=$DISPLAY
    [[ ${E2E_NO_TRAY-} == 1 ]] || e2e_start_tray_host "$1"
    export DISPLAY=$first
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
    local desktop=${E2E_DESKTOP:-trayer}
    [[ ${E2E_NO_TRAY-} == 1 ]] && desktop=none
    if [[ $desktop == session ]]; then
        _e2e_join_session
    else
        if [[ ${E2E_AS_USER-} == 1 && $(id -u) == 0 ]]; then
            E2E_USER=(setpriv --reuid=65534 --regid=65534 --clear-groups)
            chown -R 65534:65534 "$E2E_TMP"
        fi
        e2e_start_display
    fi
    case $desktop in
    trayer)
        if [[ ${E2E_SESSION_BUS-} == 1 ]]; then
            e2e_start_session_bus
            e2e_start_openbox
        fi
        e2e_start_tray_host
        ;;
    none | session) ;;
    lxqt-panel | xfce4-panel)
        e2e_start_session_bus
        e2e_start_openbox
        e2e_start_sni_panel "$desktop"
        ;;
    *) e2e_fail "unknown E2E_DESKTOP '$desktop'" ;;
    esac
}

# ---- desktops --------------------------------------------------------------

# Inside a session of tests/desktops/ (its variables in the environment).
_e2e_join_session()
{
    [[ -n ${DESK_DIR-} && -n ${DESK_INPUT_DISPLAY-} && -n ${DISPLAY-} ]] ||
        e2e_fail "E2E_DESKTOP=session outside a session of tests/desktops/"
    local uid=${DESK_UID:-0}
    if [[ $(id -u) == 0 && $uid != 0 ]]; then
        E2E_USER=(setpriv --reuid="$uid" --regid="$(id -g "$uid" 2>/dev/null || echo "$uid")" --clear-groups)
        chown -R "$uid" "$E2E_TMP"
    fi
    E2E_HOME=$HOME
    E2E_LANG=$LANG
    E2E_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS
    E2E_INPUT_DISPLAY=$DESK_INPUT_DISPLAY
    e2e_log "in the $DESK_NAME session: XWayland $DISPLAY, input and screen on $E2E_INPUT_DISPLAY"
}

E2E_USER=()
E2E_BUS_ADDRESS=
E2E_SNI_ITEM=
E2E_SNI_ICON=

e2e_as_user() { "${E2E_USER[@]}" "$@"; }

# Runs CMD as the test's user with the desktop's environment (the scratch
# home and folders, the session bus), from the scratch home, in place of
# the shell it runs in: call it in a subshell (`&` or `$(...)`), so that
# the process id is CMD's.
_e2e_desktop_run()
{
    local env=(
        PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$E2E_HOME"
        XDG_CONFIG_HOME="$E2E_HOME/.config" XDG_CACHE_HOME="$E2E_HOME/.cache"
        XDG_DATA_HOME="$E2E_HOME/.local/share" XDG_RUNTIME_DIR="$E2E_TMP/runtime"
        LANG="$E2E_LANG" NO_AT_BRIDGE=1
        DBUS_SESSION_BUS_ADDRESS="${E2E_BUS_ADDRESS:-unix:path=$E2E_TMP/no-session-bus}"
    )
    cd "$E2E_HOME" && exec "${E2E_USER[@]}" env -i "${env[@]}" "$@"
}

# Starts a desktop process in the background (as _e2e_desktop_run); sets
# E2E_BG_PID. Its output goes to $E2E_TMP/NAME.log.
_e2e_start_desktop()
{
    local name=$1
    shift
    _e2e_desktop_run "$@" >"$E2E_TMP/$name.log" 2>&1 </dev/null &
    E2E_BG_PID=$!
    _e2e_track "$E2E_BG_PID"
}

e2e_start_notifications()
{
    _e2e_start_desktop notificationd lxqt-notificationd
    _e2e_notifications_up() { e2e_bus status org.freedesktop.Notifications >/dev/null 2>&1; }
    e2e_wait_for 20 _e2e_notifications_up ||
        e2e_fail "lxqt-notificationd did not start: $(tail -n 5 "$E2E_TMP/notificationd.log")"
    e2e_log "notification server running"
}

e2e_start_session_bus()
{
    local out
    # Services the bus starts on demand (xfconfd) read the scratch home too.
    out=$(_e2e_desktop_run dbus-daemon --session --fork --nopidfile --print-address=1 \
        --print-pid=1 --address="unix:path=$E2E_TMP/bus") || e2e_fail "the session bus did not start"
    E2E_BUS_ADDRESS=$(sed -n 1p <<<"$out")
    _e2e_track "$(sed -n 2p <<<"$out")"
    e2e_log "session bus at $E2E_BUS_ADDRESS"
}

e2e_bus()
{
    e2e_as_user env DBUS_SESSION_BUS_ADDRESS="$E2E_BUS_ADDRESS" busctl --user "$@"
}

e2e_start_openbox()
{
    _e2e_start_desktop openbox openbox --sm-disable
    _e2e_wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    e2e_wait_for 20 _e2e_wm_running || e2e_fail "openbox did not start: $(tail -n 5 "$E2E_TMP/openbox.log")"
    e2e_log "openbox running"
}

_e2e_panel_config()
{
    local config=$E2E_HOME/.config
    case $1 in
    lxqt-panel)
        mkdir -p "$config/lxqt"
        cat >"$config/lxqt/panel.conf" <<'CONF'
[General]
panels=panel1

[panel1]
plugins=statusnotifier
position=Bottom
panelSize=32
iconSize=22

[statusnotifier]
type=statusnotifier
alignment=Right
CONF
        ;;
    xfce4-panel)
        mkdir -p "$config/xfce4/xfconf/xfce-perchannel-xml"
        cat >"$config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'CONF'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
CONF
        ;;
    esac
    [[ ${#E2E_USER[@]} == 0 ]] || chown -R 65534:65534 "$E2E_HOME"
}

_e2e_host_registered()
{
    [[ $(e2e_bus get-property org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered 2>/dev/null) == "b true" ]]
}

# Saves the screen to FILE once two looks at it agree.
_e2e_screen_settled()
{
    local file=$1
    _e2e_same_twice()
    {
        _e2e_shot "$file.1.png" && _e2e_shot "$file" &&
            [[ $(compare -metric AE "$file.1.png" "$file" null: 2>&1) == 0 ]]
    }
    e2e_wait_for 10 _e2e_same_twice
}

e2e_start_sni_panel()
{
    local name=$1
    _e2e_panel_config "$name"
    import -display "$DISPLAY" -window root "$E2E_TMP/bare.png"
    _e2e_start_desktop "$name" "$name"
    E2E_PANEL_PID=$E2E_BG_PID
    _e2e_host_up() { _e2e_host_registered || _e2e_gone "$E2E_PANEL_PID"; }
    e2e_wait_for 30 _e2e_host_up && e2e_running "$E2E_PANEL_PID" ||
        e2e_fail "$name registered no StatusNotifierItem host: $(tail -n 5 "$E2E_TMP/$name.log")"
    # The screen as it is without the icon (the icon is where it changes),
    # once the panel shows: a window of its own, or a change on the screen
    # (its tray may run in a process of its own).
    _e2e_panel_shown()
    {
        _e2e_screen_settled "$E2E_TMP/without-icon.png" || return 1
        [[ -n $(xdotool search --onlyvisible --pid "$E2E_PANEL_PID" 2>/dev/null) ||
            $(compare -metric AE "$E2E_TMP/bare.png" "$E2E_TMP/without-icon.png" null: 2>&1) != 0 ]]
    }
    e2e_wait_for 30 _e2e_panel_shown || e2e_fail "$name did not show its panel"
    e2e_log "$name running, its tray a StatusNotifierItem host"
}

e2e_restart_sni_panel()
{
    kill -TERM "$E2E_PANEL_PID"
    e2e_wait_for 10 _e2e_gone "$E2E_PANEL_PID" || e2e_fail "$E2E_DESKTOP did not end"
    _e2e_start_desktop "$E2E_DESKTOP.2" "$E2E_DESKTOP"
    E2E_PANEL_PID=$E2E_BG_PID
    e2e_wait_for 30 _e2e_host_registered || e2e_fail "$E2E_DESKTOP did not come back"
    e2e_log "$E2E_DESKTOP restarted"
    local secs=30
    _e2e_item_up() { E2E_SNI_ITEM=$(e2e_sni_item) || _e2e_gone "$E2E_PID"; }
    E2E_SNI_ITEM=
    e2e_wait_for "$secs" _e2e_item_up && [[ -n $E2E_SNI_ITEM ]] ||
        e2e_fail "the item did not register again within ${secs} s"
    # The icon as it was drawn before, at the same place (the pointer away
    # from it, which the panel would show hovering).
    local g crop
    read -r -a g <<<"$E2E_SNI_ICON"
    xdotool mousemove --sync $((g[0] > 300 ? g[0] - 200 : g[0] + 200)) 300
    crop="${g[2]}x${g[3]}+${g[0]}+${g[1]}"
    convert "$E2E_TMP/with-icon.png" -crop "$crop" +repage "$E2E_TMP/icon-before.png"
    _e2e_icon_back()
    {
        import -display "$DISPLAY" -window root -crop "$crop" +repage "$E2E_TMP/icon-back.png" &&
            [[ $(compare -metric AE -fuzz 10% "$E2E_TMP/icon-before.png" "$E2E_TMP/icon-back.png" \
                null: 2>&1) == 0 ]]
    }
    e2e_wait_for "$secs" _e2e_icon_back || e2e_fail "the icon did not come back at $E2E_SNI_ICON"
    e2e_log "item $E2E_SNI_ITEM drawn again at $E2E_SNI_ICON"
}

# The program's item as the watcher lists it ("bus-name/path" or a bus name).
e2e_sni_item()
{
    local items
    items=$(e2e_bus get-property org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems 2>/dev/null) || return 1
    grep -o '"[^"]*"' <<<"$items" | tr -d '"' | grep -m 1 -e "StatusNotifierItem-$E2E_PID-" -e '^:'
}

e2e_wait_sni_item()
{
    local secs=${1:-20}
    _e2e_item_up() { E2E_SNI_ITEM=$(e2e_sni_item) || _e2e_gone "$E2E_PID"; }
    e2e_wait_for "$secs" _e2e_item_up && [[ -n $E2E_SNI_ITEM ]] ||
        e2e_fail "no StatusNotifierItem of pid $E2E_PID registered within ${secs} s"
    _e2e_icon_drawn()
    {
        _e2e_screen_settled "$E2E_TMP/with-icon.png" || return 1
        # (compare's status says whether the pictures differ: they do.)
        E2E_SNI_ICON=$({ compare "$E2E_TMP/without-icon.png" "$E2E_TMP/with-icon.png" \
            -compose src -highlight-color white -lowlight-color black png:- 2>/dev/null || true; } |
            convert png:- -trim -format '%X %Y %w %h' info: 2>/dev/null | tr -d '+') || return 1
        local g
        read -r -a g <<<"$E2E_SNI_ICON"
        ((g[2] >= 8 && g[2] <= 64 && g[3] >= 8 && g[3] <= 64))
    }
    e2e_wait_for "$secs" _e2e_icon_drawn || e2e_fail "the panel drew no icon for $E2E_SNI_ITEM"
    e2e_log "item $E2E_SNI_ITEM drawn at $E2E_SNI_ICON"
}

e2e_sni_click()
{
    [[ -n $E2E_SNI_ICON ]] || e2e_wait_sni_item
    local g
    read -r -a g <<<"$E2E_SNI_ICON"
    e2e_click_at $((g[0] + g[2] / 2)) $((g[1] + g[3] / 2)) "$1" "${2:-1}"
}

e2e_start_fcitx5()
{
    local im=$1
    mkdir -p "$E2E_HOME/.config/fcitx5"
    cat >"$E2E_HOME/.config/fcitx5/profile" <<CONF
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=$im

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=$im
Layout=

[GroupOrder]
0=Default
CONF
    [[ ${#E2E_USER[@]} == 0 ]] || chown -R 65534:65534 "$E2E_HOME"
    _e2e_start_desktop fcitx5 fcitx5 --disable=wayland,waylandim
    E2E_FCITX5_PID=$E2E_BG_PID
    _e2e_fcitx5_up() { [[ -n $(e2e_fcitx5_state 2>/dev/null) ]] || _e2e_gone "$E2E_FCITX5_PID"; }
    e2e_wait_for 20 _e2e_fcitx5_up && e2e_running "$E2E_FCITX5_PID" ||
        e2e_fail "fcitx5 did not start: $(tail -n 5 "$E2E_TMP/fcitx5.log")"
    e2e_log "fcitx5 running with $im"
}

e2e_fcitx5_state()
{
    # Not started on demand by the bus: that would be a second fcitx5.
    e2e_bus --auto-start=no call org.fcitx.Fcitx5 /controller org.fcitx.Fcitx.Controller1 State |
        awk '{ print $2 }'
}

e2e_fcitx5_focused()
{
    local info
    info=$(e2e_bus --auto-start=no call org.fcitx.Fcitx5 /controller org.fcitx.Fcitx.Controller1 DebugInfo) &&
        [[ $info =~ program:$1\ [^\\]*focus:1 ]]
}

e2e_program_env()
{
    if [[ ${E2E_DESKTOP-} == session ]]; then
        _e2e_session_env
        return 0
    fi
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
        # Without a desktop's session bus the tray icon goes to the X tray.
        DBUS_SESSION_BUS_ADDRESS="${E2E_BUS_ADDRESS:-unix:path=$E2E_TMP/no-session-bus}"
    )
    local name
    for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS QT_LOGGING_RULES; do
        if [[ -n ${!name-} ]]; then
            E2E_ENV+=("$name=${!name}")
        fi
    done
}

# What a program started in the session gets, as from the desktop's menu:
# the display server of its own choosing (no QT_QPA_PLATFORM).
_e2e_session_env()
{
    E2E_ENV=(PATH=/usr/local/bin:/usr/bin:/bin)
    local name
    for name in HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR LANG \
        DISPLAY XAUTHORITY WAYLAND_DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP \
        XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION \
        DBUS_SESSION_BUS_ADDRESS ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS QT_LOGGING_RULES; do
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
    (cd "$E2E_HOME" && exec "${E2E_USER[@]}" env -i "${E2E_ENV[@]}" "$@" "${E2E_PROGRAM:-$E2E_PROG_DIR/petaro}") \
        >"$log" 2>&1 </dev/null &
    E2E_PID=$!
    _e2e_track "$E2E_PID"
    e2e_log "started petaro (pid $E2E_PID, output in ${log##*/})"
    # A first start greets the user with a balloon from the X tray's icon.
    E2E_WELCOME=
    if [[ -z ${E2E_PROGRAM-} && ! -s $E2E_PROG_DIR/Petaro.ini &&
        ! -s $E2E_HOME/.local/share/petaro/Petaro.ini ]]; then
        E2E_WELCOME=$E2E_PID
    fi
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
    if [[ ${E2E_WELCOME-} == "$E2E_PID" ]]; then
        # The first start's balloon is the program's only window; a click
        # closes it, so it stands in front of nothing the test looks for.
        E2E_WELCOME=
        _e2e_welcome() { E2E_WELCOME_WIN=$(e2e_windows | head -n 1) && [[ -n $E2E_WELCOME_WIN ]]; }
        e2e_wait_for 10 _e2e_welcome || e2e_fail "no welcome balloon on the first start within 10 s"
        e2e_log "welcome balloon $E2E_WELCOME_WIN at $(e2e_window_geometry "$E2E_WELCOME_WIN")"
        e2e_click_window "$E2E_WELCOME_WIN"
        _e2e_welcome_gone() { ! _e2e_viewable "$E2E_WELCOME_WIN"; }
        e2e_wait_for 10 _e2e_welcome_gone ||
            e2e_fail "the welcome balloon stays after a click"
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

# e2e_note_window [WIDEST]: prints the id of the one note the program
# ($E2E_PID) shows: a window of its own wider than the tray icon and
# narrower than WIDEST pixels (default 600, under the editor's width).
e2e_note_window()
{
    local w ww
    for w in $(xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null || true); do
        read -r _ _ ww _ <<<"$(e2e_window_geometry "$w")"
        if ((ww > 100 && ww < ${1:-600})); then
            echo "$w"
            return 0
        fi
    done
    return 1
}

# ---- input -----------------------------------------------------------------

e2e_click_at()
{
    local x=$1 y=$2 button=${3:-1} count=${4:-1}
    # A move to where the pointer already is would wait for a motion that
    # never comes.
    [[ $(_e2e_input getmouselocation | awk '{ print $1, $2 }') == "x:$x y:$y" ]] ||
        _e2e_input mousemove --sync "$x" "$y"
    _e2e_input click --repeat "$count" --delay 100 "$button"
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
        ((first)) || _e2e_input key Return
        first=0
        [[ -n $line ]] && _e2e_input type --delay 20 -- "$line"
    done <<<"$text"
    return 0
}

e2e_key() { _e2e_input key --delay 50 "$@"; }

# ---- pictures and files ----------------------------------------------------

e2e_screenshot()
{
    mkdir -p "$E2E_ARTIFACTS"
    _e2e_shot "$E2E_ARTIFACTS/$1.png"
    echo "$E2E_ARTIFACTS/$1.png"
}

e2e_pixel()
{
    _e2e_shot -crop "1x1+$1+$2" -depth 8 txt:- |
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

e2e_local_dir()
{
    local key
    key=$(realpath -m "${1:-$E2E_PROG_DIR}" | tr -d '\n' | sha256sum | cut -c1-16)
    echo "$E2E_HOME/.local/state/petaro/$key"
}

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
