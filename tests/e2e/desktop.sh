#!/usr/bin/env bash
# ペタロ in a real desktop session on Wayland (XWayland), as a person uses
# it there: GNOME Shell with the AppIndicator extension (gnome), GNOME Shell
# without it (gnome-noext: no tray, so the program shows its own launcher
# window at the top right), or KDE Plasma (plasma), the second argument.
# One session each (they are slow to start), started by tests/desktops/.
#
# The icon shows (in the panel, or the launcher); a single click on it does
# what the desktop makes of one (GNOME's host opens the menu; elsewhere no
# note comes of it); a double-click makes one new note and opens the editor
# with the keyboard focus (GNOME's host sends one activation for it, Plasma
# one per click); typed text, committed, is on the note and in its record;
# the note keeps off the task bar; moved, and sized by either corner, with
# the mouse, it keeps its place and size, and the screen shows it so at
# each step; ハロー from the menu brings the pet to the front with the focus;
# ペタロの終了 from the menu ends the program, and started again the note
# is back at exactly its place and size, with its text.
#
# Outside a session this script starts one and runs itself in it; a session
# that fails to start fails the test with the reason. Screenshots of the
# steps, and the session's logs on failure, go to the artifact folder.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [[ -z ${DESK_DIR-} ]]; then
    set -uo pipefail
    desktop=${2-}
    case $desktop in
    gnome) session=(gnome.sh) ;;
    gnome-noext) session=(gnome.sh --no-appindicator) ;;
    plasma) session=(plasma.sh) ;;
    *)
        echo "usage: $0 PROGRAM_DIR gnome|gnome-noext|plasma" >&2
        exit 2
        ;;
    esac
    artifacts=${E2E_ARTIFACT_DIR:-$PWD/e2e-artifacts/desktop-$desktop}
    export E2E_ARTIFACT_DIR=$artifacts
    # Reachable by the session's user, who gets a home inside it.
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/petaro-desk.XXXXXX")
    chmod 755 "$scratch"
    trap 'rm -rf "$scratch"' EXIT
    started=$SECONDS
    rc=0
    "$here/../desktops/${session[0]}" "${session[@]:1}" --dir "$scratch/session" -- \
        bash "$here/desktop.sh" "$@" || rc=$?
    if ((rc != 0)); then
        mkdir -p "$artifacts/session"
        cp -r "$scratch/session/logs" "$scratch/session/shots" "$artifacts/session/" 2>/dev/null
        if ((rc == 2)); then
            echo "[desktop-$desktop] FAIL: the $desktop session did not start (the reason is above)" >&2
        fi
        echo "[desktop-$desktop] the session's logs are in $artifacts/session" >&2
    fi
    echo "[desktop-$desktop] session and test took $((SECONDS - started)) s" >&2
    exit "$rc"
fi

# ---- inside the session ----------------------------------------------------
source "$here/e2e_lib.sh"
source "$here/e2e_more.sh"
desktop=$2
E2E_NAME="desktop-$desktop"
export E2E_DESKTOP=session
e2e_init "${1-}"

notes=$E2E_PROG_DIR/Petaro.ini
text="note on $desktop"
read -r W H <<<"$(DISPLAY=$E2E_INPUT_DISPLAY xdpyinfo | awk '/dimensions:/ { sub("x", " ", $2); print $2 }')"
# Somewhere on the bare desktop: no window, menu or tip of ours is there.
aside=(60 $((H / 2)))

# Screenshots of the steps (PNG, quickly packed: a photo wallpaper is slow).
shot() { mkdir -p "$E2E_ARTIFACTS" && _e2e_shot -quality 10 "$E2E_ARTIFACTS/$1.png"; }
move_aside() { e2e_pointer_to "${aside[@]}"; }
in_use() { [[ $(e2e_bytes "$notes" "$1" 554 2) == ffff ]]; }
holds_text() { [[ $(e2e_bytes "$notes" 1 0 512) == "$(e2e_stored_text "$text")" ]]; }
# The active window as the session's user sees it on XWayland.
active_window()
{
    local id
    id=$(e2e_as_user xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | grep -o '0x[0-9a-fA-F]*$') || return 1
    echo $((id))
}
is_active() { [[ $(active_window) == "$1" ]]; }
ours() { [[ $(xdotool getwindowpid "$1" 2>/dev/null) == "$E2E_PID" ]]; }
off_taskbar() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR; }
geometry_is() { [[ $(e2e_window_geometry "$1") == "$2" ]]; }
# Whether window $1 is stacked above window $2 (the window manager's order).
stacked_above()
{
    local w
    for w in $(xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-fA-F]*'); do
        echo $((w))
    done | awk -v a="$1" -v b="$2" '$1 == a { ia = NR } $1 == b { ib = NR } END { exit !(ia && ib && ia > ib) }'
}

