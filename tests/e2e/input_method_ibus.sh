#!/usr/bin/env bash
# Japanese through IBus with mozc, named by the session only as GNOME may
# name it (XMODIFIERS and GTK_IM_MODULE, no QT_IM_MODULE): romaji typed into
# the editor is converted, and text still in pre-edit when the user closes
# the editor by its close box and answers はい is stored once, not twice
# (IBus commits its own copy of the pre-edit as the question takes the
# focus). The same holds where the commit is refused as too long: the
# message takes the focus, and the pre-edit is in the box once when the
# user comes back to it. mozc refuses to run as root, so the desktop and
# the program run as an ordinary user.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_more.sh"
export E2E_AS_USER=1 E2E_SESSION_BUS=1
e2e_init "${1-}"

notes=$E2E_PROG_DIR/Petaro.ini
expected_text=$(e2e_stored_text 日本語です)
note_written() { [[ $(e2e_bytes "$notes" 1 0 512) != $(e2e_stored_text '') ]]; }
ibus_up() { [[ -n $(compgen -G "$E2E_HOME/.config/ibus/bus/*") ]]; }
mozc_on() { [[ $( (_e2e_desktop_run ibus engine) 2>/dev/null) == mozc-jp ]]; }
# IBus sets an engine only for the input context that has the focus.
mozc_set() {
    (_e2e_desktop_run ibus engine mozc-jp) >/dev/null 2>&1 || true # fails even where it worked
    mozc_on
}

# mozc starts in Hiragana, as the fcitx5 test switches it on.
mkdir -p "$E2E_HOME/.config/mozc"
cat >"$E2E_HOME/.config/mozc/ibus_config.textproto" <<'CONF'
engines {
  name: "mozc-jp"
  longname: "Mozc"
  layout: "default"
  layout_variant: ""
  layout_option: ""
  rank: 80
}
active_on_launch: True
CONF
[[ ${#E2E_USER[@]} == 0 ]] || chown -R 65534:65534 "$E2E_HOME/.config"
_e2e_start_desktop ibus ibus-daemon --xim --panel=disable --emoji-extension=disable
e2e_wait_for 20 ibus_up || e2e_fail "ibus-daemon did not start: $(tail -n 5 "$E2E_TMP/ibus.log")"

e2e_start_program XMODIFIERS=@im=ibus GTK_IM_MODULE=ibus
e2e_wait_tray_icon 20
e2e_tray_double_click
e2e_find_window 10 --pid "$E2E_PID" --name '^ペタロ$'
editor=$E2E_WIN
e2e_focus "$editor"
e2e_expect_within 20 "mozc takes the editor's input" mozc_set

# ---- romaji, converted and confirmed; then more, left in pre-edit
e2e_type nihongo
e2e_key space
e2e_key Return
e2e_type desu
e2e_screenshot 1-pre-edit >/dev/null

# ---- the close box, and はい to the question
e2e_key alt+F4
e2e_find_window 10 --pid "$E2E_PID" --name '^確認$'
question=$E2E_WIN
e2e_screenshot 2-question >/dev/null
e2e_focus "$question"
e2e_key Return
e2e_expect_within 10 "the editor closes" e2e_window_closed "$editor"
e2e_expect_within 10 "the note is written" note_written
got=$(e2e_bytes "$notes" 1 0 512)
[[ $got == "$expected_text" ]] ||
    e2e_fail "record 1 holds $(xxd -r -p <<<"$got" | iconv -f CP932 -t UTF-8 | sed 's/ *$//'), not 日本語です"

# ---- a second note: 255 あ confirmed, です left in pre-edit, 514 bytes in
# all; ペタロ in the menu bar commits (mozc would take Ctrl+Return for its
# own commit) and is refused as too long
e2e_tray_double_click
e2e_find_window 10 --pid "$E2E_PID" --name '^ペタロ$'
editor=$E2E_WIN
e2e_focus "$editor"
e2e_expect_within 20 "mozc takes the second editor's input" mozc_set
for _ in 1 2 3 4 5; do
    e2e_type "$(printf 'a%.0s' {1..51})"
    e2e_key Return
done
e2e_type desu
read -r ex ey _ <<<"$(e2e_window_geometry "$editor")"
# The message is titled ペタロ, as the editor and the notes are.
titled() { xdotool search --onlyvisible --pid "$E2E_PID" --name '^ペタロ$' 2>/dev/null || true; }
before=$(titled)
e2e_click $((ex + 25)) $((ey + 8))
new_window() {
    message=$(titled | grep -vxF "$before" | head -n 1)
    [[ -n $message ]]
}
e2e_expect_within 10 "the too-long message shows" new_window
e2e_screenshot 3-too-long >/dev/null
e2e_focus "$message"
e2e_key Return
e2e_expect_within 10 "the message closes" e2e_window_closed "$message"
e2e_focus "$editor"
# Three characters off the end leave 254 あ (508 bytes), which fit; had です
# come back a second time, 255 あ and で would be stored instead.
e2e_key BackSpace BackSpace BackSpace
e2e_key ctrl+Return
record2_written() { [[ $(e2e_bytes "$notes" 2 0 512) != $(e2e_stored_text '') ]]; }
e2e_expect_within 10 "the second note is written" record2_written
got=$(e2e_bytes "$notes" 2 0 512)
[[ $got == "$(e2e_stored_text "$(printf 'あ%.0s' {1..254})")" ]] ||
    e2e_fail "record 2 holds $(xxd -r -p <<<"$got" | iconv -f CP932 -t UTF-8 | sed 's/ *$//'), not 254 あ"
e2e_stop_program "$E2E_PID" TERM 10
e2e_pass
