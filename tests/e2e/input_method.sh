#!/usr/bin/env bash
# Japanese through an input method (fcitx5 with mozc, Qt's fcitx frontend):
# romaji typed into the editor and converted lands in the note's record as
# Shift-JIS, and text still in pre-edit when the note is committed is kept.
# mozc refuses to run as root, so the desktop and the program run as an
# ordinary user.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_more.sh"
export E2E_AS_USER=1 E2E_SESSION_BUS=1
e2e_init "${1-}"

notes=$E2E_PROG_DIR/Petaro.ini
# 日本語 converted, then です still in pre-edit at the commit.
expected_text=$(e2e_stored_text 日本語です)
note_written() { [[ $(e2e_bytes "$notes" 1 0 512) == "$expected_text" ]]; }
im_on() { [[ $(e2e_fcitx5_state) == 2 ]]; }

e2e_start_fcitx5 mozc
e2e_start_program QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx
e2e_wait_tray_icon 20
e2e_tray_double_click
e2e_find_window 10 --pid "$E2E_PID" --name '^ペタロ$'
editor=$E2E_WIN
# Qt makes the input context over the bus after the window shows; a key
# pressed before fcitx5 sees its focus goes to the editor as a plain key.
# Now and then fcitx5 takes that focus away again at once (the context's
# X focus group reaches it after the focus); a person clicks away and back.
other_shown() { xdotool search --onlyvisible --classname '^xmessage$' >/dev/null 2>&1; }
editor_has_the_input_method()
{
    local other_win _
    for _ in 1 2 3; do
        e2e_focus "$editor"
        e2e_wait_for 3 e2e_fcitx5_focused petaro && return 0
        e2e_log "fcitx5 shows the editor's input context without the focus; focusing away and back"
        if ! other_shown; then
            xmessage -geometry +20+20 "another program" &
            _e2e_track $!
            e2e_expect_within 10 "another program's window" other_shown
        fi
        other_win=$(xdotool search --onlyvisible --classname '^xmessage$' | head -n 1)
        e2e_focus "$other_win"
    done
    return 1
}
editor_has_the_input_method || e2e_fail "the editor's input context never had the focus in fcitx5"
e2e_key ctrl+space
e2e_expect_within 10 "the input method switches on" im_on

# ---- romaji, converted and confirmed
e2e_type nihongo
e2e_key space
e2e_screenshot 1-converting >/dev/null
e2e_key Return
# ---- more romaji, left in pre-edit
e2e_type desu
e2e_screenshot 2-pre-edit >/dev/null

# ---- the menu bar's first item, "ペタロ", commits the note
e2e_commit_editor "$editor"
if ! e2e_wait_for 10 note_written; then
    e2e_fail "record 1 holds $(e2e_bytes "$notes" 1 0 32 | xxd -r -p | iconv -f CP932 -t UTF-8), not 日本語です"
fi
e2e_stop_program "$E2E_PID" TERM 10
e2e_pass