# ---- the icon ----------------------------------------------------------------

# yellow_box X Y WIDTH HEIGHT: where the notes' yellow is inside that part
# of $E2E_TMP/screen.miff, "X Y WIDTH HEIGHT" on the screen; fails if none.
yellow_box()
{
    local x=$1 y=$2 box g
    ((x >= 0)) || x=0
    ((y >= 0)) || y=0
    box=$(convert "$E2E_TMP/screen.miff" -crop "${3}x$4+$x+$y" +repage -fuzz 6% -fill black \
        +opaque '#FFFF80' -fill white -opaque '#FFFF80' -trim -format '%X %Y %w %h' info: 2>/dev/null |
        tr -d '+') || return 1
    read -r -a g <<<"$box"
    ((g[2] >= 3 && g[3] >= 3 && g[0] >= 0)) || return 1
    echo $((x + g[0])) $((y + g[1])) "${g[2]}" "${g[3]}"
}
# The icon's yellow note in a panel's strip (top or bottom) on the right half
# of the screen; sets icon to the middle of it, (X Y).
icon_drawn()
{
    local g
    # (A panel draws the icon lighter under the pointer.)
    move_aside
    _e2e_shot "$E2E_TMP/screen.miff" || return 1
    read -r -a g <<<"$(yellow_box $((W / 2)) 0 $((W / 2)) 40 ||
        yellow_box $((W / 2)) $((H - 48)) $((W / 2)) 48 || true)"
    ((${#g[@]} == 4 && g[2] <= 40 && g[3] <= 40)) || return 1
    icon=($((g[0] + g[2] / 2)) $((g[1] + g[3] / 2)))
}
# Whether the screen shows the note at "X Y WIDTH HEIGHT" (as the compositor
# placed it; its border may be left out).
note_drawn_at()
{
    local g b
    read -r -a g <<<"$1"
    _e2e_shot "$E2E_TMP/screen.miff" || return 1
    read -r -a b <<<"$(yellow_box $((g[0] - 20)) $((g[1] - 20)) $((g[2] + 40)) $((g[3] + 40)) || true)"
    ((${#b[@]} == 4)) || return 1
    local i d
    for i in 0 1 2 3; do
        d=$((b[i] - g[i]))
        ((d >= -2 && d <= 2)) || return 1
    done
}

# The place a menu next to the icon covers first (below a top panel's icon,
# above a bottom panel's), as a crop of the screen.
menu_area()
{
    local x=$((icon[0] - 180)) y
    ((x + 240 <= W)) || x=$((W - 240))
    ((x >= 0)) || x=0
    if ((icon[1] < H / 2)); then y=$((icon[1] + 30)); else y=$((icon[1] - 160)); fi
    echo "240x130+$x+$y"
}
# Takes the menu's place from the screen into area.miff, then prints how many
# pixels differ between pictures ONE and TWO (very many when none was taken).
area_pixels_differ()
{
    local one=$1 two=$2 n
    if ! _e2e_shot -crop "$(menu_area)" +repage "$E2E_TMP/area.miff"; then
        echo 999999
        return 0
    fi
    n=$(compare -metric AE -fuzz 5% "$one" "$two" null: 2>&1) || true
    n=${n%% *}
    [[ $n =~ ^[0-9]+$ ]] || n=999999
    echo "$n"
}
area_as_before() { (($(area_pixels_differ "$E2E_TMP/area-before.miff" "$E2E_TMP/area.miff") < 20)); }
# Changed by a menu, and holding still (drawn, not sliding in).
area_shows_menu()
{
    (($(area_pixels_differ "$E2E_TMP/area-before.miff" "$E2E_TMP/area.miff") > 2000)) || return 1
    cp "$E2E_TMP/area.miff" "$E2E_TMP/area-1.miff"
    (($(area_pixels_differ "$E2E_TMP/area-1.miff" "$E2E_TMP/area.miff") < 20))
}

# Clicks the icon (BUTTON, COUNT times) in the panel, or the launcher.
click_icon() { e2e_click_at "${icon[0]}" "${icon[1]}" "$1" "${2:-1}"; }

# Opens the program's menu from the icon with BUTTON (default the right one)
# and waits until it shows: the panel's own (GNOME, Plasma) or the one the
# program pops up at the launcher.
open_menu()
{
    e2e_wait_for 2 _e2e_double_click_time_passed
    if [[ $desktop == gnome-noext ]]; then
        local before
        before=$(e2e_windows)
        click_icon "${1:-3}"
        E2E_TRAY_MENU_NS=$(date +%s%N)
        e2e_new_window 10 "$before" "the menu opens at the launcher"
        menu=$E2E_NEW_WIN
        return 0
    fi
    # Nothing over that place first (a notification, the icon's tip).
    move_aside
    e2e_expect_within 20 "the place of the menu is clear" area_as_before
    click_icon "${1:-3}"
    E2E_TRAY_MENU_NS=$(date +%s%N)
    e2e_expect_within 10 "the panel shows the menu at the icon" area_shows_menu
    e2e_log "the menu shows"
}
menu_closed()
{
    if [[ $desktop == gnome-noext ]]; then
        e2e_window_closed "$menu"
    else
        move_aside
        area_as_before
    fi
}

# The program's windows that show, wherever they are in the tree (the window
# manager may have put them in frames of its own).
our_windows() { xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null | sort || true; }
new_windows_since()
{
    local w
    for w in $(our_windows); do
        grep -qx "$w" <<<"$1" || return 0
    done
    return 1
}

# ---- start: the icon shows ---------------------------------------------------
move_aside
_e2e_shot "$E2E_TMP/before.miff"
shot 0-session
e2e_start_program
if [[ $desktop == gnome-noext ]]; then
    # No tray: after a few seconds the launcher, a small window of the
    # program's own, at the top right of the work area, over the others.
    launcher_up()
    {
        local w g
        for w in $(our_windows); do
            read -r -a g <<<"$(e2e_window_geometry "$w")"
            if ((g[2] == 40 && g[3] == 40)); then
                launcher=$w
                icon=($((g[0] + 20)) $((g[1] + 20)))
                return 0
            fi
        done
        return 1
    }
    e2e_expect_within 20 "the launcher shows (no tray here)" launcher_up
    read -r lx ly _ _ <<<"$(e2e_window_geometry "$launcher")"
    ((lx + 40 >= W - 40 && ly <= 80)) || e2e_fail "the launcher is at $lx,$ly, not at the top right"
    e2e_assert_eq ペタロ "$(e2e_window_title "$launcher")" "the launcher's title"
    xprop -id "$launcher" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE ||
        e2e_fail "the launcher is not kept above: $(xprop -id "$launcher" _NET_WM_STATE)"
    e2e_log "the launcher at $lx,$ly"
else
    item_up() { E2E_SNI_ITEM=$(e2e_sni_item); }
    e2e_expect_within 30 "the program's item registers with the tray" item_up
    title=$(e2e_bus --json=short get-property "${E2E_SNI_ITEM%%[@/]*}" /StatusNotifierItem \
        org.kde.StatusNotifierItem Title)
    [[ $title == *'"ペタロ"'* ]] || e2e_fail "the item's title: $title"
    e2e_expect_within 30 "the panel draws the icon" icon_drawn
    e2e_log "the icon is drawn at ${icon[*]}"
    # The place the menu will take, as it is without one.
    convert "$E2E_TMP/before.miff" -crop "$(menu_area)" +repage "$E2E_TMP/area-before.miff"
fi
shot 1-icon

# ---- a single click
before=$(our_windows)
click_icon 1
E2E_TRAY_MENU_NS=$(date +%s%N)
if [[ $desktop == gnome ]]; then
    # GNOME's host opens the menu on a single click.
    e2e_expect_within 10 "a single click opens the menu" area_shows_menu
    shot 2-single-click
    e2e_key Escape
    e2e_expect_within 10 "Escape closes the menu" menu_closed
    e2e_log "a single click opened the menu"
else
    # Nothing to see with no note yet; above all no note of its own: wait
    # out the double-click time (Qt's default 400 ms) and a little more.
    ! e2e_wait_for 1 new_windows_since "$before" ||
        e2e_fail "a single click opened a window: $(our_windows | tr '\n' ' ')"
    shot 2-single-click
    e2e_log "a single click opened nothing"
fi

# ---- a double-click: one new note, the editor in front with the focus
e2e_wait_for 2 _e2e_double_click_time_passed
click_icon 1 2
E2E_TRAY_MENU_NS=$(date +%s%N)
editor_active()
{
    editor=$(active_window) && ours "$editor" && [[ $(e2e_window_title "$editor") == ペタロ ]] &&
        xprop -id "$editor" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG
}
e2e_expect_within 15 "a double-click opens the editor, active" editor_active
e2e_log "the editor $editor has the focus"
move_aside
# Its text box, white, in the middle: drawn by the compositor.
editor_drawn() { read -r ex ey ew eh <<<"$(e2e_window_geometry "$editor")" && [[ $(e2e_pixel $((ex + ew / 2)) $((ey + eh / 2))) == '#FFFFFF' ]]; }
e2e_expect_within 10 "the screen shows the editor" editor_drawn
shot 3-editor
e2e_type "$text"
e2e_log "typed '$text'"
if [[ $desktop == plasma ]]; then
    e2e_commit_editor "$editor"
else
    e2e_key ctrl+Return
    e2e_expect_within 10 "Ctrl+Return closes the editor" e2e_window_closed "$editor"
fi
e2e_expect_within 10 "record 1 holds the typed text" holds_text
one_note() { ! in_use 2; }
e2e_check "the double-click made one note, not two" one_note

# ---- the note: its text, off the task bar
written_on() { e2e_dark_share "$1" | awk '{ exit !($1 > 0.002) }'; }
note_shown() { note=$(e2e_note_window) && written_on "$note"; }
e2e_expect_within 10 "the note shows its text" note_shown
e2e_check "the note keeps off the task bar ($(xprop -id "$note" _NET_WM_STATE))" off_taskbar "$note"
shot 4-note
read -r nx ny nw nh <<<"$(e2e_window_geometry "$note")"
e2e_log "the note $note at $nx,$ny ${nw}x$nh"

# ---- a double-click on the note's text opens its editor: under a Wayland
# compositor the window manager moves the note once the pointer goes with
# the button held; that must not swallow the second click nor move the note
_e2e_input mousemove --sync $((nx + 40)) $((ny + 12)) click --repeat 2 --delay 120 1
e2e_expect_within 15 "a double-click on the note opens its editor, active" editor_active
if [[ $desktop == plasma ]]; then
    e2e_commit_editor "$editor"
else
    e2e_key ctrl+Return
fi
e2e_expect_within 10 "the note's editor closes" e2e_window_closed "$editor"
e2e_check "the note stays where it was" geometry_is "$note" "$nx $ny $nw $nh"

# Moved by its text (move: the window manager moves it here) or sized by
# its lower right corner (size) or its upper left one (size-top-left, which
# moves it too; the program follows the mouse for both) with the mouse, by
# DX DY in three steps. Each step waits until the screen shows the
# note where it should be: under XWayland a pointer that moves on before the
# compositor has shown the note's last change is reported off by it.
drag_note()
{
    local how=$1 dx=$2 dy=$3 x y w h px py i want
    read -r x y w h <<<"$(e2e_window_geometry "$note")"
    case $how in
    move) px=$((x + w / 2)) py=$((y + h / 2)) ;;
    size) px=$((x + w - 2)) py=$((y + h - 2)) ;;
    size-top-left) px=$((x + 1)) py=$((y + 1)) ;;
    esac
    e2e_pointer_to "$px" "$py"
    _e2e_input mousedown 1
    if [[ $how == move ]]; then
        # The window manager moves the note once the program's request has
        # reached it; a step before that is lost. Nudge the pointer a pixel
        # at a time until the note follows, then count from there.
        local n=0 at="$x $y $w $h" now
        while ((n < 30)); do
            n=$((n + 1))
            _e2e_input mousemove --sync $((px + n)) "$py"
            sleep 0.1
            now=$(e2e_window_geometry "$note")
            [[ $now != "$at" ]] && break
        done
        [[ $now != "$at" ]] || e2e_fail "the window manager did not take the note's move"
        # Settled: the same place twice in a row.
        until sleep 0.1 && [[ $(e2e_window_geometry "$note") == "$now" ]]; do now=$(e2e_window_geometry "$note"); done
        read -r x y w h <<<"$now"
        px=$((px + n))
    fi
    for i in 1 2 3; do
        _e2e_input mousemove --sync $((px + dx * i / 3)) $((py + dy * i / 3))
        case $how in
        move) want="$((x + dx * i / 3)) $((y + dy * i / 3)) $w $h" ;;
        size) want="$x $y $((w + dx * i / 3)) $((h + dy * i / 3))" ;;
        size-top-left) want="$((x + dx * i / 3)) $((y + dy * i / 3)) $((w - dx * i / 3)) $((h - dy * i / 3))" ;;
        esac
        e2e_expect_within 10 "the note follows the mouse ($how) to $want" geometry_is "$note" "$want"
        e2e_expect_within 10 "the screen shows the note at $want" note_drawn_at "$want"
    done
    _e2e_input mouseup 1
}
drag_note move -180 -120
read -r mx my _ _ <<<"$(e2e_window_geometry "$note")"
e2e_log "the note moved to $mx,$my"
drag_note size 60 42
drag_note size-top-left -30 -21
placed="$((mx - 30)) $((my - 21)) $((nw + 90)) $((nh + 63))"
e2e_check "the note is at $placed" geometry_is "$note" "$placed"
e2e_log "the note moved and sized to $placed"

