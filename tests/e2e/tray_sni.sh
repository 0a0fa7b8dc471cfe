#!/usr/bin/env bash
# The icon on a StatusNotifierItem tray (lxqt-panel or xfce4-panel, the
# second argument): the item is titled ペタロ, a right-click on the icon
# opens the main menu drawn by the panel and ハロー there shows the pet, a
# double-click opens the editor on a new note whose text is stored, and the
# menu's last item quits. On lxqt-panel the panel restarts before the
# double-click: the icon comes back, with its menu; and with the desktop's
# notification server running, はがす on the note offers its undo as a
# notification, and a click on that brings the note back.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_more.sh"
export E2E_DESKTOP=${2:?usage: $0 PROGRAM_DIR lxqt-panel|xfce4-panel}
E2E_NAME="$E2E_NAME-$E2E_DESKTOP"
e2e_init "${1-}"

notes=$E2E_PROG_DIR/Petaro.ini
text="SNI ${E2E_DESKTOP}"
expected_text=$(e2e_stored_text "$text")
note_written() { [[ $(e2e_bytes "$notes" 1 0 512) == "$expected_text" ]]; }

# Viewable windows straight under the root: menus, and the frames openbox
# puts around windows.
top_windows()
{
    local w
    for w in $(xwininfo -root -children | awk '$1 ~ /^0x/ { print $1 }'); do
        _e2e_viewable "$w" && echo $((w))
    done
    return 0
}

# Opens the icon's menu with a right-click and sets menu to the new
# window once its picture holds still (a panel may fill it in late).
open_menu()
{
    local before
    e2e_wait_for 2 _e2e_double_click_time_passed
    before=$(top_windows)
    e2e_sni_click 3
    E2E_TRAY_MENU_NS=$(date +%s%N)
    _menu_up()
    {
        local w
        for w in $(top_windows); do
            grep -qx "$w" <<<"$before" && continue
            menu=$w
            return 0
        done
        return 1
    }
    e2e_expect_within 10 "the menu opens on a right-click on the icon" _menu_up
    _menu_settled()
    {
        local one
        one=$(e2e_window_picture "$menu")
        [[ $(e2e_window_picture "$menu") == "$one" ]]
    }
    e2e_expect_within 5 "the menu holds still" _menu_settled
    e2e_log "menu $menu at $(e2e_window_geometry "$menu")"
}

e2e_start_program
e2e_wait_sni_item 30
service=${E2E_SNI_ITEM%%/*}
item_property()
{
    e2e_bus --json=short get-property "$service" /StatusNotifierItem org.kde.StatusNotifierItem "$1"
}
title=$(item_property Title)
[[ $title == *'"ペタロ"'* ]] || e2e_fail "the item's title: $title"
tip=$(item_property ToolTip)
[[ $tip == *'"ペタロ"'* ]] || e2e_fail "the item's tooltip: $tip"

# ---- the right-click menu, drawn by the panel: ハロー is the second item
open_menu
e2e_screenshot 1-menu >/dev/null
e2e_key Down Down Return
e2e_find_window 10 --pid "$E2E_PID" --name '^ハロー$'
e2e_log "the pet shows"

# ---- the panel restarts (lxqt-panel: quick to start): the icon comes back
if [[ $E2E_DESKTOP == lxqt-panel ]]; then
    e2e_restart_sni_panel
fi

# ---- a double-click on the icon: the editor on a new note
e2e_sni_click 1 2
e2e_find_window 10 --pid "$E2E_PID" --name '^ペタロ$'
editor=$E2E_WIN
e2e_log "the editor shows"
e2e_focus "$editor"
e2e_type "$text"
e2e_screenshot 2-editor >/dev/null
e2e_commit_editor "$editor"
e2e_expect_within 10 "record 1 holds the typed text" note_written
e2e_log "the note is stored"

# ---- はがす, and its undo from the notification
if [[ $E2E_DESKTOP == lxqt-panel ]]; then
    # Started here, after the panel's restart: with the server running, a
    # restarted lxqt-panel at times drew the icon somewhere else.
    e2e_start_notifications
    in_use() { [[ $(e2e_bytes "$notes" 1 554 2) == "$1" ]]; }
    note_window() { xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null | head -n 1; }
    e2e_expect_within 10 "the note on the screen" note_window >/dev/null
    read -r nx ny nw nh <<<"$(e2e_window_geometry "$(note_window)")"
    # はがす is the first item of the note's menu.
    e2e_click $((nx + nw / 2)) $((ny + nh / 2)) 3
    menu_open() { (($(xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null | wc -l) >= 2)); }
    e2e_expect_within 10 "the note's menu" menu_open
    e2e_key Down Return
    e2e_expect_within 10 "record 1 free after はがす" in_use 0000
    notification() { xdotool search --onlyvisible --class lxqt-notificationd 2>/dev/null | head -n 1; }
    e2e_expect_within 10 "the notification offering the undo" notification >/dev/null
    e2e_screenshot 3-notification >/dev/null
    e2e_click_window "$(notification)"
    e2e_expect_within 10 "record 1 in use again" in_use ffff
    e2e_expect_within 10 "the note back on the screen" note_window >/dev/null
    e2e_expect_within 10 "record 1 holds the typed text again" note_written
    e2e_log "the peel is undone from its notification"
fi

# ---- quit from the menu's last item
open_menu
e2e_key Up Return
e2e_wait_exit "$E2E_PID" 10 || e2e_fail "petaro did not end after ペタロの終了"
e2e_assert_eq 0 "$E2E_EXIT_CODE" "exit code after ペタロの終了"
e2e_pass
