#!/usr/bin/env bash
# A peel undone: a note is made and committed, はがす from its menu frees
# its record and hides it, the tray icon's balloon offers the undo, and a
# click on the balloon brings back the record byte for byte and the note
# at its place.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_more.sh"
e2e_init "${1-}"

notes=$E2E_PROG_DIR/Petaro.ini
in_use() { [[ $(e2e_bytes "$notes" 1 554 2) == "$1" ]]; }

# The program's visible windows other than those listed in $1.
new_window()
{
    local w
    for w in $(e2e_windows); do
        [[ " $1 " == *" $w "* ]] || { echo "$w"; return 0; }
    done
    return 1
}

# ---- a note with some text, committed and written
e2e_start_program
e2e_wait_tray_icon 20
e2e_write_note "undo me"
e2e_expect_within 10 "record 1 in use" in_use ffff
e2e_expect_within 10 "the note on the screen" new_window "" >/dev/null
note=$(new_window "")
geometry=$(e2e_window_geometry "$note")
read -r nx ny nw nh <<<"$geometry"
# The menu's write of the same note settles the record before the peel.
e2e_click $((nx + nw / 2)) $((ny + nh / 2)) 3
e2e_expect_within 10 "the note's menu" new_window "$note" >/dev/null
menu=$(new_window "$note")
e2e_key Escape
e2e_expect_within 10 "the menu closes" e2e_window_closed "$menu"
before=$(e2e_dump_record "$notes" 1)

# ---- はがす, the menu's first item
e2e_click $((nx + nw / 2)) $((ny + nh / 2)) 3
e2e_expect_within 10 "the note's menu" new_window "$note" >/dev/null
e2e_key Down Return
e2e_expect_within 10 "the note goes" e2e_window_closed "$note"
e2e_expect_within 10 "record 1 free" in_use 0000
e2e_expect_within 10 "the balloon" new_window "" >/dev/null
balloon=$(new_window "")
e2e_log "balloon $balloon at $(e2e_window_geometry "$balloon")"
e2e_screenshot 1-balloon >/dev/null

# ---- a click on the balloon
e2e_click_window "$balloon"
e2e_expect_within 10 "record 1 in use again" in_use ffff
e2e_assert_eq "$before" "$(e2e_dump_record "$notes" 1)" "record 1 after the undo"
note_back() { [[ $(e2e_window_closed "$note" && echo gone) != gone && $(e2e_window_geometry "$note") == "$geometry" ]]; }
e2e_expect_within 10 "the note back at $geometry" note_back
e2e_screenshot 2-undone >/dev/null
e2e_pass
