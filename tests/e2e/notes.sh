#!/usr/bin/env bash
# A note from the tray icon to the next start: a double-click on the icon
# opens the editor on a new note, the typed text is committed with the menu
# bar's first item and written at once, dragging the note by its text moves
# it and stores its place, the tray menu's last item quits, and the next
# start shows the note at the same place with its record unchanged.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_more.sh"
e2e_init "${1-}"

notes=$E2E_PROG_DIR/Petaro.ini
text=$'Hello, Petaro 123\nこんにちは、ペタロ'
# The drag, in pixels; at 96 dpi a pixel is 15 twips.
dx=200
dy=100

# The text as record 1 stores it, with CR LF line breaks.
expected_text=$(e2e_stored_text "${text//$'\n'/$'\r\n'}")

note_written()
{
    [[ $(e2e_bytes "$notes" 1 554 2) == ffff && $(e2e_bytes "$notes" 1 0 512) == "$expected_text" ]]
}

# ---- a new note from a double-click on the tray icon
e2e_start_program
e2e_wait_tray_icon 20
e2e_tray_double_click
e2e_find_window 10 --pid "$E2E_PID" --name '^ペタロ$'
editor=$E2E_WIN
e2e_log "editor $editor at $(e2e_window_geometry "$editor")"
e2e_focus "$editor"
e2e_key ctrl+a
e2e_map_keys "$text"
e2e_type "$text"
e2e_screenshot 1-editor >/dev/null

# ---- commit with the menu bar's first item, "ペタロ", at the top left of
# the editor's client area (no window manager: no frame around it)
e2e_commit_editor "$editor"
e2e_expect_within 10 "record 1 in use with the typed text" note_written
e2e_expect_within 10 "the note window alone on the screen" e2e_only_window >/dev/null
note=$(e2e_only_window)
read -r nx ny nw nh <<<"$(e2e_window_geometry "$note")"
e2e_log "note $note at $nx $ny, $nw x $nh"
e2e_expect_within 10 "the note shows the text" e2e_text_shown "$note"
e2e_screenshot 2-committed >/dev/null

# ---- drag the note by its text
left=$(e2e_field "$notes" 1 564 4)
top=$(e2e_field "$notes" 1 568 4)
e2e_pointer_to $((nx + nw / 2)) $((ny + nh / 2))
xdotool mousedown 1
for step in 1 2 3 4; do
    xdotool mousemove --sync $((nx + nw / 2 + dx * step / 4)) $((ny + nh / 2 + dy * step / 4))
done
xdotool mouseup 1
moved() { [[ $(e2e_window_geometry "$note") == "$((nx + dx)) $((ny + dy)) $nw $nh" ]]; }
e2e_expect_within 10 "the note follows the mouse by $dx, $dy" moved
place_stored() { [[ $(e2e_field "$notes" 1 568 4) != "$top" ]]; }
e2e_expect_within 10 "the new place in record 1" place_stored
e2e_screenshot 3-dragged >/dev/null
# The stored place is the window's place in pixels, 15 twips each. Top
# starts at a whole pixel (5400 twips, 360 px) and moves by exactly 1500
# twips; left starts between two pixels (7600 twips, 506.67 px, shown at
# 507), so it moves to 707 px, 10605 twips, not 10600.
e2e_assert_eq "$(((nx + dx) * 15)) $(((ny + dy) * 15))" \
    "$(e2e_field "$notes" 1 564 4) $(e2e_field "$notes" 1 568 4)" "record 1 left and top after the drag"
e2e_assert_eq $((top + dy * 15)) "$(e2e_field "$notes" 1 568 4)" "record 1 top after the drag"
moved_left=$(($(e2e_field "$notes" 1 564 4) - left - dx * 15))
((moved_left > -15 && moved_left < 15)) ||
    e2e_fail "record 1 left moved by $((dx * 15 + moved_left)) twips, not by about $((dx * 15))"
e2e_expect_within 10 "the note still shows its text" e2e_text_shown "$note"
e2e_expect_within 10 "the note's picture holds still" e2e_picture_settled "$note"
record=$(e2e_dump_record "$notes" 1)

# ---- quit from the tray menu's last item, "ペタロの終了"
first=$E2E_PID
e2e_tray_menu Up Return
e2e_wait_exit "$first" 10 || e2e_fail "petaro did not end after ペタロの終了"
e2e_assert_eq 0 "$E2E_EXIT_CODE" "exit code after ペタロの終了"
e2e_check "record 1 as it was written at the drag" test "$record" == "$(e2e_dump_record "$notes" 1)"

# ---- the next start: the note at the same place, its record unchanged
e2e_start_with_note "$((nx + dx)) $((ny + dy)) $nw $nh" "after the restart"
note=$E2E_NOTE
e2e_expect_within 10 "the note shows its text after the restart" e2e_text_shown "$note"
e2e_screenshot 4-restarted >/dev/null
same_picture() { [[ $(e2e_window_picture "$note") == "$E2E_PICTURE" ]]; }
e2e_expect_within 10 "the note looks as it did before the restart" same_picture
e2e_assert_eq "$record" "$(e2e_dump_record "$notes" 1)" "record 1 after the restart"
e2e_stop_program "$E2E_PID" TERM 10

e2e_pass