# ---- ハロー from the menu: the pet in front, with the focus
open_menu 3
shot 5-menu
# The menu skips its separators: Down Down is the second item.
e2e_key Down Down Return
e2e_find_window 10 --pid "$E2E_PID" --name '^ハロー$'
pet=$E2E_WIN
e2e_expect_within 10 "the pet's window is active" is_active "$pet"
e2e_expect_within 10 "the pet's window is above the note" stacked_above "$pet" "$note"
e2e_expect_within 10 "the menu closes" menu_closed
shot 6-pet
e2e_log "the pet $pet is in front with the focus"
e2e_key Escape
e2e_expect_within 10 "Escape closes the pet's window" e2e_window_closed "$pet"

# ---- ペタロの終了 from the menu; started again, the note is back
open_menu 3
# (GNOME's menu goes nowhere on Up from none chosen: five Downs to the last.)
e2e_key Down Down Down Down Down Return
e2e_wait_exit "$E2E_PID" 10 || e2e_fail "petaro did not end after ペタロの終了"
e2e_assert_eq 0 "$E2E_EXIT_CODE" "exit code after ペタロの終了"
e2e_log "ended from the menu"

e2e_start_program
if [[ $desktop == gnome-noext ]]; then
    e2e_expect_within 20 "the launcher shows again" launcher_up
else
    # Its one item: the ended program's went with it.
    one_item()
    {
        local items quotes
        items=$(e2e_bus --json=short get-property org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
            org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems) || return 1
        quotes=${items#*\"data\"}
        quotes=${quotes//[^\"]/}
        ((${#quotes} == 2))
    }
    e2e_expect_within 20 "one item registers with the tray" one_item
    e2e_expect_within 30 "the panel draws the icon again" icon_drawn
fi
note_back() { note=$(e2e_note_window) && geometry_is "$note" "$placed"; }
e2e_expect_within 20 "the note comes back at $placed" note_back
e2e_expect_within 10 "the note shows its text again" note_shown
e2e_check "record 1 still holds the text" holds_text
shot 7-started-again
e2e_stop_program "$E2E_PID" TERM 10
e2e_pass
