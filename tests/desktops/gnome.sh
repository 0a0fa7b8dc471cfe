#!/usr/bin/env bash
# GNOME Shell 43 (Debian 12) as a Wayland compositor with XWayland, nested in
# a private Xvfb (mutter's nested X11 backend, llvmpipe), then COMMAND: the
# session tests/e2e/desktop.sh drives ペタロ in. Needs root (a mount namespace).
#
#   gnome.sh [--no-appindicator] [--dir DIR] [--size WxH] [--keep-overview] [-- COMMAND ARGS...]
#
# --no-appindicator  leave the AppIndicator/KStatusNotifierItem extension off
#                    (the default turns it on and waits for its tray host)
# --dir DIR          scratch folder (default /tmp/desk-gnome.$$); HOME, the
#                    runtime folder, logs/ and shots/ live there
# --size WxH         screen size (default 1280x800)
# --keep-overview    do not leave the Activities overview GNOME opens at start
#
# The session (and nothing else) runs as DESK_UID (default 65534) when this is
# run as root; COMMAND runs as the caller: start programs in the session with
# desk_as_user PROGRAM (a function in COMMAND's environment).
# COMMAND runs in the session's environment (DISPLAY = XWayland, WAYLAND_DISPLAY,
# DBUS_SESSION_BUS_ADDRESS, XDG_SESSION_TYPE=wayland, HOME, XDG_*), plus:
#   DESK_DIR, DESK_INPUT_DISPLAY (the Xvfb: xdotool and import act there),
#   shell functions desk_shot FILE.png and desk_xdo XDOTOOL-ARGS.
# The same variables are in $DIR/env for `source`. Everything started is
# ended (by PID, process trees) when COMMAND returns; its status is ours.
set -Eeuo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$HERE/lib.sh"

ext=1 dir=/tmp/desk-gnome.$$ size=1280x800 overview=leave
while (($#)); do
    case $1 in
        --no-appindicator) ext=0 ;;
        --dir) dir=$2; shift ;;
        --size) size=$2; shift ;;
        --keep-overview) overview=keep ;;
        --) shift; break ;;
        -h|--help) sed -n '2,23p' "$0"; exit 0 ;;
        *) break ;;
    esac
    shift
done

for tool in gnome-shell gjs Xvfb Xwayland dbus-daemon dbus-send xdotool import xdpyinfo xhost gsettings unshare setpriv; do
    command -v "$tool" >/dev/null || desk_die "missing $tool (see README.md for the packages)"
done
EXT_UUID=ubuntu-appindicators@ubuntu.com
if ((ext)) && [[ ! -d /usr/share/gnome-shell/extensions/$EXT_UUID ]]; then
    desk_die "extension $EXT_UUID missing: apt-get install gnome-shell-extension-appindicator"
fi

DESK_NAME=gnome$( ((ext)) && echo +appindicator || echo -noext)
desk_setup_dirs "$dir"
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome
desk_start_xvfb "$size"
DESK_INPUT_DISPLAY=$DESK_XVFB
desk_start_buses

# Settings of a new user, kept by dconf under $HOME/.config/dconf. Without
# GDM the shell cannot lock the screen and says so in a banner over the top
# of the screen; a real login has GDM, so that banner is turned off here.
desk_as_user gsettings set org.gnome.desktop.screensaver lock-enabled false
if ((ext)); then
    desk_as_user gsettings set org.gnome.shell enabled-extensions "['$EXT_UUID']"
else
    desk_as_user gsettings set org.gnome.shell enabled-extensions "[]"
fi

export WAYLAND_DISPLAY=wayland-desk-$$
export MUTTER_DEBUG_DUMMY_MODE_SPECS=$size
# mutter insists on a world-writable /tmp/.X11-unix for Xwayland's sockets;
# give it a private one in a mount namespace (the abstract sockets stay
# reachable from outside, so clients need nothing special).
DISPLAY=$DESK_XVFB unshare -m --propagation private \
    sh -c 'mount --bind "$1" /tmp/.X11-unix && shift && exec "$@"' sh "$DESK_DIR/x11" \
    "${DESK_USER[@]}" gnome-shell --nested --wayland --wayland-display "$WAYLAND_DISPLAY" \
    >"$DESK_DIR/logs/gnome-shell.log" 2>&1 &
GS_PID=$!
DESK_PIDS+=("$GS_PID")

_gs_started() { grep -q 'GNOME Shell started at' "$DESK_DIR/logs/gnome-shell.log"; }
_gs_alive() { [[ -d /proc/$GS_PID ]]; }
desk_wait_alive 90 "$GS_PID" gnome-shell _gs_started
desk_wait_alive 30 "$GS_PID" gnome-shell desk_find_xwayland "$GS_PID"
desk_wait_alive 30 "$GS_PID" gnome-shell _desk_x_up "$DESK_XWAYLAND_DISPLAY" "$DESK_XWAYLAND_AUTH"
desk_log "gnome-shell up, Xwayland $DESK_XWAYLAND_DISPLAY"
desk_update_activation_env

if ((ext)); then
    desk_wait_alive 30 "$GS_PID" gnome-shell desk_sni_host_registered
    desk_log "StatusNotifierItem host registered (AppIndicator extension)"
else
    desk_name_owned org.kde.StatusNotifierWatcher && desk_log "NOTE: a StatusNotifierWatcher is on the bus without the extension"
fi

_overview_off()
{
    desk_as_user dbus-send --session --print-reply --dest=org.gnome.Shell /org/gnome/Shell \
        org.freedesktop.DBus.Properties.Get string:org.gnome.Shell string:OverviewActive 2>/dev/null | grep -q 'boolean false'
}
if [[ $overview == leave ]]; then
    # What a person does: Escape closes the overview shown after login.
    for _ in 1 2 3 4 5; do
        _overview_off && break
        DISPLAY=$DESK_XVFB xdotool mousemove 640 400 key Escape
        desk_wait 3 _overview_off && break
    done
    _overview_off || desk_die "the overview did not close"
fi
_gs_alive || desk_die "gnome-shell exited"

desk_run_command "$@"
