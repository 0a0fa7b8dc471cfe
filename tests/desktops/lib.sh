# shellcheck shell=bash
# Shared by gnome.sh and plasma.sh, which start a real desktop session
# (nested in a private Xvfb) for the end-to-end tests of tests/e2e/desktop.sh:
# a private Xvfb, private session and "system" buses, waiting with
# deadlines, the session's environment for the command run in it, and
# teardown of every process started, by PID. Sourced, not run.

set -Eeuo pipefail

DESK_T0=$(date +%s%N)
DESK_PIDS=()          # processes we started; their whole trees are ended at exit
# The desktop and the programs in it run as an ordinary user, as on a real
# machine (GNOME warns about a root session with a banner over the screen).
# DESK_UID (default 65534, "nobody") when this script runs as root; set
# DESK_UID=0 to keep everything as root.
DESK_USER=()
if [[ $(id -u) == 0 && ${DESK_UID:-65534} != 0 ]]; then
    DESK_UID=${DESK_UID:-65534}
    DESK_USER=(setpriv --reuid="$DESK_UID" --regid="$(id -g "$DESK_UID" 2>/dev/null || echo "$DESK_UID")" --clear-groups)
fi
desk_as_user() { "${DESK_USER[@]}" "$@"; }

desk_log()
{
    local ms=$((($(date +%s%N) - DESK_T0) / 1000000))
    printf '[desk %3d.%03ds] %s\n' $((ms / 1000)) $((ms % 1000)) "$*" >&2
}

desk_die() { desk_log "ERROR: $*"; exit 2; }

# desk_wait SECS CMD... : run CMD every 0.1 s until it succeeds or SECS pass.
desk_wait()
{
    local secs=$1
    shift
    local deadline=$(($(date +%s) + secs))
    until "$@" >/dev/null 2>&1; do
        (($(date +%s) < deadline)) || return 1
        sleep 0.1
    done
}

# desk_wait_alive SECS PID WHAT CMD...: desk_wait, but gives up at once when
# PID (a process of the session) has ended; then, or at the deadline, fails
# the start saying why, after the last lines of logs/WHAT.log when there is
# one.
desk_wait_alive()
{
    local secs=$1 pid=$2 what=$3
    shift 3
    local deadline=$(($(date +%s) + secs)) why
    until "$@" >/dev/null 2>&1; do
        if _desk_gone "$pid"; then
            local rc=0
            wait "$pid" 2>/dev/null || rc=$?
            why="$what ended (status $rc)"
            break
        fi
        if (($(date +%s) >= deadline)); then
            why="$what: not within $secs s"
            break
        fi
        sleep 0.1
    done
    [[ -n ${why-} ]] || return 0
    [[ -f $DESK_DIR/logs/$what.log ]] && tail -n 20 "$DESK_DIR/logs/$what.log" >&2
    desk_die "$why (waiting for: $*; see logs/$what.log)"
}

# Ended: gone, or a zombie not yet waited for.
_desk_gone()
{
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [[ ${stat%% *} == Z ]]
}

