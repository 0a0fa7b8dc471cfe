#!/usr/bin/env bash
# KDE Plasma 5.27 (Debian 12) on Wayland: kwin_wayland with XWayland, nested
# in a private Xvfb (KWin's X11 windowed backend), plasmashell with its panel
# and system tray (a StatusNotifierItem host), and kded5 (the watcher), then
# COMMAND: the session tests/e2e/desktop.sh drives ペタロ in. Needs root.
#
#   plasma.sh [--dir DIR] [--size WxH] [-- COMMAND ARGS...]
#
# --dir DIR    scratch folder (default /tmp/desk-plasma.$$); HOME, the runtime
#              folder, logs/ and shots/ live there
# --size WxH   screen size (default 1280x800)
#
# The session runs as DESK_UID (default 65534) when this is run as root;
# COMMAND runs as the caller: start programs in the session with
# desk_as_user PROGRAM (a function in COMMAND's environment).
# COMMAND runs in the session's environment (DISPLAY = XWayland, WAYLAND_DISPLAY,
# DBUS_SESSION_BUS_ADDRESS, XDG_SESSION_TYPE=wayland, HOME, XDG_*), plus:
#   DESK_DIR, DESK_INPUT_DISPLAY (the Xvfb: xdotool and import act there),
#   shell functions desk_shot FILE.png, desk_xdo XDOTOOL-ARGS, desk_as_user.
# The same variables are in $DIR/env for `source`. Everything started is
# ended (by PID, process trees) when COMMAND returns; its status is ours.
set -Eeuo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$HERE/lib.sh"

dir=/tmp/desk-plasma.$$ size=1280x800
while (($#)); do
    case $1 in
        --dir) dir=$2; shift ;;
        --size) size=$2; shift ;;
        --) shift; break ;;
        -h|--help) sed -n '2,21p' "$0"; exit 0 ;;
        *) break ;;
    esac
    shift
done

for tool in kwin_wayland plasmashell kded5 Xvfb Xwayland dbus-daemon dbus-send xdotool import xdpyinfo xhost unshare setpriv; do
    command -v "$tool" >/dev/null || desk_die "missing $tool (see README.md for the packages)"
done
[[ -d /usr/share/plasma/shells/org.kde.plasma.desktop ]] || desk_die "no desktop shell package: apt-get install plasma-desktop"

DESK_NAME=plasma
desk_setup_dirs "$dir"
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE XDG_SESSION_DESKTOP=KDE
export KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 DESKTOP_SESSION=plasmawayland
desk_start_xvfb "$size"
DESK_INPUT_DISPLAY=$DESK_XVFB
desk_start_buses

# /usr/bin/kwin_wayland carries a file capability (cap_sys_resource) that
# this container's bounding set lacks, so exec fails with EPERM; a copy
# without it runs (KWin only uses it to raise its own limits).
KWIN=$(command -v kwin_wayland)
if ! "$KWIN" --version >/dev/null 2>&1; then
    mkdir -p "$DESK_DIR/bin"
    cp "$KWIN" "$DESK_DIR/bin/kwin_wayland"
    KWIN=$DESK_DIR/bin/kwin_wayland
    desk_log "using a copy of kwin_wayland without file capabilities"
fi

export WAYLAND_DISPLAY=wayland-desk-$$
# OpenGL compositing fails on this software-only X server ("Required support
# for binding pixmaps to EGLImages not found"); KWin's QPainter path works.
export KWIN_COMPOSE=${KWIN_COMPOSE:-Q}
read -r W H <<<"${size/x/ }"
# KWin wants Xwayland's sockets in a world-writable /tmp/.X11-unix; give it a
# private one in a mount namespace (abstract sockets stay reachable).
DISPLAY=$DESK_XVFB unshare -m --propagation private \
    sh -c 'mount --bind "$1" /tmp/.X11-unix && shift && exec "$@"' sh "$DESK_DIR/x11" \
    "${DESK_USER[@]}" "$KWIN" --x11-display "$DESK_XVFB" --width "$W" --height "$H" \
    --xwayland --socket "$WAYLAND_DISPLAY" --no-lockscreen \
    >"$DESK_DIR/logs/kwin.log" 2>&1 &
KWIN_PID=$!
DESK_PIDS+=("$KWIN_PID")
_socket_up() { [[ -S $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY ]]; }
desk_wait_alive 60 "$KWIN_PID" kwin _socket_up
desk_wait_alive 60 "$KWIN_PID" kwin desk_find_xwayland "$KWIN_PID"
desk_wait_alive 30 "$KWIN_PID" kwin _desk_x_up "$DESK_XWAYLAND_DISPLAY" "$DESK_XWAYLAND_AUTH"
desk_log "kwin_wayland up, Xwayland $DESK_XWAYLAND_DISPLAY"
desk_update_activation_env KDE_FULL_SESSION KDE_SESSION_VERSION DESKTOP_SESSION

# What the session start does for Plasma, in short: kded5 (it carries the
# StatusNotifierWatcher) and the shell, both as Wayland clients.
export DISPLAY=$DESK_XWAYLAND_DISPLAY XAUTHORITY=$DESK_XWAYLAND_AUTH QT_QPA_PLATFORM=wayland
desk_as_user kded5 >"$DESK_DIR/logs/kded5.log" 2>&1 &
KDED_PID=$!
DESK_PIDS+=("$KDED_PID")
desk_wait_alive 30 "$KDED_PID" kded5 desk_name_owned org.kde.kded5
desk_as_user plasmashell --no-respawn >"$DESK_DIR/logs/plasmashell.log" 2>&1 &
SHELL_PID=$!
DESK_PIDS+=("$SHELL_PID")
desk_wait_alive 30 "$SHELL_PID" plasmashell desk_name_owned org.kde.plasmashell
# The system tray's host, in the shell (the watcher is kded5's).
desk_wait_alive 60 "$SHELL_PID" plasmashell desk_sni_host_registered
# The panel is drawn some seconds after the shell registers: wait until the
# bottom strip of the screen (where a new user's panel is) shows a picture.
_panel_drawn()
{
    local colours
    colours=$(DISPLAY=$DESK_XVFB import -window root -crop "${W}x40+0+$((H - 40))" +repage -format %k info:) || return 1
    ((colours > 20))
}
desk_wait_alive 60 "$SHELL_PID" plasmashell _panel_drawn
desk_log "plasmashell up, StatusNotifierItem host registered, panel drawn"
unset QT_QPA_PLATFORM

desk_run_command "$@"
