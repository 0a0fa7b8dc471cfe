#!/usr/bin/env bash
# A day's use under a window manager (openbox): the editor opened on a
# stored note takes typing at the end of the text and commits it; then,
# with the editor open again, the user types, goes to another program's
# window, comes back, types more and commits: all of it reaches the record.
# Last, the editor is minimised and brought back from the tray, and the
# typing on both sides of that reaches the record too.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_more.sh"
e2e_init "${1-}"
command -v openbox >/dev/null || e2e_fail "openbox is not installed"
command -v xmessage >/dev/null || e2e_fail "xmessage is not installed (x11-utils)"

notes=$E2E_PROG_DIR/Petaro.ini

text_is() { [[ $(e2e_bytes "$notes" 1 0 512) == "$(e2e_stored_text "$1")" ]]; }

# ---- openbox manages the windows
e2e_start_openbox

# ---- a stored note: the first start writes a fresh file, then record 1 is
# made a note in use
e2e_start_program
fresh_file() { [[ -f $notes ]] && (($(e2e_file_size "$notes") == 17640)); }
e2e_expect_within 20 "a fresh note file" fresh_file
e2e_stop_program "$E2E_PID" TERM 10
python3 - "$notes" <<'PY'
import sys
with open(sys.argv[1], "r+b") as f:
    f.write(b"buy milk".ljust(512, b" "))
    f.seek(554)
    f.write(b"\xff\xff")
PY

# The editor: titled ペタロ, wider than a note.
editor_window()
{
    local w ww
    for w in $(xdotool search --onlyvisible --pid "$E2E_PID" --name '^ペタロ$' 2>/dev/null || true); do
        read -r _ _ ww _ <<<"$(e2e_window_geometry "$w")"
        if ((ww > 300)); then
            echo "$w"
            return 0
        fi
    done
    return 1
}
editor_open() { editor_window >/dev/null; }

e2e_start_program
e2e_expect_within 20 "the stored note on the screen" e2e_note_window 300 >/dev/null
note=$(e2e_note_window 300)
read -r nx ny nw nh <<<"$(e2e_window_geometry "$note")"
e2e_log "note $note at $nx $ny, $nw x $nh"
# No title bar, no title: the editor's own stays unnumbered in window lists.
e2e_assert_eq 'WM_NAME(STRING) = ' "$(xprop -id "$note" WM_NAME)" "the note's WM_NAME"
e2e_assert_eq '_NET_WM_NAME(UTF8_STRING) = ' "$(xprop -id "$note" _NET_WM_NAME)" "the note's _NET_WM_NAME"

# Opens the editor with a double-click on the note's text; sets editor.
open_editor()
{
    e2e_pointer_to $((nx + nw / 2)) $((ny + nh / 2))
    xdotool click --repeat 2 --delay 80 1
    e2e_expect_within 10 "the editor opens" editor_open
    editor=$(editor_window)
    read -r ex ey ew eh <<<"$(e2e_window_geometry "$editor")"
    box_at=("$((ex + ew / 2))" "$((ey + eh / 2))")
    e2e_click "${box_at[@]}"
    focused() { [[ $(xdotool getactivewindow 2>/dev/null) == "$editor" ]]; }
    e2e_expect_within 10 "the editor has the keyboard" focused
}

# Commits with the menu bar's first item, "ペタロ", at the top left of the
# editor's client area.
commit()
{
    e2e_commit_editor "$editor"
}

# ---- 1: typing at the end of the stored text
open_editor
e2e_key ctrl+End
e2e_type " and eggs"
e2e_screenshot 1-typed >/dev/null
commit
e2e_expect_within 10 "record 1 holds the typing at the end" text_is "buy milk and eggs"

# ---- 2: to another program's window and back, then commit
open_editor
e2e_key ctrl+End
e2e_type ", bread"
xmessage -geometry +20+20 "another program" &
other=$!
_e2e_track "$other"
# xmessage does not name its process on its window; its class tells.
other_shown() { xdotool search --onlyvisible --classname '^xmessage$' >/dev/null 2>&1; }
e2e_expect_within 10 "another program's window" other_shown
other_win=$(xdotool search --onlyvisible --classname '^xmessage$' | head -n 1)
read -r ox oy ow _ <<<"$(e2e_window_geometry "$other_win")"
e2e_click $((ox + ow / 2)) $((oy + 5))
other_focused() { [[ $(xdotool getactivewindow 2>/dev/null) == "$other_win" ]]; }
e2e_expect_within 10 "the other program has the keyboard" other_focused
e2e_screenshot 2-elsewhere >/dev/null
e2e_click "${box_at[@]}"
e2e_expect_within 10 "the editor has the keyboard again" focused
e2e_key ctrl+End
e2e_type " and jam"
e2e_screenshot 3-back >/dev/null
commit
e2e_expect_within 10 "record 1 holds the typing before and after the switch" \
    text_is "buy milk and eggs, bread and jam"

# ---- 3: minimised by the window manager, brought back from the tray
open_editor
e2e_key ctrl+End
e2e_type ", tea"
xdotool windowminimize "$editor"
hidden() { xprop -id "$editor" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
e2e_expect_within 10 "the editor is minimised" e2e_window_closed "$editor"
e2e_expect_within 10 "openbox marks the editor hidden" hidden
e2e_tray_double_click
shown() { _e2e_viewable "$editor" && ! hidden; }
e2e_expect_within 10 "the editor comes back from the tray" shown
e2e_expect_within 10 "the editor has the keyboard after coming back" focused
e2e_screenshot 4-brought-back >/dev/null
e2e_key ctrl+End
e2e_type " and rice"
commit
e2e_expect_within 10 "record 1 holds the typing before and after the minimise" \
    text_is "buy milk and eggs, bread and jam, tea and rice"
e2e_stop_program "$E2E_PID" TERM 10
e2e_check "record 1 in use" test "$(e2e_bytes "$notes" 1 554 2)" == ffff

e2e_pass