# All descendants of the given PIDs (from /proc), then the PIDs themselves.
_desk_tree()
{
    local -A kids=()
    local pid ppid
    while read -r pid ppid; do kids[$ppid]+=" $pid"; done < <(ps -e -o pid= -o ppid=)
    local queue=("$@") out=() p k
    while ((${#queue[@]})); do
        p=${queue[0]}
        queue=("${queue[@]:1}")
        out+=("$p")
        for k in ${kids[$p]-}; do queue+=("$k"); done
    done
    printf '%s\n' "${out[@]}"
}

# Processes that were started on our private buses by D-Bus activation are
# re-parented to init when a bus ends; find them by our runtime folder in
# their environment (only processes we caused to exist can have it).
_desk_env_pids()
{
    grep -lsaF "XDG_RUNTIME_DIR=$DESK_DIR/run" /proc/[0-9]*/environ 2>/dev/null |
        sed -E 's|^/proc/([0-9]+)/environ$|\1|' || true
}

desk_teardown()
{
    local rc=$?
    trap - EXIT INT TERM
    set +e
    ((${#DESK_PIDS[@]})) || { exit "$rc"; }
    desk_log "teardown"
    local pids
    local all=() p
    mapfile -t all < <({ _desk_tree "${DESK_PIDS[@]}"; _desk_env_pids; } | sort -un)
    pids=()
    for p in "${all[@]}"; do [[ $p != "$$" && $p != "$BASHPID" ]] && pids+=("$p"); done
    desk_log "ending ${#pids[@]} processes"
    ((${#pids[@]})) && kill -TERM "${pids[@]}" 2>/dev/null
    local i alive=()
    for i in $(seq 50); do
        alive=()
        mapfile -t alive < <(ps -o pid= -o stat= -p "$(IFS=,; echo "${pids[*]}")" 2>/dev/null | awk '$2 !~ /^Z/ {print $1}')
        ((${#alive[@]})) || break
        sleep 0.1
    done
    ((${#alive[@]})) && { desk_log "still alive after TERM, KILL: ${alive[*]}"; kill -KILL "${alive[@]}" 2>/dev/null; }
    wait 2>/dev/null
    # Lock files of the X servers we ran (their PIDs are gone now).
    local lock
    for lock in /tmp/.X*-lock; do
        [[ -f $lock ]] || continue
        p=$(tr -d ' ' < "$lock" 2>/dev/null)
        [[ " ${pids[*]} " == *" $p "* && ! -d /proc/$p ]] && rm -f "$lock" "/tmp/.X11-unix/X$(basename "$lock" | tr -dc 0-9)"
    done
    [[ ${DESK_KEEP:-0} == 1 ]] || rm -rf "$DESK_DIR/run" "$DESK_DIR/x11"
    desk_log "done (exit $rc)"
    exit "$rc"
}

# desk_setup_dirs DIR: fresh HOME and runtime folder for the session.
desk_setup_dirs()
{
    # The compositor gets a /tmp/.X11-unix of its own in a mount namespace.
    [[ $(id -u) == 0 ]] || desk_die "run as root (the session runs as DESK_UID, default 65534)"
    DESK_DIR=$1
    mkdir -p "$DESK_DIR"
    DESK_DIR=$(cd "$DESK_DIR" && pwd)
    rm -rf "$DESK_DIR/home" "$DESK_DIR/run" "$DESK_DIR/x11"
    mkdir -p "$DESK_DIR/home/.config" "$DESK_DIR/home/.local/share" "$DESK_DIR/home/.cache" \
        "$DESK_DIR/run" "$DESK_DIR/x11" "$DESK_DIR/shots" "$DESK_DIR/logs"
    chmod 700 "$DESK_DIR/run"
    chmod 1777 "$DESK_DIR/x11"
    ((${#DESK_USER[@]} == 0)) || chown -R "$DESK_UID" "$DESK_DIR/home" "$DESK_DIR/run"
    export HOME=$DESK_DIR/home
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
    export XDG_RUNTIME_DIR=$DESK_DIR/run
    unset DISPLAY WAYLAND_DISPLAY XAUTHORITY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS \
        QT_QPA_PLATFORM GDK_BACKEND
    export LANG=${DESK_LANG:-ja_JP.UTF-8}
    locale -a 2>/dev/null | grep -qix 'ja_JP.utf8' || export LANG=C.UTF-8
    trap desk_teardown EXIT
    trap 'exit 130' INT TERM
}

# Private Xvfb (nested compositors draw into it; xdotool/import act on it).
desk_start_xvfb()
{
    local geometry=$1 fifo=$DESK_DIR/run/displayfd
    mkfifo "$fifo"
    Xvfb -displayfd 7 -screen 0 "${geometry}x24" -dpi 96 -nolisten tcp +extension GLX \
        7>"$fifo" >"$DESK_DIR/logs/xvfb.log" 2>&1 &
    DESK_PIDS+=($!)
    local n
    read -r -t 20 n <"$fifo" || desk_die "Xvfb did not start (logs/xvfb.log)"
    rm -f "$fifo"
    DESK_XVFB=":$n"
    desk_log "Xvfb $DESK_XVFB ($geometry)"
}

_desk_bus_up() { desk_as_user dbus-send --bus="$1" --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId; }

# A session bus and, because there is no system bus here, a private bus
# standing in for it (the desktops exit without one).
desk_start_buses()
{
    desk_as_user dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/system_bus_socket" \
        >"$DESK_DIR/logs/system-bus.log" 2>&1 &
    DESK_PIDS+=($!)
    desk_as_user dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" \
        >"$DESK_DIR/logs/session-bus.log" 2>&1 &
    DESK_PIDS+=($!)
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/system_bus_socket"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
    desk_wait 10 _desk_bus_up "$DBUS_SYSTEM_BUS_ADDRESS" || desk_die "system bus did not start"
    desk_wait 10 _desk_bus_up "$DBUS_SESSION_BUS_ADDRESS" || desk_die "session bus did not start"
}

desk_name_owned()
{
    desk_as_user dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        "string:$1" 2>/dev/null | grep -q 'boolean true'
}

desk_sni_host_registered()
{
    desk_as_user dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
        string:IsStatusNotifierHostRegistered 2>/dev/null | grep -q 'boolean true'
}

# The X display number an Xwayland child of PID listens on, and its -auth file.
desk_find_xwayland()
{
    local parent=$1 p args
    for p in $(_desk_tree "$parent"); do
        args=$(tr '\0' ' ' < "/proc/$p/cmdline" 2>/dev/null) || continue
        if [[ $args == *Xwayland\ :* ]]; then
            DESK_XWAYLAND_PID=$p
            DESK_XWAYLAND_DISPLAY=$(sed -E 's/.*Xwayland (:[0-9]+).*/\1/' <<<"$args")
            DESK_XWAYLAND_AUTH=$(sed -nE 's/.* -auth ([^ ]+).*/\1/p' <<<"$args")
            return 0
        fi
    done
    return 1
}

# Programs the bus starts on demand (D-Bus activation) get the session's
# display variables, as the real session start-up provides.
desk_update_activation_env()
{
    desk_as_user env DISPLAY="$DESK_XWAYLAND_DISPLAY" XAUTHORITY="${DESK_XWAYLAND_AUTH:-}" \
        dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XAUTHORITY XDG_SESSION_TYPE \
        XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP "$@"
}

_desk_x_up() { DISPLAY=$1 XAUTHORITY=${2:-} desk_as_user xdpyinfo >/dev/null 2>&1; }

# Writes $DESK_DIR/env: the variables a program started in the session gets.
desk_write_env()
{
    {
        printf 'export %s=%q\n' \
            HOME "$HOME" XDG_CONFIG_HOME "$XDG_CONFIG_HOME" XDG_DATA_HOME "$XDG_DATA_HOME" \
            XDG_CACHE_HOME "$XDG_CACHE_HOME" XDG_RUNTIME_DIR "$XDG_RUNTIME_DIR" \
            DBUS_SESSION_BUS_ADDRESS "$DBUS_SESSION_BUS_ADDRESS" \
            DBUS_SYSTEM_BUS_ADDRESS "$DBUS_SYSTEM_BUS_ADDRESS" \
            WAYLAND_DISPLAY "$WAYLAND_DISPLAY" DISPLAY "$DESK_XWAYLAND_DISPLAY" \
            XAUTHORITY "${DESK_XWAYLAND_AUTH:-}" XDG_SESSION_TYPE wayland \
            XDG_CURRENT_DESKTOP "$XDG_CURRENT_DESKTOP" LANG "$LANG" \
            DESK_UID "${DESK_UID:-0}" DESK_DIR "$DESK_DIR" DESK_INPUT_DISPLAY "$DESK_INPUT_DISPLAY" DESK_NAME "$DESK_NAME"
        printf 'desk_as_user() { %s "$@"; }\n' "${DESK_USER[*]}"
        printf 'desk_shot() { DISPLAY=%q import -window root "$1"; }\n' "$DESK_INPUT_DISPLAY"
        printf 'desk_xdo() { DISPLAY=%q xdotool "$@"; }\n' "$DESK_INPUT_DISPLAY"
    } > "$DESK_DIR/env"
}

# Runs the user's command in the session's environment; its status is ours.
desk_run_command()
{
    desk_write_env
    # The command runs as the caller, the session as its user: XWayland lets
    # the caller look at the windows too (it admits only its own user else).
    if ((${#DESK_USER[@]})); then
        DISPLAY=$DESK_XWAYLAND_DISPLAY XAUTHORITY=${DESK_XWAYLAND_AUTH:-} \
            desk_as_user xhost "+si:localuser:$(id -un)" >/dev/null ||
            desk_die "XWayland did not admit $(id -un)"
    fi
    desk_log "ready: $DESK_NAME, start-up $(( ($(date +%s%N) - DESK_T0) / 1000000 )) ms; env in $DESK_DIR/env"
    DISPLAY=$DESK_INPUT_DISPLAY import -window root "$DESK_DIR/shots/ready.png" || true
    if (($# == 0)); then
        desk_log "no command given"
        return 0
    fi
    local rc=0 cmd
    # In the background and waited for, so that a signal to this script ends
    # the session at once (the command's tree goes with it).
    exec 3<&0
    (
        set +Eeu
        # shellcheck disable=SC1091
        source "$DESK_DIR/env"
        export -f desk_shot desk_xdo desk_as_user
        "$@"
    ) <&3 &
    cmd=$!
    DESK_PIDS+=("$cmd")
    wait "$cmd" || rc=$?
    desk_log "command exit status $rc"
    return "$rc"
}
